/*
 * Gets an OpenGL 4.5 core context current and hides which library supplied it. Create uses SDL for
 * a given window, or else tries surfaceless EGL first and a hidden SDL window second. What has
 * been acquired is noted in members along the way, so the destructor can undo a half-finished
 * attempt. Later calls choose by m_pSdlContext, and m_bOwnWindow keeps the hidden window from
 * being sized, swapped or offered for presenting.
 */
#include "host/gpu/VnGpuGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

std::unique_ptr<VnGpuGLContext> VnGpuGLContext::Create(SDL_Window* pWindow, std::string& rsError)
{
    std::unique_ptr<VnGpuGLContext> pContext(new VnGpuGLContext());
    if (pWindow) {
        if (!pContext->CreateSdl(pWindow, rsError)) return nullptr;
        return pContext;
    }
    // Kept apart from rsError so that, if the hidden window fails too, the caller reads both
    // reasons.
    std::string sEglError;
    if (pContext->CreateEgl(sEglError)) return pContext;
    // No surfaceless EGL: a hidden window of our own carries the context.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            rsError = sEglError + "; SDL video: " + SDL_GetError();
            return nullptr;
        }
        pContext->m_bOwnSdlVideo = true;
    }
    SDL_Window* pHidden = SDL_CreateWindow("Vornic offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!pHidden) {
        rsError = sEglError + "; hidden window: " + SDL_GetError();
        return nullptr;
    }
    // Set before CreateSdl, which stores the window first: if the context then fails, the
    // destructor destroys the hidden window.
    pContext->m_bOwnWindow = true;
    if (!pContext->CreateSdl(pHidden, rsError)) {
        rsError = sEglError + "; " + rsError;
        return nullptr;
    }
    return pContext;
}

bool VnGpuGLContext::CreateEgl(std::string& rsError)
{
    auto pfnGetPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!pfnGetPlatformDisplay) {
        rsError = "EGL: no platform displays";
        return false;
    }
    EGLDisplay display = pfnGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint iMajor = 0, iMinor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &iMajor, &iMinor)) {
        rsError = "EGL: no surfaceless display";
        return false;
    }
    // Stored before the context exists, so that the destructor can release what the later steps
    // made even if one of them fails.
    m_pEglDisplay = display;
    // The API bound here decides what kind of context eglCreateContext makes; EGL's default is
    // OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        rsError = "EGL: no OpenGL API";
        return false;
    }
    const EGLint aiAttribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, aiAttribs);
    if (context == EGL_NO_CONTEXT) {
        rsError = "EGL: no OpenGL 4.5 core context";
        return false;
    }
    m_pEglContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        rsError = "EGL: context cannot be made current without a surface";
        return false;
    }
    return true;
}

// The attributes must be set before the context is created, as SDL reads them at that moment. The
// window is only borrowed unless m_bOwnWindow is set.
bool VnGpuGLContext::CreateSdl(SDL_Window* pWindow, std::string& rsError)
{
    m_pWindow = pWindow;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_pSdlContext = SDL_GL_CreateContext(pWindow);
    if (!m_pSdlContext) {
        rsError = std::string("SDL: no OpenGL 4.5 core context: ") + SDL_GetError();
        return false;
    }
    return SDL_GL_MakeCurrent(pWindow, m_pSdlContext) == 0;
}

// Unbinds the EGL context before destroying it, and takes SDL down in reverse order: context,
// window, video subsystem, the last two only if this object brought them up.
VnGpuGLContext::~VnGpuGLContext()
{
    if (m_pEglDisplay) {
        eglMakeCurrent(m_pEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_pEglContext) eglDestroyContext(m_pEglDisplay, m_pEglContext);
        // The display stays initialised: the driver is loaded once per process.
    }
    if (m_pSdlContext) SDL_GL_DeleteContext(m_pSdlContext);
    if (m_bOwnWindow && m_pWindow) SDL_DestroyWindow(m_pWindow);
    if (m_bOwnSdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VnGpuGLContext::MakeCurrent()
{
    if (m_pSdlContext) return SDL_GL_MakeCurrent(m_pWindow, m_pSdlContext) == 0;
    return eglMakeCurrent(m_pEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_pEglContext) == EGL_TRUE;
}

// Leaves 0 x 0 for surfaceless and hidden-window contexts. The size is in pixels, which can differ
// from SDL's window units on high-density displays.
void VnGpuGLContext::GetWindowSize(int* piWidth, int* piHeight) const
{
    *piWidth = *piHeight = 0;
    if (m_pWindow && !m_bOwnWindow) SDL_GL_GetDrawableSize(m_pWindow, piWidth, piHeight);
}

void VnGpuGLContext::Swap()
{
    if (m_pWindow && !m_bOwnWindow) SDL_GL_SwapWindow(m_pWindow);
}

bool VnGpuGLContext::MakeCurrentOn(SDL_Window* pWindow, int* piWidth, int* piHeight)
{
    *piWidth = *piHeight = 0;
    if (!m_pSdlContext || !pWindow || !(SDL_GetWindowFlags(pWindow) & SDL_WINDOW_OPENGL)) return false;
    if (SDL_GL_MakeCurrent(pWindow, m_pSdlContext) != 0) return false;
    SDL_GL_GetDrawableSize(pWindow, piWidth, piHeight);
    return true;
}

void VnGpuGLContext::SwapWindow(SDL_Window* pWindow)
{
    if (m_pSdlContext && pWindow) SDL_GL_SwapWindow(pWindow);
}

void VnGpuGLContext::SetSwapInterval(int iInterval)
{
    if (m_pSdlContext && !m_bOwnWindow) SDL_GL_SetSwapInterval(iInterval);
}
