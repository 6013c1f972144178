// A registry with the core and animation types, a settable frame delta, and
// helpers that build rigs, streams and animators from plain descriptions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimTypes.h"
#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace animtest
{
// sin and cos of 45 degrees.
inline const float kS = std::sqrt(0.5f);

class App : public VnApplicationBase
{};

// Stands in for the scene entities' node type, which root motion moves.
class Entity : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Entity)
};

// MakeRig copies these fields without checking them. The rig update composes parents first, so
// m_iParent must be -1 or the index of an earlier channel.
struct RigChannel
{
    const char* m_pcName;
    int32_t m_iParent;
    VnMatrix44 m_bind;
    uint32_t m_uiFlags = 0;
};

using Track = VnAnimStreamData::TrackSpec;

// A transform channel holding one pose: rotation, scale and translation as single keys.
inline std::vector<Track> Pose(const VnQuaternion& q, float s, float tx, float ty, float tz)
{
    // Each entry names a component and gives it one key at 0: 0 to 3 take the quaternion as x, y,
    // z, w, 4 to 6 the same scale, and 8 to 10 the translation. Component 7 gets no track.
    return {{0, 0, {{0, q.x}}}, {1, 0, {{0, q.y}}}, {2, 0, {{0, q.z}}}, {3, 0, {{0, q.w}}}, {4, 0, {{0, s}}},
            {5, 0, {{0, s}}},   {6, 0, {{0, s}}},   {8, 0, {{0, tx}}},  {9, 0, {{0, ty}}},  {10, 0, {{0, tz}}}};
}

class AnimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in StartTypes ends SetUp here and the test body is skipped, but gtest
        // still calls TearDown.
        ASSERT_NO_FATAL_FAILURE(StartTypes());
        VnSeams::SetFrame(&m_frames);
    }

    // The core and animation types and the stand-in entity on a bare application.
    virtual void StartTypes()
    {
        App* pApp = nullptr;
        VnTestStartTypes(pApp, {VnRegisterCoreTypes, VnRegisterAnimTypes, [] {
                                    // Entity is registered with the transform node as its parent
                                    // type and with that node's object size, so a data member
                                    // added to Entity would need a larger size here.
                                    VnTypeRecord::AddNodeType(&Entity::ms_pTypeRecord, "VnSgEntityNode",
                                                              &VnSgTransformNode::ms_pTypeRecord, VN_CLASSID("VESN"),
                                                              nullptr, VN_SG_TRANSFORM_NODE_OBJECT_SIZE,
                                                              &Entity::CreateObject);
                                }});
        m_pApp = pApp;
    }

    // Teardown runs from users to owners: instances go first, then the headers with the
    // definitions they were made from, and the registry and application last.
    void TearDown() override
    {
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        m_headers.clear();
        VnSeams::RemoveFrame(&m_frames);
        // Still null when StartTypes failed before it had an application to store.
        if (!m_pApp) return;
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
        m_pApp = nullptr;
    }

    // The last uiExtra entries of the list become the extras. Five channels with uiExtra 2 give a
    // channel count of 3, an extra count of 2, three matrices, and five entries and names. uiExtra
    // must not exceed the list's size, or the unsigned subtraction wraps. The returned pointer is
    // borrowed from the header, which m_headers keeps until TearDown.
    VnDefAnimatorNode* MakeRig(const std::vector<RigChannel>& channels, uint32_t uiExtra = 0, uint16_t uiLists = 0)
    {
        auto header = std::make_unique<VnDefAnimatorHeader>();
        header->m_name = "Rig";
        header->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
        header->m_uiExtFlags = VN_EXT_FLAGS_DEFAULT;
        header->m_uiChannelCount = static_cast<uint32_t>(channels.size()) - uiExtra;
        header->m_uiExtraCount = static_cast<uint16_t>(uiExtra);
        header->m_uiBindingListCount = uiLists;
        for (uint32_t i = 0; i < channels.size(); ++i) {
            if (i < header->m_uiChannelCount) header->m_aChannelMatrices.push_back(channels[i].m_bind);
            header->m_aEntries.push_back({channels[i].m_uiFlags, channels[i].m_iParent});
            header->m_aNames.push_back(VnString(channels[i].m_pcName));
        }
        header->CreateDefNode();
        auto* pDefinition = static_cast<VnDefAnimatorNode*>(header->GetDefinition());
        m_headers.push_back(std::move(header));
        return pDefinition;
    }

    // The table gives the rig channel for each stream channel, with 0xFFFF for none. fEnd serves
    // as both end time and duration. The result is borrowed, as in MakeRig.
    VnDefAnimStreamNode* MakeStream(const std::vector<std::vector<Track>>& channels, const std::vector<uint16_t>& table,
                                    float fEnd, uint32_t uiFlags = 0, const std::vector<std::string>& names = {})
    {
        auto header = std::make_unique<VnDefAnimHeader>();
        header->m_name = "Stream";
        header->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
        header->m_uiExtFlags = VN_EXT_FLAGS_DEFAULT;
        header->m_fEndTime = fEnd;
        header->m_fDuration = fEnd;
        header->m_uiFlags = uiFlags;
        header->m_aChannelTable = table;
        header->CreateDefNode();
        auto* pDefinition = static_cast<VnDefAnimStreamNode*>(header->GetDefinition());
        VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
        resource->GetDataForWrite().Build(channels);
        pDefinition->SetResource(resource);
        if (!names.empty()) {
            // Four leading zero bytes, each name with its terminator, then one closing zero: "Hip"
            // and "Leg" make 4 + 4 + 4 + 1 = 13 bytes.
            std::vector<uint8_t> block(4, 0);
            for (const std::string& name : names)
                block.insert(block.end(), name.c_str(), name.c_str() + name.size() + 1);
            block.push_back(0);
            pDefinition->SetRigChannelNameBlock(block.data(), static_cast<uint32_t>(block.size()));
        }
        m_headers.push_back(std::move(header));
        return pDefinition;
    }

    VnTNodeRef<VnSgAnimatorNode> MakeAnimator(VnDefAnimatorNode* pRig, VnSgNode* pParent = nullptr)
    {
        VnTNodeRef<VnSgNode> node;
        pRig->CreateInstance(node, 0, "Animator", pParent, 1);
        VnTNodeRef<VnSgAnimatorNode> animator(static_cast<VnSgAnimatorNode*>(node.Get()));
        // Only a parentless animator is listed for TearDown to unlink; one with a parent is left
        // to its parent's tree.
        if (!pParent) m_roots.push_back(VnTNodeRef<VnSgNode>(animator.Get()));
        return animator;
    }

    // A playing instance linked under the parent.
    VnTNodeRef<VnSgAnimStreamNode> MakeInstance(VnDefAnimStreamNode* pStream, VnSgNode* pParent, float fWeight = 1.0f)
    {
        VnTNodeRef<VnSgNode> node;
        pStream->CreateInstance(node, 0, "Instance", pParent, 1);
        VnTNodeRef<VnSgAnimStreamNode> stream(static_cast<VnSgAnimStreamNode*>(node.Get()));
        // The definition's flags start an instance only with AutoPlay, so the helper triggers it
        // itself.
        stream->Trigger();
        stream->m_fStreamWeight = fWeight;
        return stream;
    }

    // One update walk and the buffer flip; returns the update index that was written.
    uint32_t Frame(VnSgNode* pRoot, float fDelta)
    {
        m_frames.m_fDelta = fDelta;
        // Read before the flip, which moves the index on, so that the caller can look into the
        // buffer this walk wrote.
        const uint32_t uiWritten = VnApplicationBase::GetUpdateIndex();
        pRoot->UpdateTree(VN_UPDATE_MASK);
        VnApplicationBase::FlipBufferIndices();
        return uiWritten;
    }

    VnApplicationBase* m_pApp = nullptr;
    // Registered by address in SetUp, so TearDown has to remove it before the fixture is
    // destroyed.
    VnTestFrameServices m_frames;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
    std::vector<std::unique_ptr<VnChunkHeaderBase>> m_headers;
};

// The tolerance is absolute: from 128 upwards, neighbouring floats lie more than 1e-5 apart, so
// the default then demands an exact match. The checks are non-fatal, so one call reports every
// component that is off.
inline void ExpectRow(const VnVector4& row, float x, float y, float z, float w, float fTolerance = 1e-5f)
{
    EXPECT_NEAR(row.x, x, fTolerance);
    EXPECT_NEAR(row.y, y, fTolerance);
    EXPECT_NEAR(row.z, z, fTolerance);
    EXPECT_NEAR(row.w, w, fTolerance);
}
} // namespace animtest
