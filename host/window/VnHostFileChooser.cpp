/*
 * Runs zenity as a child process with its standard output on a pipe, collects the path it prints
 * and blocks until it ends. The path is handed out only when zenity exits with 0 and the path
 * names an existing regular file; otherwise out stays empty.
 */
#include "host/window/VnHostFileChooser.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/window/VnHostVideo.h"

extern char** environ;

bool VnHostChooseFileToOpen(const char* pcTitle, const std::vector<VnHostFileFilter>& filters, std::string& out)
{
    out.clear();
    if (VnHostIsHeadless()) return false;

    std::vector<std::string> args = {"zenity", "--file-selection"};
    args.push_back(std::string("--title=") + (pcTitle ? pcTitle : ""));
    for (const VnHostFileFilter& filter : filters) {
        std::string patterns = filter.m_patterns;
        // zenity separates patterns with spaces: "*.vvw;*.vvp" becomes "*.vvw *.vvp".
        for (char& c : patterns) {
            if (c == ';') c = ' ';
        }
        args.push_back("--file-filter=" + filter.m_name + " | " + patterns);
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete by now and outlive the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int aiPipe[2];
    if (pipe(aiPipe) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, aiPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, aiPipe[0]);
    pid_t pid = 0;
    // No shell: the arguments reach zenity as they are.
    const int iSpawn = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see the end of the
    // stream.
    close(aiPipe[1]);
    if (iSpawn != 0) {
        close(aiPipe[0]);
        return false;
    }
    std::string text;
    char acBuffer[512];
    for (;;) {
        const ssize_t n = read(aiPipe[0], acBuffer, sizeof(acBuffer));
        if (n > 0) {
            text.append(acBuffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(aiPipe[0]);
    int iStatus = 0;
    // Reaps the child; a signal may interrupt the wait, so EINTR tries again.
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    struct stat st
    {};
    if (text.empty() || stat(text.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = text;
    return true;
}
