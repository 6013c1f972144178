/*
 * Gives tests two independent ways to real OpenGL: a full device, made and torn down by a fixture
 * around each test, and one bare EGL context shared by the whole program. A helper also prepares a
 * device for shader tests by binding a shader pair, a vertex declaration and a float target.
 * Failures are reported as test failures or as a reason in text, and resources handed to an owner
 * list are released before their device goes.
 */
#include "tests/support/host/VnTestGL.h"

#include "tests/support/host/VnTestShaderPair.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// ADD_FAILURE records the failure without leaving the function, so the caller still gets the null
// pointer and must check for it.
std::unique_ptr<VnGpuGLDevice> VnTestMakeGLDevice(const VnGpuPresentParameters& rParams)
{
    std::string sError;
    std::unique_ptr<VnGpuGLDevice> pDevice = VnGpuGLDevice::Create(rParams, nullptr, sError);
    if (!pDevice) ADD_FAILURE() << "no OpenGL device: " << sError;
    return pDevice;
}

std::unique_ptr<VnGpuGLDevice> VnTestMakeGLDevice(uint32_t uiWidth, uint32_t uiHeight)
{
    VnGpuPresentParameters params;
    params.m_uiBackBufferWidth = uiWidth;
    params.m_uiBackBufferHeight = uiHeight;
    params.m_eBackBufferFormat = VnGpuFmt_A8R8G8B8;
    return VnTestMakeGLDevice(params);
}

void VnTestGLDeviceFixture::SetUp()
{
    m_pDevice = VnTestMakeGLDevice(m_uiWidth, m_uiHeight);
    // A failed assertion returns from SetUp, so SetUpDevice never sees a null device. GoogleTest
    // then skips the test body but still runs TearDown, which copes with an empty list and a null
    // device.
    ASSERT_TRUE(m_pDevice);
    SetUpDevice();
}

void VnTestGLDeviceFixture::ReleaseOwned()
{
    for (VnGpuResource* p : m_Owned) p->Release();
    // Emptying the list lets a test call this early: TearDown then finds nothing to release twice.
    m_Owned.clear();
}

void VnTestGLDeviceFixture::TearDown()
{
    ReleaseOwned();
    m_pDevice.reset();
}

namespace
{
// Built on the first Get, it keeps either a ready context or the reason there is none; a failed
// attempt is not repeated. The context is never destroyed here and lasts until the process ends.
class BareContext
{
public:
    static BareContext& Get()
    {
        static BareContext s_context;
        return s_context;
    }
    bool MakeCurrent() const
    {
        return m_bReady && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }
    const std::string& Why() const { return m_sWhy; }

private:
    BareContext()
    {
        // An extension entry point has to be looked up at run time. The surfaceless platform needs
        // no display server; without it, the default display is tried.
        auto pfnGetPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (pfnGetPlatformDisplay)
            m_display = pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY) m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint iMajor = 0;
        EGLint iMinor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &iMajor, &iMinor)) {
            m_sWhy = "no EGL display";
            return;
        }
        // EGL creates contexts for the API bound on the thread, which is OpenGL ES by default, so
        // this must come before eglCreateContext.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            m_sWhy = "EGL offers no desktop OpenGL";
            return;
        }
        const EGLint aiConfig[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint iConfigs = 0;
        eglChooseConfig(m_display, aiConfig, &config, 1, &iConfigs);
        const EGLint aiContext[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // The context is only made current without a surface, so it can be made without a config
        // when none matches.
        m_context = eglCreateContext(m_display, iConfigs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, aiContext);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            m_sWhy = "no OpenGL 4.5 core context";
            return;
        }
        m_bReady = true;
    }

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_bReady = false;
    std::string m_sWhy;
};
} // namespace

::testing::AssertionResult VnTestBindShadersAndFloatTarget(VnGpuDevice& rDevice, const std::string& sText,
                                                           const VnGpuVertexElement* pDecl, uint32_t uiWidth,
                                                           uint32_t uiHeight, std::vector<VnGpuResource*>& rOwned,
                                                           VnGpuSurface*& rpTarget)
{
    VnGpuShader* pVs = nullptr;
    VnGpuShader* pPs = nullptr;
    ::testing::AssertionResult made = VnTestMakeShaderPair(rDevice, sText, pVs, pPs);
    if (!made) return made;
    // Each object joins rOwned as soon as it exists, so a later step that fails still leaves it
    // for the caller to release.
    rOwned.push_back(pVs);
    rOwned.push_back(pPs);
    VnGpuVertexDeclaration* pDeclaration = nullptr;
    if (rDevice.CreateVertexDeclaration(pDecl, &pDeclaration) != VnGpu_OK)
        return ::testing::AssertionFailure() << "CreateVertexDeclaration";
    rOwned.push_back(pDeclaration);
    rDevice.SetVertexShader(pVs);
    rDevice.SetPixelShader(pPs);
    rDevice.SetVertexDeclaration(pDeclaration);

    VnGpuTexture* pTarget = nullptr;
    if (rDevice.CreateTexture(uiWidth, uiHeight, 1, VnGpuUsage_RenderTarget, VnGpuFmt_A32B32G32R32F, VnGpuPool_Default,
                              &pTarget) != VnGpu_OK)
        return ::testing::AssertionFailure() << "CreateTexture of the float target";
    rOwned.push_back(pTarget);
    rpTarget = nullptr;
    if (pTarget->GetSurfaceLevel(0, &rpTarget) != VnGpu_OK) return ::testing::AssertionFailure() << "GetSurfaceLevel";
    // The pointer is good only until the caller releases the texture through rOwned.
    rpTarget->Release(); // the texture keeps its surface
    if (rDevice.SetRenderTarget(0, rpTarget) != VnGpu_OK) return ::testing::AssertionFailure() << "SetRenderTarget";
    // Without these two, the depth test or a triangle's winding could drop pixels the test
    // expects.
    rDevice.SetRenderState(VnGpuRS_ZEnable, 0);
    rDevice.SetRenderState(VnGpuRS_CullMode, VnGpuCull_None);
    return ::testing::AssertionSuccess();
}

bool VnTestMakeGLContextCurrent(std::string& rsWhy)
{
    if (BareContext::Get().MakeCurrent()) return true;
    // Why is empty when the context was made but could not be made current this time.
    rsWhy = BareContext::Get().Why().empty() ? "the context could not be made current" : BareContext::Get().Why();
    return false;
}

void VnTestGLContextFixture::SetUp()
{
    std::string sWhy;
    ASSERT_TRUE(VnTestMakeGLContextCurrent(sWhy)) << "OpenGL unavailable: " << sWhy;
}
