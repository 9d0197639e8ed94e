#pragma once

// strace as a witness of what a program asks of the disk: its writes, flushes and renames, in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs `arguments` with its standard output thrown away and waits; its exit status, or -1.
inline int RunCommand(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // LeakSanitizer cannot run under a tracer; the probe's words go to the trace, not the log.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0)
            ::dup2(null, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Skips the test where strace may not trace (a container without ptrace); fails where it is missing.
#define SKIP_UNLESS_STRACE_TRACES()                                                                          \
    do {                                                                                                     \
        const int straceStatus = RunCommand({"strace", "-qq", "-o", "/dev/null", "true"});                   \
        ASSERT_NE(straceStatus, 127) << "strace is missing: scripts/deps installs it";                       \
        if (straceStatus != 0)                                                                               \
            GTEST_SKIP() << "this machine does not let strace trace a program";                              \
    } while (false)

// Runs `command` under strace and gives its writes, flushes and renames of files in `folder` and
// its words (writes to its standard output), in order: "write NAME", "fsync NAME", "syncfs NAME",
// "rename FROM TO", "say TEXT". A name in `folder` is shown by its own name, the folder as "DIR",
// and a temporary file beside NAME as "TEMP(NAME)"; the words lose `folder`'s "FOLDER/" too.
inline std::vector<std::string> TraceFileCalls(const std::vector<std::string>& command,
                                               const std::string& folder, const std::string& log,
                                               int* status = nullptr) {
    std::vector<std::string> traced = {
        "strace", "-f", "-qq", "-y", "-s",
        "200",    "-o", log,   "-e", "trace=write,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2"};
    traced.insert(traced.end(), command.begin(), command.end());
    const int result = RunCommand(traced);
    if (status)
        *status = result;
    auto shown = [&](const std::string& path) -> std::string {
        if (path == folder)
            return "DIR";
        if (path.rfind(folder + "/", 0) != 0)
            return path;
        const std::string base = path.substr(folder.size() + 1);
        static const std::regex temporary(R"(\.(.+)\.[a-z0-9]{8}\.tmp)");
        std::smatch m;
        return std::regex_match(base, m, temporary) ? "TEMP(" + m[1].str() + ")" : base;
    };
    static const std::regex fdCall(
        R"(^\d+ +(write|fsync|fdatasync|syncfs)\((\d+)<([^>]*)>(, \"([^\"]*)\")?)");
    static const std::regex renameCall(
        R"(^\d+ +rename(?:at2?)?\((?:AT_FDCWD, )?\"([^\"]*)\", (?:AT_FDCWD, )?\"([^\"]*)\")");
    static const std::regex syncCall(R"(^\d+ +sync\(\))");
    std::vector<std::string> events;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, fdCall)) {
            if (m[1] == "write" && m[2] == "1") {
                std::string words = m[5].str();
                if (words.size() >= 2 && words.compare(words.size() - 2, 2, "\\n") == 0)
                    words.resize(words.size() - 2);
                for (std::size_t at; (at = words.find(folder + "/")) != std::string::npos;)
                    words.erase(at, folder.size() + 1);
                events.push_back("say " + words);
            } else if (m[3].str().rfind(folder, 0) == 0) {
                // Only the folder's files: sanitizers and libraries write to pipes of their own.
                events.push_back(m[1].str() + " " + shown(m[3]));
            }
        } else if (std::regex_search(line, m, renameCall)) {
            events.push_back("rename " + shown(m[1]) + " " + shown(m[2]));
        } else if (std::regex_search(line, m, syncCall)) {
            events.push_back("sync");
        }
    }
    return events;
}
