// The name page against a stored profile without a name (a profile file whose name entry is empty): that profile
// blocks only an empty typed name, so a player can still create a named profile beside it.
#include <gtest/gtest.h>

#include "tests/support/engine/VnTestProfileScreen.h"

using vnprofilescreen::ProfileScreen;

TEST_F(ProfileScreen, AStoredProfileWithoutANameBlocksNoTypedName)
{
    constexpr uint32_t kA = 4, kEnter = 40, kBackspace = 42;
    AddProfiles({""});
    OpenRunning();
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_SELECT);
    m_screen.OnButton(Halvix_ProfileScreen::ITEM_CREATE);
    Frame({});
    Frame({});
    ASSERT_EQ(m_screen.m_iPage, Halvix_ProfileScreen::PAGE_NAME);
    // The default name, then "a": neither taken, OK offered.
    EXPECT_EQ(m_screen.m_bNameTaken, 0);
    Frame({kA});
    Frame({});
    EXPECT_EQ(m_screen.m_TypedName, "a");
    EXPECT_EQ(m_screen.m_bNameTaken, 0);
    EXPECT_TRUE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    // Emptied, the name equals the stored empty one: the warning shows (OK is gone for the empty name anyway).
    Frame({kBackspace});
    Frame({});
    EXPECT_EQ(m_screen.m_TypedName, "");
    EXPECT_EQ(m_screen.m_bNameTaken, 1);
    EXPECT_FALSE(m_screen.IsSelectable(Halvix_ProfileScreen::ITEM_NAME_OK));
    // "a" again: the warning goes, and Enter creates the profile "a" as the second, and chooses it.
    Frame({kA});
    Frame({});
    EXPECT_EQ(m_screen.m_bNameTaken, 0);
    Frame({kEnter});
    ASSERT_EQ(m_game.GetProfiles().GetCount(), 2);
    EXPECT_EQ(m_game.GetProfiles().GetCurrentIndex(), 1);
    EXPECT_EQ(m_screen.GetState(), MENU_CLOSING);
}
