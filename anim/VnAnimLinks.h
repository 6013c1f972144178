// What the animation nodes need of neighbours that are built elsewhere:
// attribute tracks (the stream definition's bound tracks and their per-instance
// bindings).
#pragma once

#include <cstdint>

class VnNodeBase;

// A binding of one bound attribute track to one stream instance: evaluated by
// the stream each frame with its time and weight, applied by the animator to
// the nodes that take the channel's bindings.
class VnAnimAttributeBinding
{
public:
    virtual ~VnAnimAttributeBinding() = default;
    virtual void Evaluate(float fTime, float fWeight) = 0;
    virtual void Apply(VnNodeBase* pNode) = 0;
};

// Flags of a bound attribute track: bit 22 marks it bound, bits 23-31 give the
// animator channel whose nodes receive the animated attribute.
inline constexpr uint32_t VN_TRACK_BOUND = 1u << 22;
inline constexpr uint32_t VN_TRACK_CHANNEL_SHIFT = 23;

// A bound attribute track of a stream definition.
class VnAnimBoundTrack
{
public:
    virtual ~VnAnimBoundTrack() = default;
    virtual uint32_t GetFlags() const = 0;
    // A new binding owned by the caller, or null.
    virtual VnAnimAttributeBinding* CreateBinding() = 0;
};
