#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Runs `work` in a child process and hands back the bytes it returned. For libraries that crash,
// hang or swallow memory on hostile input: the child has `timeLimit` and about `extraMemory` more
// memory than this process has now (not enforced under the sanitizers, which reserve vast address
// space), and is killed when it overruns. Nothing comes back (nullopt) when the work threw, crashed,
// was killed or overran; the child is always reaped and no descriptor is left open.
//
// The child runs only the calling thread: the work must not wait for other threads of this process.
std::optional<std::vector<std::uint8_t>> RunInChild(const std::function<std::vector<std::uint8_t>()>& work,
                                                    std::chrono::milliseconds timeLimit,
                                                    std::size_t extraMemory);

// Whether this build enforces RunInChild's memory limit.
bool ChildMemoryLimited();
