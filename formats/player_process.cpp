#include "player_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define OVRIX_SANITIZED_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define OVRIX_SANITIZED_MEMORY 1
#endif
#endif

namespace {

constexpr const char* PlayerName = "ovrix-logo-player";

std::string& PlayerOverride() {
    static std::string path;
    return path;
}

// Descriptors closed however the run ends.
struct TFd {
    int fd = -1;
    ~TFd() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct TSpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    TSpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

void Limit(pid_t pid, int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    ::prlimit(pid, static_cast<__rlimit_resource>(resource), &limit, nullptr);
}

} // namespace

namespace {

// Starts the player in a process group of its own with `input` as its standard input and `output` as
// its standard output, every other descriptor closed and every signal as a new program has it. -1 when
// it cannot be started.
pid_t SpawnPlayer(const std::string& program, const std::vector<std::string>& arguments, int input,
                  int output) {
    TSpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // Signals this process ignores or blocks would stay so in the player: it starts clean.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXCPU, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    std::string argv0 = std::filesystem::path(program).filename().string();
    std::vector<std::string> words = arguments;
    argv.push_back(argv0.data());
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Feeds `input` to the player and reads its reply, both as they become possible, until the player
// closes its output. Null when the wall-clock limit passes or the reply grows past its limit.
std::optional<std::vector<std::uint8_t>>
Exchange(TFd& toPlayer, TFd& fromPlayer, std::span<const std::uint8_t> input, const TPlayerLimits& limits) {
    std::vector<std::uint8_t> reply;
    std::size_t sent = 0;
    ::fcntl(toPlayer.fd, F_SETFL, O_NONBLOCK);
    if (input.empty())
        toPlayer.Close();
    const auto deadline = std::chrono::steady_clock::now() + limits.wall;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fds[2] = {{fromPlayer.fd, POLLIN, 0}, {toPlayer.fd, POLLOUT, 0}};
        const int ready = ::poll(fds, toPlayer.fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        if (toPlayer.fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::send(toPlayer.fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size())
                toPlayer.Close(); // the end of its input; a player gone early shows in its status
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            std::uint8_t chunk[65536];
            const ssize_t n = ::read(fromPlayer.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return reply;
            if (reply.size() + static_cast<std::size_t>(n) > limits.reply)
                return std::nullopt;
            reply.insert(reply.end(), chunk, chunk + n);
        }
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> RunPlayer(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   std::span<const std::uint8_t> input,
                                                   const TPlayerLimits& limits) {
    // Input through a socket, so that a player gone early gives EPIPE rather than SIGPIPE.
    int inputPair[2], outputPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
        return std::nullopt;
    TFd toPlayer{inputPair[0]}, playerInput{inputPair[1]};
    if (::pipe2(outputPipe, O_CLOEXEC) != 0)
        return std::nullopt;
    TFd fromPlayer{outputPipe[0]}, playerOutput{outputPipe[1]};

    const pid_t pid = SpawnPlayer(program, arguments, playerInput.fd, playerOutput.fd);
    if (pid < 0)
        return std::nullopt;
    playerInput.Close();
    playerOutput.Close();
    // Set before the player has its input, so before it can do anything the limits are for.
    const auto cpu = static_cast<rlim_t>(limits.cpu.count());
    Limit(pid, RLIMIT_CPU, cpu, cpu + 1);
#ifndef OVRIX_SANITIZED_MEMORY
    Limit(pid, RLIMIT_DATA, limits.memory, limits.memory);
#endif
    Limit(pid, RLIMIT_CORE, 0, 0);

    std::optional<std::vector<std::uint8_t>> reply = Exchange(toPlayer, fromPlayer, input, limits);
    toPlayer.Close();
    fromPlayer.Close();
    if (!reply)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!reply || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return reply;
}

bool PlayerMemoryLimited() {
#ifndef OVRIX_SANITIZED_MEMORY
    return true;
#else
    return false;
#endif
}

void SetMetafilePlayer(std::string path) {
    PlayerOverride() = std::move(path);
}

std::string MetafilePlayer() {
    if (!PlayerOverride().empty())
        return PlayerOverride();
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return PlayerName;
    const std::filesystem::path dir = exe.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / PlayerName, dir / ".." / "lib" / "ovrix-logo-converter" / PlayerName})
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal().string();
    return (dir / PlayerName).string();
}
