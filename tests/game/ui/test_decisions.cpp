// The decision pop-up's options: up to four, each added to the first free place; taking one out moves those after
// it up and frees the last place.
#include <gtest/gtest.h>

#include <string>

#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"

namespace
{
// The options' texts in order, "-" a free place.
std::string Options(const VnAdventureGame_DecisionUi& ui)
{
    std::string s;
    for (const auto& entry : ui.m_Entries) s += entry.m_bValid ? std::to_string(entry.m_uiText) : std::string("-");
    return s;
}
} // namespace

TEST(DecisionOptions, TakingOneOutMovesTheRestUpAndFreesTheLastPlace)
{
    VnAdventureGame_DecisionUi ui;
    for (uint32_t uiText : {1u, 2u, 3u, 4u, 5u}) ui.AddEntry(uiText); // the fifth finds no place
    EXPECT_EQ(Options(ui), "1234");
    ui.RemoveEntry(1);
    EXPECT_EQ(Options(ui), "134-");
    ui.AddEntry(6);
    EXPECT_EQ(Options(ui), "1346");
    ui.RemoveEntry(4); // no such place
    EXPECT_EQ(Options(ui), "1346");
    const uint32_t auiTexts[] = {7u, 8u};
    ui.Begin(2, auiTexts); // a new decision replaces every option
    EXPECT_EQ(Options(ui), "78--");
}
