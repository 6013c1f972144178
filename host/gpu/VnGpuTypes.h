// Values and records of the host GPU layer. The renderer was written against
// Direct3D 9, so state numbers, formats and result codes keep the values it
// passes around; the names are our own.
#pragma once

#include <cstdint>

using VnGpuResult = int32_t;

constexpr VnGpuResult VnGpu_OK = 0;
constexpr VnGpuResult VnGpu_FALSE = 1;
// The unsigned literal has its top bit set, so the cast gives a negative number, which is what
// VnGpuFailed tests: 0x8876086C becomes -2005530516.
constexpr VnGpuResult VnGpuErr_Fail = static_cast<int32_t>(0x80004005u);
constexpr VnGpuResult VnGpuErr_OutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr VnGpuResult VnGpuErr_OutOfVideoMemory = static_cast<int32_t>(0x8876017Cu);
constexpr VnGpuResult VnGpuErr_WasStillDrawing = static_cast<int32_t>(0x8876021Cu);
constexpr VnGpuResult VnGpuErr_DeviceLost = static_cast<int32_t>(0x88760868u);
constexpr VnGpuResult VnGpuErr_DeviceNotReset = static_cast<int32_t>(0x88760869u);
constexpr VnGpuResult VnGpuErr_NotAvailable = static_cast<int32_t>(0x8876086Au);
constexpr VnGpuResult VnGpuErr_InvalidCall = static_cast<int32_t>(0x8876086Cu);

// VnGpu_FALSE is 1 and therefore counts as success; a caller that must tell it from VnGpu_OK has
// to compare the value itself.
inline bool VnGpuFailed(VnGpuResult r) { return r < 0; }

constexpr uint32_t VnGpuFourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, so the code reads as text in little-endian
    // memory: 'D', 'X', 'T', '1' gives 0x31545844. Each character passes through uint8_t first,
    // because a negative char would otherwise sign-extend over the bytes above it.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Pixel formats (names read from the most significant channel down).
enum VnGpuFormat : uint32_t
{
    VnGpuFmt_Unknown = 0,
    VnGpuFmt_R8G8B8 = 20,
    // Read from the top channel down, so in little-endian memory the bytes run B, G, R, A.
    VnGpuFmt_A8R8G8B8 = 21,
    VnGpuFmt_X8R8G8B8 = 22,
    VnGpuFmt_R5G6B5 = 23,
    VnGpuFmt_X1R5G5B5 = 24,
    VnGpuFmt_A1R5G5B5 = 25,
    VnGpuFmt_A4R4G4B4 = 26,
    VnGpuFmt_R3G3B2 = 27,
    VnGpuFmt_A8 = 28,
    VnGpuFmt_A8R3G3B2 = 29,
    VnGpuFmt_X4R4G4B4 = 30,
    VnGpuFmt_A2B10G10R10 = 31,
    VnGpuFmt_A8B8G8R8 = 32,
    VnGpuFmt_X8B8G8R8 = 33,
    VnGpuFmt_G16R16 = 34,
    VnGpuFmt_A2R10G10B10 = 35,
    VnGpuFmt_A16B16G16R16 = 36,
    VnGpuFmt_A8P8 = 40,
    VnGpuFmt_P8 = 41,
    VnGpuFmt_L8 = 50,
    VnGpuFmt_A8L8 = 51,
    VnGpuFmt_A4L4 = 52,
    VnGpuFmt_V8U8 = 60,
    VnGpuFmt_L6V5U5 = 61,
    VnGpuFmt_X8L8V8U8 = 62,
    VnGpuFmt_Q8W8V8U8 = 63,
    VnGpuFmt_V16U16 = 64,
    VnGpuFmt_A2W10V10U10 = 67,
    VnGpuFmt_D16_Lockable = 70,
    VnGpuFmt_D32 = 71,
    VnGpuFmt_D15S1 = 73,
    VnGpuFmt_D24S8 = 75,
    VnGpuFmt_D24X8 = 77,
    VnGpuFmt_D24X4S4 = 79,
    VnGpuFmt_D16 = 80,
    VnGpuFmt_L16 = 81,
    VnGpuFmt_D32F_Lockable = 82,
    VnGpuFmt_D24FS8 = 83,
    VnGpuFmt_Index16 = 101,
    VnGpuFmt_Index32 = 102,
    VnGpuFmt_Q16W16V16U16 = 110,
    VnGpuFmt_R16F = 111,
    VnGpuFmt_G16R16F = 112,
    VnGpuFmt_A16B16G16R16F = 113,
    VnGpuFmt_R32F = 114,
    VnGpuFmt_G32R32F = 115,
    VnGpuFmt_A32B32G32R32F = 116,
    // From here the values are character codes far above the numbered formats, so a table indexed
    // by format value cannot cover them.
    VnGpuFmt_UYVY = VnGpuFourCC('U', 'Y', 'V', 'Y'),
    VnGpuFmt_R8G8_B8G8 = VnGpuFourCC('R', 'G', 'B', 'G'),
    VnGpuFmt_YUY2 = VnGpuFourCC('Y', 'U', 'Y', '2'),
    VnGpuFmt_G8R8_G8B8 = VnGpuFourCC('G', 'R', 'G', 'B'),
    // The DXT formats store 4x4 pixel blocks, 8 bytes each for DXT1 and 16 for the others, so
    // sizes and pitches cannot be worked out per pixel.
    VnGpuFmt_DXT1 = VnGpuFourCC('D', 'X', 'T', '1'),
    VnGpuFmt_DXT2 = VnGpuFourCC('D', 'X', 'T', '2'),
    VnGpuFmt_DXT3 = VnGpuFourCC('D', 'X', 'T', '3'),
    VnGpuFmt_DXT4 = VnGpuFourCC('D', 'X', 'T', '4'),
    VnGpuFmt_DXT5 = VnGpuFourCC('D', 'X', 'T', '5'),
    // In Direct3D 9 this is a driver extension: a depth-stencil format that shaders can also
    // sample as a texture.
    VnGpuFmt_INTZ = VnGpuFourCC('I', 'N', 'T', 'Z'),
};

// Bits that may be combined; the combination is a plain uint32_t, as in
// VnGpuSurfaceDesc::m_uiUsage.
enum VnGpuUsage : uint32_t
{
    VnGpuUsage_RenderTarget = 0x1,
    VnGpuUsage_DepthStencil = 0x2,
    VnGpuUsage_WriteOnly = 0x8,
    VnGpuUsage_Dynamic = 0x200,
    VnGpuUsage_AutoGenMipMap = 0x400,
};

// Plain numbers, not bits. In Direct3D 9 default-pool resources must be released before a device
// reset, while managed ones survive it.
enum VnGpuPool : uint32_t
{
    VnGpuPool_Default = 0,
    VnGpuPool_Managed = 1,
    VnGpuPool_SystemMem = 2,
    VnGpuPool_Scratch = 3,
};

enum VnGpuLockFlags : uint32_t
{
    VnGpuLock_ReadOnly = 0x10,
    VnGpuLock_NoSysLock = 0x800,
    // In Direct3D 9 this is the caller's promise to leave data already used by issued draws alone,
    // so the lock need not wait for the GPU.
    VnGpuLock_NoOverwrite = 0x1000,
    // In Direct3D 9 the old contents are given up, so the caller must rewrite whatever it still
    // needs.
    VnGpuLock_Discard = 0x2000,
};

enum VnGpuClearFlags : uint32_t
{
    VnGpuClear_Target = 1,
    VnGpuClear_ZBuffer = 2,
    VnGpuClear_Stencil = 4,
};

// The gaps at 2 and 4 are Direct3D 9's volume and volume texture, which have no entry here.
enum VnGpuResourceType : uint32_t
{
    VnGpuRType_Surface = 1,
    VnGpuRType_Texture = 3,
    VnGpuRType_CubeTexture = 5,
    VnGpuRType_VertexBuffer = 6,
    VnGpuRType_IndexBuffer = 7,
    // Not resources to the original API, but counted objects here all the same.
    VnGpuRType_VertexDeclaration = 100,
    VnGpuRType_VertexShader = 101,
    VnGpuRType_PixelShader = 102,
    VnGpuRType_Query = 103,
};

// The type decides how many vertices a primitive count stands for: 10 triangles take 30 vertices
// as a list but 12 as a strip or a fan.
enum VnGpuPrimitiveType : uint32_t
{
    VnGpuPrim_PointList = 1,
    VnGpuPrim_LineList = 2,
    VnGpuPrim_LineStrip = 3,
    VnGpuPrim_TriangleList = 4,
    VnGpuPrim_TriangleStrip = 5,
    VnGpuPrim_TriangleFan = 6,
};

// The order is also that of the faces in a DDS file, so VnGpuTextureWriter::Save can simply count
// from 0 to 5.
enum VnGpuCubeFace : uint32_t
{
    VnGpuFace_PositiveX = 0,
    VnGpuFace_NegativeX = 1,
    VnGpuFace_PositiveY = 2,
    VnGpuFace_NegativeY = 3,
    VnGpuFace_PositiveZ = 4,
    VnGpuFace_NegativeZ = 5,
};

// Vertex element types and usages.
enum VnGpuDeclType : uint8_t
{
    VnGpuDecl_Float1 = 0,
    VnGpuDecl_Float2 = 1,
    VnGpuDecl_Float3 = 2,
    VnGpuDecl_Float4 = 3,
    // Four bytes stored B, G, R, A that the shader receives as r, g, b, a in 0..1; UByte4N is
    // normalised too but keeps the memory order.
    VnGpuDecl_D3DColor = 4,
    VnGpuDecl_UByte4 = 5,
    VnGpuDecl_Short2 = 6,
    VnGpuDecl_Short4 = 7,
    VnGpuDecl_UByte4N = 8,
    // The N types are normalised: a stored 32767 reads as 1.0 here, but as 32767.0 from Short2.
    VnGpuDecl_Short2N = 9,
    VnGpuDecl_Short4N = 10,
    VnGpuDecl_UShort2N = 11,
    VnGpuDecl_UShort4N = 12,
    VnGpuDecl_UDec3 = 13,
    VnGpuDecl_Dec3N = 14,
    VnGpuDecl_Float16_2 = 15,
    VnGpuDecl_Float16_4 = 16,
    VnGpuDecl_Unused = 17,
};

// The values equal those of VnGpuShaderUsage, so a declaration element can be matched to a shader
// input by comparing usage and usage index as numbers.
enum VnGpuDeclUsage : uint8_t
{
    VnGpuDeclUsage_Position = 0,
    VnGpuDeclUsage_BlendWeight = 1,
    VnGpuDeclUsage_BlendIndices = 2,
    VnGpuDeclUsage_Normal = 3,
    VnGpuDeclUsage_PSize = 4,
    VnGpuDeclUsage_TexCoord = 5,
    VnGpuDeclUsage_Tangent = 6,
    VnGpuDeclUsage_Binormal = 7,
    VnGpuDeclUsage_TessFactor = 8,
    VnGpuDeclUsage_PositionT = 9,
    VnGpuDeclUsage_Color = 10,
    VnGpuDeclUsage_Fog = 11,
    VnGpuDeclUsage_Depth = 12,
    VnGpuDeclUsage_Sample = 13,
};

// Two 16-bit and four 8-bit members pack into 8 bytes without padding, the layout of Direct3D 9's
// own element record; reordering or widening a member would break that match.
struct VnGpuVertexElement
{
    uint16_t m_uiStream; // 0xFF ends a list
    uint16_t m_uiOffset;
    uint8_t m_uiType; // VnGpuDeclType
    uint8_t m_uiMethod;
    uint8_t m_uiUsage; // VnGpuDeclUsage
    uint8_t m_uiUsageIndex;
};

// Closes an element list, which carries no count of its own. Stream 0xFF cannot be mistaken for a
// real one, as streams stay below VnGpuStreamCount (16).
constexpr VnGpuVertexElement VnGpuDeclEnd = {0xFF, 0, VnGpuDecl_Unused, 0, 0, 0};

// Render states (only those the renderer sets are acted on; every value is kept).
enum VnGpuRenderState : uint32_t
{
    VnGpuRS_ZEnable = 7,
    VnGpuRS_FillMode = 8,
    VnGpuRS_ShadeMode = 9,
    VnGpuRS_ZWriteEnable = 14,
    VnGpuRS_AlphaTestEnable = 15,
    VnGpuRS_LastPixel = 16,
    VnGpuRS_SrcBlend = 19,
    VnGpuRS_DestBlend = 20,
    VnGpuRS_CullMode = 22,
    VnGpuRS_ZFunc = 23,
    VnGpuRS_AlphaRef = 24,
    VnGpuRS_AlphaFunc = 25,
    VnGpuRS_DitherEnable = 26,
    VnGpuRS_AlphaBlendEnable = 27,
    VnGpuRS_FogEnable = 28,
    VnGpuRS_StencilEnable = 52,
    VnGpuRS_StencilFail = 53,
    VnGpuRS_StencilZFail = 54,
    VnGpuRS_StencilPass = 55,
    VnGpuRS_StencilFunc = 56,
    VnGpuRS_StencilRef = 57,
    VnGpuRS_StencilMask = 58,
    VnGpuRS_StencilWriteMask = 59,
    VnGpuRS_TextureFactor = 60,
    VnGpuRS_Lighting = 137,
    VnGpuRS_MultisampleAntialias = 161,
    VnGpuRS_ColorWriteEnable = 168,
    VnGpuRS_BlendOp = 171,
    VnGpuRS_ScissorTestEnable = 174,
    // In Direct3D 9 this state and DepthBias carry the bit pattern of a float in the 32-bit value,
    // so they must be reinterpreted, not converted.
    VnGpuRS_SlopeScaleDepthBias = 175,
    VnGpuRS_AntialiasedLineEnable = 176,
    VnGpuRS_TwoSidedStencilMode = 185,
    // In Direct3D 9 the CCW states count only while TwoSidedStencilMode is on; the plain stencil
    // states then serve the clockwise faces.
    VnGpuRS_CCWStencilFail = 186,
    VnGpuRS_CCWStencilZFail = 187,
    VnGpuRS_CCWStencilPass = 188,
    VnGpuRS_CCWStencilFunc = 189,
    VnGpuRS_BlendFactor = 193,
    VnGpuRS_SrgbWriteEnable = 194,
    VnGpuRS_DepthBias = 195,
    // While this is off, Direct3D 9 blends alpha with the colour factors and operation, and the
    // three states below have no effect.
    VnGpuRS_SeparateAlphaBlendEnable = 206,
    VnGpuRS_SrcBlendAlpha = 207,
    VnGpuRS_DestBlendAlpha = 208,
    VnGpuRS_BlendOpAlpha = 209,
};
// One past the highest state above, 209, so the state number can index an array of this size
// directly; a higher state would need a larger count.
constexpr uint32_t VnGpuRenderStateCount = 210;

enum VnGpuFillMode : uint32_t
{
    VnGpuFill_Point = 1,
    VnGpuFill_Wireframe = 2,
    VnGpuFill_Solid = 3
};
// Names the winding that is thrown away, not the one that is kept. Mirroring clip y reverses the
// winding on screen, so a mapping to GL's front face has to take such a flip into account.
enum VnGpuCull : uint32_t
{
    VnGpuCull_None = 1,
    VnGpuCull_CW = 2,
    VnGpuCull_CCW = 3
};
// Same order as GL's comparison enums, which start at 0x0200: LessEqual, 4, corresponds to 0x0200
// + 4 - 1 = 0x0203, GL_LEQUAL.
enum VnGpuCmpFunc : uint32_t
{
    VnGpuCmp_Never = 1,
    VnGpuCmp_Less = 2,
    VnGpuCmp_Equal = 3,
    VnGpuCmp_LessEqual = 4,
    VnGpuCmp_Greater = 5,
    VnGpuCmp_NotEqual = 6,
    VnGpuCmp_GreaterEqual = 7,
    VnGpuCmp_Always = 8,
};
enum VnGpuBlend : uint32_t
{
    VnGpuBlend_Zero = 1,
    VnGpuBlend_One = 2,
    VnGpuBlend_SrcColor = 3,
    VnGpuBlend_InvSrcColor = 4,
    VnGpuBlend_SrcAlpha = 5,
    VnGpuBlend_InvSrcAlpha = 6,
    VnGpuBlend_DestAlpha = 7,
    VnGpuBlend_InvDestAlpha = 8,
    VnGpuBlend_DestColor = 9,
    VnGpuBlend_InvDestColor = 10,
    // The colour factor is the smaller of source alpha and one minus destination alpha; the alpha
    // factor is 1.
    VnGpuBlend_SrcAlphaSat = 11,
    // In Direct3D 9 this value and the next are set as the source blend only and override the
    // destination blend: here source alpha and its inverse.
    VnGpuBlend_BothSrcAlpha = 12,
    VnGpuBlend_BothInvSrcAlpha = 13,
    VnGpuBlend_BlendFactor = 14,
    VnGpuBlend_InvBlendFactor = 15,
};
// Subtract is source minus destination, RevSubtract destination minus source. Min and Max ignore
// the blend factors.
enum VnGpuBlendOp : uint32_t
{
    VnGpuBlendOp_Add = 1,
    VnGpuBlendOp_Subtract = 2,
    VnGpuBlendOp_RevSubtract = 3,
    VnGpuBlendOp_Min = 4,
    VnGpuBlendOp_Max = 5,
};
// The Sat forms stop at the limits and the plain ones wrap: on 8 stencil bits 255 stays 255 with
// IncrSat and becomes 0 with Incr. GL names them the other way round, GL_INCR clamping and
// GL_INCR_WRAP wrapping.
enum VnGpuStencilOp : uint32_t
{
    VnGpuStencilOp_Keep = 1,
    VnGpuStencilOp_Zero = 2,
    VnGpuStencilOp_Replace = 3,
    VnGpuStencilOp_IncrSat = 4,
    VnGpuStencilOp_DecrSat = 5,
    VnGpuStencilOp_Invert = 6,
    VnGpuStencilOp_Incr = 7,
    VnGpuStencilOp_Decr = 8,
};

enum VnGpuSamplerState : uint32_t
{
    VnGpuSamp_AddressU = 1,
    VnGpuSamp_AddressV = 2,
    VnGpuSamp_AddressW = 3,
    VnGpuSamp_BorderColor = 4,
    VnGpuSamp_MagFilter = 5,
    VnGpuSamp_MinFilter = 6,
    VnGpuSamp_MipFilter = 7,
    VnGpuSamp_MipMapLodBias = 8,
    VnGpuSamp_MaxMipLevel = 9,
    VnGpuSamp_MaxAnisotropy = 10,
    VnGpuSamp_SrgbTexture = 11,
};
// The states above run from 1 to 11, so an array of this size can be indexed by the state number
// itself, with entry 0 unused.
constexpr uint32_t VnGpuSamplerStateCount = 14;
constexpr uint32_t VnGpuSamplerCount = 16;
// The vertex stage's own samplers are numbered from 257; inside the layer they
// take the slots after the pixel samplers (slot 16 + n, texture unit 16 + n).
constexpr uint32_t VnGpuVertexSamplerFirst = 257;
constexpr uint32_t VnGpuVertexSamplerCount = 4;
// 16 + 4 = 20 slots: 0 to 15 for the pixel stage, 16 to 19 for the vertex stage.
constexpr uint32_t VnGpuSamplerSlotCount = VnGpuSamplerCount + VnGpuVertexSamplerCount;

// Slot of a sampler number, or -1 for a number that names no sampler.
constexpr int32_t VnGpuSamplerSlot(uint32_t uiSampler)
{
    if (uiSampler < VnGpuSamplerCount) return static_cast<int32_t>(uiSampler);
    if (uiSampler >= VnGpuVertexSamplerFirst && uiSampler < VnGpuVertexSamplerFirst + VnGpuVertexSamplerCount) {
        // Sampler 258 gives 16 + 258 - 257 = 17. The result agrees with the shader compiler's
        // texture units only while VnGpuSamplerCount equals kVertexSamplerUnitBase, so the two
        // must change together.
        return static_cast<int32_t>(VnGpuSamplerCount + uiSampler - VnGpuVertexSamplerFirst);
    }
    // Reached for the gap from 16 to 256 and for 261 and above; a caller has to check for it
    // before using the slot as an index.
    return -1;
}

enum VnGpuTextureAddress : uint32_t
{
    VnGpuAddress_Wrap = 1,
    VnGpuAddress_Mirror = 2,
    VnGpuAddress_Clamp = 3,
    VnGpuAddress_Border = 4,
    // Mirrors once around zero and clamps beyond that, so -0.25 reads like 0.25 and -3 like 1.
    VnGpuAddress_MirrorOnce = 5,
};
enum VnGpuTextureFilter : uint32_t
{
    // As a mip filter this switches mipmapping off, leaving the top level in use.
    VnGpuFilter_None = 0,
    VnGpuFilter_Point = 1,
    VnGpuFilter_Linear = 2,
    VnGpuFilter_Anisotropic = 3,
};

// Fixed-function texture stage states: kept and recorded; shaders do the work here.
enum VnGpuStageState : uint32_t
{
    VnGpuTSS_ColorOp = 1,
    VnGpuTSS_ColorArg1 = 2,
    VnGpuTSS_ColorArg2 = 3,
    VnGpuTSS_AlphaOp = 4,
    VnGpuTSS_AlphaArg1 = 5,
    VnGpuTSS_AlphaArg2 = 6,
    VnGpuTSS_TexCoordIndex = 11,
    VnGpuTSS_TextureTransformFlags = 24,
};
// One past 32, the highest stage state number in Direct3D 9.
constexpr uint32_t VnGpuStageStateCount = 33;
constexpr uint32_t VnGpuStageCount = 8;

constexpr uint32_t VnGpuStreamCount = 16;
// At 16 bytes per float4 register, 256 registers take 4096 bytes and the pixel stage's 128 take
// 2048.
constexpr uint32_t VnGpuVertexConstantCount = 256;
constexpr uint32_t VnGpuPixelConstantCount = 128;

enum VnGpuQueryType : uint32_t
{
    // In Direct3D 9 an event query is issued with End alone, while an occlusion query counts the
    // pixels passing between Begin and End.
    VnGpuQuery_Event = 8,
    VnGpuQuery_Occlusion = 9
};
enum VnGpuIssueFlags : uint32_t
{
    VnGpuIssue_End = 1,
    VnGpuIssue_Begin = 2
};
// Asks for queued commands to be submitted while polling; without it a loop may wait on a query
// the GPU has not yet been given.
constexpr uint32_t VnGpuGetData_Flush = 1;

enum VnGpuSwapEffect : uint32_t
{
    // In Direct3D 9 the back buffer's contents are undefined after a present with Discard, whereas
    // Copy leaves them intact.
    VnGpuSwap_Discard = 1,
    VnGpuSwap_Flip = 2,
    VnGpuSwap_Copy = 3
};
constexpr uint32_t VnGpuPresentInterval_Default = 0;
constexpr uint32_t VnGpuPresentInterval_One = 1;
// Presents without waiting for the vertical blank. The value occupies the top bit, so it has to be
// kept unsigned.
constexpr uint32_t VnGpuPresentInterval_Immediate = 0x80000000u;
constexpr uint32_t VnGpuPresentFlag_LockableBackBuffer = 1;
constexpr uint32_t VnGpuPresentFlag_DiscardDepthStencil = 2;

// Capability bits the renderer reads.
constexpr uint32_t VnGpuMiscCaps_SeparateAlphaBlend = 0x00020000u;
constexpr uint32_t VnGpuFilterCaps_MagAnisotropic = 0x04000000u;
constexpr uint32_t VnGpuFilterCaps_MinAnisotropic = 0x00000400u;

constexpr uint32_t VnGpuVertexShaderVersion(uint32_t major, uint32_t minor)
{
    // The major version sits above the minor, so versions of one stage compare in order: 2.0 is
    // 0xFFFE0200 and 3.0 is 0xFFFE0300. Both parts must stay below 256 to keep out of each other's
    // bits.
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t VnGpuPixelShaderVersion(uint32_t major, uint32_t minor)
{
    // The high word differs from the vertex one, which makes every pixel version larger than any
    // vertex version; compare only within a stage.
    return 0xFFFF0000u | (major << 8) | minor;
}

// Everything starts at zero, so a capability nobody fills in reads as absent.
struct VnGpuCaps
{
    uint32_t m_uiMaxTextureWidth = 0;
    uint32_t m_uiMaxTextureHeight = 0;
    uint32_t m_uiMaxVertexShaderConst = 0;
    uint32_t m_uiPrimitiveMiscCaps = 0;
    uint32_t m_uiTextureFilterCaps = 0;
    uint32_t m_uiVertexShaderVersion = 0;
    uint32_t m_uiPixelShaderVersion = 0;
    uint32_t m_uiMaxAnisotropy = 0;
    uint32_t m_uiMaxStreams = 0;
    uint32_t m_uiMaxSimultaneousTextures = 0;
    uint32_t m_uiNumSimultaneousRTs = 0;
};

// As in Direct3D 9, right and bottom lie just outside the area: the width is right minus left, and
// equal edges mean an empty rectangle.
struct VnGpuRect
{
    int32_t m_iLeft, m_iTop, m_iRight, m_iBottom;
};

struct VnGpuViewport
{
    uint32_t m_uiX, m_uiY, m_uiWidth, m_uiHeight;
    float m_fMinZ, m_fMaxZ;
};

// The pitch is the distance in bytes from one row to the next and may exceed the row's pixel data,
// so rows must be stepped by it, as AppendPixels does. The pointer is for use between lock and
// unlock only.
struct VnGpuLockedRect
{
    int32_t m_iPitch;
    void* m_pBits;
};

struct VnGpuSurfaceDesc
{
    VnGpuFormat m_eFormat;
    VnGpuResourceType m_eType;
    uint32_t m_uiUsage;
    VnGpuPool m_ePool;
    uint32_t m_uiMultiSampleType;
    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
};

struct VnGpuDisplayMode
{
    uint32_t m_uiWidth, m_uiHeight, m_uiRefreshRate;
    VnGpuFormat m_eFormat;
};

// The defaults describe a windowed device with one back buffer and a depth buffer. In Direct3D 9 a
// back buffer width or height of 0 in windowed mode means the window's client size.
struct VnGpuPresentParameters
{
    uint32_t m_uiBackBufferWidth = 0;
    uint32_t m_uiBackBufferHeight = 0;
    VnGpuFormat m_eBackBufferFormat = VnGpuFmt_X8R8G8B8;
    uint32_t m_uiBackBufferCount = 1;
    uint32_t m_uiMultiSampleType = 0;
    uint32_t m_uiMultiSampleQuality = 0;
    // Direct3D 9 accepts Copy only with a single back buffer, which the default count of 1
    // satisfies.
    uint32_t m_uiSwapEffect = VnGpuSwap_Copy;
    bool m_bWindowed = true;
    bool m_bEnableAutoDepthStencil = true;
    // Has a meaning only while m_bEnableAutoDepthStencil is set.
    VnGpuFormat m_eAutoDepthStencilFormat = VnGpuFmt_D24S8;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiRefreshRate = 0;
    uint32_t m_uiPresentationInterval = VnGpuPresentInterval_One;
};

// Three 256-entry 16-bit ramps.
struct VnGpuGammaRamp
{
    // Indexed by the 8-bit channel value; a ramp that changes nothing holds i * 257, taking 0 to 0
    // and 255 to 65535.
    uint16_t m_auiRed[256];
    uint16_t m_auiGreen[256];
    uint16_t m_auiBlue[256];
};

// The layer's own messages (a refused call, a failed GL compile) go to the
// host log (host/os/VnHostLog.h) as warnings. Cold: the compiler moves the
// refusals out of the draw path's code.
void VnGpuMessage(const char* pcFormat, ...) __attribute__((format(printf, 1, 2), cold));

// The rare branches of the calls a renderer makes for every draw are placed
// apart from them: the driver's own code between two draws fills the
// instruction cache, and every line the layer's path spans is fetched again on
// each draw.
#define VN_GPU_COLD __attribute__((cold, noinline))
// Out of line but not cold: a long path that still runs often.
#define VN_GPU_NOINLINE __attribute__((noinline))
// The calls of the usual draw (a state or a constant set, the draw that
// repeats the last one) lie together, so that the path spans few lines.
#define VN_GPU_HOT __attribute__((hot))
