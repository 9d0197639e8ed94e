// Writes through the file layer as told, and says so on its standard output straight after each
// writer returns, in one write each: the flush test watches its system calls.
//   flush_probe write|replace|batch NAME...
#include "exceptions.h"
#include "file_io.h"

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(1, text.data(), text.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::vector<std::uint8_t> bytes(100, 0x5A);
    try {
        TSyncBatch batch;
        for (int i = 2; i < argc; ++i) {
            if (mode == "write")
                WriteFileBytes(argv[i], bytes);
            else if (mode == "replace")
                ReplaceFileBytes(argv[i], bytes);
            else if (mode == "batch")
                ReplaceFileBytes(argv[i], bytes, &batch);
            else
                return 2;
            Say((mode == "batch" ? "written " : "saved ") + std::string(argv[i]));
        }
        if (mode == "batch") {
            if (!batch.Flush().empty())
                return 1;
            Say("saved all");
        }
    } catch (const Exception& e) {
        Say("failed: " + e.Message());
        return 1;
    }
    return 0;
}
