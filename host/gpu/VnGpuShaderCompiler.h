#pragma once
// Run-time compilation of Direct3D 9-style HLSL (shader models 2 and 3) into GLSL 4.50 core text.
//
// The text goes through glslang's HLSL front end in DirectX 9 compatibility mode to SPIR-V and through
// SPIRV-Cross to GLSL. What the device needs to run the result is returned beside the text:
//
// Constants. Every `register(cN)` global reads register N of one std140 uniform block `vec4 vn_c[highest + 1]`
//   (byte offset 16*N), whatever order the text declares constants in and whether names alias registers (a
//   matrix and its rows under other names, say), so the device
//   keeps the D3D register files as arrays of float4 and binds them as uniform buffers as they are:
//   vertex stage block `kVertexConstantBlock` at binding `kVertexConstantBinding`, pixel stage block
//   `kPixelConstantBlock` at binding `kPixelConstantBinding`. Bind a range of at least `m_uiConstantBlockSize`
//   bytes (binding the whole register file is always enough). Matrices follow D3D's packing: a float4x4 at
//   register(c1) without a packing keyword reads its columns from c1..c4, a `row_major` one its rows, exactly
//   as D3DX-compiled code reads the same registers.
// Samplers. A sampler at register(sN) is a combined texture-sampler bound to texture unit N in the pixel
//   stage. The vertex stage's samplers are D3D's separate vertex sampler stages (D3DVERTEXTEXTURESAMPLERn,
//   257 + n), so they sit at unit kVertexSamplerUnitBase + N and never share a unit with a pixel sampler.
// Vertex inputs. Each input carries its D3D usage and usage index with the GLSL location the device binds
//   the matching declaration element to. Every input is a vec4 in the GLSL (D3D's input registers are float4
//   whatever the HLSL type), so the device feeds all of them as floats (glVertexAttribFormat, never the
//   integer form); missing components read (0, 0, 0, 1) as in D3D.
// Varyings. Every interstage value is `layout(location = L) vec4 vn_VaryingL`, L fixed by semantic
//   (`VnGpuShaderCompiler::VaryingLocation`), so a vertex and a pixel shader compiled apart link together
//   whenever their semantics match, as in D3D. Under vs_2_0 COLORn outputs are clamped to 0..1 as D3D does.
//   D3D lets a pixel shader read a varying its vertex shader does not write (the value is undefined); GL
//   refuses to link such a pair into one program. Either run the stages as separable programs (a program
//   pipeline: GL then allows the gap, and the vertex GLSL redeclares gl_PerVertex for it), or link one program
//   per pair with the vertex text from `VertexGlslFor`, which writes zero to the missing varyings.
// Pixel outputs. COLORn is fragment output location n; DEPTH is gl_FragDepth.
// Position fix-up (vertex stage). The GLSL holds
//       layout(location = 0) uniform vec4 vn_PositionFixup = vec4(1, 1, 0, 0);
//   applied last to the clip position:  gl_Position.xy = gl_Position.xy * fix.xy + fix.zw * gl_Position.w.
//   D3D 9 puts pixel centres on integer screen coordinates, GL half a pixel further on, so on a W x H target
//   the device moves geometry half a pixel right and down: fix = (1, s, 1/W, -s/H). s = +1 leaves clip y as
//   D3D has it (no flip, or the flip done by glClipControl(GL_UPPER_LEFT, ...)); s = -1 when the device flips
//   through this fix-up instead, so that D3D's top row lands on GL's row 0 (the first row in memory, as D3D
//   stores targets and textures). Clip depth stays D3D's 0..w (glClipControl with GL_ZERO_TO_ONE).
//   Note: a pixel centre lying exactly on an edge (geometry at whole D3D pixel coordinates) is decided by GL's
//   fill rule in GL's orientation. With the flip done here (s = -1) that matches D3D's top-left rule; with
//   glClipControl(GL_UPPER_LEFT, ...) Mesa leaves out the top row of such a shape.
// Pixel position fix-up (pixel stage, only when `m_bUsesVPos`). `VPOS` reads
//       layout(location = 1) uniform vec4 vn_FragCoordFixup = vec4(1, 1, -0.5, -0.5);
//   as VPOS.xy = gl_FragCoord.xy * fix.xy + fix.zw: integer pixel centres with the top row 0. The default
//   suits a target whose D3D top row is GL's row 0 (either flip above); a target with D3D's top row at GL's
//   top needs (1, -1, -0.5, H - 0.5). The two fix-ups have distinct locations, so one program holds both.
#include <cstdint>
#include <string>
#include <vector>

enum class VnGpuShaderStage : uint8_t
{
    Vertex,
    Pixel,
};

// D3D vertex-declaration usages; the values are D3D's.
enum class VnGpuShaderUsage : uint8_t
{
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PSize = 4,
    TexCoord = 5,
    Tangent = 6,
    Binormal = 7,
    TessFactor = 8,
    PositionT = 9,
    Color = 10,
    Fog = 11,
    Depth = 12,
    Sample = 13,
};

enum class VnGpuSamplerKind : uint8_t
{
    Texture2D,
    TextureCube,
    Texture3D,
};

// A preprocessor definition, as D3DX takes them: {"NO_PS", ""} defines NO_PS with an empty value.
struct VnGpuShaderMacro
{
    std::string m_sName;
    std::string m_sDefinition;
};

struct VnGpuShaderSource
{
    VnGpuShaderStage m_eStage = VnGpuShaderStage::Vertex;
    std::string m_sText;    // the whole HLSL text
    std::string m_sEntry;   // "VS_main" or "PS_main"
    std::string m_sProfile; // "vs_2_0", "vs_3_0", "ps_2_0" or "ps_3_0"
    std::vector<VnGpuShaderMacro> m_Macros;
    std::string m_sFileName = "shader"; // shown in messages
};

struct VnGpuShaderInput
{
    VnGpuShaderUsage m_eUsage = VnGpuShaderUsage::Position;
    uint32_t m_uiUsageIndex = 0;
    uint32_t m_uiLocation = 0;   // GLSL attribute location
    uint32_t m_uiComponents = 4; // 1..4 as declared (the device may feed more; GL fills/ignores)
};

struct VnGpuShaderSampler
{
    uint32_t m_uiRegister = 0;    // sN
    uint32_t m_uiTextureUnit = 0; // N (pixel stage) or kVertexSamplerUnitBase + N (vertex stage)
    VnGpuSamplerKind m_eKind = VnGpuSamplerKind::Texture2D;
    std::string m_sGlslName;
};

struct VnGpuShaderReflection
{
    std::vector<VnGpuShaderInput> m_Inputs;     // vertex stage only, sorted by location
    std::vector<VnGpuShaderSampler> m_Samplers; // sorted by register
    std::string m_sConstantBlock;               // empty when the shader reads no constant
    uint32_t m_uiConstantBinding = 0;
    uint32_t m_uiConstantBlockSize = 0;      // bytes the block declares
    int32_t m_iHighestConstantRegister = -1; // highest cN the code reads, -1 for none
    std::vector<uint32_t> m_Varyings;        // interstage locations written (vertex) or read (pixel), sorted
    bool m_bUsesVPos = false;
    std::string m_sPositionFixup; // fix-up uniform the device sets: kPositionFixup (vertex),
                                  // kFragCoordFixup (pixel with VPOS) or "" (none)
};

struct VnGpuCompiledShader
{
    VnGpuShaderStage m_eStage = VnGpuShaderStage::Vertex;
    std::string m_sGlsl; // "#version 450 core" text
    VnGpuShaderReflection m_Reflection;
};

class VnGpuShaderCompiler
{
public:
    static constexpr const char* kVertexConstantBlock = "vn_VertexConstants";
    static constexpr const char* kPixelConstantBlock = "vn_PixelConstants";
    static constexpr uint32_t kVertexConstantBinding = 0;
    static constexpr uint32_t kPixelConstantBinding = 1;
    static constexpr const char* kPositionFixup = "vn_PositionFixup";
    static constexpr const char* kFragCoordFixup = "vn_FragCoordFixup";
    static constexpr uint32_t kVertexSamplerUnitBase = 16;
    static constexpr uint32_t kPositionFixupLocation = 0; // distinct, so one linked program may hold both
    static constexpr uint32_t kFragCoordFixupLocation = 1;

    // Compiles one stage. On failure returns false and puts the compiler's messages in rsErrors (as a failed
    // D3DX compile hands back its error buffer); rOut is then left empty. Warnings of a successful compile are
    // put in rsErrors too. Thread-safe.
    static bool Compile(const VnGpuShaderSource& rSource, VnGpuCompiledShader& rOut, std::string& rsErrors);

    // The vertex GLSL to link into one program with rPixel: rVertex's text plus a zero output for every varying
    // rPixel reads and rVertex does not write.
    static std::string VertexGlslFor(const VnGpuCompiledShader& rVertex, const VnGpuCompiledShader& rPixel);

    // Interstage location of a varying semantic such as "TEXCOORD3" or "COLOR1" (case-insensitive; a missing
    // index is 0); -1 for a semantic that is no varying.
    static int32_t VaryingLocation(const std::string& sSemantic);
};
