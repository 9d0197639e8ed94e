/*
 * Runs a helper program, FAKE_PLAYER, through RunPlayer and checks that a good reply comes back
 * whole and that a failing, endless or oversized run yields no value. The argument picks the
 * helper's behaviour, and Limits supplies the budgets it runs under. Each test ends by looking for
 * leftover children, and two also compare the open-file count with one taken before the run.
 */
#include "player_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// No child of this process is left, running or unreaped.
bool NoChildrenLeft() {
    // waitpid gives 0 while a child still runs and a pid for one it has just reaped, so only -1
    // with ECHILD proves there is none.
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TPlayerLimits Limits(std::chrono::seconds cpu = 1s, std::chrono::milliseconds wall = 60s) {
    TPlayerLimits limits;
    limits.cpu = cpu;
    limits.wall = wall;
    limits.memory = std::size_t{256} << 20;
    // 524288 bytes, so the 300000-byte echo fits.
    limits.reply = 1 << 19;
    return limits;
}

TEST(RunPlayer, HandsBackWhatThePlayerWrites) {
    // More than a pipe or a socket holds at once, both ways.
    std::vector<std::uint8_t> input(300000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i * 7);
    const int filesBefore = OpenFileCount();
    const auto reply = RunPlayer(FAKE_PLAYER, {"echo"}, input, Limits());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, input);
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunPlayer, RefusesEveryWayAPlayerCanFail) {
    const int filesBefore = OpenFileCount();
    for (const char* failure : {"crash", "fail", "flood"})
        EXPECT_FALSE(
            RunPlayer(FAKE_PLAYER, {failure}, std::vector<std::uint8_t>(10, 1), Limits()).has_value())
            << failure;
    EXPECT_FALSE(RunPlayer("/nonexistent/player", {}, {}, Limits()).has_value());
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunPlayer, EndlessWorkIsStoppedByItsCpuTimeNotTheClock) {
    // The wall-clock backstop is far away: only the CPU limit can end this within it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunPlayer(FAKE_PLAYER, {"spin"}, {}, Limits(1s, 60s)).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunPlayer, APlayerThatWaitsIsStoppedByTheBackstop) {
    // A sleeper uses almost no CPU time, so the 500 ms wall limit runs out long before the 1 s CPU
    // limit.
    EXPECT_FALSE(RunPlayer(FAKE_PLAYER, {"sleep"}, {}, Limits(1s, 500ms)).has_value());
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunPlayer, StopsAPlayerThatTakesTooMuchMemory) {
    if (!PlayerMemoryLimited())
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit would allow";
    EXPECT_FALSE(RunPlayer(FAKE_PLAYER, {"bomb"}, {}, Limits(10s, 60s)).has_value());
    EXPECT_TRUE(NoChildrenLeft());
}

} // namespace
