// What the node model and the thread manager need of the attribute-track code
// (the animation of attribute values): binding a chunk's tracks to their
// definition, advancing and rewinding a node's tracks, and freeing them. With
// none installed tracks are neither bound, moved nor freed.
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
    // Frees the list of tracks starting at the first (a node going away).
    virtual void FreeTracks(VnAttributeTrack*) {}
};
