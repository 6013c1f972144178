// The drawing aids without a window: the application with the core, renderer,
// material, scene and drawing-aid types, the primitive and debug managers
// initialised and open, and readers of what the queued commands hold.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnMaterialManager.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"

// One committed vertex as the holders keep it.
struct VnTestPrimVertex
{
    VnVector4 m_vPosition;
    uint32_t m_uiColour;
};

// One batch of a queued command, with its vertices in index order.
struct VnTestPrimBatch
{
    uint32_t m_uiList;
    uint32_t m_uiKind;
    uint32_t m_uiPrimitives;
    const VnNodeBase* m_pMaterial;
    const VnPrimCommand* m_pCommand;
    std::vector<VnTestPrimVertex> m_Vertices;
};

class DebugDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartSceneTypes(m_app, {VnRegisterRenderDebugDrawTypes}), 0);
        m_pMaterials = VnMaterialManagerBase::GetInstance();
        ASSERT_NE(m_pMaterials, nullptr);
        m_pMaterials->OnInit();
        m_pPrims = VnPrimManager::GetInstance();
        m_pDebug = VnDebugManager::GetInstance();
        ASSERT_NE(m_pPrims, nullptr);
        ASSERT_NE(m_pDebug, nullptr);
        ASSERT_EQ(m_pPrims->OnInit(), 1);
        ASSERT_EQ(m_pDebug->OnInit(), 1);
        ASSERT_EQ(m_pPrims->Open(), 1);
        ASSERT_EQ(m_pDebug->Open(), 1);
        m_pPrims->BeginFrame();
    }
    void TearDown() override
    {
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    // Every batch of the queued commands, in order.
    std::vector<VnTestPrimBatch> Batches() const
    {
        std::vector<VnTestPrimBatch> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiPrimitiveCount == 0) continue;
                VnTestPrimBatch batch{c->GetListId(), b->m_uiKind, b->m_uiPrimitiveCount, b->m_Material.Get(), c, {}};
                const VnPrimDataPosCol* h = c->m_pHolder;
                const uint32_t p = b->m_uiPrimitiveCount;
                const uint32_t uiIndices = b->m_uiKind == VN_PRIM_LINELIST       ? 2 * p
                                           : b->m_uiKind == VN_PRIM_LINESTRIP    ? p + 1
                                           : b->m_uiKind == VN_PRIM_TRIANGLELIST ? 3 * p
                                                                                 : p + 2;
                const uint32_t uiEnd = b->m_uiFirstIndex + uiIndices;
                for (uint32_t i = b->m_uiFirstIndex; i < uiEnd; ++i) {
                    const uint16_t v = h->m_pIndices[i];
                    batch.m_Vertices.push_back({h->m_pPositions[v], h->m_pColours[v]});
                }
                out.push_back(std::move(batch));
            }
        }
        return out;
    }
    uint32_t CommandCount() const
    {
        uint32_t n = 0;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) ++n;
        return n;
    }
    // The queue holds one batch: of the kind, with that many primitives and vertices.
    // Call with ASSERT_NO_FATAL_FAILURE where the test reads the batch's vertices.
    static void ExpectOneBatch(const std::vector<VnTestPrimBatch>& rBatches, uint32_t uiKind, uint32_t uiPrimitives,
                               size_t uiVertices)
    {
        ASSERT_EQ(rBatches.size(), 1u);
        EXPECT_EQ(rBatches[0].m_uiKind, uiKind);
        EXPECT_EQ(rBatches[0].m_uiPrimitives, uiPrimitives);
        ASSERT_EQ(rBatches[0].m_Vertices.size(), uiVertices);
    }
    static void ExpectPoint(const VnVector4& got, float x, float y, float z, const char* pcWhat = "")
    {
        EXPECT_NEAR(got.x, x, 1e-4f) << pcWhat;
        EXPECT_NEAR(got.y, y, 1e-4f) << pcWhat;
        EXPECT_NEAR(got.z, z, 1e-4f) << pcWhat;
    }

    std::unique_ptr<VnApplication> m_app;
    VnMaterialManagerBase* m_pMaterials = nullptr;
    VnPrimManager* m_pPrims = nullptr;
    VnDebugManager* m_pDebug = nullptr;
};
