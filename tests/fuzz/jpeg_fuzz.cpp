#include "exceptions.h"
#include "file_io.h"
#include "jpeg_image.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jpeglib.h>

namespace {

// libFuzzer sees only code built with it, and the system's libjpeg is not: the library's own trace
// and warning messages (which marker, which scan parameters, which damage) stand in for its paths.
// libFuzzer reads extra features from this section, so it has to be a global.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t libraryMessages[1 << 14];

struct TraceErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void CountMessage(j_common_ptr info, int level) {
    const jpeg_error_mgr& err = *info->err;
    if (level > 1)
        return; // table dumps
    // Parameters count by magnitude only, so that every new width is not a new path.
    std::uint32_t hash =
        static_cast<std::uint32_t>(err.msg_code) * 2654435761u + static_cast<std::uint32_t>(level);
    for (int i = 0; i < 4; ++i)
        hash = (hash ^ static_cast<std::uint32_t>(std::bit_width(static_cast<unsigned>(err.msg_parm.i[i])))) *
               16777619u;
    std::uint8_t& counter = libraryMessages[hash % sizeof libraryMessages];
    if (counter < 255)
        ++counter;
}

struct TraceProgress {
    jpeg_progress_mgr pub;
    int calls;
};

// A quick pass of the library alone with tracing on, kept small so that it never costs more than
// the decode under test.
void TraceLibrary(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    jpeg_decompress_struct info{};
    TraceErrors errors{};
    TraceProgress progress{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = [](j_common_ptr common) {
        CountMessage(common, 0);
        std::longjmp(reinterpret_cast<TraceErrors*>(common->err)->jump, 1);
    };
    errors.pub.emit_message = CountMessage;
    errors.pub.output_message = [](j_common_ptr) {};
    progress.pub.progress_monitor = [](j_common_ptr common) {
        if (++reinterpret_cast<TraceProgress*>(common->progress)->calls > 2000)
            common->err->error_exit(common);
    };
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        info.err->trace_level = 1;
        info.mem->max_memory_to_use = 64L << 20;
        info.progress = &progress.pub;
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        JSAMPARRAY row = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
        while (info.output_scanline < std::min<JDIMENSION>(info.output_height, 16))
            jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_destroy_decompress(&info);
}

// Loads and decodes as the image box does (load, then the first paint); nullopt when the load is
// refused. A decoding error is raised once: a second decode must raise nothing.
std::optional<TRgbImage> LoadAndShow(const std::uint8_t* data, std::size_t size) {
    TJPEGImage image;
    TMemoryStream stream(data, size);
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return std::nullopt;
    }
    try {
        image.Decode();
    } catch (const Exception&) {
    }
    image.Decode();

    const TRgbImage& shown = image.Shown();
    if (!shown.Null() && (shown.Width() != std::min(image.Width(), ShownWidth) ||
                          shown.Height() != std::min(image.Height(), ShownHeight)))
        std::abort();
    return shown;
}

// Every pixel read, so that the sanitizers see any that was never written.
std::uint64_t Checksum(const TRgbImage& image) {
    std::uint64_t sum = 0;
    for (const TRgb pixel : image.Pixels())
        sum = sum * 31 + pixel;
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TraceLibrary(data, size);
    // An odd length stands for a screen of 8 bits or fewer, where colour goes through two passes.
    TJPEGImage::SetLowColourDisplay(size % 2 == 1);
    const auto first = LoadAndShow(data, size);
    if (!first)
        return 0;
    volatile std::uint64_t sum = Checksum(*first);
    (void)sum;
    // Every pixel is defined by the file alone: a fresh decode gives the same bytes.
    const auto second = LoadAndShow(data, size);
    if (!second || *second != *first)
        std::abort();
    // Fitted (DCT-scaled, then area-filtered), the shown part stays within the box, fully written.
    TJPEGImage fit;
    fit.SetPlacement(size % 4 < 2 ? TPlacement::Fit : TPlacement::Fill);
    TMemoryStream stream(data, size);
    fit.LoadFromStream(stream);
    try {
        fit.Decode();
    } catch (const Exception&) {
    }
    if (fit.Shown().Width() > ShownWidth || fit.Shown().Height() > ShownHeight)
        std::abort();
    volatile std::uint64_t fitSum = Checksum(fit.Shown());
    (void)fitSum;
    return 0;
}
