// What the node model needs of the thread manager for attribute tracks (the
// animation of attribute values): binding a chunk's tracks to their definition
// and listing it for per-frame updates, advancing and rewinding a listed node's
// tracks, and forgetting a node whose tracks are freed. The thread manager
// provides it while it is open; with none installed tracks are handed over
// but neither bound nor moved.
#pragma once

class VnAttributeTrack;
class VnNodeBase;

class VnAttributeTrackServices
{
public:
    virtual ~VnAttributeTrackServices() = default;
    // The tracks a definition takes from its chunk header are bound to its
    // attributes, their first keys applied and the node registered for
    // per-frame track updates (without this they are only handed over).
    virtual void BindTracks(VnAttributeTrack*, VnNodeBase*) {}
    // Advances a node's tracks by the time (the thread manager's end of frame).
    virtual void AdvanceTracks(VnNodeBase*, float) {}
    // Puts a node's tracks back to their start.
    virtual void RewindTracks(VnNodeBase*) {}
    // The node's tracks are being freed: it is no longer advanced.
    virtual void ForgetNode(VnNodeBase*) {}
    // Calls pfnVisit for every node whose tracks advance every frame, under
    // the list's lock (the visit must not bind or forget nodes).
    virtual void ForEachTrackNode(void (*)(VnNodeBase*, void*), void*) {}
};
