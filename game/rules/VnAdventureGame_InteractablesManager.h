// The owner of the interactables: each frame it collects, for the actor under
// the player's control, every interactable the actor could use now (in its
// field of view and reach, ahead of it for climbing and jumping, seen from the
// camera's side, on a live branch of the scene); the actor then picks its
// focus among them. Two script modes change the collection: the 2D mode picks
// objects under the mouse cursor, the highlight mode offers every usable
// object at once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnMessageHandlerBase.h"
#include "game/rules/VnGameManagerLook.h"

class VnSgCameraNode;
class VnSgEntityNode;
class VnSgInteractableNode;

// The channel "STRING" with its one message "INVALID": known to the message manager, handled by nobody.
class VnInteractablesMessageHandler : public VnMessageHandlerBase
{
public:
    VnInteractablesMessageHandler();
    void HandleMessage(VnMessage&) override {}
};

// One candidate of an actor: the interactable and its entity.
struct VnInteractCandidate
{
    VnSgInteractableNode* pInteractable;
    VnSgEntityNode* pEntity;
};

// What a collection looks from: the actor's transform (current frame buffer),
// the actor's parent, the camera and the cursor (0 to 1000).
struct VnInteractViewpoint
{
    VnMatrix44 actor = VnMatrix44::MakeIdentity();
    const VnNodeBase* pActorParent = nullptr;
    VnVector4 cameraPosition{0.0f, 0.0f, 0.0f, 0.0f};
    const VnSgCameraNode* pCamera = nullptr;
    float fCursorX = 0.0f;
    float fCursorY = 0.0f;
};

class VnAdventureGame_InteractablesManager : public VnSteppedGameManagerOf<VnAdventureGame_InteractablesManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_InteractablesManager)

public:
    // The raise of the actor's reference point above its transform.
    static constexpr float REFERENCE_HEIGHT = 2.0f;
    // Closer than this level distance to a thing's point she stands at it: it is offered whichever side of her the
    // camera sees it on. Walking into act 1's thin post (0.15 m from its middle to a face) she slid along its face,
    // round its corner and on along the wall beside it, where the camera's view past her no longer found it beyond
    // her: no prompt showed while she stood next to it (up to 0.9 m from its middle, her body reaching 0.375 m from
    // her own).
    static constexpr float STANDING_AT_REACH = 1.0f;
    // Whether the interactable lies beyond the actor as the player's view looks (the view direction from the camera
    // to her reference point), or she stands against it.
    static bool IsOfferedFromView(const VnInteractViewpoint& view, const VnVector4& interactablePosition);

    ~VnAdventureGame_InteractablesManager() override;

    // Joins the handlers; both modes off; 1.
    int OnInit() override;
    // The pop-up raised by the 2D mode is lowered, the mouse mode and both modes
    // cleared, then every interactable reset.
    int Reset() override;
    // Each actor under the player's control (or every actor while a mode is
    // on) gets this frame's candidates.
    void Update() override;

    // Lines from each player's actor to every interactable, coloured by the first test that fails.
    void DebugRender() override;
    // That colour: black entity off, blue interactable off, green outside the field of view,
    // red out of reach, yellow seen from the wrong side, white every test passed.
    static uint32_t DebugColourFor(const VnInteractViewpoint& view, const VnSgInteractableNode& interactable);

    // Every interactable of the list, in list order, that the actor at the
    // viewpoint could use now.
    std::vector<VnInteractCandidate> CollectCandidates(const VnInteractViewpoint& view) const;

    // --- the script modes ---
    void Start2dMode() { m_ui2dMode = 1; }
    void Stop2dMode() { m_ui2dMode = 0; }
    void StartHighlight() { m_uiHighlightMode = 1; }
    // Clears the highlight mode; the actors let every highlighted candidate go.
    void StopHighlight();
    bool Is2dMode() const { return m_ui2dMode != 0; }
    bool IsHighlightMode() const { return m_uiHighlightMode != 0; }

private:
    uint32_t m_ui2dMode = 0;
    uint32_t m_uiHighlightMode = 0;
    VnInteractablesMessageHandler m_messageHandler;
};
