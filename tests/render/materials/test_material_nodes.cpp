// Material nodes: the default words and what they mean, the layer rules, the
// texture-flag summary kept right through every change, copies, resets, the
// per-frame refresh and the property table through an XML document.
#include <gtest/gtest.h>

#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "test_material_fixture.h"

using namespace vnmattest;

namespace
{
// Exercises single material nodes against the fixture's links, where a test can choose the texture
// facts, the clock frame and the target size. SetLayerTexture is the centre of it: it picks the
// layer's kind from the texture, may switch on blending and alpha test in m_uiState0, and brings
// m_uiTextureFlags, the summary over the layers, up to date. Later tests follow that state as it
// is copied to another material, put back by a reset, refreshed per frame, or written to XML and
// read again. Reference counts are compared with a baseline taken beforehand, so a leaked or
// doubled reference shows.
class MaterialNodeTest : public MaterialTest
{};

TEST_F(MaterialNodeTest, FreshMaterialHasTheDefaultWordsAndValues)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    // The whole word is compared first, then its fields. Bits 8 to 23 hold 0x849C: bit 10 gives
    // alpha 4, bits 11 and 12 give depth 3, bit 15 gives stencil 2, bit 18 gives blend 2 and bit
    // 23 gives the last field 2.
    EXPECT_EQ(0x00849C65u, m->m_uiState0);
    EXPECT_EQ(28u, m->m_uiState1);
    // 0x00849C65 field by field, worked out from the bit layout.
    EXPECT_EQ(1u, m->m_uiState0 & 3u);            // cull anticlockwise
    EXPECT_NE(0u, m->m_uiState0 & VN_MS0_PRELIT); // pre-lit
    EXPECT_EQ(0u, m->m_uiState0 & VN_MS0_ALPHA_BLEND);
    EXPECT_EQ(0u, m->m_uiState0 & VN_MS0_ALPHA_TEST);
    EXPECT_NE(0u, m->m_uiState0 & VN_MS0_DEPTH_WRITE);
    EXPECT_NE(0u, m->m_uiState0 & VN_MS0_DEPTH);
    EXPECT_EQ(0u, m->m_uiState0 & VN_MS0_STENCIL);
    EXPECT_EQ(4u, (m->m_uiState0 >> 8) & 7u);   // alpha Greater
    EXPECT_EQ(3u, (m->m_uiState0 >> 11) & 7u);  // depth LessEqual
    EXPECT_EQ(2u, (m->m_uiState0 >> 14) & 7u);  // stencil 2
    EXPECT_EQ(2u, (m->m_uiState0 >> 17) & 31u); // "Over (SrcModDst)"
    EXPECT_EQ(2u, (m->m_uiState0 >> 22) & 3u);  // "Poly"
    EXPECT_EQ(0u, m->m_uiState0 >> 24);
    EXPECT_EQ(7u << 2, m->m_uiState1); // red, green, blue writes; no alpha write
    EXPECT_EQ(0x106u, m->m_auiShaderWords[0]);
    EXPECT_EQ(3u, m->GetShaderKind());
    EXPECT_EQ(0x0280F000u, m->m_uiParticle);
    EXPECT_EQ(0x60u, m->m_uiTextureFlags);
    EXPECT_EQ(0u, m->GetLayerCount());
    EXPECT_EQ(VnVector4(1, 1, 1, 1), m->m_vColourMul);
    EXPECT_EQ(VnVector4(1, 1, 1, 1), m->m_vGlowColourMul);
    EXPECT_FLOAT_EQ(0.04f, m->m_afShaderFactor[1]);
    EXPECT_FLOAT_EQ(0.02f, m->m_afShaderFactor[2]);
    EXPECT_FLOAT_EQ(64.0f, m->m_tail.m_fSpecularPower);
    EXPECT_FLOAT_EQ(1.0f, m->m_afLayerAlpha[7]);
    EXPECT_EQ(-1, m->m_iFrameStamp);
}

TEST_F(MaterialNodeTest, LayerKindFollowsTheTextureGiven)
{
    // One row per texture: resource flags, whether a resource exists, and the kind expected. The
    // row 0x41000000 carries both special flags, 0x1000000 and 0x40000000, and must give 16, which
    // fixes their precedence. The last row shows that a flag counts for nothing without a
    // resource.
    struct Case
    {
        uint32_t uiFlags;
        bool bResource;
        uint32_t uiKind;
    } const cases[] = {
        {0, true, 1},           {0x1000000u, true, 10}, {0x40000000u, true, 16}, {0x41000000u, true, 16}, // 16 wins
        {0x1000000u, false, 1}, // no resource: a plain texture
    };
    for (const Case& c : cases) {
        // A fresh material for each row, so no kind or state bit carries over from the row before.
        // It has no layers yet, so setting index 0 also creates the layer.
        VnTNodeRef<VnDefMaterialNode> m = Make();
        // After the flags come three switches: alpha, one-bit alpha, and whether the texture has a
        // resource.
        VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", c.uiFlags, false, false, c.bResource);
        ASSERT_EQ(1, m->SetLayerTexture(0, t));
        EXPECT_EQ(c.uiKind, m->GetLayer(0).GetKind()) << std::hex << c.uiFlags;
        // A null texture takes the kind back to 0.
        m->SetLayerTexture(0, nullptr);
        EXPECT_EQ(0u, m->GetLayer(0).GetKind());
    }
}

TEST_F(MaterialNodeTest, AlphaTexturesTurnOnBlendingAndTestOnce)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    VnTNodeRef<FakeTexture> alpha = m_links->MakeTexture("A", 0, true);
    m->SetLayerTexture(0, alpha);
    // Comparing the masked word with both bits demands that both are on; a plain test for non-zero
    // would pass with just one of them.
    EXPECT_EQ(VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, m->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));
    // Removing the texture leaves them on.
    m->SetLayerTexture(0, nullptr);
    EXPECT_EQ(VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, m->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));

    // A one-bit alpha texture counts as alpha; with texture-flags bit 2 (a
    // layer texture with resource flag 0x80000) nothing is switched on.
    VnTNodeRef<VnDefMaterialNode> oneBit = Make();
    oneBit->SetLayerTexture(0, m_links->MakeTexture("B", 0, false, true));
    EXPECT_NE(0u, oneBit->m_uiState0 & VN_MS0_ALPHA_TEST);
    VnTNodeRef<VnDefMaterialNode> guarded = Make();
    guarded->SetLayerTexture(0, m_links->MakeTexture("C", 0x80000u, true));
    EXPECT_EQ(0u, guarded->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));
    // The guard bit itself must reach the summary, on top of the default 0x60, since it is what
    // holds blending and alpha test back for this alpha texture.
    EXPECT_EQ(0x60u | VN_MTXF_80000, guarded->m_uiTextureFlags);
}

TEST_F(MaterialNodeTest, TextureFlagsFollowEveryLayerWithoutDrift)
{
    // Resource flag 0x8000 shows up as 0x10 in the summary, so 0x60 becomes 0x70. The summary
    // covers all layers in one word, so a bit may be cleared when a texture leaves only if no
    // remaining layer still needs it.
    VnTNodeRef<VnDefMaterialNode> m = Make();
    VnTNodeRef<FakeTexture> cubeA = m_links->MakeTexture("CubeA", 0x8000u);
    VnTNodeRef<FakeTexture> cubeB = m_links->MakeTexture("CubeB", 0x8000u);
    VnTNodeRef<FakeTexture> plain = m_links->MakeTexture("Plain", 0);
    VnTNodeRef<FakeTexture> linear = m_links->MakeTexture("Linear", 0x4000u | 0x1000000u);
    // AddTextureLayer returns the index of the new layer, so the two calls give 0 and 1. Both
    // layers must exist before index 1 can take a texture.
    ASSERT_EQ(0, m->AddTextureLayer());
    ASSERT_EQ(1, m->AddTextureLayer());

    m->SetLayerTexture(0, cubeA);
    EXPECT_EQ(0x70u, m->m_uiTextureFlags);
    m->SetLayerTexture(0, cubeB); // one cube for another: still set
    EXPECT_EQ(0x70u, m->m_uiTextureFlags);
    m->SetLayerTexture(0, plain); // cube replaced by a plain one: cleared
    EXPECT_EQ(0x60u, m->m_uiTextureFlags);

    // Two layers with cubes: replacing one keeps the bit the other needs.
    m->SetLayerTexture(0, cubeA);
    m->SetLayerTexture(1, cubeB);
    m->SetLayerTexture(0, plain);
    EXPECT_EQ(0x70u, m->m_uiTextureFlags);
    m->SetLayerTexture(1, linear);
    // The last cube is gone, so 0x10 is dropped, while the two flags of the new texture add 0x2
    // and 0x8: 0x60 + 0x2 + 0x8 = 0x6A.
    EXPECT_EQ(0x60u | 0x2u | 0x8u, m->m_uiTextureFlags);
    // Setting the same texture twice adds nothing.
    m->SetLayerTexture(1, linear);
    EXPECT_EQ(0x6Au, m->m_uiTextureFlags);
    // A reset drops the layers and their bits.
    m->ResetToDefaults();
    EXPECT_EQ(0x60u, m->m_uiTextureFlags);
}

TEST_F(MaterialNodeTest, LayersBeyondTheCountOrTheEighthAreRefused)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Layers");
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", 0);
    // The count is taken while the test holds its own reference, so the later checks measure just
    // what the layers add and give back.
    const uint32_t uiCount = t->GetRefCount();

    // Index 0 on a material without layers appends one.
    EXPECT_EQ(1, m->SetLayerTexture(0, t));
    EXPECT_EQ(1u, m->GetLayerCount());
    EXPECT_EQ(uiCount + 1, t->GetRefCount());
    // An index past the count assigns nothing and counts nothing.
    EXPECT_EQ(0, m->SetLayerTexture(1, t));
    EXPECT_EQ(0, m->SetLayerTexture(5, t));
    EXPECT_EQ(1u, m->GetLayerCount());
    EXPECT_EQ(uiCount + 1, t->GetRefCount());
    // Out-of-range reads answer empty.
    EXPECT_EQ(t.Get(), m->GetLayerTexture(0).Get());
    EXPECT_EQ(nullptr, m->GetLayerTexture(1).Get());
    EXPECT_EQ(nullptr, m->GetLayerTexture(0xFFFFFFFFu).Get());

    // Layer 0 exists already, so these seven calls return 1 to 7 and fill the material up to its
    // limit of eight. The next call answers -1 and must leave the count at 8.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(i, m->AddTextureLayer());
    EXPECT_EQ(-1, m->AddTextureLayer());
    EXPECT_EQ(8u, m->GetLayerCount());
    EXPECT_EQ(1, m->SetLayerTexture(7, t));
    // Layers 0 and 7 now hold the same texture, and each one counts its own reference. Removing
    // the layers must give back both.
    EXPECT_EQ(uiCount + 2, t->GetRefCount());

    m->RemoveAllLayers();
    EXPECT_EQ(uiCount, t->GetRefCount());
}

TEST_F(MaterialNodeTest, CopyIntoTakesTheSettingsButNotThePassColours)
{
    VnTNodeRef<VnDefMaterialNode> source = Make("Rock");
    source->SetTag("Ground");
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", 0x8000u);
    source->SetLayerTexture(0, t);
    // The kind sits in the low bits and is 1 for this texture. Mode 2 goes in at bit 8 (0x200) and
    // set 3 at bit 12 (0x3000), so the copied layer word must read 0x3201.
    source->GetLayer(0).m_uiState |= 0x3200u; // coordinate mode 2, set 3
    source->m_uiState0 = 0x12345679u;
    source->m_uiState1 = 0x0001FFFFu;
    for (int i = 0; i < 8; ++i) source->m_auiShaderWords[i] = 0x100u + i;
    source->m_vColourMul.Set(0.5f, 0.25f, 0.125f, 1.0f);
    source->m_vColourAdd.Set(1, 2, 3, 4);
    // These values differ from the defaults on purpose. The glow colour, layer alpha and
    // transparency are not part of a copy, and a default here would hide it if they were.
    source->m_vGlowColourMul.Set(9, 9, 9, 9);
    source->m_afLayerAlpha[0] = 0.5f;
    source->m_fTransparency = 0.75f;
    source->m_tail.m_fSpecularPower = 12.0f;
    source->m_tail.m_vTexelStep.Set(1, 2, 3, 4);
    source->m_afShaderFactor[2] = 7.0f;
    // A constant keeps one value per frame buffer and the add fills the current one. With frame
    // buffer 1 selected the value lands in m_avValue[1], and m_avValue[0] stays zero.
    m_links->m_uiFrameBuffer = 1;
    source->AddPixelConstant(24, {1, 2, 3, 4}, 1);
    source->AddVertexConstant(40, {5, 6, 7, 8}, 1);

    VnTNodeRef<VnDefMaterialNode> target = Make("Old");
    // The target starts with two layers, while the source has one. The copy must replace the old
    // layers, not add to them, so the final count is 1.
    target->AddTextureLayer();
    target->AddTextureLayer();
    const uint32_t uiBefore = t->GetRefCount();
    m_pManager->CopyMaterial(source, target);

    EXPECT_STREQ("Rock_duplicate", target->GetName());
    EXPECT_STREQ("Ground", target->GetTag());
    EXPECT_EQ(0x12345679u, target->m_uiState0);
    EXPECT_EQ(0x0001FFFFu, target->m_uiState1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0x100u + i, target->m_auiShaderWords[i]);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), target->m_vColourAdd);
    // The target keeps its own values here: glow 1, layer alpha 1 and transparency 0, not the 9,
    // 0.5 and 0.75 of the source.
    EXPECT_EQ(VnVector4(1, 1, 1, 1), target->m_vGlowColourMul);
    EXPECT_FLOAT_EQ(1.0f, target->m_afLayerAlpha[0]);
    EXPECT_FLOAT_EQ(0.0f, target->m_fTransparency);
    EXPECT_FLOAT_EQ(12.0f, target->m_tail.m_fSpecularPower);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), target->m_tail.m_vTexelStep);
    EXPECT_FLOAT_EQ(7.0f, target->m_afShaderFactor[2]);
    EXPECT_EQ(source->m_uiTextureFlags, target->m_uiTextureFlags);
    ASSERT_EQ(1u, target->GetLayerCount());
    EXPECT_EQ(t.Get(), target->GetLayer(0).m_texture.Get());
    EXPECT_EQ(0x3201u, target->GetLayer(0).m_uiState);
    EXPECT_EQ(uiBefore + 1, t->GetRefCount());
    // Constants: the register and this frame buffer's value; the other copy holds the default.
    ASSERT_EQ(1u, target->GetPixelConstants().GetCount());
    EXPECT_EQ(24, target->GetPixelConstants()[0].m_iRegister);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), target->GetPixelConstants()[0].m_avValue[1]);
    EXPECT_EQ(VnVector4(0, 0, 0, 0), target->GetPixelConstants()[0].m_avValue[0]);
    ASSERT_EQ(1u, target->GetVertexConstants().GetCount());
    EXPECT_EQ(40, target->GetVertexConstants()[0].m_iRegister);
    // The target is still its manager's: its list bookkeeping was not copied over.
    EXPECT_NE(0u, target->GetExtFlags() & VN_EF_IN_MANAGER_LIST);

    // Unnamed sources give "NoName_duplicate" and "NoTag"; a null target is ignored.
    VnTNodeRef<VnDefMaterialNode> unnamed(new VnDefMaterialNode());
    VnTNodeRef<VnDefMaterialNode> copy = Make("X");
    unnamed->CopyInto(copy);
    EXPECT_STREQ("NoName_duplicate", copy->GetName());
    EXPECT_STREQ("NoTag", copy->GetTag());
    unnamed->CopyInto(nullptr);
}

TEST_F(MaterialNodeTest, ResetToDefaultsKeepsWordSevenAndThePassColours)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    VnTNodeRef<FakeTexture> t = m_links->MakeTexture("T", 0, true);
    const uint32_t uiCount = t->GetRefCount();
    m->SetLayerTexture(0, t);
    // Every word gets the same mark, so the one that a reset leaves alone stands out afterwards.
    for (int i = 0; i < 8; ++i) m->m_auiShaderWords[i] = 0xFFu;
    m->m_uiState0 = 0;
    m->m_uiState1 = 0;
    m->m_vColourMul.Set(2, 2, 2, 2);
    m->m_vColourAdd.Set(3, 3, 3, 3);
    m->m_vGlowColourAdd.Set(4, 4, 4, 4);
    m->m_fTransparency = 0.5f;
    // The summary is spoilt by hand. The reset must put back 0x60 itself and not just subtract the
    // bits of the layers it drops.
    m->m_uiTextureFlags = 0;

    m->ResetToDefaults();
    // Word 0 goes to 0 as well, not to the 0x106 of a freshly made material, so a reset material
    // and a new one differ here.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(0u, m->m_auiShaderWords[i]) << i;
    EXPECT_EQ(0xFFu, m->m_auiShaderWords[7]);
    EXPECT_EQ(0x00849C65u, m->m_uiState0);
    EXPECT_EQ(28u, m->m_uiState1);
    EXPECT_EQ(VnVector4(1, 1, 1, 1), m->m_vColourMul);
    EXPECT_EQ(VnVector4(0, 0, 0, 0), m->m_vColourAdd);
    // The glow colour and the transparency set above survive the reset, while the two base colours
    // go back to 1 and 0. Code that reuses a material after a reset still sees the old pass
    // values.
    EXPECT_EQ(VnVector4(4, 4, 4, 4), m->m_vGlowColourAdd);
    EXPECT_FLOAT_EQ(0.5f, m->m_fTransparency);
    EXPECT_EQ(0x60u, m->m_uiTextureFlags);
    EXPECT_EQ(0u, m->GetLayerCount());
    EXPECT_EQ(uiCount, t->GetRefCount());
}

TEST_F(MaterialNodeTest, FrameRefreshFollowsTransparencyOncePerFrameAndAspectEveryCall)
{
    VnTNodeRef<VnDefMaterialNode> m = Make();
    m->m_fTransparency = 0.25f;
    // Without a bound track the alpha is left alone.
    m_links->m_uiClockFrame = 5;
    EXPECT_EQ(1, m->RefreshFrameParameters());
    EXPECT_FLOAT_EQ(1.0f, m->m_vColourMul.w);

    int iTrack = 0; // any non-null track marks it bound
    // The pointer is the address of a plain int, so it serves just as a non-null mark. The test
    // holds as long as neither the refresh nor the material's cleanup reads through it.
    m->SetTransparencyTrack(reinterpret_cast<VnAttributeTrack*>(&iTrack));
    // A new frame number is needed, because the alpha is taken over at most once per frame and the
    // stamp remembers which frame that was.
    m_links->m_uiClockFrame = 6;
    m_links->m_uiTargetWidth = 1920;
    m_links->m_uiTargetHeight = 1080;
    m->RefreshFrameParameters();
    // The alpha is one minus the transparency: 1 - 0.25 = 0.75. The value 0.25 tells this apart
    // from a plain copy, which 0.5 could not.
    EXPECT_FLOAT_EQ(0.75f, m->m_vColourMul.w);
    EXPECT_FLOAT_EQ(1.7777778f, m->m_tail.m_fAspect); // not the integer 1
    EXPECT_EQ(6, m->m_iFrameStamp);

    // Later draws in the same frame leave the alpha alone; the aspect follows the target.
    m->m_fTransparency = 0.5f;
    m_links->m_uiTargetWidth = 512;
    m_links->m_uiTargetHeight = 512;
    m->RefreshFrameParameters();
    EXPECT_FLOAT_EQ(0.75f, m->m_vColourMul.w);
    EXPECT_FLOAT_EQ(1.0f, m->m_tail.m_fAspect);
    // A target without height keeps the last aspect instead of dividing by 0.
    m_links->m_uiTargetHeight = 0;
    m->RefreshFrameParameters();
    EXPECT_FLOAT_EQ(1.0f, m->m_tail.m_fAspect);
    m_links->m_uiClockFrame = 7;
    m->RefreshFrameParameters();
    // The transparency of 0.5 was set back in frame 6 and ignored there. The first refresh of
    // frame 7 picks it up: 1 - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, m->m_vColourMul.w);
}

TEST_F(MaterialNodeTest, PropertiesRoundTripThroughAnXmlDocument)
{
    VnTNodeRef<VnDefMaterialNode> m = Make("Written");
    // The top bit is set, so a path through the text that squeezed the word into a signed or
    // shorter number would change it.
    m->m_uiState0 = 0xC0FFEE01u;
    m->m_uiState1 = 0x0002ABCDu;
    m->m_auiShaderWords[0] = 0x02000107u;
    // The vector parts are exact in binary and short in decimal, so they can be compared for
    // equality after the trip through text.
    m->m_vColourMul.Set(0.5f, 0.25f, 1.5f, -2.0f);
    m->m_vColourAdd.Set(0.125f, 0, 3, 1);
    m->m_vGlowColourMul.Set(1, 2, 3, 4);
    m->m_vAccumulateColourAdd.Set(-1, -2, -3, -4);
    m->m_tail.m_vVsEffectAttribute.Set(7, 8, 9, 10);
    m->m_tail.m_vPsEffectAttribute.Set(0.5f, 0.5f, 0.5f, 0.5f);
    m->m_tail.m_fSpecularPower = 12.5f;
    m->m_tail.m_fSpecularMul = 0.75f;
    m->m_afLayerAlpha[3] = 0.25f;
    m->m_fTransparency = 0.5f;

    VnXmlDocument document;
    document.GetRoot().SetName("Node");
    ASSERT_EQ(1, m->WriteAttributes(&document.GetRoot(), 0));
    // The properties go into a child element named after the class, below the element passed in.
    // Reading takes the same parent element and not this child.
    VnAttribute* pTable = document.GetRoot().FindChild("VnDefMaterialNode");
    ASSERT_NE(nullptr, pTable);
    // The words are stored whole; the switch and field views and headings are not.
    EXPECT_NE(nullptr, pTable->FindChild("m_BasicState_m_uiState"));
    EXPECT_NE(nullptr, pTable->FindChild("LayeredTextureAlpha_7"));
    for (const char* pcView : {"Cull", "AlphaBlend", "BlendFunc", "State1", "Glow", "ColourMul", "ParticleType",
                               "transparencyR", "Sb_EffectCode"})
        EXPECT_EQ(nullptr, pTable->FindChild(pcView)) << pcView;

    // Saving to text and parsing it again also tests the number formatting, which handing over the
    // tree in memory would skip.
    VnStringStream out;
    ASSERT_EQ(1, document.Save(&out));
    VnStringStream in(out.GetText(), "material.xml");
    VnXmlDocument loaded;
    ASSERT_EQ(1, loaded.Load(&in));
    VnTNodeRef<VnDefMaterialNode> r = Make("Read");
    r->ReadAttributes(&loaded.GetRoot());
    EXPECT_EQ(0xC0FFEE01u, r->m_uiState0);
    EXPECT_EQ(0x0002ABCDu, r->m_uiState1);
    EXPECT_EQ(0x02000107u, r->m_auiShaderWords[0]);
    EXPECT_EQ(VnVector4(0.5f, 0.25f, 1.5f, -2.0f), r->m_vColourMul);
    EXPECT_EQ(VnVector4(0.125f, 0, 3, 1), r->m_vColourAdd);
    EXPECT_EQ(VnVector4(1, 2, 3, 4), r->m_vGlowColourMul);
    EXPECT_EQ(VnVector4(-1, -2, -3, -4), r->m_vAccumulateColourAdd);
    EXPECT_EQ(VnVector4(7, 8, 9, 10), r->m_tail.m_vVsEffectAttribute);
    EXPECT_EQ(VnVector4(0.5f, 0.5f, 0.5f, 0.5f), r->m_tail.m_vPsEffectAttribute);
    EXPECT_FLOAT_EQ(12.5f, r->m_tail.m_fSpecularPower);
    EXPECT_FLOAT_EQ(0.75f, r->m_tail.m_fSpecularMul);
    EXPECT_FLOAT_EQ(0.25f, r->m_afLayerAlpha[3]);
    // The source had 0.5, but transparency is not among the stored properties, so the reader still
    // has its default of 0.
    EXPECT_FLOAT_EQ(0.0f, r->m_fTransparency); // not written
}

TEST_F(MaterialNodeTest, LiveCountFollowsConstructionAndCleanup)
{
    // Other materials may be alive already, so the test compares with this count and not with
    // zero.
    const int32_t iBefore = VnDefMaterialNode::GetLiveCount();
    {
        VnTNodeRef<VnDefMaterialNode> a(new VnDefMaterialNode());
        VnTNodeRef<VnDefMaterialNode> b = Make();
        EXPECT_EQ(iBefore + 2, VnDefMaterialNode::GetLiveCount());
        EXPECT_EQ(1, a->Reset());
        EXPECT_NE(0u, a->GetBaseFlags() & VN_BF_RESET_PENDING);
    }
    // The references are gone at the end of the block, but deletion can wait in the queue.
    // Flushing it first makes the count final before it is compared.
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(iBefore, VnDefMaterialNode::GetLiveCount());
}
} // namespace
