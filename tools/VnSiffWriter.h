// Writes UI-tool packages (".dat", ".rel", ".gpu") in our layout
// (docs/formats.md, "UI-tool packages") from a readable description: scenes,
// their elements with key-frame tracks, texts, images (PNG, read with libpng)
// and fonts baked with FreeType. Images and glyphs are packed into texture
// pages written as 32-bit DDS images. Every record array is written sorted,
// every element gets a track with at least one key frame, and the writer
// refuses descriptions that would give the runtime anything else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VnSiffKey
{
    std::string m_name;
    uint32_t m_uiFrame = 0;
    uint8_t m_aucColour[4] = {255, 255, 255, 255}; // red, green, blue, alpha
    float m_fX = 0.0f, m_fY = 0.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    uint16_t m_usVisible = 1;
    float m_fRotation = 0.0f;
    float m_fDepth = 0.0f;
    // Quads: top-left, bottom-left, top-right, bottom-right, each red, green, blue, alpha.
    uint8_t m_aucCorners[4][4] = {
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    // Particle systems: the held value, the unsigned value, the two signed values and the eleven floats.
    uint32_t m_uiParticleHeld = 0, m_uiParticleUnsigned = 0;
    int32_t m_aiParticleSigned[2] = {0, 0};
    float m_afParticle[11] = {};
};

struct VnSiffElement
{
    std::string m_name;                      // the element path, "SCENE\NAME"
    std::string m_kind;                      // "TEXT", "TXTR", "SCIS", "HELP", "GORD", "GNRC", "PART", "GROP"
    float m_fWidth = 0.1f, m_fHeight = 0.1f; // fractions of the screen
    std::vector<VnSiffKey> m_keys;
    std::string m_font, m_text, m_texture, m_texture2, m_link;
    uint32_t m_uiLayer = 0;
    uint16_t m_usAlign = 0;
    uint8_t m_ucWrap = 0, m_ucShrink = 0;
    float m_fMaxWidth = 1.0f;
    float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f;
    uint32_t m_uiBlend = 0;
    float m_fPivotX = 0.0f, m_fPivotY = 0.0f;
    std::vector<std::string> m_children;
    uint32_t m_uiCallbackId = 0; // callback quads
};

struct VnSiffScene
{
    std::string m_name;
    uint32_t m_uiFit = 0;
    float m_fWidth = 1280.0f, m_fHeight = 720.0f;
    std::vector<std::string> m_objects; // top-level element paths
};

// 32-bit texels as bytes B, G, R, A, rows top to bottom.
struct VnSiffImage
{
    std::string m_name; // the custom texture's name (its id is the name's hash)
    uint32_t m_uiWidth = 0, m_uiHeight = 0;
    std::vector<uint8_t> m_bgra;
};

struct VnSiffGlyph
{
    uint16_t m_usCode = 0;
    uint16_t m_usU = 0, m_usV = 0, m_usWidth = 0, m_usHeight = 0;
    int16_t m_sXOffset = 0, m_sAdvance = 0, m_sYOffset = 0;
    uint16_t m_usDrawable = 0;
};

struct VnSiffFont
{
    std::string m_name;
    int32_t m_iLineHeight = 0;
    float m_fXScale = 1.0f / 1280.0f, m_fYScale = 1.0f / 720.0f;
    std::vector<VnSiffGlyph> m_glyphs;     // any order; written by code
    std::map<uint32_t, int32_t> m_kerning; // previous << 16 | next -> adjustment
    VnSiffImage m_page;                    // the glyph page (named m_name + "#glyphs")
};

class VnSiffWriter
{
public:
    std::vector<VnSiffScene> m_scenes;
    std::vector<VnSiffElement> m_elements;
    std::map<std::string, std::string> m_texts; // key -> UTF-8 string
    std::vector<VnSiffImage> m_images;
    std::vector<VnSiffFont> m_fonts;
    uint32_t m_uiPageSize = 1024; // the largest texture page

    // Reads the XML description (the engine's XML form); files it names are
    // relative to pcBaseFolder unless absolute. False with the reason.
    bool ReadDescription(const char* pcXml, size_t uiLength, const char* pcBaseFolder, std::string& error);
    // Bakes a TrueType font at a pixel size for the codes given (a fallback glyph 0xFFFF is added).
    static bool BakeFont(const char* pcFontFile, uint32_t uiPixelSize, const std::vector<uint16_t>& codes,
                         VnSiffFont& out, std::string& error);
    static bool ReadPng(const char* pcPath, VnSiffImage& out, std::string& error);

    // The three files' bytes.
    bool Build(std::vector<uint8_t>& dat, std::vector<uint8_t>& rel, std::vector<uint8_t>& gpu,
               std::string& error) const;
    // Writes base + ".dat", ".rel" and ".gpu".
    bool Write(const char* pcBase, std::string& error) const;
};

// The 128-byte header and pixels of a 32-bit uncompressed DDS image.
std::vector<uint8_t> VnSiffDdsImage(const VnSiffImage& image);
