// The lens flare: a row of sprites for a light on the line from the light's
// place on the 1000 x 1000 canvas through the canvas centre, each at its own
// fraction of that line. It fades and shrinks as the camera looks away, takes
// its tint (and optionally its size) from the light's colour, and hides while
// something solid stands between the camera and the light. The instance sits
// under a light instance; the definition's child definitions are the sprites.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"

class VnDefMaterialNode;
class VnSgSfxLensFlare;

class VnDefSfxFlare : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefSfxFlare)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float Scale = 1.0f;
    VnVector4 Colour{1.0f, 1.0f, 1.0f, 1.0f};
    float Position = 0.0f;
    uint32_t IntensityScale = 0;
    uint32_t AngleScale = 0;
    float MinScale = 0.0f;
    uint32_t ScreenJustify = 0;
    uint32_t VerticalStretch = 0;
    float VerticalScaleMult = 1.0f;
    float UVLeft = 0.0f;
    float UVTop = 0.0f;
    float UVRight = 1.0f;
    float UVBottom = 1.0f;
};

class VnDefSfxLensFlare : public VnDefInstanceOf<VnSgSfxLensFlare, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefSfxLensFlare)

public:
    ~VnDefSfxLensFlare() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void Cleanup() override;
    VnDefMaterialNode* GetMaterial();
    // The sprite definitions among the children, in child order.
    void GetFlares(std::vector<const VnDefSfxFlare*>& out) const;

    uint32_t OriginFlare = 1;
    uint32_t DirLightInf = 1;
    VnString MaterialUid;
    float AngleStretchMultiplier = 1.0f;
    float AngleAlphaMultiplier = 1.0f;
    float AngleScaleMultiplier = 1.0f;
    float IntensityScaleMultiplier = 1.0f;
    float OriginFlareMinScale = 0.0f;
    float OriginFlareMaxScale = 100.0f;
    VnNodeRef m_material;
    // Without a named material: a private copy of the material manager's default, so that clearing depth for the
    // sprites leaves the shared default as it is.
    VnDefMaterialNode* GetFallbackMaterial();
    VnNodeRef m_fallback;
};

// What the sprites are laid out from in one frame.
struct VnLensFlareView
{
    VnVector4 S;          // the source on the canvas
    float fFacing = 1.0f; // the camera's forward axis . the direction to the source
    VnVector4 lightColour;
    float fLightIntensity = 1.0f;
    float fAspect = 1.0f;
    float fScaleMultiplier = 1.0f;
};

class VnSgSfxLensFlare : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgSfxLensFlare)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Update() override;
    void Render() override;
    virtual void SetOccluder(void* pBody) { m_pOccluder = pBody; }
    virtual void* GetOccluder() { return m_pOccluder; }

    // The strip of 6n - 2 vertices for the flares; 0 when nothing is drawn.
    static uint32_t BuildSprites(const VnDefSfxLensFlare& def, const std::vector<const VnDefSfxFlare*>& flares,
                                 const VnLensFlareView& view, VnVector4* pPositions, uint32_t* pColours, float* pUvs);

    // Where the sprites are laid out before they are committed (kept between frames).
    const VnVector4* GetSpriteStorage() const { return m_aPositions.data(); }

    uint32_t bOcclude = 1;
    float FlareScaleMultiplier = 1.0f;
    float OriginFlareScaleMultiplier = 1.0f;
    VnVector4 m_vSource{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_uiVisible = 1;
    void* m_pOccluder = nullptr;

private:
    // The sprites and their vertices of the last frame drawn: kept, so that a frame allocates nothing once the
    // storage holds the flare's sprites.
    std::vector<const VnDefSfxFlare*> m_aFlares;
    std::vector<VnVector4> m_aPositions;
    std::vector<uint32_t> m_aColours;
    std::vector<float> m_aUvs;
};
