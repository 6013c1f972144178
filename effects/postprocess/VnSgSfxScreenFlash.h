// Two effects drawn straight onto the window through the primitive manager:
// the screen flash (the whole screen in a colour that fades over FlashLength
// after a Trigger, linearly or rising and falling) and the TV effect (the copy
// of the frame image laid over the screen at half brightness and opacity,
// its scan rows wobbling sideways, with a flickering tracking band and a noise
// layer when its tracking material is found).
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"

class VnSgSfxScreenFlash;
class VnSgSfxTV;

class VnDefSfxScreenFlash : public VnDefInstanceOf<VnSgSfxScreenFlash, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefSfxScreenFlash)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float m_fFlashLength = 1.0f;
    // Its alpha is "ColourAlpha", the peak alpha.
    VnVector4 m_vColour{1.0f, 1.0f, 1.0f, 1.0f};
    // 1: the alpha follows sin(pi t); otherwise it falls as 1 - t.
    uint32_t m_uiFadeStrategy = 0;
};

class VnSgSfxScreenFlash : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSfxScreenFlash)

public:
    int Trigger() override;
    int Reset() override;
    void Update() override;
    void Render() override;

    // The fill colour as ARGB: each channel x 255, held to 0..255, truncated.
    uint32_t GetFillColour() const;

    float m_fElapsed = 0.0f;
    VnVector4 m_vColour{1.0f, 1.0f, 1.0f, 0.0f};
};

class VnDefSfxTV : public VnDefInstanceOf<VnSgSfxTV, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefSfxTV)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnString UidTrackMat;
};

class VnSgSfxTV : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSfxTV)

public:
    static constexpr uint32_t kStripVertices = 20;
    static constexpr uint32_t kVertexColour = 0x80808080u;

    ~VnSgSfxTV() override;
    int OnInit() override;
    void Update() override;
    void Render() override;

    // The strip over the top nine tenths of a W x H canvas, rows 1, 2 and 8 wobbled.
    void BuildStrip(float fWidth, float fHeight);

    VnNodeRef m_material;
    VnNodeRef m_trackMaterial;
    VnVector4 m_aPositions[kStripVertices];
    float m_afUvs[kStripVertices * 2] = {};
};
