/*
 * Feeds each input to FuzzReader, which loads it twice into fresh TIcon objects and compares.
 */
#include "icon.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzReader(data, size, [] { return TIcon(); });
}
