/*
 * Saves the back buffer or a texture as a TGA file under a fresh name, and copies the back buffer
 * into a texture. ReadBackBuffer turns the locked surface into tightly packed rows, which
 * SaveScreenshot writes behind a TGA header and CopyBackBufferToTexture uploads. Both saving paths
 * get their file from OpenNewFile, which joins FormFolder and FormFileName and tries counters
 * until a name is free. Failures are reported as 0, false or -1, and most of them are logged where
 * they are found.
 */
#include "render/core/VnScreenshots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuDevice.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/files/VnPcFileSystem.h"

namespace
{
// TGA sizes are 16-bit fields.
constexpr uint32_t kTgaMaxEdge = 0xFFFF;

// Both formats take 4 bytes per pixel, as the row sizes below assume, and lie in memory as blue,
// green, red, alpha. That is the order of a 32-bit TGA, so pixels are written without conversion.
bool IsSavedFormat(VnGpuFormat eFormat) { return eFormat == VnGpuFmt_A8R8G8B8 || eFormat == VnGpuFmt_X8R8G8B8; }

// Reads the top-left uiWidth x uiHeight pixels of the back buffer into packed
// rows of uiRowBytes (zero beyond the buffer). The sizes are cut to the buffer
// when bClamp is set. False (logged) when there is nothing to read.
bool ReadBackBuffer(VnGpuDevice* pDevice, uint32_t& uiWidth, uint32_t& uiHeight, bool bClamp, std::vector<uint8_t>& out)
{
    if (!pDevice) {
        VnLog("Screenshot: no device.");
        return false;
    }
    // From a successful fetch on, the surface reference is ours, and every exit below has to
    // release it.
    VnGpuSurface* pSurface = nullptr;
    if (pDevice->GetBackBuffer(&pSurface) != VnGpu_OK || !pSurface) {
        VnLog("Screenshot: the back buffer cannot be fetched.");
        return false;
    }
    VnGpuSurfaceDesc desc;
    pSurface->GetDesc(&desc);
    if (!IsSavedFormat(desc.m_eFormat)) {
        pSurface->Release();
        VnLog("Screenshot: the back buffer's format %d is not 32-bit RGB; nothing saved.",
              static_cast<int>(desc.m_eFormat));
        return false;
    }
    // The sizes are references, so the caller sees the cut values; 0 asks for the full edge of the
    // buffer.
    if (bClamp) {
        // A caller's size larger than the buffer would read past the locked rows.
        if (uiWidth == 0 || uiWidth > desc.m_uiWidth) uiWidth = desc.m_uiWidth;
        if (uiHeight == 0 || uiHeight > desc.m_uiHeight) uiHeight = desc.m_uiHeight;
    }
    VnGpuLockedRect locked;
    if (pSurface->LockRect(&locked, nullptr, VnGpuLock_ReadOnly) != VnGpu_OK || !locked.m_pBits) {
        pSurface->Release();
        VnLog("Screenshot: the back buffer cannot be locked.");
        return false;
    }
    const uint32_t uiRowBytes = uiWidth * 4;
    // Without clamping the request may exceed the buffer. A 1024x1024 request on an 800x600 buffer
    // copies 600 rows of 3200 bytes into rows of 4096; the other 896 bytes of each row and the
    // last 424 rows keep the zeros from assign.
    const uint32_t uiCopyRows = std::min(uiHeight, desc.m_uiHeight);
    const uint32_t uiCopyBytes = std::min(uiWidth, desc.m_uiWidth) * 4;
    out.assign(static_cast<size_t>(uiRowBytes) * uiHeight, 0);
    const uint8_t* pBits = static_cast<const uint8_t*>(locked.m_pBits);
    // Source rows are a pitch apart, which may be more than the pixels need, while the output rows
    // are packed; one single copy would skew the image.
    for (uint32_t uiRow = 0; uiRow < uiCopyRows; ++uiRow)
        std::memcpy(out.data() + static_cast<size_t>(uiRow) * uiRowBytes,
                    pBits + static_cast<size_t>(uiRow) * static_cast<uint32_t>(locked.m_iPitch), uiCopyBytes);
    pSurface->UnlockRect();
    pSurface->Release();
    return true;
}

bool WriteAll(int iFile, const void* pBytes, size_t uiCount)
{
    // A short write counts as a failure, just like an error.
    return VnHostFileWrite(iFile, pBytes, uiCount) == static_cast<int64_t>(uiCount);
}
} // namespace

// Makes the folders above the last separator; what follows it is taken as a file name and not
// created. For "a/b/c.tga" it makes "a", then "a/b". Returns 1 when the parent folder exists at
// the end.
int VnCreateDirectoryPath(const char* pcPath)
{
    if (!pcPath) return 0;
    std::string path(pcPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t uiLast = path.find_last_of('/');
    // A bare file name has no parent to make.
    if (uiLast == std::string::npos) return 1;
    for (size_t i = 0; i <= uiLast; ++i) {
        // A leading separator is the root, and the text before it would be an empty path.
        if (path[i] != '/' || i == 0) continue;
        // The result is ignored because a folder that already exists is no failure; the check of
        // the last parent below decides.
        VnHostMakeFolder(path.substr(0, i).c_str());
    }
    return uiLast == 0 || VnHostGetPathKind(path.substr(0, uiLast).c_str()) == VN_HOST_PATH_FOLDER ? 1 : 0;
}

// Screenshots go to the user's data folder ($XDG_DATA_HOME/Corvane/...), never into the data tree or
// wherever the program was started from; without a home folder, the current folder as before.
VnScreenshots::VnScreenshots()
{
    const std::string data = VnHostGetDataFolder();
    if (!data.empty()) m_baseFolder = data + "/Corvane";
}

// An output folder of "." stands for "Screenshots" and an empty one for the base folder itself.
// Any other value is rebuilt piece by piece below the base; out is only meaningful when true is
// returned.
bool VnScreenshots::FormFolder(std::string& out) const
{
    out = m_baseFolder;
    std::string sub;
    if (m_outputFolder == ".") {
        sub = "Screenshots";
    } else if (!m_outputFolder.empty()) {
        // A leading separator or a colon could name a place outside the base folder, such as a
        // root or a drive.
        if (VnIsPathSeparator(m_outputFolder[0]) || m_outputFolder.find(':') != std::string::npos) {
            VnLog("Screenshot folder \"%s\" refused: only folders under the current directory are written.",
                  m_outputFolder.c_str());
            return false;
        }
        size_t uiStart = 0;
        while (uiStart <= m_outputFolder.size()) {
            // Empty pieces from doubled or trailing separators are dropped, so "shots//day1/"
            // becomes "shots/day1". One piece that is not a plain name refuses the whole folder.
            size_t uiEnd = uiStart;
            while (uiEnd < m_outputFolder.size() && !VnIsPathSeparator(m_outputFolder[uiEnd])) ++uiEnd;
            const std::string component = m_outputFolder.substr(uiStart, uiEnd - uiStart);
            if (!component.empty()) {
                if (!VnPathIsPlainName(component.c_str())) {
                    VnLog("Screenshot folder \"%s\" refused: \"%s\" is not a plain folder name.",
                          m_outputFolder.c_str(), component.c_str());
                    return false;
                }
                if (!sub.empty()) sub += '/';
                sub += component;
            }
            uiStart = uiEnd + 1;
        }
    }
    // With no base folder the result stays relative to the current folder.
    if (!sub.empty()) out = out.empty() ? sub : out + "/" + sub;
    return true;
}

std::string VnScreenshots::FormFileName(const VnHostDateTime& t, const char* pcSuffix, int iCounter) const
{
    // A user name set on this object wins over the host's, and "NoName" stands in when both are
    // empty.
    std::string user = m_userName.empty() ? VnHostGetUserName() : m_userName;
    if (user.empty()) user = "NoName";
    char acName[VN_PATH_BUFFER_SIZE];
    // An overlong user name or suffix is cut at the buffer's end; the counter and extension are
    // added afterwards, so they survive the cut and the names still differ.
    std::snprintf(acName, sizeof(acName), "%s_%04d_%02d_%02d_%02d_%02d_%d%s", user.c_str(), t.m_iYear, t.m_iMonth,
                  t.m_iDay, t.m_iHour, t.m_iMinute, t.m_iSecond, pcSuffix ? pcSuffix : "");
    std::string name(acName);
    // Counter 0 leaves the name bare; counter 2 puts "_2" after the suffix, just before ".tga".
    if (iCounter > 0) {
        name += '_';
        name += std::to_string(iCounter);
    }
    return name + ".tga";
}

// Returns an open file that the caller must close, with its path in rPath, or a negative value. On
// failure rPath may already hold the last path tried.
int VnScreenshots::OpenNewFile(const char* pcSuffix, std::string& rPath) const
{
    std::string folder;
    if (!FormFolder(folder)) return -1;
    VnHostDateTime now;
    // The time is read once, so only the counter changes between attempts.
    m_pfnClock(now);
    for (int iCounter = 0; iCounter <= VN_SCREENSHOT_MAX_COUNTER; ++iCounter) {
        const std::string name = FormFileName(now, pcSuffix, iCounter);
        // The user name and the suffix are free text, so the finished name is checked before it is
        // joined to the folder.
        if (!VnPathIsPlainName(name.c_str())) {
            VnLog("Screenshot name \"%s\" refused: not a plain file name.", name.c_str());
            return -1;
        }
        rPath = folder.empty() ? name : folder + "/" + name;
        if (rPath.size() > VN_PATH_MAX_LENGTH) {
            VnLog("Screenshot path \"%s\" is too long.", rPath.c_str());
            return -1;
        }
        // Anything already at this path, file or folder, moves on to the next counter, so earlier
        // screenshots are not overwritten.
        if (VnHostGetPathKind(rPath.c_str()) != VN_HOST_PATH_NONE) continue;
        int iFile = VnHostFileOpenWrite(rPath.c_str());
        // The first failure may just mean a missing folder: make the parents and try once more. A
        // second failure ends the search, since another counter would not help.
        if (iFile < 0) {
            VnCreateDirectoryPath(rPath.c_str());
            iFile = VnHostFileOpenWrite(rPath.c_str());
        }
        if (iFile < 0) VnLog("Screenshot \"%s\" cannot be created; nothing saved.", rPath.c_str());
        return iFile;
    }
    // Counter 0 is an attempt too, hence the added 1.
    VnLog("Screenshot: %d screenshots named \"%s\" already exist; nothing saved.", VN_SCREENSHOT_MAX_COUNTER + 1,
          FormFileName(now, pcSuffix, 0).c_str());
    return -1;
}

int VnScreenshots::SaveScreenshot(VnGpuDevice* pDevice, uint32_t uiWidth, uint32_t uiHeight, VnString* pOutPath,
                                  const char* pcSuffix)
{
    std::vector<uint8_t> pixels;
    // The pixels are read before any file is made, so a failed read leaves nothing on disk. Both
    // sizes come back cut to the buffer.
    if (!ReadBackBuffer(pDevice, uiWidth, uiHeight, true, pixels)) return 0;
    if (uiWidth == 0 || uiHeight == 0 || uiWidth > kTgaMaxEdge || uiHeight > kTgaMaxEdge) {
        VnLog("Screenshot: a %u x %u image cannot be saved as TGA.", uiWidth, uiHeight);
        return 0;
    }

    std::string path;
    const int iFile = OpenNewFile(pcSuffix, path);
    if (iFile < 0) return 0;

    // Sizes are stored low byte first: a width of 1920 (0x780) becomes 0x80, 0x07. The zeros
    // before them leave the colour map fields and the image origin at 0.
    const uint8_t aHeader[VN_TGA_HEADER_SIZE] = {
        0, // no image id
        0, // no colour map
        2, // uncompressed true colour
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        static_cast<uint8_t>(uiWidth & 0xFF),
        static_cast<uint8_t>(uiWidth >> 8),
        static_cast<uint8_t>(uiHeight & 0xFF),
        static_cast<uint8_t>(uiHeight >> 8),
        32,   // bits per pixel
        0x20, // rows top to bottom, no alpha bits declared
    };
    const bool bWritten = WriteAll(iFile, aHeader, sizeof(aHeader)) && WriteAll(iFile, pixels.data(), pixels.size());
    // The file is closed on both outcomes, and before a failed one is deleted.
    VnHostFileClose(iFile);
    if (!bWritten) {
        // A cut-off image is worse than none.
        VnHostDeleteFile(path.c_str());
        VnLog("Screenshot \"%s\" could not be written whole; nothing saved.", path.c_str());
        return 0;
    }
    // The caller's path is set only on success.
    if (pOutPath) *pOutPath = path.c_str();
    return 1;
}

int VnScreenshots::CopyBackBufferToTexture(VnGpuDevice* pDevice, VnScreenshotTexture* pTexture, uint32_t uiWord)
{
    if (!pTexture) return 0;
    uint32_t uiWidth = pTexture->GetWidth();
    uint32_t uiHeight = pTexture->GetHeight();
    std::vector<uint8_t> pixels;
    // The sizes are not clamped here because the upload has to cover the whole texture; parts
    // beyond the back buffer arrive as zeros.
    if (!ReadBackBuffer(pDevice, uiWidth, uiHeight, false, pixels)) return 0;
    pTexture->Upload(pixels.data(), pixels.size(), uiWidth * 4, uiWord);
    return 1;
}

int VnScreenshots::SaveTextureScreenshot(VnScreenshotTexture* pTexture, const char* pcSuffix)
{
    if (!pTexture) return 0;
    std::string path;
    const int iFile = OpenNewFile(pcSuffix, path);
    if (iFile < 0) return 0;
    // The probe only proves the folder writable; the texture writes the file itself.
    VnHostFileClose(iFile);
    // Removing the empty probe frees the name again; any folders made for it remain for the
    // texture's own write.
    VnHostDeleteFile(path.c_str());
    if (!pTexture->SaveToFile(path.c_str())) {
        VnLog("Screenshot of a texture \"%s\" could not be written.", path.c_str());
        return 0;
    }
    return 1;
}
