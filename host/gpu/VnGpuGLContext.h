// An OpenGL 4.5 core context: on the caller's SDL window (made with
// SDL_WINDOW_OPENGL), or, without one, a surfaceless EGL context on Mesa
// (no display needed), falling back to a hidden SDL window.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

class VnGpuGLContext
{
public:
    // Null on failure with the reason in rsError.
    static std::unique_ptr<VnGpuGLContext> Create(SDL_Window* pWindow, std::string& rsError);
    ~VnGpuGLContext();
    VnGpuGLContext(const VnGpuGLContext&) = delete;
    VnGpuGLContext& operator=(const VnGpuGLContext&) = delete;

    bool MakeCurrent();
    // The window that shows presented frames; null when rendering offscreen only.
    SDL_Window* GetPresentWindow() const { return m_bOwnWindow ? nullptr : m_pWindow; }
    void GetWindowSize(int* piWidth, int* piHeight) const;
    void Swap();
    // Another window made for OpenGL: the context is made current on it, with
    // its drawable size, and its frame swapped; MakeCurrent returns to the
    // context's own window. False for a surfaceless context (it has no windows).
    bool MakeCurrentOn(SDL_Window* pWindow, int* piWidth, int* piHeight);
    void SwapWindow(SDL_Window* pWindow);
    void SetSwapInterval(int iInterval);

private:
    VnGpuGLContext() = default;
    bool CreateEgl(std::string& rsError);
    bool CreateSdl(SDL_Window* pWindow, std::string& rsError);

    SDL_Window* m_pWindow = nullptr;
    bool m_bOwnWindow = false;
    bool m_bOwnSdlVideo = false;
    void* m_pSdlContext = nullptr;
    void* m_pEglDisplay = nullptr;
    void* m_pEglContext = nullptr;
};
