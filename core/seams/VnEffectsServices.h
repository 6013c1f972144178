// What the renderer core needs of the screen and world effects (the effects
// manager and its glow node): the glow, bloom and accumulation passes around
// the render lists that feed them, their switches, and the quality switches.
// The effects manager implements it and installs itself while it is open.
// Until then every pass is off and the operations do nothing.
#pragma once

#include <cstdint>

class VnEffectsServices
{
public:
    virtual ~VnEffectsServices() = default;

    // Glow: begin, end, the glow node's own draw (its slot 38), and the composite onto the window.
    virtual void BeginGlowPass() {}
    virtual void EndGlowPass() {}
    virtual void RenderGlowNode() {}
    virtual void CompositeGlow() {}

    // Bloom: "m_uiEnableBloom", and the pass around the Bloom list.
    virtual uint32_t IsBloomEnabled() { return 0; }
    virtual void BeginBloomPass() {}
    virtual void EndBloomPass() {}

    // Accumulation: the switch, the pass around the Accumulate list, and the
    // clear of its target once the list stops drawing.
    virtual uint32_t IsAccumulationEnabled() { return 0; }
    virtual void BeginAccumulatePass() {}
    virtual void EndAccumulatePass() {}
    virtual void ClearAccumulateTarget() {}

    // Quality switches: "m_uiEnableBloom" and the accumulation switch.
    virtual void SetBloomSwitches(uint32_t /*uiBloom*/, uint32_t /*uiAccumulation*/) {}
};
