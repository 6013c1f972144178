/*
 * Each stage is compiled into a shader object of its own, both are attached to one program, and
 * the shader objects are released whether or not linking works. The caller therefore owns only the
 * returned program, and 0 means failure because GL gives that name to no program.
 */
#include "host/gpu/VnGpuGLProgram.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace
{

GLuint CompileStage(GLenum eStage, const std::string& sText, std::string& rsLog)
{
    GLuint uiShader = glCreateShader(eStage);
    const char* pcText = sText.c_str();
    glShaderSource(uiShader, 1, &pcText, nullptr);
    glCompileShader(uiShader);
    GLint iOk = 0;
    glGetShaderiv(uiShader, GL_COMPILE_STATUS, &iOk);
    if (!iOk) {
        // A log longer than 2047 characters is cut there.
        char acLog[2048] = {};
        glGetShaderInfoLog(uiShader, sizeof(acLog) - 1, nullptr, acLog);
        rsLog += acLog;
        glDeleteShader(uiShader);
        return 0;
    }
    return uiShader;
}

} // namespace

uint32_t VnGpuGLLinkProgram(const std::string& sVertexGlsl, const std::string& sPixelGlsl, std::string& rsLog)
{
    GLuint uiVs = CompileStage(GL_VERTEX_SHADER, sVertexGlsl, rsLog);
    // Compiled even when the vertex stage failed, so that one call collects the errors of both
    // stages in rsLog.
    GLuint uiPs = CompileStage(GL_FRAGMENT_SHADER, sPixelGlsl, rsLog);
    if (!uiVs || !uiPs) {
        if (uiVs) glDeleteShader(uiVs);
        if (uiPs) glDeleteShader(uiPs);
        return 0;
    }
    GLuint uiProgram = glCreateProgram();
    glAttachShader(uiProgram, uiVs);
    glAttachShader(uiProgram, uiPs);
    glLinkProgram(uiProgram);
    // The program keeps what it needs; the stages go with it.
    glDeleteShader(uiVs);
    glDeleteShader(uiPs);
    GLint iOk = 0;
    glGetProgramiv(uiProgram, GL_LINK_STATUS, &iOk);
    if (!iOk) {
        char acLog[2048] = {};
        glGetProgramInfoLog(uiProgram, sizeof(acLog) - 1, nullptr, acLog);
        rsLog += acLog;
        glDeleteProgram(uiProgram);
        return 0;
    }
    return uiProgram;
}
