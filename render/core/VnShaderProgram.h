// VnShaderProgram: the device form of one generated material shader, a
// vertex declaration with a vertex and a pixel shader made for one shader
// key. The shader cache of the materials subsystem creates programs, numbers
// them and sets their state; a program builds its declaration from the key's
// stream layout and compiles its shaders, or makes them from the code kept in
// the shader cache folder by an earlier run.
//
// A program whose shaders do not compile draws with the debug material's
// program, which it borrows and never releases.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/VnString.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/core/VnShaderCodeFile.h"

class VnNodeBase;
class VnFileManager;
class VnGpuVertexDeclaration;
class VnGpuShader;
struct VnGpuCompiledShader;

// The stream-layout word (key word 7): 4-bit counts.
namespace VnStreamLayout
{
inline uint32_t Positions(uint32_t ui) { return ui & 15; }
inline uint32_t NormalFrames(uint32_t ui) { return (ui >> 4) & 15; }
inline uint32_t Colours(uint32_t ui) { return (ui >> 8) & 15; }
inline uint32_t TexCoordSets(uint32_t ui) { return (ui >> 12) & 15; }
inline uint32_t ExtraPositions(uint32_t ui) { return (ui >> 16) & 15; }
inline uint32_t BlendIndexSets(uint32_t ui) { return (ui >> 20) & 15; }
inline uint32_t BlendWeightSets(uint32_t ui) { return (ui >> 24) & 15; }
} // namespace VnStreamLayout

class VnShaderProgram
{
public:
    // The declaration holds 16 elements and the end marker.
    static constexpr uint32_t kMaxElements = 16;
    // The compile flags by quality (optimisation level 3; from quality 2 also IEEE strictness).
    static constexpr uint32_t kFlagsModel2 = 0x8000;
    static constexpr uint32_t kFlagsModel3 = 0xA000;

    VnShaderProgram();
    // Releases the shaders and the declaration this program made (never borrowed ones).
    virtual ~VnShaderProgram();
    VnShaderProgram(const VnShaderProgram&) = delete;
    VnShaderProgram& operator=(const VnShaderProgram&) = delete;

    // Builds the declaration and the shaders. 1 on success; 0 when the
    // declaration cannot be made or the debug material's shaders were taken.
    // With a source text the shaders are built again even when they exist.
    virtual int Compile(VnNodeBase* pRenderNode, void* pUnused, const char* pcSource);
    // The generated HLSL text of this program.
    virtual VnString GetSource();

    int CreateStreamDeclaration();
    int CreateInterleavedDeclaration();
    // The elements of each declaration for a stream layout, end marker
    // included; answers the element count (without the marker).
    static uint32_t BuildStreamElements(uint32_t uiLayout, bool bTangentAsTexCoord,
                                        VnGpuVertexElement (&aOut)[kMaxElements + 1]);
    static uint32_t BuildInterleavedElements(uint32_t uiLayout, bool bTangentAsTexCoord,
                                             VnGpuVertexElement (&aOut)[kMaxElements + 1], uint32_t* puiStride);

    // The code of a stage kept under a file name, checked against this
    // program's key and the generator's stamp; null when missing, damaged or stale.
    std::unique_ptr<VnGpuCompiledShader> LoadCachedCode(const char* pcFileName, VnGpuShaderStage eStage);
    // Writes the code under the file name (replacing the old file whole); 1 or 0.
    int SaveCachedCode(const char* pcFileName, const VnGpuCompiledShader& rCode);

    // --- fields the shader cache and the material code use ---
    uint32_t GetState() const { return m_uiState; }
    void SetState(uint32_t ui) { m_uiState = ui; }
    const uint32_t (&GetKey() const)[8] { return m_auiKey; }
    void SetKey(const uint32_t (&auiKey)[8]);
    uint32_t GetConstantMask() const { return m_uiConstantMask; }
    void SetConstantMask(uint32_t ui) { m_uiConstantMask = ui; }
    uint32_t GetProgramNumber() const { return m_uiProgramNumber; }
    void SetProgramNumber(uint32_t ui) { m_uiProgramNumber = ui; }
    // The declaration for the layout of the mesh being drawn (the shader
    // services say whether its vertices are interleaved). Programs are found by
    // key, and meshes of one key may differ in layout: the declaration of the
    // layout the program was compiled for is made then, the other one the first
    // time a mesh of that layout asks. Null before a successful compile.
    VnGpuVertexDeclaration* GetVertexDeclaration() const;
    VnGpuShader* GetVertexShader() const { return m_pVertexShader; }
    VnGpuShader* GetPixelShader() const { return m_pPixelShader; }
    uint32_t OwnsDeclaration() const { return m_uiOwnsDeclaration; }
    uint32_t GetVertexStride() const { return m_uiVertexStride; }
    // True while the program draws with the debug material's shaders.
    bool IsFallback() const { return m_bBorrowed; }
    // False when neither its own nor borrowed shaders exist: draws with it are skipped.
    bool IsUsable() const { return m_pVertexShader && m_pPixelShader; }
    // The profiles and flags of the last compile.
    const char* GetVertexProfile() const { return m_pcVertexProfile; }
    const char* GetPixelProfile() const { return m_pcPixelProfile; }
    uint32_t GetCompileFlags() const { return m_uiCompileFlags; }

    // The blit manager's shared declaration, taken by programs whose layout is empty.
    static void SetBlitDeclaration(VnGpuVertexDeclaration* pDecl) { ms_pBlitDeclaration = pDecl; }
    static VnGpuVertexDeclaration* GetBlitDeclaration() { return ms_pBlitDeclaration; }
    // The file manager the code-cache files go through (null: the registered one).
    static void SetFileManager(VnFileManager* pFiles) { ms_pFiles = pFiles; }

    // Counts for the benchmark and the statistics.
    static uint32_t GetCompileCount() { return ms_uiCompiles; }
    static uint32_t GetCacheLoadCount() { return ms_uiCacheLoads; }

private:
    static VnFileManager* Files();
    VnShaderCodeFile::Stamp CodeStamp(VnGpuShaderStage eStage) const;
    void ReleaseOwnDeclaration();
    // The declaration of one layout for this program's key: the blit
    // manager's shared one (not owned) for an empty stream layout; false when
    // the device cannot make it.
    bool MakeDeclaration(bool bInterleaved, VnGpuVertexDeclaration*& rpOut, bool& rbOwned, uint32_t* puiStride) const;
    void ReleaseShaders();
    int TakeFallback();
    bool CompileStage(bool bVertex, const VnString& source, const char* pcProfile, const char* pcFileName,
                      VnGpuCompiledShader& rOut);

    uint32_t m_uiState = 0;
    uint32_t m_auiKey[8] = {};
    uint32_t m_uiConstantMask = 0;
    VnGpuVertexDeclaration* m_pDecl = nullptr;
    VnGpuShader* m_pVertexShader = nullptr;
    VnGpuShader* m_pPixelShader = nullptr;
    uint32_t m_uiProgramNumber = 0;
    uint32_t m_uiOwnsDeclaration = 0;
    uint32_t m_uiVertexStride = 0;
    // Our own: the layout m_pDecl was made for, and the declaration of the
    // other layout, made when a mesh of that layout first asks.
    bool m_bDeclInterleaved = false;
    mutable VnGpuVertexDeclaration* m_pOtherDecl = nullptr;
    mutable bool m_bOwnsOtherDecl = false;
    // The program whose objects a fallback borrows (the debug material's).
    const VnShaderProgram* m_pLender = nullptr;
    // Our own: whether the shaders are the debug material's (not released here).
    bool m_bBorrowed = false;
    const char* m_pcVertexProfile = "";
    const char* m_pcPixelProfile = "";
    uint32_t m_uiCompileFlags = 0;

    static inline VnGpuVertexDeclaration* ms_pBlitDeclaration = nullptr;
    static inline VnFileManager* ms_pFiles = nullptr;
    static inline uint32_t ms_uiCompiles = 0;
    static inline uint32_t ms_uiCacheLoads = 0;
    // Depth of fallbacks being taken: a debug program that fails inside one does not fall back again.
    static inline int ms_iFallbackDepth = 0;
};
