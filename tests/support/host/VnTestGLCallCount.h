// Counts the OpenGL calls a program makes through the entry points below, for
// tests and benchmarks that pin how many calls a device sends per draw.
//
// Include this header in exactly one source file of a program: it defines
// those entry points itself (interposition), so every call the program and
// the libraries linked into it make to them is counted and passed on to the
// driver's own. The list covers every call of the device's draw and state
// paths; calls outside it are not counted.
#pragma once

// Replaces a fixed list of OpenGL entry points with wrappers that count each call and then pass it
// to the real function. On its first call a wrapper looks up that function and claims a slot in
// the table of names; every call then raises both the shared total and the wrapper's own slot.
// Nothing here resets the counts, so a caller measures by difference: a total of 1200 before ten
// draws and 1260 after them means 6 calls a draw. This macro must be defined before the OpenGL
// header is included, so that the header declares the functions the wrappers define.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdint>

// Calls counted so far in this program.
inline uint64_t g_uiVnTestGLCalls = 0;

// The same calls by entry point, in the order each was first called (for a
// benchmark that reports which calls repeat).
struct VnTestGLNamedCount
{
    // Points at the string literal the macro makes from the entry point's name, so it stays valid
    // for the whole program and is not freed.
    const char* m_pcName;
    uint64_t m_uiCalls;
};
// Must be at least the number of wrapped entry points, as each one takes a slot on its first call
// and the index is not checked against this size. The 56 below leave 40 slots free.
inline constexpr uint32_t kVnTestGLNames = 96;
// Only the first g_uiVnTestGLNameCount entries are filled; the rest stay zero, with a null name,
// so a reader should stop at that count.
inline VnTestGLNamedCount g_aVnTestGLCallsByName[kVnTestGLNames];
// Atomic because two different entry points may be called for the first time on two threads at
// once, and each must get its own slot.
inline std::atomic<uint32_t> g_uiVnTestGLNameCount{0};

// Claims the next free slot for a name and returns the address of its counter. The wrapper keeps
// that address, which is possible because the table is a fixed array that never moves. If
// glUseProgram is the first entry point called and glEnable the second, they get slots 0 and 1,
// whatever their order in the list below.
inline uint64_t* VnTestGLNameSlot(const char* pcName)
{
    // fetch_add returns the value before the addition, which is the index of the slot just
    // claimed.
    const uint32_t ui = g_uiVnTestGLNameCount.fetch_add(1);
    g_aVnTestGLCallsByName[ui] = {pcName, 0};
    return &g_aVnTestGLCallsByName[ui].m_uiCalls;
}

inline void* VnTestRealGL(const char* pcName)
{
    // RTLD_NEXT searches only the libraries loaded after the object holding this code. An ordinary
    // lookup could find the wrapper of the same name, which would then call itself without end.
    void* p = dlsym(RTLD_NEXT, pcName);
    // A driver need not export every function as a library symbol, so EGL is asked for those the
    // search does not find.
    if (!p) p = reinterpret_cast<void*>(eglGetProcAddress(pcName));
    return p;
}

// Both params and args carry their own parentheses, so params serves as the wrapper's parameter
// list and as part of the pointer type, and args completes the call: glEnable ends in "return
// s_pfn (a);". The same return works for void functions, since C++ lets them return a void
// expression. C linkage keeps the plain name that callers link to. The two statics belong to each
// wrapper separately and are set once, on its first call, so later calls do no lookup.
#define VN_COUNTED(ret, name, params, args)                                                                            \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        static auto s_pfn = reinterpret_cast<ret(*) params>(VnTestRealGL(#name));                                      \
        static uint64_t* s_puiByName = VnTestGLNameSlot(#name);                                                        \
        ++g_uiVnTestGLCalls;                                                                                           \
        ++*s_puiByName;                                                                                                \
        return s_pfn args;                                                                                             \
    }

// To count another entry point, add a line with the return type and parameter types the OpenGL
// header declares, and pass the arguments on in the same order; a different return type will not
// compile. Queries and waits count like draws, so a glGetError after a draw adds one to the total.
VN_COUNTED(void, glEnable, (GLenum a), (a))
VN_COUNTED(void, glDisable, (GLenum a), (a))
VN_COUNTED(void, glDepthFunc, (GLenum a), (a))
VN_COUNTED(void, glDepthMask, (GLboolean a), (a))
VN_COUNTED(void, glDepthRangef, (GLfloat a, GLfloat b), (a, b))
VN_COUNTED(void, glCullFace, (GLenum a), (a))
VN_COUNTED(void, glFrontFace, (GLenum a), (a))
VN_COUNTED(void, glPolygonMode, (GLenum a, GLenum b), (a, b))
VN_COUNTED(void, glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
VN_COUNTED(void, glBlendFunc, (GLenum a, GLenum b), (a, b))
VN_COUNTED(void, glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
VN_COUNTED(void, glBlendEquation, (GLenum a), (a))
VN_COUNTED(void, glBlendEquationSeparate, (GLenum a, GLenum b), (a, b))
VN_COUNTED(void, glBlendColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
VN_COUNTED(void, glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
VN_COUNTED(void, glStencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d))
VN_COUNTED(void, glStencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
VN_COUNTED(void, glStencilMask, (GLuint a), (a))
VN_COUNTED(void, glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
VN_COUNTED(void, glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
VN_COUNTED(void, glSamplerParameteri, (GLuint a, GLenum b, GLint c), (a, b, c))
VN_COUNTED(void, glSamplerParameterf, (GLuint a, GLenum b, GLfloat c), (a, b, c))
VN_COUNTED(void, glSamplerParameterfv, (GLuint a, GLenum b, const GLfloat* c), (a, b, c))
VN_COUNTED(void, glBindSampler, (GLuint a, GLuint b), (a, b))
VN_COUNTED(void, glBindTextureUnit, (GLuint a, GLuint b), (a, b))
VN_COUNTED(void, glUseProgram, (GLuint a), (a))
VN_COUNTED(void, glProgramUniform1i, (GLuint a, GLint b, GLint c), (a, b, c))
VN_COUNTED(void, glProgramUniform1f, (GLuint a, GLint b, GLfloat c), (a, b, c))
VN_COUNTED(void, glProgramUniform4f, (GLuint a, GLint b, GLfloat c, GLfloat d, GLfloat e, GLfloat f),
           (a, b, c, d, e, f))
VN_COUNTED(void, glProgramUniform4fv, (GLuint a, GLint b, GLsizei c, const GLfloat* d), (a, b, c, d))
VN_COUNTED(void, glNamedBufferSubData, (GLuint a, GLintptr b, GLsizeiptr c, const void* d), (a, b, c, d))
VN_COUNTED(void, glCreateBuffers, (GLsizei a, GLuint* b), (a, b))
VN_COUNTED(void, glDeleteBuffers, (GLsizei a, const GLuint* b), (a, b))
VN_COUNTED(void, glNamedBufferData, (GLuint a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))
VN_COUNTED(void, glInvalidateBufferData, (GLuint a), (a))
VN_COUNTED(void, glBindBufferBase, (GLenum a, GLuint b, GLuint c), (a, b, c))
VN_COUNTED(void, glBindBufferRange, (GLenum a, GLuint b, GLuint c, GLintptr d, GLsizeiptr e), (a, b, c, d, e))
VN_COUNTED(void, glBindVertexArray, (GLuint a), (a))
VN_COUNTED(void, glEnableVertexArrayAttrib, (GLuint a, GLuint b), (a, b))
VN_COUNTED(void, glDisableVertexArrayAttrib, (GLuint a, GLuint b), (a, b))
VN_COUNTED(void, glVertexArrayAttribFormat, (GLuint a, GLuint b, GLint c, GLenum d, GLboolean e, GLuint f),
           (a, b, c, d, e, f))
VN_COUNTED(void, glVertexArrayAttribBinding, (GLuint a, GLuint b, GLuint c), (a, b, c))
VN_COUNTED(void, glVertexArrayVertexBuffer, (GLuint a, GLuint b, GLuint c, GLintptr d, GLsizei e), (a, b, c, d, e))
VN_COUNTED(void, glVertexArrayElementBuffer, (GLuint a, GLuint b), (a, b))
VN_COUNTED(void, glVertexAttrib4f, (GLuint a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e))
VN_COUNTED(void, glBindFramebuffer, (GLenum a, GLuint b), (a, b))
VN_COUNTED(void, glNamedFramebufferTexture, (GLuint a, GLenum b, GLuint c, GLint d), (a, b, c, d))
VN_COUNTED(void, glNamedFramebufferTextureLayer, (GLuint a, GLenum b, GLuint c, GLint d, GLint e), (a, b, c, d, e))
VN_COUNTED(GLenum, glCheckNamedFramebufferStatus, (GLuint a, GLenum b), (a, b))
VN_COUNTED(void, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
VN_COUNTED(void, glDrawElements, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))
VN_COUNTED(void, glDrawElementsBaseVertex, (GLenum a, GLsizei b, GLenum c, const void* d, GLint e), (a, b, c, d, e))
VN_COUNTED(GLsync, glFenceSync, (GLenum a, GLbitfield b), (a, b))
VN_COUNTED(GLenum, glClientWaitSync, (GLsync a, GLbitfield b, GLuint64 c), (a, b, c))
VN_COUNTED(void, glDeleteSync, (GLsync a), (a))
VN_COUNTED(GLenum, glGetError, (), ())

#undef VN_COUNTED
