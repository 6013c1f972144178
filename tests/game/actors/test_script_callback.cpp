// A script callback runs once: taking it empties it, and a callback set again while the taken one runs is kept.
// The node is held counted from Set until the callback is taken and dropped, or cleared.
#include <gtest/gtest.h>

#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnScriptCallback.h"

TEST(ScriptCallback, TakingGivesTheNodeAndFunctionOnceAndLeavesNothingBehind)
{
    VnNodeRef script(new VnNodeBase());
    VnScriptCallback callback;
    EXPECT_FALSE(callback);
    callback.Set(script.Get(), "Done");
    ASSERT_TRUE(callback);
    EXPECT_EQ(2u, script->GetRefCount()); // the test's and the callback's

    const VnScriptCallback taken = callback.Take();
    EXPECT_TRUE(taken);
    EXPECT_EQ(script.Get(), taken.GetNode());
    EXPECT_STREQ("Done", taken.GetFunction());
    EXPECT_FALSE(callback);
    EXPECT_EQ(nullptr, callback.GetNode());
    EXPECT_STREQ("", callback.GetFunction());
    EXPECT_EQ(2u, script->GetRefCount()); // moved, not counted twice

    EXPECT_FALSE(callback.Take()); // a second take finds nothing
}

TEST(ScriptCallback, ACallbackSetWhileTheTakenOneRunsIsKept)
{
    VnNodeRef script(new VnNodeBase());
    VnScriptCallback callback;
    callback.Set(script.Get(), "First");
    const VnScriptCallback taken = callback.Take();
    callback.Set(script.Get(), "Second"); // what the running function does
    EXPECT_STREQ("First", taken.GetFunction());
    ASSERT_TRUE(callback);
    EXPECT_STREQ("Second", callback.GetFunction());
    EXPECT_EQ(3u, script->GetRefCount());
}

TEST(ScriptCallback, ClearingOrANullNodeHoldsNoNodeAndANullNameIsEmpty)
{
    VnNodeRef script(new VnNodeBase());
    VnScriptCallback callback;
    callback.Set(script.Get(), nullptr);
    ASSERT_TRUE(callback);
    EXPECT_STREQ("", callback.GetFunction());
    callback.Clear();
    EXPECT_FALSE(callback);
    EXPECT_EQ(1u, script->GetRefCount());

    callback.Set(nullptr, "Orphan");
    EXPECT_FALSE(callback); // nothing to call on
    EXPECT_FALSE(callback.Take());
}
