#include "play.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartOffscreenApplication(argc, argv);
    return 0;
}

// libemf2svg ends each font lookup (glyph-index text) with FcFini(), tearing fontconfig down under
// whoever else uses it. The player plays one file and exits, with no other user yet; this target
// plays thousands in one process with Qt's fonts loaded, where that teardown trips fontconfig's own
// assertion (fcCacheChains). Here fontconfig stays up: the program's definition comes first.
extern "C" void FcFini() {}

namespace {

std::uint32_t Field(const std::uint8_t* data, std::size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// The record types the input holds, for the fuzzer's coverage.
void NoteRecords(const std::uint8_t* data, std::size_t size) {
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at <= size && size - at >= 8;) {
        const std::uint32_t bytes = Field(data, at + 4);
        NoteRecord(Field(data, at), previous);
        if (bytes < 8)
            break;
        at += bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NoteRecords(data, size);
    return FuzzPlayer(data, size, [](std::vector<std::uint8_t>& bytes) {
        return PlayMetafile(true, TPlacement::ActualSize, nullptr, false, bytes);
    });
}
