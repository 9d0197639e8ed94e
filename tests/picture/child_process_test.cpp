/*
 * Runs work through RunInChild and checks what the parent gets: the bytes unchanged on success, an
 * empty result after an exception, a signal, an abort, a time-out or too much memory. Each test
 * then makes sure that no child is left, and the first two also that no file descriptor leaked.
 */
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// No child of this process is left, running or unreaped.
bool NoChildrenLeft() {
    // With WNOHANG, waitpid gives 0 while a child still runs and a process id when it reaps one.
    // Only -1 with ECHILD means there is none.
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(RunInChild, HandsBackWhatTheChildReturns) {
    // More than a pipe holds at once.
    std::vector<std::uint8_t> expected(300000);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i * 7);
    const int filesBefore = OpenFileCount();
    const auto result = RunInChild([&] { return expected; }, 10s, std::size_t{1} << 30);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunInChild, GivesNothingBackWhenTheWorkFails) {
    const std::function<std::vector<std::uint8_t>()> failures[] = {
        []() -> std::vector<std::uint8_t> { throw std::runtime_error("refused"); },
        []() -> std::vector<std::uint8_t> {
            std::raise(SIGILL);
            return {1};
        },
        []() -> std::vector<std::uint8_t> { std::abort(); },
        []() -> std::vector<std::uint8_t> {
            // Reading a volatile is a side effect, so the compiler may not drop the loop; the 300
            // ms limit has to end it.
            for (volatile int forever = 1; forever;) {
            }
            return {1};
        },
    };
    const int filesBefore = OpenFileCount();
    for (const auto& failure : failures)
        EXPECT_FALSE(RunInChild(failure, 300ms, std::size_t{1} << 30).has_value());
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunInChild, StopsAChildThatTakesTooMuchMemory) {
    if (!ChildMemoryLimited())
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit would allow";
    const auto result = RunInChild(
        [] {
            // 8 GiB against a limit of 256 MiB.
            std::vector<std::uint8_t> huge(std::size_t{8} << 30, 1);
            return std::vector<std::uint8_t>(huge.begin(), huge.begin() + 1);
        },
        10s, std::size_t{256} << 20);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(NoChildrenLeft());
}

} // namespace
