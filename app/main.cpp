// Entry point of the game program.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "host/os/VnHostLibrary.h"
#include "host/os/VnHostUserFolders.h"

namespace
{
// The program's command line as one text, as the engine expects it: arguments
// separated by blanks, those containing white space in double quotes.
std::string BuildCommandLine(int argc, char** argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const char* pc = argv[i];
        if (!pc || !*pc) continue;
        if (!text.empty()) text += ' ';
        if (std::strpbrk(pc, " \t\n\v\f\r")) {
            text += '"';
            text += pc;
            text += '"';
        } else {
            text += pc;
        }
    }
    return text;
}
// The folder the program's data ("Data/") is found in, whatever the current folder: beside the program, as
// the build's run tree and an installed copy lay it out; else the current folder.
std::string FindDataRoot()
{
    char acProgram[4096];
    if (VnHostGetProgramPath(acProgram, sizeof(acProgram)) == 0) return std::string();
    std::string folder = acProgram;
    const size_t uiSlash = folder.find_last_of('/');
    if (uiSlash == std::string::npos) return std::string();
    folder.erase(uiSlash);
    struct stat data = {};
    if (::stat((folder + "/Data").c_str(), &data) == 0 && S_ISDIR(data.st_mode)) return folder;
    return std::string();
}
} // namespace

int main(int argc, char** argv)
{
    VnRegisterAllTypes();
    int iResult = 0;
    {
        Halvix_Application application;
        VnInstallSeams(application);
        // The start-up opens the front end's splash screen (unless -Episode chose an act).
        const std::unique_ptr<VnFrontEnd> pFrontEnd = VnInstallFrontEnd(application);
        application.SetBaseFolder(FindDataRoot().c_str());
        // What the program writes while it runs stays out of the data tree, which may be read-only.
        const std::string cache = VnHostGetCacheFolder();
        if (!cache.empty()) application.SetShaderCacheFolder((cache + "/Corvane/ShaderCache").c_str());
        application.SetQuitWhenStartFails(true);
        application.SetCheckSeams(true);
        const std::string commandLine = BuildCommandLine(argc, argv);
        // A second game ends here, with success, before it opens a window that would take the focus from the
        // first.
        if (application.LockInstance()) {
            iResult = application.Main(nullptr, nullptr, commandLine.c_str(), 0);
            // A start-up that loaded nothing is a failure, not a quiet empty run.
            if (iResult == 0 && application.HasStartFailed()) iResult = 1;
        }
    }
    VnTypeRecord::DestroyAll();
    return iResult;
}
