// What an interactable answers for itself to the actor that is offered it or
// holds it in focus. The interactable's node (game/rules) implements it; the
// actor finds it from the node it holds (VnActorInteractableOf), so nothing
// between them takes a node and casts it.
#pragma once

#include "core/maths/VnVector4.h"

class VnNodeBase;

class VnActorInteractable
{
public:
    // Whether its definition names an interact message with a destination, and sending it.
    virtual bool HasInteractMessage() const = 0;
    virtual void SendInteractMessage() = 0;
    // Its focus point in world space (w 0).
    virtual VnVector4 GetFocusPoint() const = 0;
    // Its "GlowShapeOverride" entity, or null.
    virtual VnNodeBase* GetGlowOverrideEntity() const = 0;
    virtual bool IsOnlyGlowTopEntity() const = 0;
    // Its definition's highlight colour (w the glow strength); false without a definition.
    virtual bool GetHighlightColour(VnVector4& out) const = 0;
    // Its definition's "Interact_Type" when its interact message has a destination; -1 otherwise.
    virtual int GetPromptInteractType() const = 0;
    // The look-at offset the head turns toward (w 0).
    virtual VnVector4 GetLookAtOffset() const = 0;

protected:
    // Owned as the node it is part of, never through this interface.
    ~VnActorInteractable() = default;
};

// The node's interactable side; null for a node that is not an interactable (and for null). The interface is not a
// node type, so the language's cross-cast finds it, not the type record.
VnActorInteractable* VnActorInteractableOf(VnNodeBase* pNode);
