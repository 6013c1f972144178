// The particle manager's switch that turns particles off holds for the
// buffered family too: a switched-off system neither queues its simulation
// nor fills its batches, and takes up both again when the switch clears.
#include <gtest/gtest.h>

#include "buffered_fixture.h"
#include "particles/classic/VnParticleManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestSeam.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace
{
// The window manager's late-update list, emptied as the frame's end empties it.
class LateUpdates : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override { m_late.push_back(pNode); }
    void Run()
    {
        std::vector<VnNodeBase*> nodes;
        nodes.swap(m_late);
        for (VnNodeBase* pNode : nodes) pNode->LateUpdate();
    }

private:
    std::vector<VnNodeBase*> m_late;
    // Installed for as long as the list lives.
    const VnTestSeam<VnWindowServices> m_seam{&VnSeams::SetWindows, this};
};
} // namespace

TEST_F(BufferedTest, ParticlesSwitchedOffNeitherSimulateNorDraw)
{
    VnManagerBase* pSavedParticles = VnParticleManager::ms_pInstance;
    VnParticleManager particles;
    VnParticleManager::ms_pInstance = &particles;
    VnSgVParticleSystemNode* pSystem = System();
    VnSgVParticleEmitterNode* pEmitter = nullptr;
    VnSgVParticleStyleStandard* pStyle = StyleUnder(pSystem, EndlessQuads(), &pEmitter);
    pStyle->SpawnParticles(3, pEmitter, 0.0f);
    VnTestStandInWindows windows;
    LateUpdates late;
    struct Case
    {
        uint32_t uiDisable;
        uint32_t uiSimulations; // the system's simulations after its update and the frame's late updates
        bool bDrawn;
    };
    // Each row is one frame; the count of simulations runs on from the row before.
    const Case cases[] = {{0u, 1u, true}, {1u, 1u, false}, {1u, 1u, false}, {0u, 2u, true}};
    for (const Case& c : cases) {
        particles.m_uiDisableParticles = c.uiDisable;
        pSystem->Update();
        late.Run();
        EXPECT_EQ(pSystem->m_uiSimulations, c.uiSimulations) << "switch " << c.uiDisable;
        pSystem->Simulate(0.001f); // hides every batch
        pSystem->Render();
        VnVParticleBufferedEntityBatch& rBatches = pStyle->GetRenderBuffer()->GetBatches();
        ASSERT_GE(rBatches.GetCount(), 1u);
        EXPECT_EQ((rBatches.GetInstance(0)->GetBaseFlags() & VN_BF_ACTIVE_RENDER) != 0, c.bDrawn)
            << "switch " << c.uiDisable;
        --pSystem->m_uiSimulations; // the test's own pass above
    }
    VnParticleManager::ms_pInstance = pSavedParticles;
}
