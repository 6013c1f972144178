// Tables: array and hash parts, the length border, traversal and resizing.
#include <cmath>
#include <random>

#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

// Builds and probes tables through the luaH_ functions directly, so a test can see which part
// holds a key.
class VmTable : public VmTest
{
protected:
    // The new table stays on top of the stack, which keeps it from being collected while a test
    // holds the bare pointer.
    Table* NewTable(int narr = 0, int nhash = 0)
    {
        lua_createtable(L, narr, nhash);
        return hvalue(L->top - 1);
    }
    // luaH_set may rehash to make room for a new key, so the slot is written at once and slot
    // pointers taken earlier may be stale.
    void SetNum(Table* t, double key, double value)
    {
        TValue k;
        setnvalue(&k, key);
        TValue* slot = luaH_set(L, t, &k);
        setnvalue(slot, value);
    }
    // Decides by address: the slot found must lie within the array's sizearray values. An array
    // slot that holds nil still counts, while an absent key yields luaO_nilobject, which lies
    // outside.
    bool InArray(Table* t, double key)
    {
        TValue k;
        setnvalue(&k, key);
        const TValue* v = luaH_get(t, &k);
        return v >= t->array && v < t->array + t->sizearray;
    }
};

// A border is 0 or a non-nil index, followed by a nil. With holes there can be several: {1, 2,
// nil, 4} has 2 and 4.
bool IsBorder(Table* t, int n)
{
    bool here = n == 0 || !ttisnil(luaH_getnum(t, n));
    return here && ttisnil(luaH_getnum(t, n + 1));
}

} // namespace

TEST_F(VmTable, KeysFindTheirParts)
{
    Table* t = NewTable();
    SetNum(t, 0.0, 1);
    SetNum(t, -0.0, 2); // the same key as 0
    TValue k;
    setnvalue(&k, 0.0);
    EXPECT_EQ(nvalue(luaH_get(t, &k)), 2);
    for (int i = 1; i <= 1000; i++) SetNum(t, i, i);
    SetNum(t, 1.5, 7);
    SetNum(t, (1 << 26) + 1.0, 8);
    // 1024 is the smallest power of two that holds keys 1 to 1000, and more than half of its slots
    // are used. The keys 0, 1.5 and 2^26 + 1 don't enlarge it.
    EXPECT_EQ(t->sizearray, 1024);
    EXPECT_TRUE(InArray(t, 1000));
    EXPECT_FALSE(InArray(t, 1.5));
    EXPECT_FALSE(InArray(t, 0));
    EXPECT_EQ(luaH_getn(t), 1000);
    // a huge integer key never goes to the array part, even when dense above
    Table* u = NewTable();
    for (int i = 0; i < 4; i++) SetNum(u, (1 << 26) + 1.0 + i, 1);
    EXPECT_EQ(u->sizearray, 0);
    // a nil key is refused; reading one gives nil
    EXPECT_TRUE(ttisnil(luaH_get(t, luaO_nilobject)));
}

TEST_F(VmTable, NilAndNaNKeysAreRefused)
{
    // Each function runs under lua_pcall and must raise its error. The raising functions are C
    // functions, so the messages carry no source position and can be compared whole.
    struct
    {
        lua_CFunction f;
        const char* expected;
    } cases[] = {
        {[](lua_State* S) -> int {
             lua_newtable(S);
             lua_pushnil(S);
             lua_pushnumber(S, 1);
             lua_settable(S, -3);
             return 0;
         },
         "table index is nil"},
        {[](lua_State* S) -> int {
             lua_newtable(S);
             lua_pushnumber(S, std::nan(""));
             lua_pushnumber(S, 1);
             lua_rawset(S, -3);
             return 0;
         },
         "table index is NaN"},
        {[](lua_State* S) -> int {
             lua_newtable(S);
             lua_pushstring(S, "absent");
             lua_next(S, -2);
             return 0;
         },
         "invalid key to 'next'"},
    };
    for (auto& c : cases) {
        lua_pushcfunction(L, c.f);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
        EXPECT_EQ(Top(), c.expected);
        lua_pop(L, 1);
    }
}

TEST_F(VmTable, ConstructorWithAHoleHasLengthFour)
{
    // what {1, 2, nil, 4} builds: a 4-slot array part stored at once
    Table* t = NewTable(4, 0);
    SetNum(t, 1, 1);
    SetNum(t, 2, 2);
    SetNum(t, 4, 4);
    EXPECT_EQ(t->sizearray, 4);
    // Both 2 and 4 are borders here; this pins the answer to 4.
    EXPECT_EQ(luaH_getn(t), 4);
}

TEST_F(VmTable, LengthIsAlwaysABorder)
{
    // The fixed seed repeats the same tables on every run. Up to 60 draws from keys 1 to 70 leave
    // holes, so only the border property is checked, not one exact length.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        lua_settop(L, 0);
        Table* t = NewTable(round % 3 == 0 ? 8 : 0, 0);
        int n = 1 + (int)(rng() % 60);
        for (int i = 0; i < n; i++) SetNum(t, 1 + (rng() % 70), 1);
        if (round % 5 == 0) { // clear some again
            for (int i = 0; i < 10; i++) {
                const TValue* v = luaH_getnum(t, 1 + (int)(rng() % 70));
                // An absent key gives the shared luaO_nilobject, which must not be written to.
                if (v != luaO_nilobject) setnilvalue(cast(TValue*, v));
            }
        }
        int len = luaH_getn(t);
        EXPECT_TRUE(IsBorder(t, len)) << "round " << round << " length " << len;
    }
}

// The length starts from the border it found last: a list grown or shrunk
// by one, or changed anywhere else between queries, still gets a border, the
// only one when the list has no holes.
TEST_F(VmTable, LengthFollowsAListThatChangesBetweenQueries)
{
    Table* t = NewTable(8, 0);
    // Writes nil straight into the slot, without luaH_set, so a length found earlier can go stale
    // with no call on the table.
    auto clear = [&](int key) {
        const TValue* v = luaH_getnum(t, key);
        if (v != luaO_nilobject) setnilvalue(cast(TValue*, v));
    };
    for (int i = 1; i <= 5; i++) SetNum(t, i, i);
    EXPECT_EQ(luaH_getn(t), 5);
    SetNum(t, 6, 6);
    EXPECT_EQ(luaH_getn(t), 6);
    clear(6);
    EXPECT_EQ(luaH_getn(t), 5);
    clear(5);
    clear(4);
    EXPECT_EQ(luaH_getn(t), 3);
    for (int i = 4; i <= 7; i++) SetNum(t, i, i);
    EXPECT_EQ(luaH_getn(t), 7);
    for (int i = 1; i <= 7; i++) clear(i);
    EXPECT_EQ(luaH_getn(t), 0);
    SetNum(t, 1, 1);
    EXPECT_EQ(luaH_getn(t), 1);

    std::mt19937 rng(11);
    for (int step = 0; step < 3000; step++) {
        int key = 1 + (int)(rng() % 40);
        if (rng() % 3 == 0)
            clear(key);
        else
            SetNum(t, key, key);
        // Resizes to 0 to 47 slots while keys run up to 40, so entries move between array and hash
        // in the middle of the sequence.
        if (step % 97 == 0) luaH_resizearray(L, t, (int)(rng() % 48));
        int len = luaH_getn(t);
        ASSERT_TRUE(IsBorder(t, len)) << "step " << step << " length " << len;
    }
}

TEST_F(VmTable, NextVisitsArrayKeysFirstAndSurvivesClearing)
{
    lua_newtable(L);
    for (int i = 1; i <= 5; i++) {
        lua_pushnumber(L, i * 10);
        lua_rawseti(L, 1, i);
    }
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* n : names) {
        lua_pushboolean(L, 1);
        lua_setfield(L, 1, n);
    }
    int count = 0;
    int nextArrayKey = 1;
    bool sawHash = false;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        count++;
        if (lua_type(L, -2) == LUA_TNUMBER) {
            EXPECT_FALSE(sawHash);
            EXPECT_EQ(lua_tointeger(L, -2), nextArrayKey++);
        } else {
            sawHash = true;
            // clearing the current key keeps the traversal valid
            lua_pushvalue(L, -2);
            // The rawset pops this nil and the copied key, leaving the original key and value for
            // the loop.
            lua_pushnil(L);
            lua_rawset(L, 1);
        }
        // Drops the value only: the key must stay on top for the next lua_next, which pops it.
        lua_pop(L, 1);
    }
    EXPECT_EQ(count, 11);
    lua_pushnil(L);
    int left = 0;
    while (lua_next(L, 1)) {
        left++;
        lua_pop(L, 1);
    }
    // The six string keys were cleared during the first pass, so only the five array entries
    // remain.
    EXPECT_EQ(left, 5);
}

TEST_F(VmTable, ShrinkingMovesArrayValuesToTheHash)
{
    Table* t = NewTable(64, 0);
    SetNum(t, 1, 1);
    SetNum(t, 40, 40);
    // Slots 3 to 64 go away: key 40 must be reinserted into the hash, while key 1 keeps its array
    // slot.
    luaH_resizearray(L, t, 2);
    EXPECT_EQ(t->sizearray, 2);
    EXPECT_EQ(nvalue(luaH_getnum(t, 40)), 40);
    EXPECT_EQ(nvalue(luaH_getnum(t, 1)), 1);
}
