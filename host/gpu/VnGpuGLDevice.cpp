/*
 * Carries out the device's resource, clear, copy, present and draw requests with OpenGL 4.5 calls
 * on named objects. Work is deferred through the marks in m_uiDirty: DoDraw applies the target,
 * picks the program, sends what is marked and then draws. m_Applied, the vertex arrays and the
 * Program entries remember what GL was last told, so code that calls GL directly must update those
 * records or set marks. Images are kept top row first at GL's row 0 and turned over only when
 * shown in a window. SetUp comes before the rest, and the context must be current.
 */
#include "host/gpu/VnGpuGLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/gpu/VnGpuDxtDecoder.h"
#include "host/gpu/VnGpuFormatInfo.h"
#include "host/gpu/VnGpuGLContext.h"
#include "host/gpu/VnGpuGLProgram.h"
#include "host/os/VnHostLog.h"

namespace
{

constexpr GLenum kCompressedDxt1 = 0x83F1; // RGBA S3TC DXT1
constexpr GLenum kCompressedDxt3 = 0x83F2;
constexpr GLenum kCompressedDxt5 = 0x83F3;
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxAnisotropyLimit = 0x84FF;
// Streaming memory for draws from the caller's memory: 16 MB, divided into four segments of 4 MB
// that each have a fence slot in StreamAlloc.
constexpr size_t kStreamBytes = 16u << 20;
constexpr size_t kSegmentBytes = kStreamBytes / 4;

// One row of the translation from a device format to GL. m_eInternal is how the texture is stored,
// m_eFormatGL and m_eType describe the bytes in memory for uploads and read-backs, and the swizzle
// maps the stored channels to what a shader samples.
struct GLFormat
{
    VnGpuFormat m_eFormat;
    GLenum m_eInternal;
    GLenum m_eFormatGL; // 0 for block-compressed
    GLenum m_eType;
    GLint m_aiSwizzle[4];
};

// Pastes GL_ before each name, so SW(RED, RED, RED, ONE) becomes {GL_RED, GL_RED, GL_RED, GL_ONE}.
#define SW(r, g, b, a)                                                                                                 \
    {                                                                                                                  \
        GL_##r, GL_##g, GL_##b, GL_##a                                                                                 \
    }
// The _REV types put the first-named component in the lowest bits, so GL_BGRA with 1_5_5_5_REV
// reads blue from bits 0-4 and alpha from bit 15. The X formats take ONE for alpha, since their
// spare bits may hold anything.
const GLFormat s_aGLFormats[] = {
    {VnGpuFmt_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_X8B8G8R8, GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, SW(RED, GREEN, BLUE, ONE)},
    {VnGpuFmt_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(ZERO, ZERO, ZERO, RED)},
    {VnGpuFmt_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, SW(RED, RED, RED, ONE)},
    {VnGpuFmt_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, SW(RED, RED, RED, GREEN)},
    {VnGpuFmt_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, SW(RED, RED, RED, ONE)},
    {VnGpuFmt_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, SW(RED, GREEN, BLUE, ALPHA)},
    // Channels a format lacks read as 1, as they do on the original hardware.
    {VnGpuFmt_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, SW(RED, GREEN, ONE, ONE)},
    {VnGpuFmt_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, SW(RED, ONE, ONE, ONE)},
    {VnGpuFmt_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, SW(RED, GREEN, ONE, ONE)},
    {VnGpuFmt_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_R32F, GL_R32F, GL_RED, GL_FLOAT, SW(RED, ONE, ONE, ONE)},
    {VnGpuFmt_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, SW(RED, GREEN, ONE, ONE)},
    {VnGpuFmt_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_DXT1, kCompressedDxt1, 0, 0, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_DXT2, kCompressedDxt3, 0, 0, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_DXT3, kCompressedDxt3, 0, 0, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_DXT4, kCompressedDxt5, 0, 0, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_DXT5, kCompressedDxt5, 0, 0, SW(RED, GREEN, BLUE, ALPHA)},
    {VnGpuFmt_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SW(RED, RED, RED, RED)},
    {VnGpuFmt_D16_Lockable, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, SW(RED, RED, RED, RED)},
    {VnGpuFmt_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SW(RED, RED, RED, RED)},
    {VnGpuFmt_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, SW(RED, RED, RED, RED)},
    {VnGpuFmt_D32F_Lockable, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, SW(RED, RED, RED, RED)},
    // Depth in the top 24 bits and stencil in the low 8, as these formats are stored.
    {VnGpuFmt_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, RED)},
    {VnGpuFmt_D24FS8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, RED)},
    {VnGpuFmt_INTZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, SW(RED, RED, RED, RED)},
};
#undef SW

// Null for a format without a row: OnCreate then refuses the texture, and ReadBack and Upload do
// nothing.
const GLFormat* FindGLFormat(VnGpuFormat eFormat)
{
    for (const GLFormat& rFormat : s_aGLFormats) {
        if (rFormat.m_eFormat == eFormat) return &rFormat;
    }
    return nullptr;
}

// Codes run from 1 to 8, so 2 picks s_aFuncs[1], GL_LESS. Anything outside, 0 included, lets every
// fragment pass.
GLenum CompareFunc(uint32_t ui)
{
    static const GLenum s_aFuncs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return ui >= 1 && ui <= 8 ? s_aFuncs[ui - 1] : GL_ALWAYS;
}

// With bAlpha the colour factors turn into their alpha counterparts, because the result goes into
// the alpha arguments of glBlendFuncSeparate. Unlisted codes give GL_ONE.
GLenum BlendFactor(uint32_t ui, bool bAlpha)
{
    switch (ui) {
    case VnGpuBlend_Zero:
        return GL_ZERO;
    case VnGpuBlend_One:
        return GL_ONE;
    case VnGpuBlend_SrcColor:
        return bAlpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case VnGpuBlend_InvSrcColor:
        return bAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case VnGpuBlend_SrcAlpha:
        return GL_SRC_ALPHA;
    case VnGpuBlend_InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case VnGpuBlend_DestAlpha:
        return GL_DST_ALPHA;
    case VnGpuBlend_InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case VnGpuBlend_DestColor:
        return bAlpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case VnGpuBlend_InvDestColor:
        return bAlpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case VnGpuBlend_SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case VnGpuBlend_BlendFactor:
        return bAlpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case VnGpuBlend_InvBlendFactor:
        return bAlpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Subtract is source minus destination in GL and RevSubtract the other way round; codes not listed
// add.
GLenum BlendOp(uint32_t ui)
{
    switch (ui) {
    case VnGpuBlendOp_Subtract:
        return GL_FUNC_SUBTRACT;
    case VnGpuBlendOp_RevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case VnGpuBlendOp_Min:
        return GL_MIN;
    case VnGpuBlendOp_Max:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Codes 1 to 8 in table order: 4 and 5 stop at the ends of the stencil range, 7 and 8 wrap round.
// Other values keep the stencil as it is.
GLenum StencilOp(uint32_t ui)
{
    static const GLenum s_aOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return ui >= 1 && ui <= 8 ? s_aOps[ui - 1] : GL_KEEP;
}

// Any mode not listed repeats the texture.
GLenum AddressMode(uint32_t ui)
{
    switch (ui) {
    case VnGpuAddress_Mirror:
        return GL_MIRRORED_REPEAT;
    case VnGpuAddress_Clamp:
        return GL_CLAMP_TO_EDGE;
    case VnGpuAddress_Border:
        return GL_CLAMP_TO_BORDER;
    case VnGpuAddress_MirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// Triangle lists have no case of their own: they and unlisted types come out as GL_TRIANGLES.
GLenum PrimitiveMode(VnGpuPrimitiveType eType)
{
    switch (eType) {
    case VnGpuPrim_PointList:
        return GL_POINTS;
    case VnGpuPrim_LineList:
        return GL_LINES;
    case VnGpuPrim_LineStrip:
        return GL_LINE_STRIP;
    case VnGpuPrim_TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case VnGpuPrim_TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// size, type, normalised for a declaration type.
bool AttribFormat(uint32_t uiType, GLint* piSize, GLenum* peType, GLboolean* pbNormalised)
{
    *pbNormalised = GL_FALSE;
    // A type not listed returns false with size and type left unset, so they must not be read
    // then. ApplyInput treats such an input as one the declaration does not feed.
    switch (uiType) {
    case VnGpuDecl_Float1:
        *piSize = 1;
        *peType = GL_FLOAT;
        return true;
    case VnGpuDecl_Float2:
        *piSize = 2;
        *peType = GL_FLOAT;
        return true;
    case VnGpuDecl_Float3:
        *piSize = 3;
        *peType = GL_FLOAT;
        return true;
    case VnGpuDecl_Float4:
        *piSize = 4;
        *peType = GL_FLOAT;
        return true;
    // A colour 0xAARRGGBB is B, G, R, A in memory and reaches the shader as (R, G, B, A).
    case VnGpuDecl_D3DColor:
        *piSize = GL_BGRA;
        *peType = GL_UNSIGNED_BYTE;
        *pbNormalised = GL_TRUE;
        return true;
    // Not normalised: a byte of 200 reaches the shader as 200.0, whereas UByte4N below turns it
    // into 200 / 255.
    case VnGpuDecl_UByte4:
        *piSize = 4;
        *peType = GL_UNSIGNED_BYTE;
        return true;
    case VnGpuDecl_Short2:
        *piSize = 2;
        *peType = GL_SHORT;
        return true;
    case VnGpuDecl_Short4:
        *piSize = 4;
        *peType = GL_SHORT;
        return true;
    case VnGpuDecl_UByte4N:
        *piSize = 4;
        *peType = GL_UNSIGNED_BYTE;
        *pbNormalised = GL_TRUE;
        return true;
    case VnGpuDecl_Short2N:
        *piSize = 2;
        *peType = GL_SHORT;
        *pbNormalised = GL_TRUE;
        return true;
    case VnGpuDecl_Short4N:
        *piSize = 4;
        *peType = GL_SHORT;
        *pbNormalised = GL_TRUE;
        return true;
    case VnGpuDecl_UShort2N:
        *piSize = 2;
        *peType = GL_UNSIGNED_SHORT;
        *pbNormalised = GL_TRUE;
        return true;
    case VnGpuDecl_UShort4N:
        *piSize = 4;
        *peType = GL_UNSIGNED_SHORT;
        *pbNormalised = GL_TRUE;
        return true;
    // Three 10-bit fields and one of 2 bits in a single word. Here they are unsigned and unscaled,
    // so a field reads as 0 to 1023; Dec3N below is signed and scaled to -1..1.
    case VnGpuDecl_UDec3:
        *piSize = 4;
        *peType = GL_UNSIGNED_INT_2_10_10_10_REV;
        return true;
    case VnGpuDecl_Dec3N:
        *piSize = 4;
        *peType = GL_INT_2_10_10_10_REV;
        *pbNormalised = GL_TRUE;
        return true;
    case VnGpuDecl_Float16_2:
        *piSize = 2;
        *peType = GL_HALF_FLOAT;
        return true;
    case VnGpuDecl_Float16_4:
        *piSize = 4;
        *peType = GL_HALF_FLOAT;
        return true;
    default:
        return false;
    }
}

// A pixel shader gets the alpha test the original API did in fixed function:
// a function and reference set per draw, applied before the colour leaves.
std::string AddAlphaTest(const std::string& sGlsl)
{
    // Works on the text alone: the output's name is taken from its declaration, the test goes
    // before the last closing brace, which is taken as the end of main, and the two uniforms go in
    // front of main.
    std::string sOut = sGlsl;
    size_t uiOut = sOut.find("layout(location = 0) out vec4 ");
    size_t uiMain = sOut.find("void main()");
    size_t uiEnd = sOut.rfind('}');
    // Without a colour output at location 0, or a main that comes before the last brace, the text
    // is returned as it was. CurrentProgram then finds no uniforms added from here.
    if (uiOut == std::string::npos || uiMain == std::string::npos || uiEnd == std::string::npos || uiEnd < uiMain) {
        return sOut;
    }
    size_t uiNameStart = uiOut + std::strlen("layout(location = 0) out vec4 ");
    size_t uiNameEnd = sOut.find(';', uiNameStart);
    std::string sName = sOut.substr(uiNameStart, uiNameEnd - uiNameStart);
    // Function 8 and any other value not listed leave vn_pass true. The braces keep the two locals
    // out of main's own scope, where the shader may use the same names.
    std::string sTest = "    {\n"
                        "        float vn_a = " +
                        sName +
                        ".w;\n"
                        "        bool vn_pass = true;\n"
                        "        if (vn_AlphaFunc == 1) vn_pass = false;\n"
                        "        else if (vn_AlphaFunc == 2) vn_pass = vn_a < vn_AlphaRef;\n"
                        "        else if (vn_AlphaFunc == 3) vn_pass = vn_a == vn_AlphaRef;\n"
                        "        else if (vn_AlphaFunc == 4) vn_pass = vn_a <= vn_AlphaRef;\n"
                        "        else if (vn_AlphaFunc == 5) vn_pass = vn_a > vn_AlphaRef;\n"
                        "        else if (vn_AlphaFunc == 6) vn_pass = vn_a != vn_AlphaRef;\n"
                        "        else if (vn_AlphaFunc == 7) vn_pass = vn_a >= vn_AlphaRef;\n"
                        "        if (!vn_pass) discard;\n"
                        "    }\n";
    // The later position is filled first: inserting the uniforms at uiMain beforehand would shift
    // the text and make uiEnd wrong.
    sOut.insert(uiEnd, sTest);
    sOut.insert(uiMain, "uniform int vn_AlphaFunc;\nuniform float vn_AlphaRef;\n\n");
    return sOut;
}

} // namespace

// ---------------------------------------------------------------- life

std::unique_ptr<VnGpuGLDevice> VnGpuGLDevice::Create(const VnGpuPresentParameters& rParams, SDL_Window* pWindow,
                                                     std::string& rsError)
{
    // The steps build on each other: SetUp calls GL and needs the context, and the back buffer
    // size may have to come from the context's window. On failure the unique_ptr destroys the
    // device, whose destructor returns at once if there is no context.
    std::unique_ptr<VnGpuGLDevice> pDevice(new VnGpuGLDevice());
    pDevice->m_pContext = VnGpuGLContext::Create(pWindow, rsError);
    if (!pDevice->m_pContext) return nullptr;
    if (!pDevice->SetUp(rsError)) return nullptr;
    VnGpuPresentParameters params = rParams;
    // If either side is 0 both are replaced, by the window's drawable size or, with no window to
    // ask, by 640 x 480.
    if (params.m_uiBackBufferWidth == 0 || params.m_uiBackBufferHeight == 0) {
        int iW = 0, iH = 0;
        pDevice->m_pContext->GetWindowSize(&iW, &iH);
        params.m_uiBackBufferWidth = iW > 0 ? static_cast<uint32_t>(iW) : 640;
        params.m_uiBackBufferHeight = iH > 0 ? static_cast<uint32_t>(iH) : 480;
    }
    if (VnGpuFailed(pDevice->Initialise(params))) {
        rsError = "the back buffer could not be made";
        return nullptr;
    }
    // Interval 0 swaps without waiting and 1 waits for the display; anything but Immediate is
    // treated as 1.
    pDevice->m_pContext->SetSwapInterval(params.m_uiPresentationInterval == VnGpuPresentInterval_Immediate ? 0 : 1);
    if (pWindow) pDevice->ReadDisplayModes(pWindow);
    return pDevice;
}

// Makes the objects that live as long as the device and sets the GL state that draws rely on but
// do not touch again, such as the clip convention and the pixel alignment. The context must be
// current.
bool VnGpuGLDevice::SetUp(std::string& rsError)
{
    GLint iMajor = 0, iMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &iMajor);
    glGetIntegerv(GL_MINOR_VERSION, &iMinor);
    // 4.5 gives 45 and 4.6 gives 46. The named-object calls used throughout became core in 4.5, so
    // an older context cannot run this code.
    if (iMajor * 10 + iMinor < 45) {
        rsError = "OpenGL 4.5 is needed";
        return false;
    }
    const char* pcRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_sRenderer = pcRenderer ? pcRenderer : "OpenGL";
    GLint iCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &iCount);
    for (GLint i = 0; i < iCount; ++i) {
        const char* pcExt = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (!pcExt) continue;
        if (!std::strcmp(pcExt, "GL_EXT_texture_compression_s3tc")) m_bS3tcSupported = true;
        if (!std::strcmp(pcExt, "GL_EXT_texture_filter_anisotropic") ||
            !std::strcmp(pcExt, "GL_ARB_texture_filter_anisotropic")) {
            m_bAnisotropy = true;
        }
    }
    // m_bS3tcSupported is what the driver offers, m_bS3tc what is used. While the latter is false,
    // block textures are stored as RGBA8 and decoded on upload.
    m_bS3tc = m_bS3tcSupported;
    GLint iMaxTexture = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &iMaxTexture);
    // Capped at 8192 even where GL allows more; FillCaps reports this figure as the largest width
    // and height.
    m_uiMaxTexture = std::min<uint32_t>(static_cast<uint32_t>(iMaxTexture), 8192);

    // Direct3D's depth 0..1. Clip y keeps GL's origin: the position fix-up turns it
    // over so that the top row is row 0, which leaves GL's fill rule on the same
    // edges as the original's top-left rule (an upper-left clip origin would not).
    // Turned over, clockwise on screen is counter-clockwise to GL.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CCW);
    glCreateFramebuffers(1, &m_uiDrawFbo);
    glCreateFramebuffers(1, &m_uiReadFbo);
    glCreateFramebuffers(1, &m_uiBlitFbo);
    // A core profile cannot draw without a bound vertex array. This one is bound from the start
    // and is the one DropVertexArrays falls back to when it deletes the array in use.
    glCreateVertexArrays(1, &m_DefaultVa.m_uiName);
    glBindVertexArray(m_DefaultVa.m_uiName);
    m_pVa = &m_DefaultVa;
    // Slot n is texture unit n: pixel samplers 0-15, then the vertex samplers.
    std::fill(std::begin(m_Applied.m_auiBoundTextures), std::end(m_Applied.m_auiBoundTextures), kUnknownTexture);
    // Filter and wrap states belong to the slot and not to the texture, so each unit gets a
    // sampler object that stays bound and overrides the texture's own parameters.
    glCreateSamplers(VnGpuSamplerSlotCount, m_auiSamplers);
    for (uint32_t ui = 0; ui < VnGpuSamplerSlotCount; ++ui) glBindSampler(ui, m_auiSamplers[ui]);
    // The streaming buffer for user-pointer draws is made at the first such draw (OpenStream): a device that
    // never draws from the caller's memory (a loader, a tool, most tests) does not clear its 16 MB.
    glCreateBuffers(2, m_auiConstantBuffers);
    // A register is four floats, 16 bytes. The buffers keep their binding points from here on, so
    // SendConstants only has to update their contents.
    glNamedBufferData(m_auiConstantBuffers[0], VnGpuVertexConstantCount * 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(m_auiConstantBuffers[1], VnGpuPixelConstantCount * 16, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, VnGpuShaderCompiler::kVertexConstantBinding, m_auiConstantBuffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, VnGpuShaderCompiler::kPixelConstantBinding, m_auiConstantBuffers[1]);
    // Rows in memory are tightly packed. With GL's default alignment of 4, the 9 bytes of a
    // 3-pixel R8G8B8 row would be stepped over as 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The variable's presence is enough, whatever its value. Only messages of the error type are
    // passed on.
    if (std::getenv("VN_GPU_DEBUG")) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(
            [](GLenum, GLenum eType, GLuint, GLenum, GLsizei, const GLchar* pcMessage, const void*) {
                if (eType == GL_DEBUG_TYPE_ERROR) VnGpuMessage("gpu: GL: %s", pcMessage);
            },
            nullptr);
    }
    // A starting list, which ReadDisplayModes replaces when there is a window and its display
    // reports usable modes.
    m_Modes = {{640, 480, 60, VnGpuFmt_X8R8G8B8},
               {800, 600, 60, VnGpuFmt_X8R8G8B8},
               {1024, 768, 60, VnGpuFmt_X8R8G8B8},
               {1280, 720, 60, VnGpuFmt_X8R8G8B8},
               {1920, 1080, 60, VnGpuFmt_X8R8G8B8}};
    return true;
}

// The deletions below act on the current context, so this one is made current first and released
// last. Without a context there is nothing in GL to delete.
VnGpuGLDevice::~VnGpuGLDevice()
{
    if (!m_pContext) return;
    m_pContext->MakeCurrent();
    Shutdown();
    for (auto& rEntry : m_Programs) glDeleteProgram(rEntry.second.m_uiName);
    m_Programs.clear();
    for (void* pFence : m_apSegmentFences) {
        if (pFence) glDeleteSync(static_cast<GLsync>(pFence));
    }
    if (m_uiStreamBuffer) {
        // The buffer is mapped for as long as it exists, so the mapping ends only here.
        glUnmapNamedBuffer(m_uiStreamBuffer);
        glDeleteBuffers(1, &m_uiStreamBuffer);
    }
    glDeleteBuffers(2, m_auiConstantBuffers);
    glDeleteSamplers(VnGpuSamplerSlotCount, m_auiSamplers);
    glBindVertexArray(0);
    for (auto& rEntry : m_VertexArrays) glDeleteVertexArrays(1, &rEntry.second->m_uiName);
    m_VertexArrays.clear();
    glDeleteVertexArrays(1, &m_DefaultVa.m_uiName);
    glDeleteFramebuffers(1, &m_uiDrawFbo);
    glDeleteFramebuffers(1, &m_uiReadFbo);
    glDeleteFramebuffers(1, &m_uiBlitFbo);
    m_pContext.reset();
}

// Takes the desktop mode and the mode list from the display the window is on. Where SDL reports
// nothing usable, the earlier values stay.
void VnGpuGLDevice::ReadDisplayModes(SDL_Window* pWindow)
{
    int iDisplay = SDL_GetWindowDisplayIndex(pWindow);
    if (iDisplay < 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(iDisplay, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        m_DesktopMode = {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                         static_cast<uint32_t>(mode.refresh_rate), VnGpuFmt_X8R8G8B8};
    }
    std::vector<VnGpuDisplayMode> modes;
    int iCount = SDL_GetNumDisplayModes(iDisplay);
    for (int i = 0; i < iCount; ++i) {
        // Every mode of 24 or 32 bits is offered as the 32-bit format the renderer asks for.
        if (SDL_GetDisplayMode(iDisplay, i, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) < 24) continue;
        modes.push_back({static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                         static_cast<uint32_t>(mode.refresh_rate), VnGpuFmt_X8R8G8B8});
    }
    if (!modes.empty()) m_Modes = std::move(modes);
}

bool VnGpuGLDevice::MakeCurrent() { return m_pContext && m_pContext->MakeCurrent(); }

// GL can hold more than one error flag, so they are drained in a loop until none is left. The
// count is handed over once and starts again at 0.
uint32_t VnGpuGLDevice::TakeGLErrorCount()
{
    while (glGetError() != GL_NO_ERROR) ++m_uiGLErrors;
    uint32_t ui = m_uiGLErrors;
    m_uiGLErrors = 0;
    return ui;
}

void VnGpuGLDevice::FillCaps(VnGpuCaps* pCaps) const
{
    pCaps->m_uiMaxTextureWidth = m_uiMaxTexture;
    pCaps->m_uiMaxTextureHeight = m_uiMaxTexture;
    pCaps->m_uiMaxVertexShaderConst = VnGpuVertexConstantCount;
    pCaps->m_uiPrimitiveMiscCaps = VnGpuMiscCaps_SeparateAlphaBlend;
    pCaps->m_uiTextureFilterCaps =
        m_bAnisotropy ? (VnGpuFilterCaps_MagAnisotropic | VnGpuFilterCaps_MinAnisotropic) : 0;
    pCaps->m_uiVertexShaderVersion = VnGpuVertexShaderVersion(3, 0);
    pCaps->m_uiPixelShaderVersion = VnGpuPixelShaderVersion(3, 0);
    // Agrees with ApplySamplers, which clamps the requested anisotropy to 1..16 and sends none
    // without the extension.
    pCaps->m_uiMaxAnisotropy = m_bAnisotropy ? 16 : 1;
    pCaps->m_uiMaxStreams = VnGpuStreamCount;
    pCaps->m_uiMaxSimultaneousTextures = VnGpuSamplerCount;
    pCaps->m_uiNumSimultaneousRTs = 1;
}

// ---------------------------------------------------------------- objects

VnGpuResult VnGpuGLDevice::OnCreate(VnGpuResource* pResource)
{
    // Makes the GL object for a new resource and leaves its name in m_uiBackendName. A name of 0
    // means there is no object, which the upload, read-back and delete paths test for. Shaders
    // need none here, since CurrentProgram links them in pairs when they are first drawn with.
    switch (pResource->GetType()) {
    case VnGpuRType_Texture:
    case VnGpuRType_CubeTexture: {
        auto* pTexture = static_cast<VnGpuBaseTexture*>(pResource);
        // System-memory surfaces live in memory only.
        if (pTexture->GetPool() == VnGpuPool_SystemMem || pTexture->GetPool() == VnGpuPool_Scratch) return VnGpu_OK;
        const GLFormat* pFormat = FindGLFormat(pTexture->GetFormat());
        if (!pFormat) return VnGpuErr_InvalidCall;
        GLenum eInternal = pFormat->m_eInternal;
        // Upload sends decoded pixels to such a texture, so its storage has to be a plain format.
        if (!pFormat->m_eFormatGL && !m_bS3tc) eInternal = GL_RGBA8;
        bool bCube = pResource->GetType() == VnGpuRType_CubeTexture;
        GLuint uiName = 0;
        glCreateTextures(bCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &uiName);
        // Allocates all levels at once, with a size and format that cannot change later. For a
        // cube map the one call covers the six faces.
        glTextureStorage2D(uiName, static_cast<GLsizei>(pTexture->GetLevelCount()), eInternal,
                           static_cast<GLsizei>(pTexture->GetWidth()), static_cast<GLsizei>(pTexture->GetHeight()));
        glTextureParameteriv(uiName, GL_TEXTURE_SWIZZLE_RGBA, pFormat->m_aiSwizzle);
        // The highest valid index, so a chain of 10 levels gives 9.
        glTextureParameteri(uiName, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(pTexture->GetLevelCount() - 1));
        if (pFormat->m_eFormatGL == GL_DEPTH_STENCIL) {
            // Sampled depth reads the depth, as a sampleable depth texture does.
            glTextureParameteri(uiName, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
        }
        if (glGetError() != GL_NO_ERROR) {
            // The name is deleted and never recorded, so the resource does not refer to a texture
            // that has no storage.
            glDeleteTextures(1, &uiName);
            VnGpuMessage("gpu: GL refused a texture %ux%u of format %u", pTexture->GetWidth(), pTexture->GetHeight(),
                         pTexture->GetFormat());
            return VnGpuErr_OutOfVideoMemory;
        }
        pResource->m_uiBackendName = uiName;
        return VnGpu_OK;
    }
    case VnGpuRType_VertexBuffer:
    case VnGpuRType_IndexBuffer: {
        auto* pBuffer = static_cast<VnGpuBuffer*>(pResource);
        GLuint uiName = 0;
        glCreateBuffers(1, &uiName);
        // Filled straight from the buffer's own bytes, so GL and memory agree from the start. The
        // usage is only a hint to the driver about how often the contents change.
        glNamedBufferData(uiName, pBuffer->GetSize(), pBuffer->Bytes().data(),
                          (pBuffer->GetUsage() & VnGpuUsage_Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        pResource->m_uiBackendName = uiName;
        return VnGpu_OK;
    }
    case VnGpuRType_Query: {
        auto* pQuery = static_cast<VnGpuQuery*>(pResource);
        // Only occlusion queries count anything in GL. Other kinds keep the name 0 and are
        // answered directly by DoQueryGetData.
        if (pQuery->GetQueryType() == VnGpuQuery_Occlusion) {
            GLuint uiName = 0;
            glCreateQueries(GL_SAMPLES_PASSED, 1, &uiName);
            pResource->m_uiBackendName = uiName;
        }
        return VnGpu_OK;
    }
    default:
        return VnGpu_OK;
    }
}

// Deletes the GL object and clears the records that refer to the resource, by pointer or by GL
// name. Both can be reused: a new object at the same address, or with the same name, would
// otherwise match an old record, and the call it needs would be skipped.
void VnGpuGLDevice::OnDestroy(VnGpuResource* pResource)
{
    // Another surface may come to the same address.
    ForgetStandingClearsOf(pResource);
    GLuint uiName = pResource->m_uiBackendName;
    switch (pResource->GetType()) {
    case VnGpuRType_Texture:
    case VnGpuRType_CubeTexture:
        if (uiName) glDeleteTextures(1, &uiName);
        // GL unbinds a deleted texture, and its name may come back for another.
        for (uint32_t ui = 0; ui < VnGpuSamplerSlotCount; ++ui) {
            if (uiName && m_Applied.m_auiBoundTextures[ui] == uiName) {
                m_Applied.m_auiBoundTextures[ui] = kUnknownTexture;
                m_uiDirtyTextureSlots |= 1u << ui;
                m_uiDirty |= Dirty_Textures;
            }
        }
        // ApplyTarget attaches a surface only when its pointer differs from the applied one. Null
        // makes a new surface at the old address count as different.
        if (m_pAppliedTarget && m_pAppliedTarget->GetContainerTexture() == pResource) m_pAppliedTarget = nullptr;
        if (m_pAppliedDepth && m_pAppliedDepth->GetContainerTexture() == pResource) m_pAppliedDepth = nullptr;
        m_uiDirty |= Dirty_Target;
        break;
    case VnGpuRType_VertexBuffer:
    case VnGpuRType_IndexBuffer:
        if (uiName) glDeleteBuffers(1, &uiName);
        if (!uiName) break;
        // The arrays of an index buffer go with it. GL detaches a deleted
        // buffer from the bound array only, and its name may come back for
        // another: every array that still names it binds again.
        if (pResource->GetType() == VnGpuRType_IndexBuffer) {
            DropVertexArrays([&](const VertexArrayKey& rKey) { return rKey.m_uiIndexName == uiName; });
        }
        ForgetBufferName(m_DefaultVa, uiName);
        for (auto& rEntry : m_VertexArrays) ForgetBufferName(*rEntry.second, uiName);
        break;
    case VnGpuRType_VertexDeclaration:
        DropVertexArrays([&](const VertexArrayKey& rKey) { return rKey.m_pDecl == pResource; });
        break;
    case VnGpuRType_Query:
        if (uiName) glDeleteQueries(1, &uiName);
        break;
    case VnGpuRType_VertexShader:
    case VnGpuRType_PixelShader:
        // FindVertexArray compares this pointer to decide whether its hash of the inputs still
        // holds, so a later shader at the same address must not match.
        if (m_pInputsShader == pResource) m_pInputsShader = nullptr;
        // A shader can belong to several pairs, each linked with or without the alpha test, so the
        // whole table is searched. The cached pointers to an entry are cleared before it is
        // erased, or they would point at freed memory.
        for (auto it = m_Programs.begin(); it != m_Programs.end();) {
            if (it->first.m_pVs == pResource || it->first.m_pPs == pResource) {
                if (m_pBoundProgram == &it->second) m_pBoundProgram = nullptr;
                if (m_pPairProgram == &it->second) m_pPairProgram = nullptr;
                glDeleteProgram(it->second.m_uiName);
                it = m_Programs.erase(it);
            } else {
                ++it;
            }
        }
        break;
    default:
        break;
    }
    pResource->m_uiBackendName = 0;
}

// Copies one level from the texture into the surface's own bytes, for a lock after the GPU has
// written to it. The data goes to client memory, so the call waits for the draws before it and can
// stall.
void VnGpuGLDevice::ReadBack(VnGpuSurface& rSurface)
{
    VnGpuBaseTexture* pTexture = rSurface.GetContainerTexture();
    const GLFormat* pFormat = FindGLFormat(rSurface.GetFormat());
    if (!pTexture->m_uiBackendName || !pFormat) return;
    std::vector<uint8_t>& rBytes = rSurface.Bytes();
    GLint iLevel = static_cast<GLint>(rSurface.GetLevel());
    // The named calls see a cube map as six layers, so a face is chosen by z offset with a depth
    // of 1. Upload addresses faces in the same way.
    GLint iFace = static_cast<GLint>(rSurface.GetFace());
    GLsizei iW = static_cast<GLsizei>(rSurface.GetWidth()), iH = static_cast<GLsizei>(rSurface.GetHeight());
    if (!pFormat->m_eFormatGL) {
        if (m_bS3tc) {
            glGetCompressedTextureSubImage(pTexture->m_uiBackendName, iLevel, 0, 0, iFace, (iW + 3) & ~3, (iH + 3) & ~3,
                                           1, static_cast<GLsizei>(rBytes.size()), rBytes.data());
        }
        // Decoded textures keep the block bytes the caller wrote; they cannot be rendered to.
        return;
    }
    glGetTextureSubImage(pTexture->m_uiBackendName, iLevel, 0, 0, iFace, iW, iH, 1, pFormat->m_eFormatGL,
                         pFormat->m_eType, static_cast<GLsizei>(rBytes.size()), rBytes.data());
}

// Sends the whole level, whatever part of it was locked. Block data goes up as it is when S3TC is
// in use and is decoded to B, G, R, A pixels otherwise.
void VnGpuGLDevice::Upload(VnGpuSurface& rSurface)
{
    VnGpuBaseTexture* pTexture = rSurface.GetContainerTexture();
    const GLFormat* pFormat = FindGLFormat(rSurface.GetFormat());
    if (!pTexture->m_uiBackendName || !pFormat) return;
    // The bytes replace the level, and a generated chain the levels below it.
    ForgetStandingClearsOf(pTexture);
    const std::vector<uint8_t>& rBytes = rSurface.Bytes();
    GLuint uiName = pTexture->m_uiBackendName;
    GLint iLevel = static_cast<GLint>(rSurface.GetLevel());
    GLint iFace = static_cast<GLint>(rSurface.GetFace());
    bool bCube = pTexture->GetType() == VnGpuRType_CubeTexture;
    GLsizei iW = static_cast<GLsizei>(rSurface.GetWidth()), iH = static_cast<GLsizei>(rSurface.GetHeight());
    if (!pFormat->m_eFormatGL) {
        if (m_bS3tc) {
            if (bCube) {
                glCompressedTextureSubImage3D(uiName, iLevel, 0, 0, iFace, iW, iH, 1, pFormat->m_eInternal,
                                              static_cast<GLsizei>(rBytes.size()), rBytes.data());
            } else {
                glCompressedTextureSubImage2D(uiName, iLevel, 0, 0, iW, iH, pFormat->m_eInternal,
                                              static_cast<GLsizei>(rBytes.size()), rBytes.data());
            }
            return;
        }
        std::vector<uint8_t> decoded;
        if (!VnGpuDxtDecoder::Decode(rSurface.GetFormat(), rBytes.data(), rSurface.GetWidth(), rSurface.GetHeight(),
                                     decoded)) {
            return;
        }
        if (bCube) {
            glTextureSubImage3D(uiName, iLevel, 0, 0, iFace, iW, iH, 1, GL_BGRA, GL_UNSIGNED_BYTE, decoded.data());
        } else {
            glTextureSubImage2D(uiName, iLevel, 0, 0, iW, iH, GL_BGRA, GL_UNSIGNED_BYTE, decoded.data());
        }
        return;
    }
    if (bCube) {
        glTextureSubImage3D(uiName, iLevel, 0, 0, iFace, iW, iH, 1, pFormat->m_eFormatGL, pFormat->m_eType,
                            rBytes.data());
    } else {
        glTextureSubImage2D(uiName, iLevel, 0, 0, iW, iH, pFormat->m_eFormatGL, pFormat->m_eType, rBytes.data());
    }
    // Only a new top level rebuilds the chain; a write to a smaller level stays as the caller made
    // it. Block formats have returned by now and are not generated.
    if ((pTexture->GetUsage() & VnGpuUsage_AutoGenMipMap) && iLevel == 0) glGenerateTextureMipmap(uiName);
}

// Brings the surface's bytes up to date before the caller sees them. The read-back is left out
// when the GPU has not written since the last one, or when the caller discards the old contents.
void VnGpuGLDevice::OnSurfaceLock(VnGpuSurface& rSurface, const VnGpuRect&, uint32_t uiFlags)
{
    if (rSurface.m_bDeviceNewer && !(uiFlags & VnGpuLock_Discard)) ReadBack(rSurface);
    // Right in both cases: after a read-back the bytes match the texture, and after a discard the
    // caller's bytes are the ones that count.
    rSurface.m_bDeviceNewer = false;
    // The next draw marks the target again, whichever surface this was.
    m_bTargetMarked = false;
    // Sends the next draw the long way, through MarkTargetWritten, so that a later lock can tell
    // that the GPU has drawn again.
    m_uiDirty |= Dirty_NoRepeat;
}

void VnGpuGLDevice::OnSurfaceUnlock(VnGpuSurface& rSurface, uint32_t uiFlags)
{
    if (!(uiFlags & VnGpuLock_ReadOnly)) Upload(rSurface);
}

// Copies the unlocked range from the buffer's bytes to GL. Nothing is sent for a read-only lock,
// an empty range or a buffer without a GL object.
void VnGpuGLDevice::OnBufferUnlock(VnGpuBuffer& rBuffer, uint32_t uiOffset, uint32_t uiSize, uint32_t uiFlags)
{
    if (!rBuffer.m_uiBackendName || uiSize == 0 || (uiFlags & VnGpuLock_ReadOnly)) return;
    if (uiFlags & VnGpuLock_Discard) {
        // New storage instead of waiting for draws that still read the old.
        glInvalidateBufferData(rBuffer.m_uiBackendName);
        // The whole buffer goes up and not just the range, since invalidating leaves the contents
        // outside it undefined.
        glNamedBufferSubData(rBuffer.m_uiBackendName, 0, rBuffer.GetSize(), rBuffer.Bytes().data());
        return;
    }
    glNamedBufferSubData(rBuffer.m_uiBackendName, uiOffset, uiSize, rBuffer.Bytes().data() + uiOffset);
}

// ---------------------------------------------------------------- targets

void VnGpuGLDevice::AttachSurface(uint32_t uiFbo, uint32_t uiAttachment, VnGpuSurface* pSurface)
{
    // A null surface detaches whatever is there. A cube face is attached as a single layer,
    // because attaching the cube texture itself would make a layered target of all six faces.
    if (!pSurface) {
        glNamedFramebufferTexture(uiFbo, uiAttachment, 0, 0);
        return;
    }
    VnGpuBaseTexture* pTexture = pSurface->GetContainerTexture();
    if (pTexture->GetType() == VnGpuRType_CubeTexture) {
        glNamedFramebufferTextureLayer(uiFbo, uiAttachment, pTexture->m_uiBackendName,
                                       static_cast<GLint>(pSurface->GetLevel()),
                                       static_cast<GLint>(pSurface->GetFace()));
    } else {
        glNamedFramebufferTexture(uiFbo, uiAttachment, pTexture->m_uiBackendName,
                                  static_cast<GLint>(pSurface->GetLevel()));
    }
}

// A format with stencil has to be attached to both points at once; on the depth point alone its
// stencil would not be part of the framebuffer.
static GLenum DepthAttachment(const VnGpuSurface* pSurface)
{
    const VnGpuFormatInfo* pInfo = VnGpuGetFormatInfo(pSurface->GetFormat());
    return pInfo && pInfo->m_bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Brings m_uiDrawFbo into line with the current render target and depth surface, touching only
// what changed. False means there is no colour target, in which case DoDraw and DoClear do
// nothing.
bool VnGpuGLDevice::ApplyTarget()
{
    if (m_uiDirty & Dirty_Target) [[unlikely]] {
        if (m_pAppliedTarget != m_pRenderTarget) AttachSurface(m_uiDrawFbo, GL_COLOR_ATTACHMENT0, m_pRenderTarget);
        if (m_pAppliedDepth != m_pDepthStencil) {
            // Empties both points first: when a D24S8 surface gives way to a D16 one, only depth
            // is attached again, and the old stencil would otherwise remain.
            glNamedFramebufferTexture(m_uiDrawFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
            if (m_pDepthStencil) AttachSurface(m_uiDrawFbo, DepthAttachment(m_pDepthStencil), m_pDepthStencil);
            const VnGpuFormatInfo* pInfo = m_pDepthStencil ? VnGpuGetFormatInfo(m_pDepthStencil->GetFormat()) : nullptr;
            m_bAppliedDepthHasStencil = pInfo && pInfo->m_bStencil;
        }
        m_pAppliedTarget = m_pRenderTarget;
        m_pAppliedDepth = m_pDepthStencil;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uiDrawFbo);
        m_uiDirty &= ~Dirty_Target;
        // Render states depend on the target: ApplyDepthAndStencil switches its tests off when
        // there is no depth surface, or no stencil in it. They are therefore looked at again.
        m_uiDirty |= Dirty_RenderStates | Dirty_Viewport | Dirty_Scissor;
        m_bTargetMarked = false;
        // The result is only reported; it does not change what is returned.
        if (glCheckNamedFramebufferStatus(m_uiDrawFbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            VnGpuMessage("gpu: render target and depth surface do not make a complete target");
        }
    }
    return m_pRenderTarget != nullptr;
}

// Fills each rectangle in the buffers named by uiFlags. A single rectangle that already holds
// these values is skipped by ClearStands. Otherwise the masks and the scissor test are adjusted,
// the buffers are filled, and the clear is remembered for later comparisons.
void VnGpuGLDevice::DoClear(const std::vector<VnGpuRect>& rRects, uint32_t uiFlags, uint32_t uiColour, float fZ,
                            uint32_t uiStencil)
{
    if (!ApplyTarget()) return;
    // One value for each entry of kClearBuffers: the colour, the bits of the depth, and the
    // stencil cut to 8 bits. Keeping the depth as bits lets all three be compared as integers.
    uint32_t auiValues[3] = {uiColour, 0, uiStencil & 255u};
    std::memcpy(&auiValues[1], &fZ, sizeof fZ);
    if (rRects.size() == 1 && ClearStands(rRects[0], uiFlags, auiValues)) return;
    const bool bColour = (uiFlags & VnGpuClear_Target) != 0;
    const bool bZ = (uiFlags & VnGpuClear_ZBuffer) != 0, bS = (uiFlags & VnGpuClear_Stencil) != 0;
    // A clear fills whole pixels whatever the write masks say. Only the masks
    // of the buffers cleared are opened, and only when they are not open
    // already: the next draw then sends back just what the clear changed.
    AppliedStates& rA = m_Applied;
    const bool bKnown = rA.m_bKnown;
    uint32_t uiGroups = 0;
    if (bColour && (!bKnown || rA.m_uiColourMask != 0xF)) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        rA.m_uiColourMask = 0xF;
        uiGroups |= RenderGroup_ColourWrite;
    }
    if (bZ && (!bKnown || !rA.m_bDepthMask)) {
        glDepthMask(GL_TRUE);
        rA.m_bDepthMask = true;
        uiGroups |= RenderGroup_Depth;
    }
    // (A write mask never sent reads as all bits and is sent: only 0xFF is sure.)
    if (bS && (!bKnown || rA.m_uiStencilWriteMask != 0xFFu)) {
        glStencilMask(0xFFu);
        rA.m_uiStencilWriteMask = 0xFFu;
        uiGroups |= RenderGroup_Stencil;
    }
    // One rectangle over the whole target needs no scissor test; any other is
    // cut out with it, and the draw's own rectangle goes back afterwards.
    const bool bWhole = rRects.size() == 1 && rRects[0].m_iLeft <= 0 && rRects[0].m_iTop <= 0 &&
                        rRects[0].m_iRight >= static_cast<int32_t>(m_pRenderTarget->GetWidth()) &&
                        rRects[0].m_iBottom >= static_cast<int32_t>(m_pRenderTarget->GetHeight());
    // The test should be on exactly when bWhole is false, so a recorded value equal to bWhole is
    // the wrong one and has to be changed.
    if (!bKnown || rA.m_bScissor == bWhole) {
        if (bWhole) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
        }
        rA.m_bScissor = !bWhole;
        uiGroups |= RenderGroup_Scissor;
    }
    // Unpacks 0xAARRGGBB into R, G, B, A: 0x80FF0000 gives 1, 0, 0 and 128 / 255 = 0.502.
    GLfloat afColour[4] = {((uiColour >> 16) & 255) / 255.0f, ((uiColour >> 8) & 255) / 255.0f,
                           (uiColour & 255) / 255.0f, ((uiColour >> 24) & 255) / 255.0f};
    const GLint iStencil = static_cast<GLint>(uiStencil & 255);
    for (const VnGpuRect& rRect : rRects) {
        if (!bWhole) {
            // The target's top row is GL's row 0, so the rectangle's top serves as GL's lower edge
            // without being turned over.
            glScissor(rRect.m_iLeft, rRect.m_iTop, rRect.m_iRight - rRect.m_iLeft, rRect.m_iBottom - rRect.m_iTop);
            m_uiDirty |= Dirty_Scissor;
        }
        if (bColour) glClearNamedFramebufferfv(m_uiDrawFbo, GL_COLOR, 0, afColour);
        if (bZ && bS) {
            glClearNamedFramebufferfi(m_uiDrawFbo, GL_DEPTH_STENCIL, 0, fZ, iStencil);
        } else if (bZ) {
            glClearNamedFramebufferfv(m_uiDrawFbo, GL_DEPTH, 0, &fZ);
        } else if (bS) {
            glClearNamedFramebufferiv(m_uiDrawFbo, GL_STENCIL, 0, &iStencil);
        }
    }
    // The GPU's copy is now ahead of the surface's bytes, so the next lock has to read it back.
    if (bColour && m_pRenderTarget) m_pRenderTarget->m_bDeviceNewer = true;
    if ((bZ || bS) && m_pDepthStencil) m_pDepthStencil->m_bDeviceNewer = true;
    for (const VnGpuRect& rRect : rRects) RememberClear(rRect, uiFlags, auiValues);
    // The next draw goes the long way, which marks the target written and so
    // forgets what this clear left.
    m_bTargetMarked = false;
    m_uiDirty |= Dirty_NoRepeat;
    // The groups whose GL state was changed above are marked, so the next draw compares them and
    // puts its own values back.
    m_uiDirty |= uiGroups;
}

namespace
{
bool RectInside(const VnGpuRect& rInner, const VnGpuRect& rOuter)
{
    return rInner.m_iLeft >= rOuter.m_iLeft && rInner.m_iTop >= rOuter.m_iTop && rInner.m_iRight <= rOuter.m_iRight &&
           rInner.m_iBottom <= rOuter.m_iBottom;
}
// Right and bottom are exclusive, so rectangles that only touch, such as 0-64 and 64-128, do not
// overlap.
bool RectsOverlap(const VnGpuRect& rA, const VnGpuRect& rB)
{
    return rA.m_iLeft < rB.m_iRight && rB.m_iLeft < rA.m_iRight && rA.m_iTop < rB.m_iBottom && rB.m_iTop < rA.m_iBottom;
}
// Index 0 is colour, 1 depth and 2 stencil, the same order as auiValues in DoClear. The loops
// below depend on the two matching.
constexpr uint32_t kClearBuffers[3] = {VnGpuClear_Target, VnGpuClear_ZBuffer, VnGpuClear_Stencil};
} // namespace

// True only if, for each buffer asked for, one remembered clear of the same surface and value
// covers the whole rectangle. Two entries that cover it only between them do not count, which
// costs no more than a repeated clear.
bool VnGpuGLDevice::ClearStands(const VnGpuRect& rRect, uint32_t uiFlags, const uint32_t (&auiValues)[3]) const
{
    if (m_StandingClears.empty()) return false;
    for (int i = 0; i < 3; ++i) {
        if (!(uiFlags & kClearBuffers[i])) continue;
        // RememberClear makes no entry for a null surface, so asking for depth without a depth
        // surface finds no match and the clear goes ahead.
        const void* pSurface = i == 0 ? static_cast<const void*>(m_pRenderTarget) : m_pDepthStencil;
        bool bStands = false;
        for (const StandingClear& rEntry : m_StandingClears)
            if (rEntry.m_pSurface == pSurface && rEntry.m_uiBuffer == kClearBuffers[i] &&
                rEntry.m_uiValue == auiValues[i] && RectInside(rRect, rEntry.m_Rect)) {
                bStands = true;
                break;
            }
        if (!bStands) return false;
    }
    return true;
}

// Records the areas that still hold their clear value. An older entry that the new one touches is
// dropped whole, even if only partly overwritten: forgetting too much costs a repeated clear,
// remembering too much would leave wrong pixels on the target.
void VnGpuGLDevice::RememberClear(const VnGpuRect& rRect, uint32_t uiFlags, const uint32_t (&auiValues)[3])
{
    for (int i = 0; i < 3; ++i) {
        if (!(uiFlags & kClearBuffers[i])) continue;
        VnGpuSurface* pSurface = i == 0 ? m_pRenderTarget : m_pDepthStencil;
        if (!pSurface) continue;
        // What overlaps the rectangle no longer holds its old value throughout.
        std::erase_if(m_StandingClears, [&](const StandingClear& rEntry) {
            return rEntry.m_pSurface == pSurface && rEntry.m_uiBuffer == kClearBuffers[i] &&
                   RectsOverlap(rEntry.m_Rect, rRect);
        });
        // The list is kept short by dropping its oldest entry, which again costs a repeated clear
        // at worst.
        if (m_StandingClears.size() >= kMaxStandingClears) m_StandingClears.erase(m_StandingClears.begin());
        m_StandingClears.push_back({pSurface, pSurface->GetContainerTexture(), kClearBuffers[i], rRect, auiValues[i]});
    }
}

// For a write to one surface; null is allowed and changes nothing.
void VnGpuGLDevice::ForgetStandingClears(const VnGpuSurface* pSurface)
{
    if (!pSurface) return;
    std::erase_if(m_StandingClears, [&](const StandingClear& rEntry) { return rEntry.m_pSurface == pSurface; });
}

// Given a texture, it drops the clears of that texture's surfaces. The second comparison covers a
// surface passed as the resource itself, since OnDestroy hands over any kind.
void VnGpuGLDevice::ForgetStandingClearsOf(const VnGpuResource* pTexture)
{
    std::erase_if(m_StandingClears, [&](const StandingClear& rEntry) {
        return rEntry.m_pContainer == pTexture || rEntry.m_pSurface == pTexture;
    });
}

VnGpuResult VnGpuGLDevice::DoStretchRect(VnGpuSurface& rSource, const VnGpuRect& rSourceRect, VnGpuSurface& rDest,
                                         const VnGpuRect& rDestRect, VnGpuTextureFilter eFilter)
{
    // The source's format decides between a colour and a depth copy, and both surfaces are
    // attached at the same point. Using two separate framebuffers leaves m_uiDrawFbo and its
    // attachments as they are.
    bool bDepth = VnGpuIsDepthFormat(rSource.GetFormat());
    GLenum eAttach = bDepth ? DepthAttachment(&rSource) : GL_COLOR_ATTACHMENT0;
    AttachSurface(m_uiReadFbo, eAttach, &rSource);
    AttachSurface(m_uiBlitFbo, eAttach, &rDest);
    // The scissor test would cut the blit. m_Applied is kept in step with the direct GL calls
    // here, so that the next draw sees what differs from its own states.
    glDisable(GL_SCISSOR_TEST);
    m_Applied.m_bScissor = false;
    GLbitfield uiMask = GL_COLOR_BUFFER_BIT;
    if (bDepth)
        uiMask = eAttach == GL_DEPTH_STENCIL_ATTACHMENT ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)
                                                        : GL_DEPTH_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFu);
    m_Applied.m_uiColourMask = 0xF;
    m_Applied.m_bDepthMask = true;
    m_Applied.m_uiStencilWriteMask = 0xFFu;
    // GL copies depth and stencil only with GL_NEAREST, so a linear filter is honoured for colour
    // alone. Rectangles of different sizes scale the image.
    glBlitNamedFramebuffer(m_uiReadFbo, m_uiBlitFbo, rSourceRect.m_iLeft, rSourceRect.m_iTop, rSourceRect.m_iRight,
                           rSourceRect.m_iBottom, rDestRect.m_iLeft, rDestRect.m_iTop, rDestRect.m_iRight,
                           rDestRect.m_iBottom, uiMask,
                           (eFilter == VnGpuFilter_Linear && !bDepth) ? GL_LINEAR : GL_NEAREST);
    // Nothing stays attached between copies: GL keeps a deleted texture alive while a framebuffer
    // that is not bound still refers to it.
    AttachSurface(m_uiReadFbo, eAttach, nullptr);
    AttachSurface(m_uiBlitFbo, eAttach, nullptr);
    // The texture is now newer than the destination's bytes, and the area no longer holds its last
    // clear value.
    rDest.m_bDeviceNewer = true;
    ForgetStandingClears(&rDest);
    m_uiDirty |= Dirty_RenderStates | Dirty_Scissor;
    return VnGpu_OK;
}

VnGpuResult VnGpuGLDevice::DoPresent()
{
    // Shows the back buffer in the context's window. With no window to present to there is only a
    // flush, which gets the queued work started.
    SDL_Window* pWindow = m_pContext->GetPresentWindow();
    if (!pWindow || !m_pBackBuffer) {
        glFlush();
        return VnGpu_OK;
    }
    int iW = 0, iH = 0;
    m_pContext->GetWindowSize(&iW, &iH);
    AttachSurface(m_uiReadFbo, GL_COLOR_ATTACHMENT0, m_pBackBuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_Applied.m_bScissor = false;
    m_Applied.m_uiColourMask = 0xF;
    // The window's row 0 is its bottom: the back buffer's top row goes up there.
    GLint iSrcW = static_cast<GLint>(m_pBackBuffer->GetWidth()), iSrcH = static_cast<GLint>(m_pBackBuffer->GetHeight());
    // Framebuffer 0 is the window. Its vertical range is given from iH down to 0, which turns the
    // image over. Equal sizes are copied pixel for pixel, others are smoothed.
    glBlitNamedFramebuffer(m_uiReadFbo, 0, 0, 0, iSrcW, iSrcH, 0, iH, iW, 0, GL_COLOR_BUFFER_BIT,
                           (iSrcW == iW && iSrcH == iH) ? GL_NEAREST : GL_LINEAR);
    AttachSurface(m_uiReadFbo, GL_COLOR_ATTACHMENT0, nullptr);
    m_pContext->Swap();
    // ApplyTarget binds the draw framebuffer only under Dirty_Target, which is not set here, so
    // this binding has to stand for the next draw.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uiDrawFbo);
    m_uiDirty |= Dirty_RenderStates | Dirty_Scissor;
    return VnGpu_OK;
}

// Does the work of DoPresent for a borrowed window. While the context is current on that window,
// framebuffer 0 means its surface, so the same blit reaches it.
VnGpuResult VnGpuGLDevice::DoPresentToWindow(SDL_Window* pWindow)
{
    int iW = 0, iH = 0;
    if (!m_pBackBuffer) return VnGpuErr_InvalidCall;
    if (!m_pContext->MakeCurrentOn(pWindow, &iW, &iH)) {
        // Back on the device's own surface whatever happened.
        m_pContext->MakeCurrent();
        return VnGpuErr_InvalidCall;
    }
    // Framebuffer objects belong to the context, so the back buffer is read
    // as for the device's own window; the other window's row 0 is its bottom.
    AttachSurface(m_uiReadFbo, GL_COLOR_ATTACHMENT0, m_pBackBuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_Applied.m_bScissor = false;
    m_Applied.m_uiColourMask = 0xF;
    const GLint iSrcW = static_cast<GLint>(m_pBackBuffer->GetWidth());
    const GLint iSrcH = static_cast<GLint>(m_pBackBuffer->GetHeight());
    glBlitNamedFramebuffer(m_uiReadFbo, 0, 0, 0, iSrcW, iSrcH, 0, iH, iW, 0, GL_COLOR_BUFFER_BIT,
                           (iSrcW == iW && iSrcH == iH) ? GL_NEAREST : GL_LINEAR);
    AttachSurface(m_uiReadFbo, GL_COLOR_ATTACHMENT0, nullptr);
    m_pContext->SwapWindow(pWindow);
    // The context goes back only after the blit and the swap have both gone to the other window.
    m_pContext->MakeCurrent();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uiDrawFbo);
    m_uiDirty |= Dirty_RenderStates | Dirty_Scissor;
    return VnGpu_OK;
}

// Throws away what the device believes GL has been told, so that the next draw sends its state
// afresh. The GL objects themselves stay; only the records about them are reset.
VnGpuResult VnGpuGLDevice::DoReset(const VnGpuPresentParameters& rParams)
{
    m_pContext->SetSwapInterval(rParams.m_uiPresentationInterval == VnGpuPresentInterval_Immediate ? 0 : 1);
    m_pAppliedTarget = m_pAppliedDepth = nullptr;
    m_StandingClears.clear();
    m_uiDirty |= Dirty_All;
    m_Applied = AppliedStates();
    // Zero would not do, since it is a valid record meaning no texture: BindTexture would skip an
    // empty slot while GL still had the old texture bound there.
    std::fill(std::begin(m_Applied.m_auiBoundTextures), std::end(m_Applied.m_auiBoundTextures), kUnknownTexture);
    m_uiDirtyTextureSlots = kAllTextureSlots;
    m_uiProgramValuesStale = kStaleFixup | kStaleAlpha;
    m_DefaultVa.Forget();
    for (auto& rEntry : m_VertexArrays) rEntry.second->Forget();
    // No location is taken to hold (0, 0, 0, 1) any more, so ApplyInput sends that value again
    // where an input has no data.
    m_uiDefaultValueAttribs = 0;
    return VnGpu_OK;
}

// Only occlusion queries reach GL. m_uiBackendName2 notes whether a counted result is to be
// expected, and DoQueryGetData goes by it.
void VnGpuGLDevice::DoQueryIssue(VnGpuQuery& rQuery, uint32_t uiFlags)
{
    if (rQuery.GetQueryType() != VnGpuQuery_Occlusion) return;
    if (uiFlags & VnGpuIssue_Begin) {
        glBeginQuery(GL_SAMPLES_PASSED, rQuery.m_uiBackendName);
    } else if (rQuery.m_bBegun) {
        glEndQuery(GL_SAMPLES_PASSED);
        rQuery.m_uiBackendName2 = 1; // a result is on its way
    } else {
        rQuery.m_uiBackendName2 = 0; // ended without a begin: nothing was counted
    }
}

// Without bFlush an occlusion query is only polled, and VnGpu_FALSE is returned until GL has the
// count. A query with no counted result answers 0 at once, and the other kinds are reported as
// done.
VnGpuResult VnGpuGLDevice::DoQueryGetData(VnGpuQuery& rQuery, bool bFlush)
{
    if (rQuery.GetQueryType() != VnGpuQuery_Occlusion) {
        if (bFlush) glFlush();
        return VnGpu_OK;
    }
    if (!rQuery.m_uiBackendName2) {
        rQuery.m_uiResult = 0;
        return VnGpu_OK;
    }
    if (!bFlush) {
        GLuint uiReady = 0;
        glGetQueryObjectuiv(rQuery.m_uiBackendName, GL_QUERY_RESULT_AVAILABLE, &uiReady);
        if (!uiReady) return VnGpu_FALSE;
    }
    // With a flush the answer is waited for here rather than spun for by the caller.
    GLuint64 uiPixels = 0;
    glGetQueryObjectui64v(rQuery.m_uiBackendName, GL_QUERY_RESULT, &uiPixels);
    rQuery.m_uiResult = uiPixels;
    return VnGpu_OK;
}

// ---------------------------------------------------------------- draw state

void VnGpuGLDevice::SetCap(uint32_t eCap, bool bOn, bool& rbApplied)
{
    // Calls GL only when the wanted value differs from the recorded one. Until m_bKnown is set the
    // record proves nothing, so the call is made regardless. rbApplied must be the field of
    // m_Applied that belongs to eCap.
    if (m_Applied.m_bKnown && rbApplied == bOn) return;
    if (bOn) {
        glEnable(eCap);
    } else {
        glDisable(eCap);
    }
    rbApplied = bOn;
}

// Sends the groups named in uiGroups, comparing with m_Applied so that equal values cost nothing.
// While m_bKnown is false all groups must be passed, because the flag set at the end vouches for
// the whole record; ApplyDrawState sees to that.
void VnGpuGLDevice::ApplyRenderStates(uint32_t uiGroups)
{
    const uint32_t* rs = m_auiRenderStates;
    AppliedStates& rA = m_Applied;
    const bool bKnown = rA.m_bKnown;
    if (uiGroups & (RenderGroup_Depth | RenderGroup_Stencil)) ApplyDepthAndStencil();

    if (uiGroups & RenderGroup_Raster) {
        // After SetUp's conventions, faces that are clockwise on screen are GL's front faces, so
        // culling clockwise ones means GL_FRONT. With any mode but the two tested below culling is
        // off, and this value is not sent.
        GLenum eCullFace = rs[VnGpuRS_CullMode] == VnGpuCull_CW ? GL_FRONT : GL_BACK;
        bool bCull = rs[VnGpuRS_CullMode] == VnGpuCull_CW || rs[VnGpuRS_CullMode] == VnGpuCull_CCW;
        SetCap(GL_CULL_FACE, bCull, rA.m_bCull);
        if (bCull && (!bKnown || rA.m_eCullFace != eCullFace)) {
            glCullFace(eCullFace);
            rA.m_eCullFace = eCullFace;
        }
        GLenum eMode = rs[VnGpuRS_FillMode] == VnGpuFill_Point       ? GL_POINT
                       : rs[VnGpuRS_FillMode] == VnGpuFill_Wireframe ? GL_LINE
                                                                     : GL_FILL;
        if (!bKnown || rA.m_ePolygonMode != eMode) {
            glPolygonMode(GL_FRONT_AND_BACK, eMode);
            rA.m_ePolygonMode = eMode;
        }
    }

    if (uiGroups & RenderGroup_Blend) {
        ApplyBlend();
    } else if (uiGroups & RenderGroup_BlendSwitch) {
        // Only the switch changed: the factors need sending only when
        // blending comes on after they changed unsent.
        const bool bBlend = rs[VnGpuRS_AlphaBlendEnable] != 0;
        if (bBlend && rA.m_bBlendValuesStale) {
            ApplyBlend();
        } else {
            SetCap(GL_BLEND, bBlend, rA.m_bBlend);
        }
    }
    if (uiGroups & RenderGroup_ColourWrite) {
        uint32_t uiMask = rs[VnGpuRS_ColorWriteEnable] & 0xF;
        if (!bKnown || rA.m_uiColourMask != uiMask) {
            // Bit 0 is red, 1 green, 2 blue and 3 alpha, so a mask of 7 writes the colour and
            // keeps the target's alpha.
            glColorMask((uiMask & 1) != 0, (uiMask & 2) != 0, (uiMask & 4) != 0, (uiMask & 8) != 0);
            rA.m_uiColourMask = uiMask;
        }
    }

    if (uiGroups & RenderGroup_Scissor) SetCap(GL_SCISSOR_TEST, rs[VnGpuRS_ScissorTestEnable] != 0, rA.m_bScissor);
    if (uiGroups & RenderGroup_DepthBias) {
        // Both values are floats kept as integer bits, so they are copied across; a cast would
        // turn the bit pattern into a huge number.
        const uint32_t auiOffset[2] = {rs[VnGpuRS_SlopeScaleDepthBias], rs[VnGpuRS_DepthBias]};
        float afOffset[2];
        std::memcpy(afOffset, auiOffset, sizeof afOffset);
        bool bOffset = afOffset[0] != 0.0f || afOffset[1] != 0.0f;
        if (!bKnown || rA.m_bPolygonOffset != bOffset) {
            if (bOffset) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glEnable(GL_POLYGON_OFFSET_LINE);
                glEnable(GL_POLYGON_OFFSET_POINT);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
                glDisable(GL_POLYGON_OFFSET_LINE);
                glDisable(GL_POLYGON_OFFSET_POINT);
            }
            rA.m_bPolygonOffset = bOffset;
        }
        // A bias of 0.0001 is sent as 0.0001 * 16777216, about 1678 steps. Slope and bias share
        // one GL call, so a change of either sends both.
        if (bOffset && std::memcmp(auiOffset, rA.m_auiPolygonOffset, sizeof auiOffset)) {
            // The bias is in depth units; GL counts steps of a 24-bit buffer.
            glPolygonOffset(afOffset[0], afOffset[1] * 16777216.0f);
            std::memcpy(rA.m_auiPolygonOffset, auiOffset, sizeof auiOffset);
        }
    }
    rA.m_bKnown = true;
}

// Depth and stencil are handled together because both depend on the depth surface: without one,
// both tests are off whatever the states ask for.
void VnGpuGLDevice::ApplyDepthAndStencil()
{
    const uint32_t* rs = m_auiRenderStates;
    AppliedStates& rA = m_Applied;
    const bool bKnown = rA.m_bKnown;
    bool bDepthTest = rs[VnGpuRS_ZEnable] && m_pDepthStencil;
    SetCap(GL_DEPTH_TEST, bDepthTest, rA.m_bDepthTest);
    GLenum eDepthFunc = CompareFunc(rs[VnGpuRS_ZFunc]);
    if (bDepthTest && (!bKnown || rA.m_eDepthFunc != eDepthFunc)) {
        glDepthFunc(eDepthFunc);
        rA.m_eDepthFunc = eDepthFunc;
    }
    // With ZEnable off the mask is closed too, whatever ZWriteEnable says.
    bool bDepthMask = rs[VnGpuRS_ZWriteEnable] && rs[VnGpuRS_ZEnable];
    if (!bKnown || rA.m_bDepthMask != bDepthMask) {
        glDepthMask(bDepthMask ? GL_TRUE : GL_FALSE);
        rA.m_bDepthMask = bDepthMask;
    }

    // m_bAppliedDepthHasStencil is set by ApplyTarget, which therefore has to run before the
    // render states are applied.
    bool bStencil = rs[VnGpuRS_StencilEnable] && m_pDepthStencil && m_bAppliedDepthHasStencil;
    SetCap(GL_STENCIL_TEST, bStencil, rA.m_bStencil);
    // Functions and operations are not sent while the test is off. They are compared as a whole
    // set once it is on, so changes made in between are still noticed.
    if (!bStencil) return;
    // Front faces are the clockwise ones; the counter-clockwise set applies to
    // back faces only in two-sided mode.
    bool bTwo = rs[VnGpuRS_TwoSidedStencilMode] != 0;
    // Entry 0 is the reference and 1 the read mask, shared by both faces. Entries 2-5 are
    // function, fail, depth fail and pass for front faces, and 6-9 the same for back faces. In
    // one-sided mode the back set repeats the front set.
    const uint32_t auiStencil[10] = {rs[VnGpuRS_StencilRef] & 255,
                                     rs[VnGpuRS_StencilMask],
                                     CompareFunc(rs[VnGpuRS_StencilFunc]),
                                     StencilOp(rs[VnGpuRS_StencilFail]),
                                     StencilOp(rs[VnGpuRS_StencilZFail]),
                                     StencilOp(rs[VnGpuRS_StencilPass]),
                                     CompareFunc(rs[bTwo ? VnGpuRS_CCWStencilFunc : VnGpuRS_StencilFunc]),
                                     StencilOp(rs[bTwo ? VnGpuRS_CCWStencilFail : VnGpuRS_StencilFail]),
                                     StencilOp(rs[bTwo ? VnGpuRS_CCWStencilZFail : VnGpuRS_StencilZFail]),
                                     StencilOp(rs[bTwo ? VnGpuRS_CCWStencilPass : VnGpuRS_StencilPass])};
    if (!bKnown || std::memcmp(auiStencil, rA.m_auiStencil, sizeof auiStencil)) {
        GLint iRef = static_cast<GLint>(auiStencil[0]);
        glStencilFuncSeparate(GL_FRONT, auiStencil[2], iRef, auiStencil[1]);
        glStencilOpSeparate(GL_FRONT, auiStencil[3], auiStencil[4], auiStencil[5]);
        glStencilFuncSeparate(GL_BACK, auiStencil[6], iRef, auiStencil[1]);
        glStencilOpSeparate(GL_BACK, auiStencil[7], auiStencil[8], auiStencil[9]);
        std::memcpy(rA.m_auiStencil, auiStencil, sizeof auiStencil);
    }
    if (!bKnown || rA.m_uiStencilWriteMask != rs[VnGpuRS_StencilWriteMask]) {
        glStencilMask(rs[VnGpuRS_StencilWriteMask]);
        rA.m_uiStencilWriteMask = rs[VnGpuRS_StencilWriteMask];
    }
}

// Sends the blend switch and, while blending is on, the factors, operations and constant colour
// that differ from the record.
void VnGpuGLDevice::ApplyBlend()
{
    const uint32_t* rs = m_auiRenderStates;
    AppliedStates& rA = m_Applied;
    const bool bKnown = rA.m_bKnown;
    bool bBlend = rs[VnGpuRS_AlphaBlendEnable] != 0;
    SetCap(GL_BLEND, bBlend, rA.m_bBlend);
    // Factors, operations and the colour matter only while blending.
    if (!bBlend) {
        // Notes that values may have changed unsent. ApplyRenderStates and SendRepeatMarks check
        // this flag when only the switch changes, and have the values sent if blending comes on
        // while it is set.
        rA.m_bBlendValuesStale = true;
        return;
    }
    rA.m_bBlendValuesStale = false;
    bool bSeparate = rs[VnGpuRS_SeparateAlphaBlendEnable] != 0;
    // Colour source and destination, then alpha source and destination, the order
    // glBlendFuncSeparate takes. Without separate alpha blending the colour states serve for alpha
    // too, and passing true turns, for example, SrcColor into GL_SRC_ALPHA.
    const uint32_t aeFactors[4] = {BlendFactor(rs[VnGpuRS_SrcBlend], false), BlendFactor(rs[VnGpuRS_DestBlend], false),
                                   BlendFactor(rs[bSeparate ? VnGpuRS_SrcBlendAlpha : VnGpuRS_SrcBlend], true),
                                   BlendFactor(rs[bSeparate ? VnGpuRS_DestBlendAlpha : VnGpuRS_DestBlend], true)};
    if (!bKnown || std::memcmp(aeFactors, rA.m_aeBlendFactors, sizeof aeFactors)) {
        glBlendFuncSeparate(aeFactors[0], aeFactors[1], aeFactors[2], aeFactors[3]);
        std::memcpy(rA.m_aeBlendFactors, aeFactors, sizeof aeFactors);
    }
    const uint32_t aeOps[2] = {BlendOp(rs[VnGpuRS_BlendOp]),
                               BlendOp(rs[bSeparate ? VnGpuRS_BlendOpAlpha : VnGpuRS_BlendOp])};
    if (!bKnown || std::memcmp(aeOps, rA.m_aeBlendOps, sizeof aeOps)) {
        glBlendEquationSeparate(aeOps[0], aeOps[1]);
        std::memcpy(rA.m_aeBlendOps, aeOps, sizeof aeOps);
    }
    uint32_t uiF = rs[VnGpuRS_BlendFactor];
    if (!bKnown || rA.m_uiBlendFactor != uiF) {
        glBlendColor(((uiF >> 16) & 255) / 255.0f, ((uiF >> 8) & 255) / 255.0f, (uiF & 255) / 255.0f,
                     ((uiF >> 24) & 255) / 255.0f);
        rA.m_uiBlendFactor = uiF;
    }
}

// The parameters sit in sampler objects, so they outlast a change of texture. A copy of the states
// last sent is kept for each slot, which lets an unchanged slot be passed over with one memcmp.
void VnGpuGLDevice::ApplySamplers()
{
    // Each sampler gets only the parameters whose states changed.
    for (uint32_t uiS = 0; uiS < VnGpuSamplerSlotCount; ++uiS) {
        const uint32_t* ss = m_auiSamplerStates[uiS];
        uint32_t* pApplied = m_auiAppliedSamplerStates[uiS];
        const bool bKnown = m_bSamplersKnown;
        if (bKnown && std::memcmp(ss, pApplied, sizeof(uint32_t) * VnGpuSamplerStateCount) == 0) continue;
        auto Changed = [&](uint32_t uiState) { return !bKnown || ss[uiState] != pApplied[uiState]; };
        GLuint uiSampler = m_auiSamplers[uiS];
        if (Changed(VnGpuSamp_AddressU)) {
            glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(ss[VnGpuSamp_AddressU])));
        }
        if (Changed(VnGpuSamp_AddressV)) {
            glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(ss[VnGpuSamp_AddressV])));
        }
        if (Changed(VnGpuSamp_AddressW)) {
            glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(ss[VnGpuSamp_AddressW])));
        }
        // The border colour is 0xAARRGGBB, unpacked into R, G, B, A as in DoClear.
        if (Changed(VnGpuSamp_BorderColor)) {
            uint32_t uiB = ss[VnGpuSamp_BorderColor];
            GLfloat afBorder[4] = {((uiB >> 16) & 255) / 255.0f, ((uiB >> 8) & 255) / 255.0f, (uiB & 255) / 255.0f,
                                   ((uiB >> 24) & 255) / 255.0f};
            glSamplerParameterfv(uiSampler, GL_TEXTURE_BORDER_COLOR, afBorder);
        }
        uint32_t uiMag = ss[VnGpuSamp_MagFilter], uiMin = ss[VnGpuSamp_MinFilter], uiMip = ss[VnGpuSamp_MipFilter];
        if (Changed(VnGpuSamp_MagFilter)) {
            // Everything but Point magnifies linearly; anisotropy is a separate parameter, set
            // further down.
            glSamplerParameteri(uiSampler, GL_TEXTURE_MAG_FILTER, uiMag == VnGpuFilter_Point ? GL_NEAREST : GL_LINEAR);
        }
        if (Changed(VnGpuSamp_MinFilter) || Changed(VnGpuSamp_MipFilter)) {
            bool bMinLinear = uiMin != VnGpuFilter_Point;
            GLint iMin;
            // GL puts the filter within a level and the one between levels into a single value, so
            // a change of either state sends it again. Without a mip filter only the base level is
            // sampled.
            if (uiMip == VnGpuFilter_None) {
                iMin = bMinLinear ? GL_LINEAR : GL_NEAREST;
            } else if (uiMip == VnGpuFilter_Point) {
                iMin = bMinLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            } else {
                iMin = bMinLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            }
            glSamplerParameteri(uiSampler, GL_TEXTURE_MIN_FILTER, iMin);
        }
        if (Changed(VnGpuSamp_MipMapLodBias)) {
            float fBias;
            std::memcpy(&fBias, &ss[VnGpuSamp_MipMapLodBias], 4);
            glSamplerParameterf(uiSampler, GL_TEXTURE_LOD_BIAS, fBias);
        }
        if (Changed(VnGpuSamp_MaxMipLevel)) {
            // A higher number is a smaller level: a MaxMipLevel of 2 keeps levels 0 and 1 from
            // being sampled, which is what GL's minimum LOD does.
            glSamplerParameterf(uiSampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[VnGpuSamp_MaxMipLevel]));
        }
        if (m_bAnisotropy &&
            (Changed(VnGpuSamp_MinFilter) || Changed(VnGpuSamp_MagFilter) || Changed(VnGpuSamp_MaxAnisotropy))) {
            bool bAniso = uiMin == VnGpuFilter_Anisotropic || uiMag == VnGpuFilter_Anisotropic;
            // A limit of 1 switches anisotropic filtering off. Requests out of range are brought
            // to the nearest end, so 0 becomes 1 and 40 becomes 16.
            float fMax = bAniso ? static_cast<float>(std::clamp<uint32_t>(ss[VnGpuSamp_MaxAnisotropy], 1, 16)) : 1.0f;
            glSamplerParameterf(uiSampler, kMaxAnisotropy, fMax);
        }
        std::memcpy(pApplied, ss, sizeof(uint32_t) * VnGpuSamplerStateCount);
    }
    // Set only after the loop, so that the first pass sends the parameters of all slots instead of
    // trusting the copies.
    m_bSamplersKnown = true;
}

// Joins the two stages into a program for CurrentProgram, which owns the name and takes 0 as a
// failure explained in rsLog. The alpha test is written into the pixel text only when it is
// wanted.
uint32_t VnGpuGLDevice::Link(VnGpuShader& rVs, VnGpuShader& rPs, bool bAlphaTest, std::string& rsLog)
{
    // The vertex text gets zero outputs for varyings the pixel stage reads and it
    // does not write: the original API runs such pairs, GL would not link them.
    const std::string& rsPixel = rPs.GetCode().m_sGlsl;
    return VnGpuGLLinkProgram(VnGpuShaderCompiler::VertexGlslFor(rVs.GetCode(), rPs.GetCode()),
                              bAlphaTest ? AddAlphaTest(rsPixel) : rsPixel, rsLog);
}

bool VnGpuGLDevice::AlphaTestWanted() const
{
    // "Always" passes every pixel: the same as no test.
    return m_auiRenderStates[VnGpuRS_AlphaTestEnable] && m_auiRenderStates[VnGpuRS_AlphaFunc] != VnGpuCmp_Always;
}

// Finds the program for the current shaders and alpha test: first the pair used last, then the
// table, and only then by linking. Null means that a shader is missing or the pair cannot be used.
VnGpuGLDevice::Program* VnGpuGLDevice::CurrentProgram()
{
    const bool bAlphaTest = AlphaTestWanted();
    if (m_pPairProgram && m_pPairVs == m_pVertexShader && m_pPairPs == m_pPixelShader &&
        m_bPairAlphaTest == bAlphaTest) {
        return m_pPairProgram;
    }
    if (!m_pVertexShader || !m_pPixelShader) return nullptr;
    // The alpha test is part of the key because it is compiled into the pixel text, so one pair of
    // shaders can have two programs.
    const ProgramKey key = {m_pVertexShader, m_pPixelShader, bAlphaTest};
    auto it = m_Programs.find(key);
    if (it == m_Programs.end()) {
        Program program;
        std::string sLog;
        program.m_uiName = Link(*m_pVertexShader, *m_pPixelShader, bAlphaTest, sLog);
        if (!program.m_uiName) {
            VnGpuMessage("gpu: shader pair does not link: %s", sLog.c_str());
            // The failure is kept in the table like a success, so the pair is not linked again at
            // every draw.
            program.m_bFailed = true;
        } else {
            const VnGpuShaderReflection& rVs = m_pVertexShader->GetCode().m_Reflection;
            const VnGpuShaderReflection& rPs = m_pPixelShader->GetCode().m_Reflection;
            if (!rVs.m_sPositionFixup.empty()) {
                program.m_iPositionFixup = glGetUniformLocation(program.m_uiName, rVs.m_sPositionFixup.c_str());
            }
            // A uniform the program does not have gets location -1, which the test further down
            // and ApplyProgramValues take to mean that there is nothing to send.
            program.m_iFragCoordFixup = glGetUniformLocation(program.m_uiName, VnGpuShaderCompiler::kFragCoordFixup);
            program.m_iAlphaFunc = glGetUniformLocation(program.m_uiName, "vn_AlphaFunc");
            program.m_iAlphaRef = glGetUniformLocation(program.m_uiName, "vn_AlphaRef");
            // Block sizes are in bytes and registers are 16 bytes each, so the limit is the size
            // of the buffers made in SetUp.
            if (rVs.m_uiConstantBlockSize > VnGpuVertexConstantCount * 16 ||
                rPs.m_uiConstantBlockSize > VnGpuPixelConstantCount * 16) {
                // Registers beyond the files would read past the bound buffers.
                VnGpuMessage("gpu: shader pair reads constants beyond c%u (vertex) or c%u (pixel); refused",
                             VnGpuVertexConstantCount - 1, VnGpuPixelConstantCount - 1);
                glDeleteProgram(program.m_uiName);
                program.m_uiName = 0;
                program.m_bFailed = true;
            }
            if (!program.m_bFailed && program.m_iFragCoordFixup >= 0) {
                // Top row 0, whole-pixel centres, as the targets are stored top row first.
                glProgramUniform4f(program.m_uiName, program.m_iFragCoordFixup, 1.0f, 1.0f, -0.5f, -0.5f);
            }
        }
        it = m_Programs.emplace(key, program).first;
    }
    if (it->second.m_bFailed) return nullptr;
    m_pPairProgram = &it->second;
    m_pPairVs = m_pVertexShader;
    m_pPairPs = m_pPixelShader;
    m_bPairAlphaTest = bAlphaTest;
    return m_pPairProgram;
}

// A new array is recorded as GL creates it, so ApplyInput can leave out bindings that would change
// nothing. The formats are marked unknown, so the first use of a location sends its format.
VnGpuGLDevice::VertexArray::VertexArray()
{
    // GL's own start: buffer 0, offset 0 and stride 16 on every binding, no index buffer.
    m_uiIndexName = 0;
    std::fill(std::begin(m_auiAttribFormats), std::end(m_auiAttribFormats), kUnknownFormat);
    std::fill(std::begin(m_aStreams), std::end(m_aStreams), AppliedStream{0, 0, 16});
}

// The bindings become unknown here and not those of a new array, because GL still holds the old
// ones.
void VnGpuGLDevice::VertexArray::Forget()
{
    // Enabled locations stay known: a reset leaves the array itself as it was.
    m_uiIndexName = kUnknownName;
    std::fill(std::begin(m_auiAttribFormats), std::end(m_auiAttribFormats), kUnknownFormat);
    std::fill(std::begin(m_aStreams), std::end(m_aStreams), AppliedStream());
}

// Once SetUp is done, draws change arrays only through here, which keeps m_pVa equal to the array
// GL has bound.
void VnGpuGLDevice::UseVertexArray(VertexArray& rVa)
{
    if (m_pVa == &rVa) return;
    glBindVertexArray(rVa.m_uiName);
    m_pVa = &rVa;
    // Its formats, streams and index buffer are compared against the draw's.
    m_uiDirty |= Dirty_Input | Dirty_Streams | Dirty_Indices;
}

// Picks the vertex array for the current index buffer, declaration and shader inputs, and makes it
// on first use. m_pIndices must be set, since its name is read without a test.
VnGpuGLDevice::VertexArray& VnGpuGLDevice::FindVertexArray()
{
    if (m_pInputsShader != m_pVertexShader) {
        uint64_t uiHash = 0xCBF29CE484222325ull;
        if (m_pVertexShader) {
            for (const VnGpuShaderInput& rInput : m_pVertexShader->GetCode().m_Reflection.m_Inputs) {
                // Location, usage and usage index packed into one number: location 2, usage 5 and
                // index 1 give 0x20501. Shaders that list the same inputs in the same order get
                // the same hash, so they can share arrays.
                const uint64_t uiInput = (static_cast<uint64_t>(rInput.m_uiLocation) << 16) |
                                         (static_cast<uint64_t>(rInput.m_eUsage) << 8) | rInput.m_uiUsageIndex;
                uiHash = (uiHash ^ uiInput) * 0x100000001B3ull;
            }
        }
        m_pInputsShader = m_pVertexShader;
        m_uiInputsHash = uiHash;
    }
    const VertexArrayKey key = {m_pIndices->m_uiBackendName, m_pDecl, m_uiInputsHash};
    // Draws that keep the same key skip the table lookup.
    if (m_pLastVa && key == m_LastVaKey) return *m_pLastVa;
    // A new key makes an empty slot, which is filled at once. The arrays are held by pointer, so
    // m_pVa and m_pLastVa stay right when the table grows.
    std::unique_ptr<VertexArray>& rSlot = m_VertexArrays[key];
    if (!rSlot) {
        rSlot = std::make_unique<VertexArray>();
        glCreateVertexArrays(1, &rSlot->m_uiName);
    }
    m_LastVaKey = key;
    m_pLastVa = rSlot.get();
    return *rSlot;
}

// Makes the next comparison against this buffer fail, so that ApplyInput and ApplyBuffers bind
// again even if a new buffer has been given the same name.
void VnGpuGLDevice::ForgetBufferName(VertexArray& rVa, uint32_t uiName)
{
    for (AppliedStream& rApplied : rVa.m_aStreams) {
        if (rApplied.m_uiName == uiName) rApplied = AppliedStream();
    }
    if (rVa.m_uiIndexName == uiName) rVa.m_uiIndexName = kUnknownName;
}

// Deletes the vertex arrays whose key satisfies match. Deleting the bound array would leave GL on
// array 0, which a core profile cannot draw from, so the default array is bound first. m_pLastVa
// is cleared as well, so neither pointer is left on a deleted array.
template <class Match>
void VnGpuGLDevice::DropVertexArrays(Match match)
{
    for (auto it = m_VertexArrays.begin(); it != m_VertexArrays.end();) {
        if (!match(it->first)) {
            ++it;
            continue;
        }
        VertexArray* pVa = it->second.get();
        if (m_pVa == pVa) UseVertexArray(m_DefaultVa);
        if (m_pLastVa == pVa) m_pLastVa = nullptr;
        glDeleteVertexArrays(1, &pVa->m_uiName);
        it = m_VertexArrays.erase(it);
    }
}

// Tells GL how the bound vertex array reads its data: which element feeds each shader input, and
// which buffer each stream comes from. With user vertices, uiUserBuffer and uiUserOffset become
// stream 0; otherwise the two are not used.
void VnGpuGLDevice::ApplyInput(Program& rProgram, const DrawCall& rDraw, uint32_t uiUserBuffer, uint32_t uiUserOffset)
{
    (void)rProgram;
    VertexArray& rVa = *m_pVa;
    // Attribute formats are sent again only after the declaration or the
    // vertex shader changed, and then only for the locations whose format
    // differs; stream bindings only where buffer, offset or stride differ.
    if (m_uiDirty & Dirty_Input) {
        const std::vector<VnGpuShaderInput>& rInputs = m_pVertexShader->GetCode().m_Reflection.m_Inputs;
        uint32_t uiWanted = 0;
        for (const VnGpuShaderInput& rInput : rInputs) {
            // Enabled locations are kept as bits of one 32-bit word, and a higher location has no
            // place in it.
            if (rInput.m_uiLocation >= 32) continue;
            const VnGpuVertexElement* pElement = nullptr;
            // Inputs and elements are matched by usage and usage index, not by their position in
            // the list; the first match counts.
            for (const VnGpuVertexElement& rE : m_pDecl->GetElements()) {
                if (rE.m_uiUsage == static_cast<uint8_t>(rInput.m_eUsage) &&
                    rE.m_uiUsageIndex == rInput.m_uiUsageIndex) {
                    pElement = &rE;
                    break;
                }
            }
            GLuint uiLoc = rInput.m_uiLocation;
            GLint iSize;
            GLenum eType;
            GLboolean bNorm;
            const uint32_t uiBit = 1u << uiLoc;
            if (!pElement || !AttribFormat(pElement->m_uiType, &iSize, &eType, &bNorm)) {
                // An input the declaration does not feed reads (0, 0, 0, 1).
                if (rVa.m_uiEnabledAttribs & uiBit) {
                    glDisableVertexArrayAttrib(rVa.m_uiName, uiLoc);
                    rVa.m_uiEnabledAttribs &= ~uiBit;
                }
                // Current attribute values belong to the context and not to a vertex array, so
                // this record is kept once in the device for all arrays.
                if (!(m_uiDefaultValueAttribs & uiBit)) {
                    glVertexAttrib4f(uiLoc, 0.0f, 0.0f, 0.0f, 1.0f);
                    m_uiDefaultValueAttribs |= uiBit;
                }
                continue;
            }
            uiWanted |= uiBit;
            // (Drawing from an array may leave the location's current value undefined.)
            m_uiDefaultValueAttribs &= ~uiBit;
            if (!(rVa.m_uiEnabledAttribs & uiBit)) glEnableVertexArrayAttrib(rVa.m_uiName, uiLoc);
            // Packs what the two format calls take into one number to compare: type from bit 32,
            // offset from 16, stream from 8, size from 1 and the normalised flag in bit 0.
            // GL_BGRA, 0x80E1, is cut to 0x61 here, which still differs from the sizes 1 to 4.
            const uint64_t uiFormat = (static_cast<uint64_t>(eType) << 32) |
                                      (static_cast<uint64_t>(pElement->m_uiOffset) << 16) |
                                      (static_cast<uint64_t>(pElement->m_uiStream & 0xFF) << 8) |
                                      (static_cast<uint64_t>(iSize & 0x7F) << 1) | (bNorm ? 1u : 0u);
            if (rVa.m_auiAttribFormats[uiLoc] != uiFormat) {
                glVertexArrayAttribFormat(rVa.m_uiName, uiLoc, iSize, eType, bNorm, pElement->m_uiOffset);
                glVertexArrayAttribBinding(rVa.m_uiName, uiLoc, pElement->m_uiStream);
                rVa.m_auiAttribFormats[uiLoc] = uiFormat;
            }
        }
        // Locations left enabled by an earlier shader: with 0b1011 enabled and 0b0011 wanted, bit
        // 3 remains and is switched off. Each turn takes the lowest bit away.
        for (uint32_t uiOff = rVa.m_uiEnabledAttribs & ~uiWanted; uiOff; uiOff &= uiOff - 1) {
            glDisableVertexArrayAttrib(rVa.m_uiName, static_cast<GLuint>(__builtin_ctz(uiOff)));
        }
        rVa.m_uiEnabledAttribs = uiWanted;
    }
    auto BindStream = [&](uint32_t uiStream, uint32_t uiName, uint32_t uiOffset, uint32_t uiStride) {
        AppliedStream& rApplied = rVa.m_aStreams[uiStream];
        if (rApplied.m_uiName == uiName && rApplied.m_uiOffset == uiOffset && rApplied.m_uiStride == uiStride) return;
        glVertexArrayVertexBuffer(rVa.m_uiName, uiStream, uiName, uiOffset, static_cast<GLsizei>(uiStride));
        rApplied = {uiName, uiOffset, uiStride};
    };
    if (rDraw.m_pUserVertices) {
        BindStream(0, uiUserBuffer, uiUserOffset, rDraw.m_uiUserStride);
        // The caller's vertices are all in stream 0. The other streams are emptied, so that no
        // buffer of an earlier draw stays bound there.
        for (uint32_t ui = 1; ui < VnGpuStreamCount; ++ui) BindStream(ui, 0, 0, 16);
    } else {
        for (uint32_t ui = 0; ui < VnGpuStreamCount; ++ui) {
            const Stream& rStream = m_aStreams[ui];
            // A stride of 0 is passed as 16, GL's initial value, so an empty stream at offset 0
            // equals the record of a new array and costs no call.
            BindStream(ui, rStream.m_pBuffer ? rStream.m_pBuffer->m_uiBackendName : 0, rStream.m_uiOffset,
                       rStream.m_uiStride ? rStream.m_uiStride : 16);
        }
    }
}

// Makes the streaming buffer on first use and keeps it mapped. The coherent mapping lets the GPU
// see what memcpy wrote without an unmap or flush. After a refusal m_bStreamRefused stops further
// attempts, and with them further messages.
bool VnGpuGLDevice::OpenStream()
{
    if (m_pStreamMemory) return true;
    if (m_bStreamRefused) return false;
    glCreateBuffers(1, &m_uiStreamBuffer);
    const GLbitfield uiFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(m_uiStreamBuffer, kStreamBytes, nullptr, uiFlags);
    m_pStreamMemory = static_cast<uint8_t*>(glMapNamedBufferRange(m_uiStreamBuffer, 0, kStreamBytes, uiFlags));
    if (m_pStreamMemory) return true;
    // Said once; the draws from the caller's memory are left out from then on, the rest still draws.
    VnHostLog(VN_HOST_LOG_ERROR, "GL: no persistent streaming buffer; draws from the caller's memory are skipped");
    glDeleteBuffers(1, &m_uiStreamBuffer);
    m_uiStreamBuffer = 0;
    m_bStreamRefused = true;
    return false;
}

// Hands out uiBytes of the streaming buffer, aligned to uiAlign, and returns their byte offset,
// with the address to write to in *ppWrite. uiBytes must be at least 1, since the last segment is
// found from the last byte, and OpenStream must have succeeded before.
uint32_t VnGpuGLDevice::StreamAlloc(size_t uiBytes, size_t uiAlign, uint8_t** ppWrite)
{
    // Rounds up: a head of 100 with an alignment of 16 gives 112. What does not fit before the end
    // starts again at 0, so an allocation is never split.
    size_t uiAt = (m_uiStreamHead + uiAlign - 1) / uiAlign * uiAlign;
    if (uiAt + uiBytes > kStreamBytes) uiAt = 0;
    // An allocation may cross a border between segments: 2 MB starting at 3 MB touch segments 0
    // and 1, and the loop steps through both.
    uint32_t uiFirst = static_cast<uint32_t>(uiAt / kSegmentBytes);
    uint32_t uiLast = static_cast<uint32_t>((uiAt + uiBytes - 1) / kSegmentBytes);
    for (uint32_t uiSeg = uiFirst; uiSeg <= uiLast; ++uiSeg) {
        // The current segment carries no fence: its slot is emptied on entering and filled on
        // leaving, so staying inside it needs no wait.
        if (uiSeg == m_uiStreamSegment) continue;
        // Leaving a segment fences it; entering one waits until the GPU has read it.
        m_apSegmentFences[m_uiStreamSegment] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_uiStreamSegment = uiSeg;
        if (m_apSegmentFences[uiSeg]) {
            GLsync sync = static_cast<GLsync>(m_apSegmentFences[uiSeg]);
            // The flush bit makes sure that the fence itself is sent to the GPU; without it, a
            // wait with no practical time limit might not end.
            glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, ~0ull);
            glDeleteSync(sync);
            m_apSegmentFences[uiSeg] = nullptr;
        }
    }
    m_uiStreamHead = uiAt + uiBytes;
    *ppWrite = m_pStreamMemory + uiAt;
    return static_cast<uint32_t>(uiAt);
}

// Inline: the repeated draw and the long path both send constants and textures on every draw.
[[gnu::always_inline]] inline void VnGpuGLDevice::ApplyConstants()
{
    // Only the two constant marks are taken off. SendConstants works from the copy read
    // beforehand, in which they are still set.
    const uint32_t uiDirty = m_uiDirty;
    m_uiDirty = uiDirty & ~(Dirty_VertexConstants | Dirty_PixelConstants);
    SendConstants(uiDirty);
}

[[gnu::always_inline]] inline void VnGpuGLDevice::SendConstants(uint32_t uiDirty)
{
    // Each register file is one uniform buffer bound for good; a draw sends the
    // registers changed since the last one. A marked file's range is never
    // empty and never leaves the file (the sets are checked; a reset marks all).
    if (uiDirty & Dirty_VertexConstants) [[likely]] {
        // Ranges count registers of four floats with the end exclusive. Registers 4 to 7 are first
        // 4 and end 8, so 64 bytes go to byte offset 64, taken from float 16 onwards.
        const uint32_t uiFirst = m_uiVertexDirtyFirst;
        glNamedBufferSubData(m_auiConstantBuffers[0], uiFirst * 16, (m_uiVertexDirtyEnd - uiFirst) * 16,
                             m_afVertexConstants + uiFirst * 4);
    }
    if (uiDirty & Dirty_PixelConstants) {
        const uint32_t uiFirst = m_uiPixelDirtyFirst;
        glNamedBufferSubData(m_auiConstantBuffers[1], uiFirst * 16, (m_uiPixelDirtyEnd - uiFirst) * 16,
                             m_afPixelConstants + uiFirst * 4);
    }
}

[[gnu::always_inline]] inline void VnGpuGLDevice::BindTexture(uint32_t uiSlot)
{
    // An empty slot, or a texture without a GL object, gives the name 0, which unbinds the unit.
    const uint32_t uiName = m_apTextures[uiSlot] ? m_apTextures[uiSlot]->m_uiBackendName : 0;
    if (m_Applied.m_auiBoundTextures[uiSlot] == uiName) return;
    // Noted first: nothing of the slot is needed after the call.
    m_Applied.m_auiBoundTextures[uiSlot] = uiName;
    glBindTextureUnit(uiSlot, uiName);
}

// Visits the set bits from the lowest up: 0b101 binds slots 0 and 2.
void VnGpuGLDevice::BindTextures(uint32_t uiSlots)
{
    for (; uiSlots; uiSlots &= uiSlots - 1) BindTexture(static_cast<uint32_t>(__builtin_ctz(uiSlots)));
}

[[gnu::always_inline]] inline void VnGpuGLDevice::ApplyTextures()
{
    // Only the units whose texture changed are bound again: as a rule one,
    // without a loop whose state the draw would keep across the call.
    const uint32_t uiSlots = m_uiDirtyTextureSlots;
    m_uiDirtyTextureSlots = 0;
    // Taking the lowest bit away leaves something only if two or more are set: 0b0100 gives 0,
    // while 0b0101 gives 0b0100.
    if (uiSlots & (uiSlots - 1)) [[unlikely]] {
        BindTextures(uiSlots);
    } else if (uiSlots) {
        BindTexture(static_cast<uint32_t>(__builtin_ctz(uiSlots)));
    }
}

// Uniform values stay with their program, so each Program remembers what it was given and only a
// difference is sent. uiStale says which of the two kinds may be out of date.
void VnGpuGLDevice::ApplyProgramValues(Program& rProgram, uint32_t uiStale)
{
    // Per-program values: the half-pixel fix-up of this target and the alpha test.
    if ((uiStale & kStaleFixup) && rProgram.m_iPositionFixup >= 0 && m_pRenderTarget) {
        // The original rasteriser samples pixel n at n where GL samples at n + 0.5:
        // geometry moves half a pixel right and down. Clip y is turned over first
        // (top row at GL's row 0), so down is +y: a full-target quad then keeps
        // its top row, whose centres lie on its edge.
        float afFix[4] = {1.0f, -1.0f, 1.0f / static_cast<float>(m_Viewport.m_uiWidth),
                          1.0f / static_cast<float>(m_Viewport.m_uiHeight)};
        // Clip space is 2 units across, so half a pixel is 1 / width: 1 / 640 = 0.0015625 for a
        // viewport 640 pixels wide. The four values are compared with those this program got last.
        if (std::memcmp(afFix, rProgram.m_afFixup, sizeof afFix)) {
            glProgramUniform4fv(rProgram.m_uiName, rProgram.m_iPositionFixup, 1, afFix);
            std::memcpy(rProgram.m_afFixup, afFix, sizeof afFix);
        }
    }
    if ((uiStale & kStaleAlpha) && rProgram.m_iAlphaFunc >= 0) {
        // The text added by AddAlphaTest has no case for 8, so with that value every pixel passes.
        uint32_t uiFunc = m_auiRenderStates[VnGpuRS_AlphaTestEnable] ? m_auiRenderStates[VnGpuRS_AlphaFunc] : 8;
        float fRef = static_cast<float>(m_auiRenderStates[VnGpuRS_AlphaRef] & 255) / 255.0f;
        if (uiFunc != rProgram.m_uiAlphaFunc || fRef != rProgram.m_fAlphaRef) {
            glProgramUniform1i(rProgram.m_uiName, rProgram.m_iAlphaFunc, static_cast<GLint>(uiFunc));
            glProgramUniform1f(rProgram.m_uiName, rProgram.m_iAlphaRef, fRef);
            rProgram.m_uiAlphaFunc = uiFunc;
            rProgram.m_fAlphaRef = fRef;
        }
    }
}

// Sends what is marked apart from vertex layout and buffers, which come later in DoDraw. Program,
// render state and viewport changes add to m_uiProgramValuesStale, so the program values have to
// be sent after those three.
void VnGpuGLDevice::ApplyDrawState(Program& rProgram)
{
    if (m_pBoundProgram != &rProgram) {
        glUseProgram(rProgram.m_uiName);
        m_pBoundProgram = &rProgram;
        // Another program may read other inputs, so the vertex layout has to be compared again.
        m_uiDirty |= Dirty_Input;
        // The values this program remembers may date from an earlier viewport or alpha reference.
        m_uiProgramValuesStale = kStaleFixup | kStaleAlpha;
    }
    if (m_uiDirty & Dirty_RenderStates) {
        // Before anything is known every group is sent.
        uint32_t uiGroups = m_Applied.m_bKnown ? (m_uiDirty & Dirty_RenderStates) : RenderGroup_All;
        ApplyRenderStates(uiGroups);
        m_uiDirty &= ~Dirty_RenderStates;
        if (uiGroups & RenderGroup_AlphaTest) m_uiProgramValuesStale |= kStaleAlpha;
    }
    if (m_uiDirty & Dirty_Viewport) {
        glViewport(static_cast<GLint>(m_Viewport.m_uiX), static_cast<GLint>(m_Viewport.m_uiY),
                   static_cast<GLsizei>(m_Viewport.m_uiWidth), static_cast<GLsizei>(m_Viewport.m_uiHeight));
        glDepthRangef(m_Viewport.m_fMinZ, m_Viewport.m_fMaxZ);
        m_uiDirty &= ~Dirty_Viewport;
        m_uiProgramValuesStale |= kStaleFixup;
    }
    if (m_uiDirty & Dirty_Scissor) {
        // The rectangle is stored as edges, while GL takes a corner and a size. Its top needs no
        // turning over, as row 0 of the target is the top row.
        glScissor(m_Scissor.m_iLeft, m_Scissor.m_iTop, m_Scissor.m_iRight - m_Scissor.m_iLeft,
                  m_Scissor.m_iBottom - m_Scissor.m_iTop);
        m_uiDirty &= ~Dirty_Scissor;
    }
    if (m_uiDirty & Dirty_Samplers) {
        ApplySamplers();
        m_uiDirty &= ~Dirty_Samplers;
    }
    if (m_uiDirty & Dirty_Textures) {
        ApplyTextures();
        m_uiDirty &= ~Dirty_Textures;
    }
    if (m_uiProgramValuesStale) {
        ApplyProgramValues(rProgram, m_uiProgramValuesStale);
        m_uiProgramValuesStale = 0;
    }
    ApplyConstants();
}

// The short way for a repeated draw: only render states, textures and constants are looked at, and
// the program and the buffers are not checked again.
VN_GPU_HOT void VnGpuGLDevice::SendRepeatMarks()
{
    // The program, target, viewport, scissor rectangle, samplers and buffers
    // are as the repeated draw left them (their marks are clear), the render
    // states are known (the draw that was kept sent them all) and the alpha
    // test is as it was (its change takes the long path).
    const uint32_t uiDirty = m_uiDirty;
    m_uiDirty = uiDirty & ~kRepeatMarks;
    if (uiDirty & Dirty_RenderStates) {
        const uint32_t uiGroups = uiDirty & Dirty_RenderStates;
        AppliedStates& rA = m_Applied;
        // Blending switched alone, the usual change between two draws, is a
        // compare and at most one call (unless its factors changed unsent).
        const bool bBlend = m_auiRenderStates[VnGpuRS_AlphaBlendEnable] != 0;
        if (uiGroups == RenderGroup_BlendSwitch && !(bBlend && rA.m_bBlendValuesStale)) [[likely]] {
            if (rA.m_bBlend != bBlend) {
                rA.m_bBlend = bBlend;
                if (bBlend) {
                    glEnable(GL_BLEND);
                } else {
                    glDisable(GL_BLEND);
                }
            }
        } else {
            ApplyRenderStates(uiGroups);
        }
    }
    if (uiDirty & Dirty_Textures) ApplyTextures();
    if (uiDirty & (Dirty_VertexConstants | Dirty_PixelConstants)) SendConstants(uiDirty);
}

// Applies what is marked and issues one draw. The target comes first, because render states depend
// on it, then the program, the state, and last the buffers, whose layout depends on the vertex
// shader's inputs. Without a colour target or a usable shader pair the draw is dropped.
void VnGpuGLDevice::DoDraw(const DrawCall& rDraw)
{
    if ((m_uiDirty & Dirty_Target) ? !ApplyTarget() : !m_pRenderTarget) [[unlikely]]
        return;
    // The usual draw follows one with the same shaders and changes little: one
    // test of the dirty marks decides whether any state is to be sent.
    // A change of the alpha test may call for the pair's other program.
    if (m_uiDirty & RenderGroup_AlphaTest) m_pPairProgram = nullptr;
    Program* pProgram = m_pPairProgram;
    if (!pProgram || m_pPairVs != m_pVertexShader || m_pPairPs != m_pPixelShader) [[unlikely]] {
        pProgram = CurrentProgram();
        if (!pProgram) {
            VnGpuMessage("gpu: draw without a usable vertex and pixel shader pair skipped");
            return;
        }
    }
    constexpr uint32_t kConstantMarks = Dirty_VertexConstants | Dirty_PixelConstants;
    constexpr uint32_t kStateMarks =
        Dirty_RenderStates | Dirty_Viewport | Dirty_Scissor | Dirty_Samplers | Dirty_Textures;
    // A change of program takes the full way even with no state marked, since ApplyDrawState is
    // what binds it. When only constants changed, the shorter call is enough.
    if (m_pBoundProgram != pProgram || m_uiProgramValuesStale || (m_uiDirty & kStateMarks)) {
        ApplyDrawState(*pProgram);
    } else if (m_uiDirty & kConstantMarks) {
        ApplyConstants();
    }
    if (rDraw.m_pUserVertices) [[unlikely]] {
        DrawUserPointer(*pProgram, rDraw);
    } else {
        if (m_uiDirty & (Dirty_Input | Dirty_Streams | Dirty_Indices)) [[unlikely]]
            ApplyBuffers(*pProgram, rDraw);
        const GLenum eMode = PrimitiveMode(rDraw.m_eType);
        const GLsizei iCount = static_cast<GLsizei>(rDraw.m_uiVertexCount);
        if (rDraw.m_bIndexed) {
            const uint32_t uiIndexBytes = m_uiIndexBytes;
            const GLenum eIndexType = uiIndexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            // m_uiStart counts indices, but GL wants a byte offset: index 300 of 16-bit indices is
            // byte 600. The base vertex is added to each index after it is read, so it may point
            // past the range of 16 bits.
            glDrawElementsBaseVertex(
                eMode, iCount, eIndexType,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(rDraw.m_uiStart) * uiIndexBytes),
                rDraw.m_iBaseVertex);
            MarkTargetWritten();
            // Everything is applied and the target marked: the same draw again
            // is this one GL call.
            KeepRepeatableDraw(rDraw, &glDrawElementsBaseVertex, eMode, eIndexType);
            return;
        }
        // Only indexed draws from buffers reach KeepRepeatableDraw; this one is applied in the
        // ordinary way each time.
        glDrawArrays(eMode, static_cast<GLint>(rDraw.m_uiStart), iCount);
    }
    MarkTargetWritten();
}

// Brings layout, streams and index buffer into line for a draw from buffers. The vertex array has
// to be chosen first: the other steps write into m_pVa, and a change of array sets the marks they
// act on.
void VnGpuGLDevice::ApplyBuffers(Program& rProgram, const DrawCall& rDraw)
{
    // A change of index buffer or shaders moves to that mesh's own array.
    if (rDraw.m_bIndexed && m_pIndices && (m_uiDirty & (Dirty_Input | Dirty_Indices)))
        UseVertexArray(FindVertexArray());
    if (m_uiDirty & (Dirty_Input | Dirty_Streams)) {
        ApplyInput(rProgram, rDraw, 0, 0);
        m_uiDirty &= ~(Dirty_Input | Dirty_Streams);
    }
    // A draw without indices leaves the mark set, so the next indexed one still deals with it.
    if (rDraw.m_bIndexed && (m_uiDirty & Dirty_Indices)) {
        const uint32_t uiName = m_pIndices->m_uiBackendName;
        // The index buffer is part of the vertex array, so an array that already holds it needs no
        // call.
        if (m_pVa->m_uiIndexName != uiName) {
            glVertexArrayElementBuffer(m_pVa->m_uiName, uiName);
            m_pVa->m_uiIndexName = uiName;
        }
        m_uiDirty &= ~Dirty_Indices;
    }
}

// Draws from the caller's memory by copying the vertices, and the indices if there are any, into
// GL buffers. The caller may change or free its memory as soon as this returns.
void VnGpuGLDevice::DrawUserPointer(Program& rProgram, const DrawCall& rDraw)
{
    GLenum eMode = PrimitiveMode(rDraw.m_eType);
    GLsizei iCount = static_cast<GLsizei>(rDraw.m_uiVertexCount);
    // Vertices from the lowest one read; indices are shifted by the base below.
    size_t uiFirst = rDraw.m_uiMinIndex;
    // Only the span of vertices that the indices may reach is copied: a lowest index of 100, 50
    // vertices and a stride of 20 take 1000 bytes from byte 2000 onwards.
    size_t uiBytes = static_cast<size_t>(rDraw.m_uiNumVertices) * rDraw.m_uiUserStride;
    const uint8_t* pFrom = static_cast<const uint8_t*>(rDraw.m_pUserVertices) + uiFirst * rDraw.m_uiUserStride;
    // Needed even when the vertices get a buffer of their own below, since indices always go
    // through the streaming buffer.
    if (!OpenStream()) return;
    uint32_t uiBuffer = m_uiStreamBuffer, uiOffset = 0;
    GLuint uiTemp = 0;
    // Vertex data close to a segment's 4 MB or above it gets a buffer for this draw alone and
    // takes no room in the streaming buffer.
    if (uiBytes + 256 > kSegmentBytes) {
        glCreateBuffers(1, &uiTemp);
        glNamedBufferData(uiTemp, static_cast<GLsizeiptr>(uiBytes), pFrom, GL_STREAM_DRAW);
        uiBuffer = uiTemp;
    } else {
        uint8_t* pWrite;
        uiOffset = StreamAlloc(uiBytes, 16, &pWrite);
        std::memcpy(pWrite, pFrom, uiBytes);
    }
    ApplyInput(rProgram, rDraw, uiBuffer, uiOffset);
    // The formats stay right for the next draw; the streams were the caller's memory.
    m_uiDirty = (m_uiDirty & ~Dirty_Input) | Dirty_Streams;
    if (rDraw.m_bIndexed) {
        size_t uiIndexBytes = static_cast<size_t>(rDraw.m_uiVertexCount) * rDraw.m_uiUserIndexBytes;
        uint8_t* pWrite;
        // An alignment of 4 suits both index sizes. The result is a byte offset, which is the form
        // GL takes as the start of the indices.
        uint32_t uiIndexAt = StreamAlloc(uiIndexBytes, 4, &pWrite);
        std::memcpy(pWrite, rDraw.m_pUserIndices, uiIndexBytes);
        // (Into the array bound now: the mesh it belongs to binds its own again.)
        if (m_pVa->m_uiIndexName != m_uiStreamBuffer) {
            glVertexArrayElementBuffer(m_pVa->m_uiName, m_uiStreamBuffer);
            m_pVa->m_uiIndexName = m_uiStreamBuffer;
        }
        // Vertex 0 of the copy is the caller's vertex uiFirst, so the base is negative: with
        // uiFirst at 100, index 100 reads vertex 0.
        glDrawElementsBaseVertex(eMode, iCount, rDraw.m_uiUserIndexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(uiIndexAt)),
                                 -static_cast<GLint>(uiFirst));
        // This array's index buffer has been replaced, so the next indexed draw from buffers has
        // to compare it again.
        m_uiDirty |= Dirty_Indices;
    } else {
        // Starts at 0 because the copy begins at the caller's vertex uiFirst.
        glDrawArrays(eMode, 0, iCount);
    }
    // The draw just issued still completes, as GL keeps a deleted buffer's storage until the
    // commands that use it are done.
    if (uiTemp) {
        // GL unbinds the deleted buffer and may give its name to another.
        glDeleteBuffers(1, &uiTemp);
        m_pVa->m_aStreams[0] = AppliedStream();
    }
}
