// A player that misbehaves on request, for the tests of the player's limits:
//   fake_player echo|crash|spin|sleep|bomb|flood|fail
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

// Standard input is drained to its end before the mode is looked at, so a writer is not left
// blocked on a full pipe.
int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    std::vector<char> input;
    char chunk[65536];
    for (ssize_t n; (n = ::read(0, chunk, sizeof chunk)) > 0;)
        input.insert(input.end(), chunk, chunk + n);
    if (what == "echo") {
        // A write may take only part of what is left; the next starts at done.
        for (std::size_t done = 0; done < input.size();)
            done += static_cast<std::size_t>(::write(1, input.data() + done, input.size() - done));
        return 0;
    }
    if (what == "crash")
        std::abort();
    // The volatile counter keeps the endless loop from being optimized away.
    if (what == "spin")
        for (volatile unsigned long i = 0;;)
            i = i + 1;
    if (what == "sleep")
        std::this_thread::sleep_for(std::chrono::hours(1));
    if (what == "bomb") {
        // 8 << 30 is 8 GiB; filling with ones touches every page, so the memory is really used,
        // not just reserved.
        std::vector<char> huge(std::size_t{8} << 30, 1);
        return huge[12345] == 1 ? 0 : 3;
    }
    if (what == "flood") {
        std::vector<char> lots(1 << 20, 'x');
        // A partial write also counts as success.
        return ::write(1, lots.data(), lots.size()) > 0 ? 0 : 1;
    }
    // Reached by fail, an unknown or absent mode, and sleep once its hour is over.
    return 1;
}
