// The UI renderer: turns the visible UI elements into quads of the primitive
// batches. Positions arrive as fractions of the 1280 x 720 design screen and
// leave in the batches' 0..1000 output square; a screen matrix stretches the
// design screen about its centre to the display's aspect ratio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/maths/VnMatrix44.h"

struct SiffKeyFrame;
struct SiffExtendedState;
struct SiffTrackRecord;
class CObjectEntry;
class CGroupObject;
class CTextureObject;
class CTextObject;
class CStringGenerator;
struct SiffFontRecord;
class VnDefNode;
class VnDefMaterialNode;

// One quad of a sprite or gouraud element.
struct ToolQuadRequest
{
    float u0 = 0, u1 = 0, u2 = 0, u3 = 0;
    float v0 = 0, v1 = 0, v2 = 0, v3 = 0;
    float fPivotX = 0, fPivotY = 0;
    uint32_t uiBlendMode = 0; // 0 over, 1 add, 2 subtract
    const SiffTrackRecord* pSize = nullptr;
    VnDefNode* pTexture = nullptr; // none: an untextured quad
    uint32_t auiColours[4] = {0, 0, 0, 0};
};

class ToolRenderer
{
public:
    // The render list of an element's layer: 0-9 list 10, 10-99 list 9, above list 7.
    static uint32_t ListForLayer(uint32_t uiLayer) { return uiLayer < 10 ? 10u : uiLayer < 100 ? 9u : 7u; }
    // ARGB from the key frame's byte order.
    static uint32_t PackColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        return a << 24 | r << 16 | g << 8 | b;
    }
    // The blend function of a quad's blend mode.
    static uint32_t BlendFuncFor(uint32_t uiBlendMode) { return uiBlendMode == 1 ? 3u : uiBlendMode == 2 ? 5u : 2u; }

    // From the application's display settings and the back buffer's size.
    void UpdateScreenMatrix();
    // The same with the values given: a fixed-layout word (nonzero keeps the
    // matrix) and the back buffer's size.
    void UpdateScreenMatrix(uint32_t uiFixedLayout, uint32_t uiWidth, uint32_t uiHeight);
    const VnMatrix44& GetScreenMatrix() const { return m_ScreenMatrix; }
    void SetScreenMatrix(const VnMatrix44& m) { m_ScreenMatrix = m; }

    bool DrawTextureObject(const SiffKeyFrame& state, const CGroupObject* pParent, const CTextureObject& element);
    bool DrawGouraudObject(const SiffKeyFrame& state, const SiffExtendedState& corners, const CGroupObject* pParent,
                           const CObjectEntry& element);
    bool DrawTextObject(const SiffKeyFrame& state, const CGroupObject* pParent, const uint8_t* pDefinition,
                        CStringGenerator* pProvider, CTextObject& element);
    // Glyph quads of a decoded text from the pen origin (fractions of the
    // element's scene); false when the text drew nothing.
    bool DrawTextRun(const SiffFontRecord* pFont, const uint16_t* pText, float fPenX, float fPenY,
                     const VnMatrix44& text, const CObjectEntry& element, uint32_t uiColour, float fScaleX,
                     float fScaleY);
    // The element's rectangle on the design screen, in whole pixels: x, y, width, height.
    static void GetObjectScreenRect(const CObjectEntry* pElement, int32_t aiRect[4]);
    // Message boxes draw nothing.
    bool DrawMessageBox(const SiffKeyFrame&, const CObjectEntry*, const uint8_t*) { return false; }
    // One quad; false when nothing was drawn (zero size, no batch room).
    bool DrawQuad(const SiffKeyFrame& state, const CGroupObject* pParent, const ToolQuadRequest& request,
                  uint32_t uiLayer);
    // The batches' transform and scissor are reset before the first quad of a frame.
    void ResetPrimState();
    uint32_t GetPrimStateSet() const { return m_uiPrimStateSet; }

    // Drops the frame materials remembered (the material or primitive manager went).
    void ForgetFrameMaterials();

    // The longest text drawn, in bytes and code units.
    static constexpr size_t TEXT_CAPACITY = 2048;

private:
    // A frame material for a texture, blend function and cull mode; one
    // taken earlier in the same frame for the same values is shared, so the
    // batches can join alike quads into one draw.
    VnDefMaterialNode* QuadMaterial(VnDefNode* pTexture, uint32_t uiBlendFunc, uint32_t uiCull);
    struct FrameMaterialSlot
    {
        VnDefMaterialNode* pMaterial = nullptr;
        VnDefNode* pTexture = nullptr;
        uint32_t uiBlendFunc = 0, uiCull = 0;
        uint64_t uiFlip = ~0ull;
    };
    static constexpr uint32_t FRAME_MATERIAL_SLOTS = 16;
    FrameMaterialSlot m_aFrameMaterials[FRAME_MATERIAL_SLOTS];
    uint32_t m_uiNextSlot = 0;
    char m_acProviderText[TEXT_CAPACITY] = {};
    uint16_t m_ausText[TEXT_CAPACITY] = {};
    uint16_t m_ausWrapped[TEXT_CAPACITY] = {};
    uint32_t m_uiPrimStateSet = 0;
    uint64_t m_uiPrimStateFlip = ~0ull;
    VnMatrix44 m_ScreenMatrix = VnMatrix44::MakeIdentity();
};

// The runtime's one renderer.
ToolRenderer& TolvarToolRenderer();
