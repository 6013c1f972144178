/*
 * Checks the growth, ownership and ordering rules of three containers by driving them through
 * their public calls and comparing counts, capacities and addresses with values worked out by
 * hand. VnString elements serve as probes: the reference count of a string held outside a
 * container shows how many elements still hold its text. Counted and Derived do the same for
 * arrays of pointers, through static destruction counters that outlive a test and so are reset
 * before use. Capacities records the growth steps that Add and InsertAt are then compared on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/containers/Vn_TSortedMap.h"

namespace
{

// The destructor is virtual because the arrays hold Counted pointers and delete through them; only
// then does deleting a Derived reach both counters.
struct Counted
{
    virtual ~Counted() { ++s_iDestroyed; }
    static int s_iDestroyed;
};
int Counted::s_iDestroyed = 0;

// Destroying one of these raises both counters, since the base destructor runs after this one.
struct Derived : Counted
{
    ~Derived() override { ++s_iDerivedDestroyed; }
    static int s_iDerivedDestroyed;
};
int Derived::s_iDerivedDestroyed = 0;

// Capacities an array passes through while elements are added one by one.
template <typename TArray, typename TAdd>
std::vector<uint32_t> Capacities(TArray& array, uint32_t uiAdds, TAdd add)
{
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < uiAdds; ++i) {
        add(array, i);
        // Only changes are stored, so the result is the growth sequence without repeats. The
        // capacity before the first add is not in it.
        if (capacities.empty() || capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
    }
    return capacities;
}

} // namespace

// ---------------------------------------------------------------------------
// VnArray

TEST(VnArray, GrowStepRules)
{
    // A requested step of 3 is raised to 8, and a size of 0 allocates nothing.
    VnArray<int> small(0, 3);
    EXPECT_EQ(small.GetGrowBy(), 8); // the constructor's minimum step
    EXPECT_EQ(small.GetCapacity(), 0);
    EXPECT_EQ(small.GetData(), nullptr);

    VnArray<int> sized(5, 20);
    EXPECT_EQ(sized.GetSize(), 5);
    EXPECT_EQ(sized.GetCapacity(), 5); // first storage is exact
    // The array is full at 5, so this add grows it by the given step: 5 + 20 = 25.
    sized.Add(1);
    EXPECT_EQ(sized.GetCapacity(), 25);

    // Step 0: an eighth of the size, clamped to 4..1024.
    struct Case
    {
        int iSize;
        int iNewSize;
        int iCapacity;
    };
    // 100 / 8 = 12 gives 112; 10 / 8 = 1 is raised to 4 and gives 14; 9000 / 8 = 1125 is lowered
    // to 1024 and gives 10024. For 8 to 20 the step would only reach 12, so the requested size
    // wins.
    const Case aCases[] = {{100, 101, 112}, {10, 11, 14}, {8, 20, 20}, {9000, 9001, 10024}, {40, 41, 45}};
    for (const Case& c : aCases) {
        VnArray<int> a;
        // The second argument selects step 0. The later SetSize without it keeps that setting, and
        // the step worked out for a growth is not stored, so GetGrowBy still returns 0.
        a.SetSize(c.iSize, 0);
        EXPECT_EQ(a.GetCapacity(), c.iSize);
        a.SetSize(c.iNewSize);
        EXPECT_EQ(a.GetCapacity(), c.iCapacity) << "size " << c.iSize;
        EXPECT_EQ(a.GetGrowBy(), 0);
    }

    VnArray<int> shrink(10, 8);
    // A smaller size keeps the storage; only size 0 gives it back.
    shrink.SetSize(4);
    EXPECT_EQ(shrink.GetCapacity(), 10);
    shrink.SetSize(0);
    EXPECT_EQ(shrink.GetCapacity(), 0);
    EXPECT_EQ(shrink.GetData(), nullptr);
}

TEST(VnArray, StringElementsAreConstructedAndReleased)
{
    VnString keep("kept");
    {
        VnArray<VnString> a;
        EXPECT_EQ(a.Add(keep), 0);
        // Writing at index 4 of a one-element array extends it to five. Elements 1 to 3 are
        // constructed as null strings and hold no reference, so the count is keep, a[0] and a[4].
        a.SetAtGrow(4, keep);
        EXPECT_EQ(a.GetSize(), 5);
        EXPECT_TRUE(a[2].IsNull());
        EXPECT_EQ(keep.GetRefCount(), 3u);

        // Adding an element of the array itself while it grows.
        for (int i = 0; i < 40; ++i) a.Add(a[0]);
        // The argument refers into storage that a growth replaces, so its value has to survive the
        // move. 3 + 40 adds = 43.
        EXPECT_EQ(keep.GetRefCount(), 43u);

        VnArray<VnString> b;
        // Copying shares text rather than duplicating it: a holds 42 references, so 43 + 42 = 85.
        // Cutting a to one element then drops 41 of them.
        b.Copy(a);
        EXPECT_EQ(b.GetSize(), a.GetSize());
        EXPECT_EQ(keep.GetRefCount(), 85u);
        a.SetSize(1);
        EXPECT_EQ(keep.GetRefCount(), 44u);
        a.RemoveAll();
        EXPECT_EQ(a.GetSize(), 0);
        EXPECT_EQ(keep.GetRefCount(), 43u);
    }
    // The 42 references left in b went with its destructor.
    EXPECT_EQ(keep.GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------
// Vn_TArray

TEST(Vn_TArray, FreshArrayState)
{
    Vn_TArray<int*> a;
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(a.GetStep(), 1u);
    EXPECT_EQ(a.GetFlags(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(Vn_TArray, GrowthSequence)
{
    Vn_TArray<int> a;
    const std::vector<uint32_t> capacities =
        Capacities(a, 20, [](Vn_TArray<int>& arr, uint32_t i) { arr.Add(static_cast<int>(i)); });
    // Each growth adds the step, then sets the step to half the new capacity plus one: 4 + 3 = 7,
    // step 4; 7 + 4 = 11, step 6; 11 + 6 = 17, step 9; 17 + 9 = 26, step 14.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 7, 11, 17, 26}));
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(a[i], static_cast<int>(i));
    EXPECT_EQ(a.GetStep(), 14u); // half the capacity of 26, plus one
    // Free slots are zero.
    for (uint32_t i = 20; i < 26; ++i) EXPECT_EQ(a.GetData()[i], 0);

    // InsertAt grows by the same rule, not one slot at a time.
    Vn_TArray<int> b;
    const std::vector<uint32_t> insertCapacities =
        Capacities(b, 20, [](Vn_TArray<int>& arr, uint32_t i) { arr.InsertAt(0, static_cast<int>(i)); });
    EXPECT_EQ(insertCapacities, capacities);
    // Inserting at the front each time leaves the values in reverse.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(b[i], static_cast<int>(19 - i));
}

TEST(Vn_TArray, StepStopsAt65535)
{
    Vn_TArray<uint8_t> a;
    // Each growth adds the step; the step is then half the new capacity plus one,
    // until that would pass 65535 (worked out by hand).
    std::vector<uint32_t> capacities, steps;
    // 0x1fffd is 131069, the largest capacity whose next step still fits: 131069 / 2 + 1 = 65535.
    // The loop ends at the first capacity beyond it, 92168 + 46085 = 138253, where the step is
    // held at the limit.
    while (a.GetCapacity() <= 0x1fffd) {
        const uint32_t uiLastCapacity = a.GetCapacity();
        a.Add(1);
        if (a.GetCapacity() != uiLastCapacity) {
            capacities.push_back(a.GetCapacity());
            steps.push_back(a.GetStep());
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1,    2,     4,     7,     11,    17,    26,    40,    61,   92,
                                                 139,  209,   314,   472,   709,   1064,  1597,  2396,  3595, 5393,
                                                 8090, 12136, 18205, 27308, 40963, 61445, 92168, 138253}));
    EXPECT_EQ(steps, (std::vector<uint32_t>{1,    2,    3,    4,     6,     9,     14,    21,   31,   47,
                                            70,   105,  158,  237,   355,   533,   799,   1199, 1798, 2697,
                                            4046, 6069, 9103, 13655, 20482, 30723, 46085, 65535}));
    EXPECT_EQ(a.GetCapacity(), 138253u);
    EXPECT_EQ(a.GetStep(), 0xffffu);
    const uint32_t uiCapacity = a.GetCapacity();
    while (a.GetCount() < uiCapacity) a.Add(2);
    // The array is exactly full here, so this one add forces a growth by the capped step.
    a.Add(3);
    EXPECT_EQ(a.GetCapacity(), 203788u); // 138253 + 65535
    EXPECT_EQ(a.GetStep(), 0xffffu);
}

TEST(Vn_TArray, FindRemoveAndInsert)
{
    // The sixth address stays out of the array at first, to serve as the value that is not found.
    int aiValues[6] = {};
    Vn_TArray<int*> a;
    for (int i = 0; i < 5; ++i) a.Add(&aiValues[i]);

    EXPECT_EQ(a.Find(&aiValues[3]), &aiValues[3]);
    EXPECT_EQ(a.Find(&aiValues[5]), nullptr);
    EXPECT_EQ(Vn_TArray<int*>().Find(&aiValues[0]), nullptr);

    int* pOut = nullptr;
    // The removed element comes back both as the result and through the second argument; a miss
    // sets both to null, so an old value in pOut does not linger.
    EXPECT_EQ(a.RemoveFast(&aiValues[1], &pOut), &aiValues[1]);
    EXPECT_EQ(pOut, &aiValues[1]);
    ASSERT_EQ(a.GetCount(), 4u);
    // RemoveFast gives up the order to avoid shifting: 0 1 2 3 4 becomes 0 4 2 3, and the vacated
    // slot at the end is cleared.
    EXPECT_EQ(a[1], &aiValues[4]); // the last element fills the hole
    EXPECT_EQ(a.GetData()[4], nullptr);
    EXPECT_EQ(a.RemoveFast(&aiValues[5], &pOut), nullptr);
    EXPECT_EQ(pOut, nullptr);

    a.InsertAt(1, &aiValues[5]);
    // An index equal to the count is valid and appends.
    a.InsertAt(a.GetCount(), &aiValues[1]);
    const std::vector<int*> expected = {&aiValues[0], &aiValues[5], &aiValues[4],
                                        &aiValues[2], &aiValues[3], &aiValues[1]};
    EXPECT_EQ(std::vector<int*>(a.begin(), a.end()), expected);

    a.RemoveAt(0);
    EXPECT_EQ(a[0], &aiValues[5]);
    EXPECT_EQ(a.GetCount(), 5u);
}

TEST(Vn_TArray, OwnedElementsAreDeleted)
{
    Counted::s_iDestroyed = 0;
    Derived::s_iDerivedDestroyed = 0;
    {
        Vn_TArray<Counted*> owning(1, VN_TARRAY_OWNS_ELEMENTS);
        owning.Add(new Counted);
        owning.Add(new Derived);
        owning.Add(nullptr);
        owning.RemoveAll();
        // Two, not three: the Derived counts once here through its base destructor, and the null
        // element is skipped.
        EXPECT_EQ(Counted::s_iDestroyed, 2);
        EXPECT_EQ(Derived::s_iDerivedDestroyed, 1); // through the virtual destructor
        EXPECT_EQ(owning.GetCount(), 0u);
        EXPECT_EQ(owning.GetCapacity(), 0u);
        EXPECT_EQ(owning.GetData(), nullptr);

        // RemoveAll kept the ownership flag, so an element added afterwards is still deleted.
        owning.Add(new Derived); // deleted by the destructor
    }
    EXPECT_EQ(Derived::s_iDerivedDestroyed, 2);

    Counted::s_iDestroyed = 0;
    Counted kept;
    {
        Vn_TArray<Counted*> borrowing;
        borrowing.Add(&kept);
    }
    // Read while kept is still alive; its own destructor would raise the counter at the end of the
    // test.
    EXPECT_EQ(Counted::s_iDestroyed, 0);
}

TEST(Vn_TArray, ForeignStorageIsCopiedNotFreed)
{
    // Storage on the stack: freeing or writing past it would be caught by the sanitizer build.
    int aiStorage[3] = {10, 20, 30};
    Vn_TArray<int> a;
    a.SetExternalStorage(aiStorage, 3, 3);
    EXPECT_NE(a.GetFlags() & VN_TARRAY_STORAGE_NOT_OWNED, 0u);
    EXPECT_EQ(a[2], 30);

    // Count equals capacity, so the add must grow: 3 + step 1 = 4, in a new block that takes over
    // the three values.
    a.Add(40);
    EXPECT_NE(a.GetData(), aiStorage);
    EXPECT_EQ(a.GetCapacity(), 4u);
    EXPECT_EQ(a.GetFlags() & VN_TARRAY_STORAGE_NOT_OWNED, 0u); // the copy is owned
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(aiStorage[0], 10);
    EXPECT_EQ(aiStorage[2], 30);
    a.RemoveAll(); // frees the owned copy only

    // RemoveAll keeps foreign storage allocated and leaves its contents alone.
    int aiOther[4] = {1, 2, 0, 0};
    Vn_TArray<int> b;
    b.SetExternalStorage(aiOther, 4, 2);
    // Two of the four foreign slots are free, so the value goes into aiOther itself and no block
    // is allocated.
    b.Add(3);
    EXPECT_EQ(b.GetData(), aiOther);
    b.RemoveAll();
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
    EXPECT_EQ(aiOther[2], 3);
    b.Add(9); // grows into owned storage again
    EXPECT_NE(b.GetData(), aiOther);
    EXPECT_EQ(b[0], 9);
}

TEST(Vn_TArray, ValueElements)
{
    VnString text("value");
    {
        Vn_TArray<VnString> a;
        for (int i = 0; i < 10; ++i) a.Add(text);
        EXPECT_EQ(text.GetRefCount(), 11u);
        // An element of the array itself added while the array grows.
        while (a.GetCount() < a.GetCapacity()) a.Add(VnString("x"));
        // The array was filled to its capacity first, so this add replaces the storage its own
        // argument lies in.
        a.Add(a[0]);
        EXPECT_EQ(text.GetRefCount(), 12u);
        // Here the argument is an element that the insertion shifts.
        a.InsertAt(0, a[a.GetCount() - 1]);
        EXPECT_EQ(text.GetRefCount(), 13u);

        a.RemoveFast(text);
        EXPECT_EQ(text.GetRefCount(), 12u);
        a.RemoveAt(0);
        EXPECT_EQ(text.GetRefCount(), 11u);

        a.SetSize(30);
        EXPECT_TRUE(a[29].IsNull());
        a.SetSize(2);
        // The outside string plus the two elements that remain; the elements cut off released
        // theirs.
        EXPECT_EQ(text.GetRefCount(), 3u);
    }
    EXPECT_EQ(text.GetRefCount(), 1u);

    Vn_TArray<float> f;
    f.SetCapacity(5);
    EXPECT_EQ(f.GetCapacity(), 5u);
    EXPECT_EQ(f.GetStep(), 1u); // SetCapacity leaves the step alone
    // A smaller request is ignored: SetCapacity only grows.
    f.SetCapacity(3);
    EXPECT_EQ(f.GetCapacity(), 5u);
    f.SetSize(4);
    EXPECT_EQ(f[3], 0.0f);
}

TEST(Vn_TArray, MoveTransfersStorageAndOwnership)
{
    Derived::s_iDerivedDestroyed = 0;
    Vn_TArray<Counted*> a(1, VN_TARRAY_OWNS_ELEMENTS);
    a.Add(new Derived);
    Vn_TArray<Counted*> b(std::move(a));
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetFlags(), 0u);
    // The moved-from array lost its ownership flag as well as its elements, so clearing it deletes
    // nothing and the object is destroyed once, by b.
    a.RemoveAll();
    EXPECT_EQ(Derived::s_iDerivedDestroyed, 0);
    b.RemoveAll();
    EXPECT_EQ(Derived::s_iDerivedDestroyed, 1);
}

// ---------------------------------------------------------------------------
// Vn_TSortedMap

TEST(Vn_TSortedMap, DescendingOrderWithNewestInFrontOfEquals)
{
    int aiValues[4] = {};
    Vn_TSortedMap<int> map;
    EXPECT_EQ(map.Last(), nullptr);
    EXPECT_EQ(map.Insert(&aiValues[0], 5.0f), 0u);
    EXPECT_EQ(map.Insert(&aiValues[1], 3.0f), 1u);
    EXPECT_EQ(map.Insert(&aiValues[2], 1.0f), 2u);
    // Insert returns the index taken. An equal key goes in front of the older one, so this 3.0
    // gets index 1 and pushes the first 3.0 to index 2.
    EXPECT_EQ(map.Insert(&aiValues[3], 3.0f), 1u);

    const int* apExpected[4] = {&aiValues[0], &aiValues[3], &aiValues[1], &aiValues[2]};
    ASSERT_EQ(map.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(map.GetAt(i)->pValue, apExpected[i]) << i;
    EXPECT_EQ(map.Last()->pValue, &aiValues[2]);
    EXPECT_EQ(map.Last()->key, 1.0f);

    // The linked list holds the entries newest first.
    EXPECT_EQ(map.GetHead()->pValue, &aiValues[3]);
    EXPECT_EQ(map.GetHead()->pNext->pValue, &aiValues[2]);
}

TEST(Vn_TSortedMap, OrderMatchesAReferenceSort)
{
    // Keys in a scrambled order, with repeats.
    const float afKeys[] = {4, 9, 1, 4, 7, 0, 9, 3, 3, 8, 2, 4, 6, 5, 1, 0, 7};
    const uint32_t uiCount = sizeof(afKeys) / sizeof(afKeys[0]);
    int aiValues[uiCount] = {};
    Vn_TSortedMap<int> map;
    for (uint32_t i = 0; i < uiCount; ++i) map.Insert(&aiValues[i], afKeys[i]);
    for (uint32_t i = 1; i < uiCount; ++i) {
        const auto* pPrev = map.GetAt(i - 1);
        const auto* pEntry = map.GetAt(i);
        ASSERT_GE(pPrev->key, pEntry->key);
        if (pPrev->key == pEntry->key) {
            // Values were inserted in address order, so the higher address is the later insertion.
            EXPECT_GT(pPrev->pValue, pEntry->pValue); // newer in front
        }
    }
}

TEST(Vn_TSortedMap, RemovedEntriesAreRecycled)
{
    int aiValues[3] = {};
    Vn_TSortedMap<int> map;
    map.Insert(&aiValues[0], 2.0f);
    map.Insert(&aiValues[1], 1.0f);
    auto* pLast = map.Last();
    map.RemoveAt(map.GetCount() - 1);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.GetHead()->pValue, &aiValues[0]);
    // The removed entry was the newest and so the list head; its neighbour must take over with
    // both links cleared.
    EXPECT_EQ(map.GetHead()->pNext, nullptr);
    EXPECT_EQ(map.GetHead()->pPrev, nullptr);

    map.Insert(&aiValues[2], 0.5f);
    EXPECT_EQ(map.Last(), pLast); // the same entry, reused
    EXPECT_EQ(map.Last()->pValue, &aiValues[2]);

    map.RemoveAt(0);
    EXPECT_EQ(map.GetCount(), 1u);
    // The entry is now the only one, at index 0 and at the head of the list.
    EXPECT_EQ(map.GetHead(), pLast);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetHead(), nullptr);
    map.Insert(&aiValues[0], 1.0f); // usable after Clear
    EXPECT_EQ(map.GetCount(), 1u);
}
