// The actor room of Data/Prototype/Actors loaded into the record world: the
// hero figure (its rig and controller written from Hero.vpc.xml by the
// animation writer) with the actor "Hero:0" on its entity, and the box in
// front of it. A stand-in registered as "VnAdventureGameManager" (class id
// VAGM) owns the actor types, as the game manager does in the program, and a
// recording stand-in for every actor service plays the game above the actors: it keeps the
// player, the HUD's flags and prompt, the script errors, and makes the
// interactables that stand for entities, each answering what it is told.
//
//   VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
//                                          // loads the level, frames of 1/30 s
//   room.Frame();                         // one scene update, then the buffers flip
//   room.Hero()->...;
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorInteractable.h"
#include "host/input/VnHostScriptedInput.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/host/VnTestWholeFile.h"
#include "tools/VnVpcWriter.h"

class VnSgActorNode;
class VnSgNode;
class VnFrameServices;

// The owning manager of the game's node types in tests (the game manager's name and class id).
class VnTestGameManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTestGameManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
};

// What a test's interactable answers.
struct VnTestInteractableFacts
{
    VnVector4 focusPoint;
    VnVector4 colour; // w the glow strength
    int iType = 1;    // EXAMINE
    bool bOnlyTop = false;
    VnNodeBase* pGlowOverride = nullptr; // the entity that glows in the candidate's place, if any
    bool bMessage = false;               // it has an interact message to send
    VnVector4 lookAtOffset{0.0f, 0.0f, 0.0f, 0.0f};
};

// An interactable of the tests: a plain node that answers what it is told, where the game's interactable node
// answers from its definition. It counts the interact messages it is asked to send.
class VnTestInteractable : public VnSgNode, public VnActorInteractable
{
public:
    bool HasInteractMessage() const override { return facts.bMessage; }
    void SendInteractMessage() override { ++iMessagesSent; }
    VnVector4 GetFocusPoint() const override { return facts.focusPoint; }
    VnNodeBase* GetGlowOverrideEntity() const override { return facts.pGlowOverride; }
    bool IsOnlyGlowTopEntity() const override { return facts.bOnlyTop; }
    bool GetHighlightColour(VnVector4& out) const override
    {
        out = facts.colour;
        return true;
    }
    int GetPromptInteractType() const override { return facts.iType; }
    VnVector4 GetLookAtOffset() const override { return facts.lookAtOffset; }

    VnTestInteractableFacts facts;
    int iMessagesSent = 0;
};

// What the game gives the actors, recorded.
class VnTestActorServices : public VnActorGameStandIns
{
public:
    using Interactable = VnTestInteractableFacts;

    void SetControlledActor(VnNodeBase* p) override { m_controlled = p; }
    void SetPlayerActor(VnNodeBase* p) override { m_player = p; }
    VnNodeBase* GetPlayerActor() override { return m_player.Get(); }
    VnNodeBase* GetControlledActor() override { return m_controlled.Get(); }
    void ResetPlayerCamera(int) override { ++m_iCameraResets; }
    void OnPlayerDeath() override { ++m_iPlayerDeaths; }
    bool IsDialogueEnabled() override { return m_bDialogue; }
    void SetDialogueEnabled(bool b) override { m_bDialogue = b; }
    void SetInteractType(int i) override { m_iInteractType = i; }
    void ShowInteractPrompt(int, bool bShow) override { m_bPromptShown = bShow; }
    uint32_t GetHudFlags() override { return m_uiHudFlags; }
    void SetHudFlags(uint32_t ui) override { m_uiHudFlags = ui; }
    void SetHudAlertValue(int i) override { m_iHudAlert = i; }
    void ReportScriptError(const char* pcText) override { m_errors.emplace_back(pcText ? pcText : ""); }
    int GetMouseSensitivity() override { return m_iMouseSensitivity; }
    bool IsReturningToMenus() override { return m_bReturningToMenus; }
    bool IsHighlightModeOn() override { return m_bHighlightMode; }
    void ShowStealthIcon(bool bOn) override { m_iStealthIcon = bOn ? 1 : 0; }
    int GetHighestAlertLevel() override { return m_iHighestAlert; }
    // The scripts' functions called (the dialogue events among them), each as "<actor> <function>" with the actor
    // the script node sits under; each answers m_iScriptAnswer.
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int) override;

    // The interactable that stands for an entity (made on the first ask, kept while the services live).
    VnTestInteractable* InteractableOf(const VnNodeBase* pEntity);

    std::map<const VnNodeBase*, VnTNodeRef<VnTestInteractable>> m_interactables;
    std::vector<std::string> m_errors;
    VnNodeRef m_player;
    VnNodeRef m_controlled;
    int m_iCameraResets = 0;
    int m_iPlayerDeaths = 0; // the game told that the player died, once a call
    bool m_bDialogue = true;
    int m_iInteractType = -1;
    bool m_bPromptShown = false;
    uint32_t m_uiHudFlags = 0;
    int m_iHudAlert = -1;
    int m_iMouseSensitivity = 2;      // the options' middle notch
    bool m_bReturningToMenus = false; // the game is leaving the level for the menus
    bool m_bHighlightMode = false;    // the interactables manager's highlight switch
    int m_iStealthIcon = -1;          // -1 never shown nor hidden
    int m_iHighestAlert = 0;          // what the game manager answers for its foes
    std::vector<std::string> m_scriptCalls;
    int m_iScriptAnswer = 0;
};

// Registers what the room needs beside the core and platform types (the record world's hook).
void VnRegisterActorRoomTypes();
// The same without the stand-in game manager: the caller registers one.
void VnRegisterActorRoomLibraries();

class VnTestActorRoom
{
public:
    // The source tree's root (the level is read from its Data/) and the hero's
    // node file; pfnRegister registers the types beside the core and platform
    // ones (the game rules' tests register the real game manager in the stand-in's place).
    VnTestActorRoom(const std::string& sourceRoot, const std::string& heroNodeFile,
                    void (*pfnRegister)() = &VnRegisterActorRoomTypes);
    ~VnTestActorRoom();

    // One frame: the input manager's poll, the scene's update walk, the changed world matrices, then the frame buffers
    // flip.
    void Frame();
    // The node of that name, or null.
    VnNodeBase* Find(const char* pcName) { return m_world.Find(pcName); }
    VnSgActorNode* Hero();
    VnSgNode* Scene();
    VnTestRecordWorld& World() { return m_world; }
    // Loads another project written into the data root (the room's node file is there).
    VnNodeRef LoadProject(const char* pcName, const std::string& text);
    // Puts an actor's entity at a point of the world in both frame buffers, its facing kept; its collision body
    // stays where it was (a test of what the entity's place alone decides).
    static void PutEntity(VnSgActorNode* p, float x, float y, float z);
    // The same, and its collision body goes with it, as when an actor is put somewhere.
    static void Place(VnSgActorNode* p, float x, float y, float z);

    VnTestFrameServices m_frames;
    VnTestActorServices m_services;
    // The keys, mouse and pads the input manager reads (installed before the world opens it).
    VnHostScriptedInput m_input;

private:
    bool m_bInputInstalled;
    VnTestRecordWorld m_world;
    VnNodeRef m_level;
    VnFrameServices* m_pPreviousFrames = nullptr;
    VnActorServiceProviders m_previousServices;
};

// The project records that put another actor into the room: an actor "<name>:0" of the definition given on an
// entity of its own, "<name>Body:0", under the room's scene. Wrap them in <VornicVistaProject> to load them.
std::string VnTestActorOnItsOwnBody(const std::string& name, const std::string& definition);

// The hero figure's description, Data/Prototype/Actors/Hero.vpc.xml ("" when it cannot be read).
inline std::string VnTestHeroDescription(const std::string& sourceRoot)
{
    return VnTestReadWholeFile(sourceRoot + "/Data/Prototype/Actors/Hero.vpc.xml");
}

// A figure's node file written from a description of the hero's folder (a changed copy of the hero's); "" when the
// writer refuses it.
inline std::string VnTestFigureNodeFile(const std::string& sourceRoot, const std::string& description)
{
    const std::string folder = sourceRoot + "/Data/Prototype/Actors";
    VnVpcWriter writer;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!writer.ReadDescription(description.data(), description.size(), folder.c_str(), error) ||
        !writer.Build(bytes, error))
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// The hero's node file as the build writes it from Hero.vpc.xml ("" when it
// cannot be written). Inline, so that only the programs that call it (which
// link the tools) need the node-file writer. It is written once a process:
// every actor test starts from the same figure, and writing its animations
// cost more than the test.
inline std::string VnTestHeroNodeFile(const std::string& sourceRoot)
{
    static std::map<std::string, std::string> s_written;
    const auto found = s_written.find(sourceRoot);
    if (found != s_written.end()) return found->second;
    const std::string bytes = VnTestFigureNodeFile(sourceRoot, VnTestHeroDescription(sourceRoot));
    if (bytes.empty()) return bytes;
    return s_written[sourceRoot] = bytes;
}

// The hero figure's description with more controller states added ("Hero_<name>", each playing the hero's stand
// once; given a blend-in time in seconds, each blends in over it); "" when the description cannot be read.
inline std::string VnTestHeroDescriptionWithStates(const std::string& sourceRoot,
                                                   std::initializer_list<const char*> names,
                                                   const char* pcBlendIn = nullptr)
{
    std::string description = VnTestHeroDescription(sourceRoot);
    const size_t at = description.find("</Controller>");
    if (at == std::string::npos) return std::string();
    const std::string blend = pcBlendIn ? std::string("<BlendInTime>") + pcBlendIn + "</BlendInTime>" : "";
    const char* pcFlags = pcBlendIn ? "8" : "0"; // the animation's "blend in" bit
    std::string states;
    for (const char* pc : names)
        states += std::string("<State><Name>Hero_") + pc + "</Name>" + blend + "<Anim><Name>" + pc +
                  "Anim</Name><Stream>HeroStand</Stream><Flags>" + pcFlags + "</Flags></Anim></State>\n";
    description.insert(at, states);
    return description;
}
