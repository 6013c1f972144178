// The game's camera behind the player: the camera controller the game manager
// makes at its start (with the two nodes the player carries to place it), its
// binding to the player's actor, each frame's targets (the distance by what is
// near the player's head, the height correction over open ground), a fixed
// view held until the scripts release it, and the fade of actors the camera
// comes near (VnPlayerCamera.cpp). The game manager owns one and reaches it by
// VnAdventureGameManager::Camera(); its state is its own (the manager's
// attribute table binds the fade radii it stores).
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"

class VnAdventureGameManager;
class VnNodeBase;
class VnSgActorNode;
class VnSgAdventureGame_CameraController;
class VnVector4;

class VnPlayerCamera
{
public:
    explicit VnPlayerCamera(VnAdventureGameManager& game) : m_game(game) {}
    VnPlayerCamera(const VnPlayerCamera&) = delete;
    VnPlayerCamera& operator=(const VnPlayerCamera&) = delete;

    // --- the controller and its nodes ---
    // The controller and the two nodes, made once (the manager's start).
    void MakeNodes();
    // The controller (null before MakeNodes) and the nodes that place it: children of the player's transform
    // while a player is bound.
    VnSgAdventureGame_CameraController* GetController() const;
    VnNodeBase* GetPositionNode() const { return m_cameraPositionNode.Get(); }
    VnNodeBase* GetLookAtNode() const { return m_cameraLookAtNode.Get(); }

    // --- following the player ---
    // The controller follows the actor and the nodes move under its transform; null lets go of both.
    void BindToPlayer(VnSgActorNode* pActor);
    // Behind the player at the normal distance (iSnap 1: at once, with no orbit left over).
    void Reset(int iSnap);
    // The frame's targets: the look-at, the player's camera input, the distance, the height correction.
    void Update();
    // A fixed view behind the player, held until the scripts release it.
    void Lock();
    // The scripts release the camera (a held point of interest blends out) and it follows the player again; nothing
    // while no player is bound.
    void Free();

    // --- the fade of actors near the camera ---
    // From where the controller heads this frame; every actor at its own visibility when no player's camera runs.
    void FadeActors();
    // The fade from a camera at that world position; every actor at its own visibility when null.
    void FadeActorsFrom(const VnVector4* pCamera);

private:
    // The manager's attribute table binds the stored fade radii.
    friend class VnAdventureGameManager;

    VnAdventureGameManager& m_game;
    // Stored properties the game keeps and saves.
    float m_fFadeOutActorRadiusInner = 0.5f;
    float m_fFadeOutActorRadiusOutter = 0.75f;
    // The camera lifts itself over the hero after two seconds of open movement.
    uint32_t m_iCameraHeightCorrection = 1;
    // Camera updates still to come whose mouse motion was made while a front-end screen covered the act.
    int m_iCameraCoveredFrames = 0;
    VnNodeRef m_cameraDefinition;
    VnNodeRef m_cameraController;
    VnNodeRef m_cameraPositionNode;
    VnNodeRef m_cameraLookAtNode;
};
