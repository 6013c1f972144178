// The one live instance a class is reached by when no type record makes it.
#include <memory>

#include <gtest/gtest.h>

#include "core/object/VnOneInstance.h"

namespace
{
struct Base
{
    virtual ~Base() = default;
    int m_iBaseWord = 0;
};
// A second base before the instance base, so that the instance lies at an offset inside the object.
struct Screen : Base, VnOneInstance<Screen>
{
    explicit Screen(int iId) : m_iId(iId) {}
    int m_iId;
};
struct Other : VnOneInstance<Other>
{};
} // namespace

TEST(OneInstance, TheFirstLiveObjectIsTheInstanceUntilItIsDestroyed)
{
    EXPECT_EQ(nullptr, Screen::GetInstance());
    auto pFirst = std::make_unique<Screen>(1);
    ASSERT_EQ(pFirst.get(), Screen::GetInstance());
    EXPECT_EQ(1, Screen::GetInstance()->m_iId);
    EXPECT_EQ(nullptr, Other::GetInstance()); // each class has its own

    {
        Screen second(2); // made while the first lives: not reachable, and its end leaves the first
        EXPECT_EQ(pFirst.get(), Screen::GetInstance());
    }
    EXPECT_EQ(pFirst.get(), Screen::GetInstance());

    pFirst.reset();
    EXPECT_EQ(nullptr, Screen::GetInstance());
    Screen third(3); // the next one made is the instance again
    ASSERT_EQ(&third, Screen::GetInstance());
    EXPECT_EQ(3, Screen::GetInstance()->m_iId);
}
