// The Kroval rigs' head lights (Corvane_KrovalSpeechController): one object
// for every rig of the loaded act. It finds the rigs' animators by name
// ("VN_ANIMATOR_kroval", any case) once after each Clear, watches each rig's
// talk channel ("VN_ENTITY_Talk"), which the rig's speech animation holds up
// while the Kroval talks, and fades the two lit-light entities of its head in
// and out, fully in 1/8 s. It works on the rigs alone, not on the actors; the
// game manager owns it (made through VnKrovalSpeechMaker).
#pragma once

#include <cstdint>
#include <memory>

#include "game/rules/VnKrovalSpeechLights.h"

class VnSgAnimatorNode;
class VnSgNode;
class VnSgRenderNode;

class Corvane_KrovalSpeechController : public VnKrovalSpeechLights
{
public:
    static constexpr int32_t kMaxRigs = 32;

    struct Entry
    {
        float m_fLevel = 0.0f;
        VnSgAnimatorNode* m_pAnimator = nullptr;
        int32_t m_iTalkChannel = -1;
        VnSgRenderNode* m_pLitLeft = nullptr;
        VnSgRenderNode* m_pLitRight = nullptr;
        VnSgRenderNode* m_pUnlitLeft = nullptr;
        VnSgRenderNode* m_pUnlitRight = nullptr;
        uint32_t m_uiRoot = 0;
    };

    void Clear() override { m_iCount = 0; }
    void Update(float fDt) override;
    // Takes the animation manager's Kroval animators, in list order, up to 32.
    void Scan();
    // Whether the rig's talk channel is held up this frame.
    static bool IsTalking(const Entry& entry);

    int32_t GetCount() const { return m_iCount; }
    const Entry& GetEntry(int32_t i) const { return m_aEntries[i]; }

private:
    void Add(VnSgAnimatorNode* pAnimator);

    Entry m_aEntries[kMaxRigs];
    int32_t m_iCount = 0;
};

class VnKrovalSpeechMaker : public VnKrovalSpeechFactory
{
public:
    std::unique_ptr<VnKrovalSpeechLights> CreateController() override
    {
        return std::make_unique<Corvane_KrovalSpeechController>();
    }
};
