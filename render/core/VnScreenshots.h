// Screenshots: the back buffer saved as an uncompressed 32-bit TGA file, a
// texture saved under the same naming rule, and the back buffer copied into a
// texture. The window manager owns one VnScreenshots and calls it on the main
// thread after a frame has been rendered.
//
// Files are named "<user>_<yyyy>_<mm>_<dd>_<hh>_<mm>_<s><suffix>.tga" from the
// local time (seconds not zero-padded). A second screenshot of the same name
// gets a counter ("_1", "_2", ...) before ".tga" instead of overwriting the
// first. The folder comes from the application's output-folder text: "."
// means "Screenshots" under the current directory, any other text a folder
// under the current directory; drive and absolute forms and ".." are refused
// (the text comes from outside the engine), as are suffixes that are not part
// of a plain file name. Every failure is logged and the game goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/containers/VnString.h"
#include "host/os/VnHostTime.h"

class VnGpuDevice;

// Size of the TGA header written before the pixels.
inline constexpr uint32_t VN_TGA_HEADER_SIZE = 18;
// How many counters are tried for one name before the screenshot is given up.
inline constexpr int VN_SCREENSHOT_MAX_COUNTER = 999;

// What the screenshot code needs of a texture (the texture classes implement
// it): its size, saving itself to a file (TGA for plain textures, DDS for cube
// textures) and taking packed pixels.
class VnScreenshotTexture
{
public:
    virtual ~VnScreenshotTexture() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // 1 when the file was written.
    virtual int SaveToFile(const char* pcPath) = 0;
    // Rows of uiRowBytes, top to bottom, 4 bytes a pixel as the back buffer holds them.
    virtual void Upload(const uint8_t* pBytes, size_t uiSize, uint32_t uiRowBytes, uint32_t uiWord) = 0;
};

class VnScreenshots
{
public:
    using ClockFunction = void (*)(VnHostDateTime& out);

    VnScreenshots();

    // The application's output-folder text ("." by default).
    void SetOutputFolder(const char* pcText) { m_outputFolder = pcText ? pcText : ""; }
    const std::string& GetOutputFolder() const { return m_outputFolder; }
    // The folder that stands for the current directory: $XDG_DATA_HOME/Corvane unless set; empty: the
    // process's own.
    void SetBaseFolder(const char* pcFolder) { m_baseFolder = pcFolder ? pcFolder : ""; }
    // The name the files begin with; empty: the user's login name.
    void SetUserName(const char* pcName) { m_userName = pcName ? pcName : ""; }
    // The local time the names are made from (the host's by default).
    void SetClock(ClockFunction pfnClock) { m_pfnClock = pfnClock ? pfnClock : &VnHostGetLocalTime; }

    // Window manager slot 121: the back buffer (A8R8G8B8 or X8R8G8B8) of the
    // device, uiWidth x uiHeight pixels from its top-left corner (0, or more
    // than the buffer holds: the buffer's size). The path written goes to
    // pOutPath when given. 1 when the file was written.
    int SaveScreenshot(VnGpuDevice* pDevice, uint32_t uiWidth, uint32_t uiHeight, VnString* pOutPath,
                       const char* pcSuffix);
    // Window manager slot 122: the back buffer's top-left corner, as large as
    // the texture, goes to the texture's upload (rows the buffer lacks are
    // zero). 1 when the texture got its pixels.
    int CopyBackBufferToTexture(VnGpuDevice* pDevice, VnScreenshotTexture* pTexture, uint32_t uiWord);
    // Window manager slot 123: the texture saves itself under a screenshot
    // name, once the folder has been found writable. 1 when it did.
    int SaveTextureScreenshot(VnScreenshotTexture* pTexture, const char* pcSuffix);

    // The folder of the screenshot files ("" for the current directory);
    // false (logged) when the output-folder text is refused.
    bool FormFolder(std::string& out) const;
    // The file name for the time, suffix and counter (0: none).
    std::string FormFileName(const VnHostDateTime& rTime, const char* pcSuffix, int iCounter) const;

private:
    // Picks a path that names no file yet and opens it for writing, creating
    // the folders on the way; the descriptor, or -1 (logged).
    int OpenNewFile(const char* pcSuffix, std::string& rPath) const;

    std::string m_outputFolder = ".";
    std::string m_baseFolder;
    std::string m_userName;
    ClockFunction m_pfnClock = &VnHostGetLocalTime;
};

// Creates every folder along the path: at each '\\' or '/', the prefix up to
// that separator (existing folders are no error). 1 when the folder up to the
// last separator exists afterwards (or the path has none).
int VnCreateDirectoryPath(const char* pcPath);
