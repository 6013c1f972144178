// Fuzz target: the saved game's reader (the checkpoint document). Any file must
// be taken or refused whole with a message, never crash, hang or overrun: a
// refused file leaves the running act, its clock and the level load as they
// were; a taken one is applied once the act's level is in (the node records
// onto the level's nodes by name, then every manager's state) and the load
// comes to its end.
//
// The least level that lets the reader run: the game's managers, with one
// actor (Orlen, with an inventory ring and objectives), one interactable
// (Gate) and one save node (Save_Gate) under the game manager. What a taken
// file gave the level must be written whole at the next checkpoint.
//
// Input: the saved game's text. Run with scripts/fuzz saved_game [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "host/os/VnHostLog.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzTempFile.h"
#include "tests/support/engine/VnTestActLoads.h"

namespace
{
// The platform's application: the game reaches it as VnApplication::GetInstance().
class App : public VnApplication
{};

// Actors carry the game's own inventory ring and objectives.
class ActorServices : public VnActorGameStandIns
{
public:
    void SetHudAlertValue(int) override {}
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        return std::make_unique<VnAdventureGame_Inventory>();
    }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override
    {
        return std::make_unique<VnAdventureGame_ActorObjectives>();
    }
};

struct World
{
    World()
    {
        VnFuzzQuietLog();
        VnInstallActorServices(services);
        pApp = new App();
        VnRegisterCoreTypes();
        VnRegisterPlatformTypes();
        VnRegisterRenderCoreTypes();
        VnRegisterRenderMaterialsTypes();
        VnRegisterRenderSceneTypes();
        VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
        VnRegisterGameRulesTypes();
        if (pApp->InstantiateTypes() <= 0) std::abort();
        pGame = VnAdventureGameManager::GetInstance();
        if (!pGame) std::abort();
        pGame->OnInit();
        pLoads = std::make_unique<VnTestActLoads>(*pGame);

        actorDefinition = pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'D'), 1);
        if (!actorDefinition) std::abort();
        VnTNodeRef<VnSgNode> actor;
        static_cast<VnDefActorNode*>(actorDefinition.Get())->CreateInstance(actor, 0, "Orlen", nullptr, 0);
        if (!actor) std::abort();
        actor->SetBaseFlagBits(VN_BF_SERIALISE);
        nodes.emplace_back(actor.Get());

        VnManagerBase* pInteractables = VnAdventureGame_InteractablesManager::GetInstance();
        if (!pInteractables) std::abort();
        VnNodeBase* pGate = pInteractables->CreateNodeOfClass(VnMakeClassId('V', 'I', 'A', 'S'), 1);
        if (!pGate) std::abort();
        pGate->SetName("Gate");
        pGate->SetBaseFlagBits(VN_BF_SERIALISE);
        nodes.emplace_back(pGate);
        VnNodeBase* pSave = pGame->CreateNodeOfClass(VnMakeClassId('V', 'S', 'V', 'S'), 1);
        if (!pSave) std::abort();
        pSave->SetName("Save_Gate");
        pSave->SetBaseFlagBits(VN_BF_SERIALISE);
        static_cast<VnSgNode*>(pGate)->AddChild(static_cast<VnSgNode*>(pSave));
        nodes.emplace_back(pSave);
    }

    ActorServices services;
    App* pApp = nullptr;
    VnAdventureGameManager* pGame = nullptr;
    VnNodeRef actorDefinition;
    std::vector<VnNodeRef> nodes;
    // The loads a saved game asks for.
    std::unique_ptr<VnTestActLoads> pLoads;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* s_pWorld = new World();
    static VnFuzzTempFolder s_folder("vn_fuzz_saved_game");
    World& w = *s_pWorld;
    VnAdventureGameManager& game = *w.pGame;
    const std::string path = s_folder.Write("Episode1.xml", data, size);

    // The first act of the first episode runs, 7 s into it.
    game.SetEpisodeAct(1, 1);
    game.GetPlayTimeRef() = 7.0f;
    w.pLoads->m_loads.clear();
    if (game.GetSavedGames().LoadFile(path.c_str()) != 1) {
        if (!w.pLoads->m_loads.empty() || game.GetEpisode() != 1 || game.GetAct() != 1) std::abort();
        if (game.GetActLife().GetLoadState() != 0 || game.GetSavedGames().HasPending() ||
            game.GetSavedGames().IsApplying())
            std::abort();
        if (game.GetPlayTime() != 7.0f) std::abort();
        s_folder.Clear();
        return 0;
    }
    if (w.pLoads->m_loads.size() > 1 || game.GetActLife().GetLoadState() != 1 || !game.GetSavedGames().HasPending())
        std::abort();
    // The act's level is in: the saved game is applied and its load ends.
    for (int i = 0; i < 4 && game.GetActLife().GetLoadState() != 0; ++i) game.UpdateFrame(0.0f, false);
    if (game.GetActLife().GetLoadState() != 0 || game.GetSavedGames().HasPending() || game.GetSavedGames().IsApplying())
        std::abort();
    if (game.GetPlayTime() < 0.0f) std::abort();
    // What a saved game gave the level is saved again at the next checkpoint: the document is written whole.
    VnXmlDocument next;
    game.GetSavedGames().BuildSaveData(next);
    if (!VnXmlDocument::CanWrite(next.GetRoot())) std::abort();
    VnStringStream out("fuzz-next.xml");
    if (next.Save(&out) != 1) std::abort();
    VnXmlDocument back;
    VnStringStream in(out.GetText(), "fuzz-next.xml");
    if (back.Load(&in) != 1) std::abort();
    s_folder.Clear();
    return 0;
}
