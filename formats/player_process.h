#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The limits a player program runs under. CPU time decides, so that the verdict on a file does not
// depend on how busy the machine is; wall-clock time is only a backstop for a player that sleeps or
// waits.
struct TPlayerLimits {
    std::chrono::seconds cpu{3};
    std::chrono::milliseconds wall{12000};
    std::size_t memory = std::size_t{1} << 30; // private writable memory (not enforced under sanitizers)
    std::size_t reply = 0;                     // the most the reply may hold; more is garbage
};

// Starts `program` with `arguments` by fork-and-exec (posix_spawn, so nothing of this process's
// threads or locks reaches it), feeds it `input` on its standard input and returns what it wrote to
// its standard output. Nothing (nullopt) when it could not start, exited other than with 0, was
// killed (a crash, a limit), overran the wall-clock backstop or wrote more than the reply limit. The
// player is always reaped and no descriptor is left open; it runs in a process group of its own, so
// an interrupt from the terminal reaches only this process, which decides.
std::optional<std::vector<std::uint8_t>> RunPlayer(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   std::span<const std::uint8_t> input,
                                                   const TPlayerLimits& limits);

// Whether this build enforces the memory limit.
bool PlayerMemoryLimited();

// The metafile player program: set by a front end or a test, else looked for beside this process's
// executable, then in ../lib/ovrix-logo-converter/ from it (the installed layout).
void SetMetafilePlayer(std::string path);
std::string MetafilePlayer();
