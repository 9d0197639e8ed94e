/*
 * Forks a child that runs the caller's work and sends the resulting bytes back through a pipe. The
 * parent collects them until the pipe ends or the deadline passes, kills the child if it overran,
 * reaps it, and returns the bytes only if it exited with code 0. Outside sanitized builds the
 * child first caps its own memory.
 */
#include "child_process.h"

#include "exceptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define OVRIX_SANITIZED_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define OVRIX_SANITIZED_MEMORY 1
#endif
#endif

namespace {

#ifndef OVRIX_SANITIZED_MEMORY
// This process's private writable memory, in bytes, as the kernel counts it against RLIMIT_DATA.
std::size_t DataSize() {
    // Stays 0 if the status file can't be read; the child's limit is then extraMemory alone.
    std::size_t kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmData: %zu kB", &kilobytes) == 1)
                break;
        std::fclose(status);
    }
    return kilobytes * 1024;
}
#endif

[[noreturn]] void ChildMain(int output, const std::function<std::vector<std::uint8_t>()>& work,
                            std::size_t extraMemory) {
#ifndef OVRIX_SANITIZED_MEMORY
    // The limit counts memory already in use, which the fork inherits, so the allowance goes on
    // top: 40 MB in use plus 100 MB extra caps the child at 140 MB.
    const rlim_t most = DataSize() + extraMemory;
    const rlimit limit{most, most};
    ::setrlimit(RLIMIT_DATA, &limit);
#else
    (void)extraMemory;
#endif
    int code = 1;
    try {
        const std::vector<std::uint8_t> bytes = work();
        std::size_t done = 0;
        // A pipe may take fewer bytes than offered, so each pass resumes at `done`. An empty
        // result skips the loop and still exits with 0, giving the parent an empty vector, not
        // nullopt.
        while (done < bytes.size()) {
            const ssize_t n = ::write(output, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1);
            done += static_cast<std::size_t>(n);
        }
        code = 0;
    } catch (...) {
    }
    // Straight out: the parent's exit handlers and buffers are the parent's.
    ::_exit(code);
}

} // namespace

std::optional<std::vector<std::uint8_t>> RunInChild(const std::function<std::vector<std::uint8_t>()>& work,
                                                    std::chrono::milliseconds timeLimit,
                                                    std::size_t extraMemory) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw EOutOfMemory();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw EOutOfMemory();
    }
    if (child == 0) {
        ::close(pipe[0]);
        ChildMain(pipe[1], work, extraMemory);
    }
    ::close(pipe[1]);

    std::vector<std::uint8_t> bytes;
    bool overran = false;
    // Fixed once, so interrupted calls and a slow trickle of chunks can't extend the time.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        pollfd readable{pipe[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            overran = true;
            break;
        }
        std::uint8_t chunk[65536];
        const ssize_t n = ::read(pipe[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // With the parent's own write end closed, 0 means that the child's end is closed too.
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(pipe[0]);
    // Must come before waitpid, which has no time limit of its own.
    if (overran)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code decides, because a child that died while writing leaves a partial result in
    // `bytes`.
    if (overran || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}

bool ChildMemoryLimited() {
#ifndef OVRIX_SANITIZED_MEMORY
    return true;
#else
    return false;
#endif
}
