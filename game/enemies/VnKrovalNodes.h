// The Kroval: a walking gun turret with a dome (its head) that turns on its
// body, a torso that turns on its own and carries the gun (rig channel
// "VN_ENTITY_exterminator"), coloured body panels and start, loop and stop
// sounds for moving, the dome and the torso. The actor pair
// Corvane_DefKrovalActorNode (KRVD) and Corvane_SgKrovalActorNode (KRVS),
// with its GUARD, PATROL, PURSUE and ATTACK behaviours. It moves by the
// actor's own locomotion, never by its animations: every behaviour steers,
// and the rotators turn dome and torso (FoeActorLateUpdate puts them on the rig).
//
// The panel colours: the definition finds the materials
// "VnMaterial_Uid_Kroval_<Body|Part>_<Red|Orange|Blue|White>"; each instance
// adds one material list to each of its entities and draws the materials
// whose names hold "Kroval_Body" or "Kroval_Part" from it. Red is the
// authored look: colour 0 puts every entity back on its own materials.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeActorNode.h"
#include "game/enemies/VnFoeBehaviours.h"
#include "game/enemies/VnFoeController.h"

class Corvane_SgKrovalActorNode;

class Corvane_DefKrovalActorNode : public VnDefFoeActorNode<Corvane_SgKrovalActorNode>
{
    VN_DECLARE_TYPE(Corvane_DefKrovalActorNode)

public:
    static constexpr uint32_t kColourCount = 4;
    static constexpr uint32_t kPartCount = 2;

    Corvane_DefKrovalActorNode();
    ~Corvane_DefKrovalActorNode() override;

    void Cleanup() override;
    // The colour materials looked up afresh; the node marked for its reset.
    int Reset() override;

    // Finds the colour materials the first time (and after each reset); 1 when at least one exists.
    uint32_t LoadColourMaterials();
    void ReleaseColourMaterials();
    VnNodeBase* GetColourMaterial(uint32_t uiColour, uint32_t uiPart) const;

    // Index colour x 2 + part: Red, Orange, Blue, White; Body, Part.
    VnNodeRef m_aColourMaterials[kColourCount * kPartCount];
    uint32_t m_uiLoaded = 0;
};

class Corvane_SgKrovalActorNode : public VnSgFoeActorNode<9>
{
    VN_DECLARE_TYPE(Corvane_SgKrovalActorNode)

public:
    static constexpr const char* kTypeName = "Corvane_SgKrovalActorNode";
    // The speed spring's stiffness left after each update (a change of speed sets its own first).
    static constexpr float kSpeedSpringStiffness = 50.0f;
    enum Sound
    {
        SOUND_MOVE_START,
        SOUND_MOVE_LOOP,
        SOUND_MOVE_STOP,
        SOUND_DOME_START,
        SOUND_DOME_LOOP,
        SOUND_DOME_STOP,
        SOUND_TORSO_START,
        SOUND_TORSO_LOOP,
        SOUND_TORSO_STOP,
        SOUND_COUNT,
    };

    Corvane_SgKrovalActorNode();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    // The shared reset, then the move sounds, random fire, colour and the rig's overrides.
    int Reset() override;
    void OnPostLoad() override;
    void Update() override;
    // Camera and invisibility fades never change a Kroval's look.
    void SetEntityAlpha(float) override {}

    // The script's "EnableRandomFire".
    void EnableRandomFire() { Random_Fire = 1; }
    // Moved more than 0.01 m/s between the two frame buffers.
    bool IsMoving() const;
    // Turns toward the AI's aim node (in the horizontal plane).
    void FaceAimNode();
    // The start/loop/stop sequence of one moving part.
    void UpdateMoveSounds(VnNodeBase* pStart, VnNodeBase* pLoop, VnNodeBase* pStop, bool bMoving,
                          uint32_t& ruiSounding);
    // The panels drawn in the colour "KrovalColour" names.
    void ApplyColour();
    Corvane_DefKrovalActorNode* GetKrovalDefinition() const;

    uint32_t m_uiMoveSounding = 0;
    uint32_t m_uiDomeSounding = 0;
    uint32_t m_uiTorsoSounding = 0;
    int32_t m_iExterminatorChannel = -1;
    uint32_t Random_Fire = 0;
    uint32_t KrovalColour = 0;
    // Per entity of the actor: the index of the material list this Kroval added to it (0: none yet).
    Vn_TArray<uint32_t> m_EntityListIndices{1};
    // A colour out of the list is said once.
    VnLogOnce m_colourRefusal;
};
static_assert(Corvane_SgKrovalActorNode::SOUND_COUNT == 9);

class KrovalActorBehaviour_GUARD : public VnBehaviourStateOf<KrovalActorBehaviour_GUARD, BEHAVIOUR_GUARD>
{
public:
    KrovalActorBehaviour_GUARD() { m_uiSweepFlags = 1; }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void Update() override;

    // Bit 0: the head sweeps toward negative angles; bit 1: the torso (random fire) does.
    uint8_t m_uiSweepFlags = 1;
    uint32_t m_uiPhase = 0;
    VnVector4 m_vSavedFacing{0.0f, 0.0f, 1.0f, 0.0f};
    float m_fTurnTime = 0.0f;

private:
    void Search(Corvane_SgKrovalActorNode& actor, VnFoeController& foe);
    void Alerted(Corvane_SgKrovalActorNode& actor, VnFoeController& foe);
    void SweepHead(Corvane_SgKrovalActorNode& actor, VnFoeController& foe);
    void RandomFireSweep(Corvane_SgKrovalActorNode& actor, VnFoeController& foe);
};

class KrovalActorBehaviour_PATROL : public FoeActorBehaviour_PATROL
{
public:
    VnActorStateBase* CreateInstance() const override { return new KrovalActorBehaviour_PATROL(); }
    void PatrolMove(const VnVector4& direction) override;
    void PatrolPause() override;
    void PatrolAlert(float fTime, int bFirst) override;
};

class KrovalActorBehaviour_PURSUE : public FoeActorBehaviour_PURSUE
{
public:
    VnActorStateBase* CreateInstance() const override { return new KrovalActorBehaviour_PURSUE(); }
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase*) override { m_iStatus = ACTOR_STATE_FINISHED; }
    void PursueMove(const VnVector4& direction) override;
    void PursueStop() override;
    void TrackAndFire();

    uint32_t m_uiSearchStep = 0;
    uint32_t m_uiTracking = 0;
    float m_fTurnTime = 0.0f;
    float m_fSearchBearing = 0.0f;
};

class KrovalActorBehaviour_ATTACK : public VnBehaviourStateOf<KrovalActorBehaviour_ATTACK, BEHAVIOUR_ATTACK>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override;
    void OnExit(VnActorStateBase* pNext) override;
    void Update() override;

    // The target (counted: it may leave the scene while the gun follows it).
    VnNodeRef m_target;
    float m_fFireTimer = 0.0f;
};
