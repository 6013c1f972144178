/*
 * Turns an eight-word key into device objects: a vertex declaration read from layout word 7, and
 * two shaders made from cached code or from source text. Compile runs the steps in a fixed order:
 * cached code, declaration, profiles, vertex shader, pixel shader. A stage that cannot be built
 * ends in TakeFallback, which swaps the program's objects for borrowed ones; m_bBorrowed then
 * decides what may be released. The key has to be set before Compile, since the file names, the
 * code stamp and the declaration all come from it.
 */
#include "render/core/VnShaderProgram.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnShaderServices.h"
#include "core/xml/VnStream.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/gpu/VnGpuShaderCode.h"
#include "host/gpu/VnGpuShaderCompiler.h"
#include "platform/files/VnFileManager.h"
#include "render/core/VnDeviceStateCache.h"

namespace
{
VnGpuVertexElement Element(uint32_t uiStream, uint32_t uiOffset, VnGpuDeclType eType, VnGpuDeclUsage eUsage,
                           uint32_t uiIndex)
{
    return {static_cast<uint16_t>(uiStream), static_cast<uint16_t>(uiOffset), static_cast<uint8_t>(eType), 0,
            static_cast<uint8_t>(eUsage),    static_cast<uint8_t>(uiIndex)};
}

// Normal frame k: NORMAL k, except that with tangents as texture coordinates
// the second frame is TEXCOORD 0.
VnGpuVertexElement NormalFrame(uint32_t uiStream, uint32_t uiOffset, uint32_t k, bool bTangentAsTexCoord)
{
    // Slot 0 is free for this: under the same flag both builders number their texture coordinates
    // from 1.
    if (bTangentAsTexCoord && k == 1) return Element(uiStream, uiOffset, VnGpuDecl_Float4, VnGpuDeclUsage_TexCoord, 0);
    return Element(uiStream, uiOffset, VnGpuDecl_Float4, VnGpuDeclUsage_Normal, k);
}
} // namespace

VnShaderProgram::VnShaderProgram() = default;

VnShaderProgram::~VnShaderProgram()
{
    ReleaseShaders();
    ReleaseOwnDeclaration();
    m_uiState = 0;
}

void VnShaderProgram::SetKey(const uint32_t (&auiKey)[8]) { std::memcpy(m_auiKey, auiKey, sizeof m_auiKey); }

VnFileManager* VnShaderProgram::Files() { return ms_pFiles ? ms_pFiles : VnFileManager::GetInstance(); }

void VnShaderProgram::ReleaseOwnDeclaration()
{
    // The shared blit declaration is stored with the flag at 0, so its pointer is dropped without
    // a release.
    if (m_uiOwnsDeclaration && m_pDecl) m_pDecl->Release();
    m_pDecl = nullptr;
    m_uiOwnsDeclaration = 0;
    if (m_bOwnsOtherDecl && m_pOtherDecl) m_pOtherDecl->Release();
    m_pOtherDecl = nullptr;
    m_bOwnsOtherDecl = false;
}

VnGpuVertexDeclaration* VnShaderProgram::GetVertexDeclaration() const
{
    // The lender is asked instead of using the copied pointer, so that a borrowed program also
    // follows the layout of the mesh being drawn.
    if (m_bBorrowed) return m_pLender ? m_pLender->GetVertexDeclaration() : m_pDecl;
    if (!m_pDecl) return nullptr;
    const bool bInterleaved = VnSeams::Shaders().HasInterleavedVertices(nullptr) != 0;
    if (bInterleaved == m_bDeclInterleaved) return m_pDecl;
    // Built once, then kept. A failed attempt leaves the pointer null, so the next call tries
    // again.
    if (!m_pOtherDecl) {
        // The interleaved stride stays that of the program's own layout.
        uint32_t uiStride = 0;
        bool bOwned = false;
        // A device that cannot make it leaves the program's own declaration.
        if (!MakeDeclaration(bInterleaved, m_pOtherDecl, bOwned, &uiStride) || !m_pOtherDecl) return m_pDecl;
        m_bOwnsOtherDecl = bOwned;
    }
    return m_pOtherDecl;
}

void VnShaderProgram::ReleaseShaders()
{
    // TakeFallback copies the lender's pointers without adding references, so releasing them here
    // would take counts that belong to the lender.
    if (!m_bBorrowed) {
        if (m_pVertexShader) m_pVertexShader->Release();
        if (m_pPixelShader) m_pPixelShader->Release();
    }
    m_pVertexShader = m_pPixelShader = nullptr;
    if (m_bBorrowed) m_pDecl = nullptr; // borrowed with the shaders
    m_bBorrowed = false;
    m_pLender = nullptr;
}

VnString VnShaderProgram::GetSource()
{
    // Word 0 packs two arguments: bits 1 to 6 go first, bit 0 second. A word of 0x0B gives 5 and
    // 1.
    return VnSeams::Shaders().GenerateShaderSource((m_auiKey[0] >> 1) & 0x3F, m_auiKey[0] & 1, m_uiProgramNumber, this);
}

// --- declarations ---

uint32_t VnShaderProgram::BuildStreamElements(uint32_t uiLayout, bool bTangent,
                                              VnGpuVertexElement (&aOut)[kMaxElements + 1])
{
    using namespace VnStreamLayout;
    // Every element gets a stream of its own at offset 0, numbered by n, so the order of the loops
    // below decides which stream holds what. Layout 0x1011 (one position, one normal frame, one
    // texture coordinate set) gives POSITION 0 in stream 0, TEXCOORD 0 in stream 1 and NORMAL 0 in
    // stream 2, and answers 3.
    uint32_t n = 0;
    // The layout is made within 16 elements; one that is not stops at 16.
    auto add = [&](VnGpuDeclType eType, VnGpuDeclUsage eUsage, uint32_t uiIndex) {
        if (n < kMaxElements) {
            aOut[n] = Element(n, 0, eType, eUsage, uiIndex);
            ++n;
        }
    };
    const uint32_t uiPositions = Positions(uiLayout);
    for (uint32_t k = 0; k < uiPositions; ++k) add(VnGpuDecl_Float3, VnGpuDeclUsage_Position, k);
    for (uint32_t k = 0; k < Colours(uiLayout); ++k) add(VnGpuDecl_D3DColor, VnGpuDeclUsage_Color, k);
    for (uint32_t k = 0; k < TexCoordSets(uiLayout); ++k)
        add(VnGpuDecl_Float2, VnGpuDeclUsage_TexCoord, bTangent ? k + 1 : k);
    for (uint32_t k = 0; k < NormalFrames(uiLayout); ++k) {
        if (n < kMaxElements) {
            aOut[n] = NormalFrame(n, 0, k, bTangent);
            ++n;
        }
    }
    for (uint32_t k = 0; k < BlendIndexSets(uiLayout); ++k) add(VnGpuDecl_D3DColor, VnGpuDeclUsage_BlendIndices, k);
    for (uint32_t k = 0; k < BlendWeightSets(uiLayout); ++k) add(VnGpuDecl_Float4, VnGpuDeclUsage_BlendWeight, k);
    // Extra positions carry on the usage index: after two positions the first extra one is
    // POSITION 2.
    for (uint32_t k = 0; k < ExtraPositions(uiLayout) && n < kMaxElements; ++k)
        add(VnGpuDecl_Float3, VnGpuDeclUsage_Position, uiPositions + k);
    // n is at most 16 and the array holds 17, so the end marker fits even after a full layout.
    aOut[n] = VnGpuDeclEnd;
    return n;
}

uint32_t VnShaderProgram::BuildInterleavedElements(uint32_t uiLayout, bool bTangent,
                                                   VnGpuVertexElement (&aOut)[kMaxElements + 1], uint32_t* puiStride)
{
    using namespace VnStreamLayout;
    uint32_t n = 0;
    uint32_t uiOffset = 0;
    auto add = [&](const VnGpuVertexElement& e) {
        // An element past the sixteenth is dropped, but the loops still advance the offset, so the
        // stride covers the whole layout.
        if (n < kMaxElements) aOut[n++] = e;
    };
    // Stream 0 interleaves position 0 (16 bytes kept for its three floats) and the per-vertex sets.
    add(Element(0, 0, VnGpuDecl_Float3, VnGpuDeclUsage_Position, 0));
    // Worked example for layout 0x1121: the position at 0, two normal frames at 16 and 32, a
    // colour at 48, a texture coordinate set at 52, and a stride of 60.
    uiOffset = 16;
    for (uint32_t k = 0; k < NormalFrames(uiLayout); ++k, uiOffset += 16) add(NormalFrame(0, uiOffset, k, bTangent));
    for (uint32_t k = 0; k < Colours(uiLayout); ++k, uiOffset += 4)
        add(Element(0, uiOffset, VnGpuDecl_D3DColor, VnGpuDeclUsage_Color, k));
    for (uint32_t k = 0; k < TexCoordSets(uiLayout); ++k, uiOffset += 8)
        add(Element(0, uiOffset, VnGpuDecl_Float2, VnGpuDeclUsage_TexCoord, bTangent ? k + 1 : k));
    for (uint32_t k = 0; k < BlendIndexSets(uiLayout); ++k, uiOffset += 4)
        add(Element(0, uiOffset, VnGpuDecl_D3DColor, VnGpuDeclUsage_BlendIndices, k));
    for (uint32_t k = 0; k < BlendWeightSets(uiLayout); ++k, uiOffset += 16)
        add(Element(0, uiOffset, VnGpuDecl_Float4, VnGpuDeclUsage_BlendWeight, k));
    if (puiStride) *puiStride = uiOffset;
    // Further positions in streams of their own.
    const uint32_t uiPositions = Positions(uiLayout);
    // Stream 0 is taken, so position k goes to stream k. The counter runs on into the extra
    // positions: with three positions and one extra, the extra one is POSITION 3 in stream 3.
    uint32_t uiStream = 1;
    for (uint32_t k = 1; k < uiPositions && uiStream < VnGpuStreamCount; ++k, ++uiStream)
        add(Element(uiStream, 0, VnGpuDecl_Float3, VnGpuDeclUsage_Position, k));
    for (uint32_t k = 0; k < ExtraPositions(uiLayout) && uiStream < VnGpuStreamCount; ++k, ++uiStream)
        add(Element(uiStream, 0, VnGpuDecl_Float3, VnGpuDeclUsage_Position, uiPositions + k));
    aOut[n] = VnGpuDeclEnd;
    return n;
}

bool VnShaderProgram::MakeDeclaration(bool bInterleaved, VnGpuVertexDeclaration*& rpOut, bool& rbOwned,
                                      uint32_t* puiStride) const
{
    rpOut = nullptr;
    rbOwned = false;
    VnGpuVertexElement aElements[kMaxElements + 1];
    // Tangents need a second normal frame as well as the normal-map setting; with either missing,
    // the frames stay NORMAL 0 and up.
    const bool bTangent =
        VnStreamLayout::NormalFrames(m_auiKey[7]) >= 2 && VnSeams::Shaders().GetEnableNormalMaps() != 0;
    if (bInterleaved) {
        // The count is not tested here: position 0 is added whatever the layout says, so an
        // interleaved declaration is never empty and never the blit one.
        BuildInterleavedElements(m_auiKey[7], bTangent, aElements, puiStride);
    } else if (BuildStreamElements(m_auiKey[7], bTangent, aElements) == 0) {
        // This counts as success even while no blit declaration is set, so true does not promise a
        // non-null pointer.
        rpOut = ms_pBlitDeclaration;
        return true;
    }
    VnGpuDevice* pDevice = VnDeviceStateCache::GetInstance().GetDevice();
    if (!pDevice || VnGpuFailed(pDevice->CreateVertexDeclaration(aElements, &rpOut))) {
        rpOut = nullptr;
        return false;
    }
    rbOwned = true;
    return true;
}

int VnShaderProgram::CreateStreamDeclaration()
{
    // MakeDeclaration overwrites m_pDecl without releasing it, so the old one has to go first. The
    // other layout's declaration goes too, as it is only meaningful relative to
    // m_bDeclInterleaved.
    ReleaseOwnDeclaration();
    m_bDeclInterleaved = false;
    bool bOwned = false;
    if (!MakeDeclaration(false, m_pDecl, bOwned, nullptr)) return 0;
    m_uiOwnsDeclaration = bOwned ? 1 : 0;
    return 1;
}

int VnShaderProgram::CreateInterleavedDeclaration()
{
    ReleaseOwnDeclaration();
    m_bDeclInterleaved = true;
    bool bOwned = false;
    if (!MakeDeclaration(true, m_pDecl, bOwned, &m_uiVertexStride)) return 0;
    // No test of bOwned is needed: a successful interleaved build comes from the device, never
    // from the blit manager.
    m_uiOwnsDeclaration = 1;
    return 1;
}

// --- code-cache files ---

VnShaderCodeFile::Stamp VnShaderProgram::CodeStamp(VnGpuShaderStage eStage) const
{
    // Loading and saving both build their stamp here, so a file is checked against the same fields
    // it was written with.
    VnShaderCodeFile::Stamp Stamp;
    Stamp.m_eStage = eStage;
    VnSeams::Shaders().GetCodeStamp(Stamp.m_uiSettings, Stamp.m_uiTextsHash);
    for (int i = 0; i < 8; ++i) Stamp.m_auiKey[i] = m_auiKey[i];
    return Stamp;
}

std::unique_ptr<VnGpuCompiledShader> VnShaderProgram::LoadCachedCode(const char* pcFileName, VnGpuShaderStage eStage)
{
    VnFileManager* pFiles = Files();
    if (!pFiles) return nullptr;
    auto pCode = std::make_unique<VnGpuCompiledShader>();
    uint32_t uiUsage = 0;
    if (!VnShaderCodeFile::Load(*pFiles, pcFileName, CodeStamp(eStage), uiUsage, *pCode)) return nullptr;
    // Set only after a successful load, so a rejected file leaves the mask alone. Both stages
    // share the field; when both files load in Compile, the pixel stage's value stands because it
    // comes last.
    m_uiConstantMask = uiUsage;
    return pCode;
}

int VnShaderProgram::SaveCachedCode(const char* pcFileName, const VnGpuCompiledShader& rCode)
{
    VnFileManager* pFiles = Files();
    if (!pFiles) return 0;
    // Compile ignores this result: a failed save does not stop the program from drawing.
    return VnShaderCodeFile::Save(*pFiles, pcFileName, CodeStamp(rCode.m_eStage), m_uiConstantMask, rCode) ? 1 : 0;
}

// --- compiling ---

bool VnShaderProgram::CompileStage(bool bVertex, const VnString& source, const char* pcProfile, const char* pcFileName,
                                   VnGpuCompiledShader& rOut)
{
    VnGpuShaderSource src;
    src.m_eStage = bVertex ? VnGpuShaderStage::Vertex : VnGpuShaderStage::Pixel;
    src.m_sText = source.GetCStr();
    src.m_sEntry = bVertex ? "VS_main" : "PS_main";
    src.m_sProfile = pcProfile;
    // Both stages compile from the same text; the entry point, the profile and this macro tell
    // them apart.
    src.m_Macros.push_back({bVertex ? "NO_PS" : "NO_VS", ""});
    if (pcFileName && *pcFileName) src.m_sFileName = pcFileName;
    std::string errors;
    // Counts attempts, so a failed compile and a retry with a second profile each add one.
    ++ms_uiCompiles;
    if (VnGpuShaderCompiler::Compile(src, rOut, errors)) return true;
    VnLog("Shader %s (%s, %s) did not compile: %s\n", src.m_sFileName.c_str(), src.m_sEntry.c_str(), pcProfile,
          errors.c_str());
    return false;
}

int VnShaderProgram::TakeFallback()
{
    // What this program made so far goes: it draws with the debug material's objects.
    ReleaseShaders();
    ReleaseOwnDeclaration();
    if (ms_iFallbackDepth > 0) {
        // The debug material's own program failed while standing in: no stand-in
        // for the stand-in, and draws with this program are skipped.
        VnLog("The debug material's shaders do not compile; its draws are skipped\n");
        return 0;
    }
    // Fetching the debug program can compile it, and a failure there enters this method again. The
    // counter is static, so that inner call sees a depth above 0 and stops instead of recursing.
    ++ms_iFallbackDepth;
    VnShaderProgram* pDebug = VnSeams::Shaders().GetDebugMaterialProgram();
    --ms_iFallbackDepth;
    // The debug program can itself be the one that failed; its pointers were just cleared, so it
    // has nothing to lend.
    if (pDebug && pDebug != this && pDebug->IsUsable()) {
        m_pDecl = pDebug->m_pDecl;
        m_pVertexShader = pDebug->m_pVertexShader;
        m_pPixelShader = pDebug->m_pPixelShader;
        m_uiOwnsDeclaration = 0;
        m_bBorrowed = true;
        m_pLender = pDebug;
    } else {
        VnLog("No debug material stands in for a shader that does not compile; its draws are skipped\n");
    }
    return 0;
}

int VnShaderProgram::Compile(VnNodeBase* pRenderNode, void*, const char* pcSource)
{
    VnGpuDevice* pDevice = VnDeviceStateCache::GetInstance().GetDevice();
    if (!pDevice) return 0;
    VnShaderServices& rServices = VnSeams::Shaders();
    const bool bRebuild = pcSource != nullptr;
    // Borrowed pointers left in place would make steps 5 and 6 take the shaders as already built
    // and skip them.
    if (m_bBorrowed) ReleaseShaders(); // a stand-in is never kept over a new try

    // 1-2: the code files, and the source only when one of them is missing.
    const VnString name = rServices.MakeShaderFileName(m_auiKey);
    std::string vsFile, psFile;
    if (!name.IsEmpty()) {
        vsFile = std::string(name.GetCStr()) + "_vs";
        psFile = std::string(name.GetCStr()) + "_ps";
    }
    std::unique_ptr<VnGpuCompiledShader> pVsCode = LoadCachedCode(vsFile.c_str(), VnGpuShaderStage::Vertex);
    std::unique_ptr<VnGpuCompiledShader> pPsCode = LoadCachedCode(psFile.c_str(), VnGpuShaderStage::Pixel);
    VnString source;
    bool bHaveSource = false;
    // Fetches the text at most once. Steps 5 and 6 call it again because the device may refuse
    // cached code that loaded well.
    auto needSource = [&] {
        if (bHaveSource) return;
        source = pcSource ? VnString(pcSource) : GetSource();
        bHaveSource = true;
    };
    if (!pVsCode || !pPsCode) needSource();

    // 3: the declaration.
    const int iDecl =
        rServices.HasInterleavedVertices(pRenderNode) ? CreateInterleavedDeclaration() : CreateStreamDeclaration();
    // A missing declaration ends the run without a fallback.
    if (!iDecl) return 0;

    // 4: profiles and flags by quality.
    if (rServices.GetGraphicsQuality() <= 1) {
        m_pcVertexProfile = "vs_2_0";
        m_pcPixelProfile = "ps_2_0";
        m_uiCompileFlags = kFlagsModel2;
    } else {
        m_pcVertexProfile = "vs_3_0";
        m_pcPixelProfile = "ps_3_0";
        m_uiCompileFlags = kFlagsModel3;
    }

    // 5: the vertex shader.
    if (!m_pVertexShader || bRebuild) {
        VnGpuShader* pShader = nullptr;
        if (pVsCode && !VnGpuFailed(pDevice->CreateVertexShader(*pVsCode, &pShader))) {
            ++ms_uiCacheLoads;
        } else {
            pShader = nullptr;
            needSource();
            VnGpuCompiledShader code;
            const char* pcHighest = pDevice->GetVertexShaderProfile();
            bool bOk = CompileStage(true, source, m_pcVertexProfile, vsFile.c_str(), code);
            // The second try uses the device's own highest profile, and only if it differs, since
            // repeating the same one would fail again. At quality 1 on a vs_3_0 device, vs_2_0 is
            // tried first and then vs_3_0.
            if (!bOk && std::strcmp(pcHighest, m_pcVertexProfile) != 0)
                bOk = CompileStage(true, source, pcHighest, vsFile.c_str(), code);
            if (!bOk || VnGpuFailed(pDevice->CreateVertexShader(code, &pShader))) return TakeFallback();
            // Saved only once the device has accepted the code, so refused code does not reach the
            // cache.
            SaveCachedCode(vsFile.c_str(), code);
        }
        // The old shader goes only after its replacement exists; on the failure path above,
        // TakeFallback releases it.
        if (m_pVertexShader) m_pVertexShader->Release();
        m_pVertexShader = pShader;
    }

    // 6: the pixel shader (no second profile).
    if (!m_pPixelShader || bRebuild) {
        if (m_pPixelShader) m_pPixelShader->Release();
        m_pPixelShader = nullptr;
        VnGpuShader* pShader = nullptr;
        if (pPsCode && !VnGpuFailed(pDevice->CreatePixelShader(*pPsCode, &pShader))) {
            ++ms_uiCacheLoads;
        } else {
            pShader = nullptr;
            needSource();
            VnGpuCompiledShader code;
            // TakeFallback also drops the vertex shader from step 5, so a program never pairs its
            // own vertex shader with a borrowed pixel shader.
            if (!CompileStage(false, source, m_pcPixelProfile, psFile.c_str(), code) ||
                VnGpuFailed(pDevice->CreatePixelShader(code, &pShader)))
                return TakeFallback();
            SaveCachedCode(psFile.c_str(), code);
        }
        m_pPixelShader = pShader;
    }
    return 1;
}
