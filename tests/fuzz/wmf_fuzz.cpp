/*
 * Plays fuzzer input as a metafile, after walking the same bytes as a chain of records so that the
 * function numbers found count towards coverage. The offscreen application is started once, before
 * the first input.
 */
#include "play.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartOffscreenApplication(argc, argv);
    return 0;
}

namespace {

std::uint32_t Field(const std::uint8_t* data, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = (value << 8) | data[at + i];
    return value;
}

// The record functions the input holds, for the fuzzer's coverage.
void NoteRecords(const std::uint8_t* data, std::size_t size) {
    std::size_t at = size >= 22 && Field(data, 0, 4) == 0x9AC6CDD7 ? 22 : 0;
    std::uint32_t previous = 0;
    for (at += 18; at <= size && size - at >= 6;) {
        const std::uint64_t bytes = std::uint64_t{Field(data, at, 4)} * 2;
        NoteRecord(Field(data, at + 4, 2), previous);
        // A record shorter than its own six-byte head ends the walk; a length of zero would
        // otherwise never advance.
        if (bytes < 6)
            break;
        at += bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NoteRecords(data, size);
    return FuzzPlayer(data, size, [](std::vector<std::uint8_t>& bytes) {
        return PlayMetafile(false, TPlacement::ActualSize, nullptr, false, bytes);
    });
}
