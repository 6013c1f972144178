/*
 * Reads and writes the game's XML documents, works out and creates the user folder, and holds the
 * one-instance lock. User documents are read whole into memory under a size limit and then parsed;
 * saving runs the other way, from document to text to a temporary file to the final name. Data
 * documents go through the application's file manager instead, so they need the application to
 * exist. The lock builds on the folder functions, since its file can only be opened once the user
 * folder is there.
 */
#include "game/rules/VnGameDocuments.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
// A document larger than this is not one of ours: refused rather than read.
constexpr int64_t kLargestDocument = 16 * 1024 * 1024;
} // namespace

// An empty data folder gives an empty string. Callers must test for it before adding a file name,
// or the name alone would be a path in the working directory.
std::string VnGetGameUserFolder()
{
    std::string folder = VnHostGetDataFolder();
    if (folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder + "Corvane/";
}

bool VnGameFileReadable(const std::string& path)
{
    const int iFile = VnHostFileOpenRead(path.c_str());
    if (iFile < 0) return false;
    VnHostFileClose(iFile);
    return true;
}

VnDataDocumentRead VnLoadDataDocument(const char* pcPath, VnXmlDocument& document)
{
    VnApplication* pApp = VnApplication::GetInstance();
    auto* pFiles = pApp ? static_cast<VnFileManagerBase*>(pApp->GetFileManager()) : nullptr;
    VnStream* pStream = pFiles ? pFiles->OpenTextRead(pcPath, 0) : nullptr;
    if (!pStream) return VnDataDocumentRead::Missing;
    const int iRead = document.Load(pStream);
    // The stream from OpenTextRead is this function's to free, whether or not the parse succeeded.
    delete pStream;
    return iRead == 1 ? VnDataDocumentRead::Loaded : VnDataDocumentRead::Unreadable;
}

bool VnLoadGameDocument(const std::string& path, VnXmlDocument& document)
{
    const int iFile = VnHostFileOpenRead(path.c_str());
    if (iFile < 0) return false;
    const int64_t iSize = VnHostFileSize(iFile);
    // Checked before the buffer is allocated, so the file's size cannot ask for more than 16 MiB.
    // A size of 0 or less is refused without a log line.
    if (iSize <= 0 || iSize > kLargestDocument) {
        VnHostFileClose(iFile);
        if (iSize > kLargestDocument) VnLog("\"%s\" is too large to be a game document; not read", path.c_str());
        return false;
    }
    std::string text(static_cast<size_t>(iSize), '\0');
    const int64_t iRead = VnHostFileRead(iFile, text.data(), text.size());
    VnHostFileClose(iFile);
    if (iRead != iSize) {
        VnLog("\"%s\" could not be read whole", path.c_str());
        return false;
    }
    VnStringStream stream(VnString(text.c_str()), path.c_str());
    if (document.Load(&stream) != 1) {
        VnLog("\"%s\" is not a readable document (line %d: %s)", path.c_str(), document.GetErrorLine(),
              document.GetErrorText().GetCStr());
        return false;
    }
    return true;
}

bool VnSaveGameDocument(const std::string& path, VnXmlDocument& document)
{
    // The document becomes text in memory first, so a failure here has not touched the disk.
    VnStringStream stream(path.c_str());
    if (document.Save(&stream) != 1) {
        VnLog("\"%s\": the document could not be written; the previous file is kept", path.c_str());
        return false;
    }
    // "settings.xml" is written as "settings.xml.saving" and takes the real name only at the
    // commit.
    const std::string temporary = path + ".saving";
    const int iFile = VnHostFileOpenReplacement(temporary.c_str());
    if (iFile < 0) {
        VnLog("\"%s\" could not be created; the previous file is kept", temporary.c_str());
        return false;
    }
    const VnString& text = stream.GetText();
    const size_t uiLength = text.GetLength();
    if (VnHostFileWrite(iFile, text.GetCStr(), uiLength) != static_cast<int64_t>(uiLength)) {
        VnHostFileAbandonReplacement(iFile, temporary.c_str());
        VnLog("\"%s\" could not be written whole; the previous file is kept", path.c_str());
        return false;
    }
    if (!VnHostFileCommitReplacement(iFile, temporary.c_str(), path.c_str())) {
        VnLog("\"%s\" was not saved", path.c_str());
        return false;
    }
    return true;
}

bool VnMakeGameFolders(const std::string& path)
{
    if (path.empty()) return false;
    // Each folder on the path in turn, from the top.
    for (size_t uiSlash = path.find('/', 1);; uiSlash = path.find('/', uiSlash + 1)) {
        // For "/a/b" the search starts past the leading slash and gives "/a", then "/a/b" when no
        // slash is left, since substr with npos takes the whole path.
        const std::string sofar = path.substr(0, uiSlash);
        if (!sofar.empty() && !VnHostMakeFolder(sofar.c_str())) return false;
        if (uiSlash == std::string::npos) return true;
    }
}

int VnLockGameInstance()
{
    const std::string folder = VnGetGameUserFolder();
    // The folder ends with '/', which is cut off so that the last folder is not asked for twice.
    if (folder.empty() || !VnMakeGameFolders(folder.substr(0, folder.size() - 1))) return -1;
    const std::string path = folder + "instance.lock";
    // O_CLOEXEC keeps a program started by the game from inheriting the descriptor and holding the
    // lock after the game ends.
    const int iFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (iFile < 0) return -1;
    if (::flock(iFile, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it.
        const bool bHeld = errno == EWOULDBLOCK;
        ::close(iFile);
        return bHeld ? -2 : -1;
    }
    return iFile;
}

void VnUnlockGameInstance(int iLock)
{
    if (iLock >= 0) ::close(iLock); // closing the descriptor lets the lock go
}
