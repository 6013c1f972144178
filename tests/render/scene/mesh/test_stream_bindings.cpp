// Stream bindings: what the base keeps of its mesh, the element sizes by
// binding kind, and the kind-list sets that hold bindings by kind.
#include <gtest/gtest.h>

#include <vector>

#include "render/scene/mesh/VnKindListSet.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnMeshStreamBinding.h"
#include "render/scene/mesh/VnResEntity.h"

namespace
{
// A binding that counts its own destruction.
class CountedBinding : public VnMeshStreamBinding
{
public:
    // piDestroyed may be null when nobody counts; otherwise the counter must outlive the binding,
    // because the destructor writes to it.
    CountedBinding(uint32_t uiKind, VnResEntity* pMesh, uint32_t uiCount, int* piDestroyed)
        : VnMeshStreamBinding(uiKind, pMesh, uiCount), m_piDestroyed(piDestroyed)
    {}
    ~CountedBinding() override
    {
        if (m_piDestroyed) ++*m_piDestroyed;
    }
    // Null is enough here: the tests look only at what the base keeps and at who deletes the
    // binding.
    void* GetDeviceStream() const override { return nullptr; }

private:
    int* m_piDestroyed;
};

TEST(StreamBinding, KeepsWhatItReadOfTheMeshAndTheSizeOfItsKind)
{
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    // The count and flags are set before a binding is made, since the binding is expected to
    // report them as its own vertex count and mesh word.
    mesh->SetVertexCount(300);
    mesh->m_uiMeshFlags = 0x5Au;
    struct Case
    {
        uint32_t uiKind;
        uint32_t uiCount;
        uint32_t uiElementSize;
        bool bMultiple;
    };
    // The counts 0, 2 and 3 are expected to be multiple and 1 is not, so an empty binding counts
    // as multiple too.
    const Case aCases[] = {
        {0, 1, 16, false}, {1, 2, 16, true},  {2, 0, 4, true},  {3, 1, 8, false},
        {4, 3, 4, true},   {5, 1, 16, false}, {6, 1, 2, false}, {7, 1, 0, false}, // outside the table: nothing to bind
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.uiKind);
        CountedBinding binding(rCase.uiKind, mesh, rCase.uiCount, nullptr);
        EXPECT_EQ(binding.GetMesh(), mesh.Get());
        EXPECT_EQ(binding.GetMeshWord(), 0x5Au);
        EXPECT_EQ(binding.GetVertexCount(), 300u);
        EXPECT_EQ(binding.GetKind(), rCase.uiKind);
        EXPECT_EQ(binding.GetCount(), rCase.uiCount);
        EXPECT_EQ(binding.IsMultiple(), rCase.bMultiple);
        EXPECT_EQ(binding.GetElementSize(), rCase.uiElementSize);
    }
    // The mesh's storage kinds map onto binding kinds.
    EXPECT_EQ(VnBindingKindOfStream(VN_STREAM_POSITION), 0u);
    EXPECT_EQ(VnBindingKindOfStream(VN_STREAM_UV), 3u);
    // The two orders part ways here: the index stream comes before the blend streams in storage
    // but is the last binding kind, 6, which leaves 4 and 5 to the blend streams.
    EXPECT_EQ(VnBindingKindOfStream(VN_STREAM_INDEX), 6u);
    EXPECT_EQ(VnBindingKindOfStream(VN_STREAM_BLEND_INDEX), 4u);
    EXPECT_EQ(VnBindingKindOfStream(VN_STREAM_BLEND_WEIGHT), 5u);
}

TEST(KindListSet, HoldsBindingsByKindWithTheirKeysAndDeletesThem)
{
    // Declared outside the block so that it outlives the set and the bindings that count into it.
    int iDestroyed = 0;
    VnTNodeRef<VnResEntity> first(new VnResEntity());
    first->m_uiMeshFlags = 0x11u;
    VnTNodeRef<VnResEntity> second(new VnResEntity());
    second->m_uiMeshFlags = 0x22u;
    {
        VnTNodeRef<VnKindListSet> set(new VnKindListSet());
        // Plain pointers, because a successful Add hands the binding to the set, which deletes it.
        auto* pA = new CountedBinding(VN_BINDING_NORMAL, first, 1, &iDestroyed);
        auto* pB = new CountedBinding(VN_BINDING_NORMAL, second, 1, &iDestroyed);
        auto* pC = new CountedBinding(VN_BINDING_INDEX, first, 1, &iDestroyed);
        EXPECT_EQ(set->Add(pA), 1);
        EXPECT_EQ(set->Add(pB), 1);
        EXPECT_EQ(set->Add(pC), 1);
        EXPECT_EQ(set->Add(nullptr), 0);
        // Lives on the stack, so the set must not keep it: deleting it would be an error. Its kind
        // is the first one past the valid range.
        CountedBinding outside(VN_BINDING_KIND_COUNT, first, 1, &iDestroyed);
        EXPECT_EQ(set->Add(&outside), 0); // refused: stays the caller's

        EXPECT_EQ(set->Get(VN_BINDING_NORMAL, 0), pA);
        EXPECT_EQ(set->Get(VN_BINDING_NORMAL, 1), pB);
        EXPECT_EQ(set->Get(VN_BINDING_NORMAL, 2), nullptr); // index at the count
        EXPECT_EQ(set->Get(VN_BINDING_INDEX, 0), pC);
        EXPECT_EQ(set->Get(VN_BINDING_POSITION, 0), nullptr);
        EXPECT_EQ(set->Get(VN_BINDING_KIND_COUNT, 0), nullptr);
        EXPECT_EQ(set->GetCount(VN_BINDING_NORMAL), 2u);
        // One key for each binding added, in order of adding across kinds. The key is the mesh's
        // flag word and repeats are kept: 0x11, 0x22, 0x11.
        ASSERT_EQ(set->GetKeyCount(), 3u);
        EXPECT_EQ(set->GetKey(0), 0x11u);
        EXPECT_EQ(set->GetKey(1), 0x22u);
        EXPECT_EQ(set->GetKey(2), 0x11u);

        set->Cleanup();
        // Only the three accepted bindings are gone; the refused one is still in scope.
        EXPECT_EQ(iDestroyed, 3);
        EXPECT_EQ(set->GetKeyCount(), 0u);
        EXPECT_EQ(set->Get(VN_BINDING_NORMAL, 0), nullptr);
        // The set takes bindings again after Cleanup. This one is left in it on purpose, to be
        // deleted by the release.
        EXPECT_EQ(set->Add(new CountedBinding(VN_BINDING_UV, first, 1, &iDestroyed)), 1);
    }
    // The set's release deletes what it still held; the refused one went with its scope.
    EXPECT_EQ(iDestroyed, 5);
}
} // namespace
