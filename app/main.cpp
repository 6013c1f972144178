// Entry point of the game program.
#include <cstring>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"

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
} // namespace

int main(int argc, char** argv)
{
    VnRegisterAllTypes();
    int iResult = 0;
    {
        Halvix_Application application;
        VnInstallSeams(application);
        const std::string commandLine = BuildCommandLine(argc, argv);
        iResult = application.Main(nullptr, nullptr, commandLine.c_str(), 0);
    }
    VnTypeRecord::DestroyAll();
    return iResult;
}
