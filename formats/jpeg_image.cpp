#include "jpeg_image.h"
#include "picture_kind.h"

#include "placement.h"
#include "reader_support.h"

#include "exceptions.h"
#include "file_io.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <new>
#include <string>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Limits against hostile files. The whole-image buffers (coefficients of a progressive or
// multi-scan file, samples for two-pass quantising) are the only allocations that grow with the
// picture's area: a 100-megapixel progressive photo needs about 600 MB of them at 4:4:4 (300 MB at
// 4:2:0), and two-pass quantising adds 300 MB. Beyond this the library refuses (JERR_NO_BACKING_STORE).
constexpr long MaxDecoderMemory = 1024L * 1024 * 1024;
// Decoding work is bounded in blocks decoded (counted one row of MCUs at a time, over all scans) and
// in scans. A 100-megapixel progressive 4:4:4 photo with the usual scan script takes 23 million
// block decodes (4:2:0: 14 million); a few hundred scans is the most any encoder writes.
constexpr long long MaxDecodedBlocks = 64LL << 20;
constexpr int MaxScans = 500;

// Fancy upsampling treats a crop's right edge as the picture's edge, so the crop keeps one more
// 16-pixel block beyond what the box shows; pixels up to the box's width are then exactly a full
// decode's.
constexpr JDIMENSION CropMargin = 16;

constexpr int QuantisedColours = 236;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // Where the data ended, when it ended before the decode did: the scan, and in a file of one scan
    // the first picture row of the band of blocks being read.
    bool ended = false;
    bool multiScan = false;
    int endedInScan = 0;
    long endedInRow = 0;
    // The library's own words for the error, for a front end that shows them.
    char text[JMSG_LENGTH_MAX]{};
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    info->err->format_message(info, reinterpret_cast<ErrorManager*>(info->err)->text);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and traces are ignored, damaged data only showing in the picture, except the end of the
// data, whose place is noted so that a front end can say what is missing.
void NoteEndOfData(j_common_ptr common, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(common->err);
    if (level >= 0 || common->err->msg_code != JWRN_JPEG_EOF || errors->ended || !common->is_decompressor)
        return;
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    errors->ended = true;
    // Progressive, or its components in scans of their own: the picture comes in several passes.
    errors->multiScan = info->progressive_mode || info->comps_in_scan < info->num_components;
    errors->endedInScan = info->input_scan_number;
    errors->endedInRow = static_cast<long>(info->input_iMCU_row) * info->max_v_samp_factor * DCTSIZE;
}
void PrintNothing(j_common_ptr) {}

constexpr const char* EndsInRowFmt = "the file ends in row %d of %d; the rest is %s";
constexpr const char* EndsInScanFmt = "the file ends in scan %d; what the later scans would add is missing";

struct WorkCounter {
    jpeg_progress_mgr pub;
    long long decodedBlocks;
};

// The library calls this before each row of MCUs it decodes (and once per call for rows read).
void LimitWork(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* counter = reinterpret_cast<WorkCounter*>(info->progress);
    // A scan of one component takes that component's sampling rows of blocks per MCU row.
    const int blockRows = info->comps_in_scan == 1 ? info->cur_comp_info[0]->v_samp_factor : 1;
    counter->decodedBlocks += static_cast<long long>(info->MCUs_per_row) * info->blocks_in_MCU * blockRows;
    if (info->input_scan_number > MaxScans || counter->decodedBlocks > MaxDecodedBlocks) {
        // Reported as the library reports any other resource that runs out.
        common->err->msg_code = JERR_OUT_OF_MEMORY;
        common->err->error_exit(common);
    }
}

// The file read a block at a time as the library asks for it, so that a decode that stops after the
// box's rows never reads the rest of the file. The end of the data is handled as the library's own
// sources handle it: a warning, and an end-of-image marker in place of the missing data.
struct StreamSource {
    static constexpr std::size_t BlockSize = 16 * 1024;

    jpeg_source_mgr pub{};
    TStream* stream = nullptr;
    std::vector<JOCTET> block;

    explicit StreamSource(TStream& from) : stream(&from), block(BlockSize) {
        pub.init_source = [](j_decompress_ptr) {};
        pub.fill_input_buffer = Fill;
        pub.skip_input_data = Skip;
        pub.resync_to_restart = jpeg_resync_to_restart;
        pub.term_source = [](j_decompress_ptr) {};
    }

    static boolean Fill(j_decompress_ptr info) {
        auto* self = reinterpret_cast<StreamSource*>(info->src);
        std::size_t got = 0;
        try {
            got = self->stream->Read(self->block.data(), self->block.size());
        } catch (...) {
            got = 0; // a read error ends the data here, as its end would
        }
        if (got == 0) {
            WARNMS(info, JWRN_JPEG_EOF);
            self->block[0] = 0xFF;
            self->block[1] = JPEG_EOI;
            got = 2;
        }
        self->pub.next_input_byte = self->block.data();
        self->pub.bytes_in_buffer = got;
        return TRUE;
    }

    static void Skip(j_decompress_ptr info, long count) {
        auto* self = reinterpret_cast<StreamSource*>(info->src);
        if (count <= 0)
            return;
        const auto n = static_cast<std::size_t>(count);
        if (n <= self->pub.bytes_in_buffer) {
            self->pub.next_input_byte += n;
            self->pub.bytes_in_buffer -= n;
            return;
        }
        const std::size_t beyond = n - self->pub.bytes_in_buffer;
        self->pub.bytes_in_buffer = 0;
        self->stream->Seek(self->stream->Position() + static_cast<std::int64_t>(beyond));
    }
};

// One decompressor with its error exit and progress monitor; destroyed with everything it holds.
struct Decompressor {
    ErrorManager errors{};
    WorkCounter work{};
    jpeg_decompress_struct info{};

    Decompressor() {
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = JumpOnError;
        errors.pub.emit_message = NoteEndOfData;
        errors.pub.output_message = PrintNothing;
        work.pub.progress_monitor = LimitWork;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&info); }

    // Creates the library's object over `data` (or, when it is null, over `source`) and reads the
    // header, with the limits set.
    void Open(const std::vector<std::uint8_t>* data, StreamSource* source) {
        jpeg_create_decompress(&info);
        info.mem->max_memory_to_use = MaxDecoderMemory;
        info.progress = &work.pub;
        if (data)
            jpeg_mem_src(&info, data->data(), static_cast<unsigned long>(data->size()));
        else
            info.src = &source->pub;
        jpeg_read_header(&info, TRUE);
    }
};

// Runs a stretch of library calls. The library's error exit jumps back into this frame, so `step`
// must hold no object with a destructor. Returns the library's message number, or 0.
template <typename Step> int Guarded(Decompressor& decompressor, Step step) {
    if (setjmp(decompressor.errors.jump) != 0)
        return decompressor.errors.pub.msg_code;
    step();
    return 0;
}

enum class Output { Rgb, Cmyk, Indexed };

// The quantiser's colours.
std::vector<TRgb> Palette(const jpeg_decompress_struct& info) {
    std::vector<TRgb> palette;
    const bool grey = info.out_color_components == 1;
    for (int i = 0; i < info.actual_number_of_colors; ++i)
        palette.push_back(grey ? RgbOf(info.colormap[0][i], info.colormap[0][i], info.colormap[0][i])
                               : RgbOf(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]));
    return palette;
}

// Four-component files are taken as Adobe writes them (and so most tools): the stored values are
// inverted, 255 meaning no ink, so each channel is the product of its value and K.
std::uint8_t InvertedInk(unsigned value, unsigned k) {
    return static_cast<std::uint8_t>((value * k + 127) / 255);
}

void CopyRow(Output output, const JSAMPLE* from, TRgb* to, int width, const std::vector<TRgb>& palette) {
    switch (output) {
    case Output::Rgb:
        for (int x = 0; x < width; ++x, from += 3)
            to[x] = RgbOf(from[0], from[1], from[2]);
        break;
    case Output::Cmyk:
        for (int x = 0; x < width; ++x, from += 4)
            to[x] = RgbOf(InvertedInk(from[0], from[3]), InvertedInk(from[1], from[3]),
                          InvertedInk(from[2], from[3]));
        break;
    case Output::Indexed:
        for (int x = 0; x < width; ++x)
            to[x] = palette[from[x]];
        break;
    }
}

// The started decompressor's rows through the area filter into `shown`, the part `window` of the
// picture scaled to `scaled`. Returns the library's message number of a decoding error, or 0; the
// rows before the error count, the rest are black.
int FilterScanlines(Decompressor& decompressor, Output output, JSAMPARRAY row, TSize scaled, TRect window,
                    TRgbImage& shown) {
    jpeg_decompress_struct& info = decompressor.info;
    // The decoded picture maps exactly onto the scaled size, as the file's full size would.
    TAreaFilter filter(TSize{static_cast<int>(info.output_width), static_cast<int>(info.output_height)},
                       scaled, window);
    std::vector<TRgb> pixels(info.output_width);
    const std::vector<TRgb> palette = output == Output::Indexed ? Palette(info) : std::vector<TRgb>();
    const int error = Guarded(decompressor, [&] {
        for (int y = 0; y < filter.EndRow(); ++y) {
            jpeg_read_scanlines(&info, row, 1);
            if (y < filter.FirstRow())
                continue;
            const JSAMPLE* from = row[0];
            switch (output) {
            case Output::Rgb:
                for (JDIMENSION x = 0; x < info.output_width; ++x, from += 3)
                    pixels[x] = RgbOf(from[0], from[1], from[2]);
                break;
            case Output::Cmyk:
                for (JDIMENSION x = 0; x < info.output_width; ++x, from += 4)
                    pixels[x] = RgbOf(InvertedInk(from[0], from[3]), InvertedInk(from[1], from[3]),
                                      InvertedInk(from[2], from[3]));
                break;
            case Output::Indexed:
                for (JDIMENSION x = 0; x < info.output_width; ++x)
                    pixels[x] = palette[from[x]];
                break;
            }
            filter.AddRow(y, pixels.data() + filter.FirstColumn());
        }
        // The rows below the window are never read.
        jpeg_abort_decompress(&info);
    });
    shown = filter.Take();
    return error;
}

// The warning for data that ended before the decode did, if it did.
std::vector<std::string> WhereDataEnded(const ErrorManager& errors, int height, bool cmyk) {
    if (!errors.ended)
        return {};
    if (errors.multiScan)
        return {FormatMessage(EndsInScanFmt, {std::to_string(errors.endedInScan)})};
    // Missing blocks decode to the middle of each component's range: grey, but for inks.
    return {FormatMessage(EndsInRowFmt, {std::to_string(errors.endedInRow + 1), std::to_string(height),
                                         cmyk ? "missing" : "grey"})};
}

} // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
    // Bytes already held in memory are shared, not copied, and decoded at the first draw. A file is
    // decoded now, straight from the stream, as far as the box needs it: it is never held whole.
    auto* shared = dynamic_cast<TSharedBytesStream*>(&stream);
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    const bool streamed = !(shared && shared->Position() == 0) && stream.Size() > stream.Position();
    if (shared && shared->Position() == 0) {
        data = shared->Bytes();
        shared->Seek(shared->Size());
    } else if (!streamed) {
        data = std::make_shared<const std::vector<std::uint8_t>>();
    }

    int width = 0, height = 0;
    if (streamed || !data->empty()) {
        Decompressor decompressor;
        StreamSource source(stream);
        const std::int64_t start = stream.Position();
        int error = Guarded(decompressor, [&] {
            decompressor.Open(data.get(), &source);
            width = static_cast<int>(decompressor.info.image_width);
            height = static_cast<int>(decompressor.info.image_height);
        });
        if (error != 0)
            throw EJPEG(error, decompressor.errors.text);
        if (streamed)
            stream.Seek(start);
    }
    data_ = data;
    loaded_ = true;
    decoded_ = false;
    pendingError_ = 0;
    width_ = width;
    height_ = height;
    shown_ = TRgbImage();
    if (streamed) {
        StreamSource source(stream);
        pendingError_ = DecodeFrom(&source);
    }
}

int TJPEGImage::DecodeOnce() {
    if (decoded_ || !loaded_)
        return std::exchange(pendingError_, 0);
    return DecodeFrom(nullptr);
}

int TJPEGImage::DecodeFrom(void* streamSource) {
    decoded_ = true;
    warnings_.clear();

    Decompressor decompressor;
    // The error's words outlive the decompressor, for the exception raised when the picture is drawn.
    struct KeepText {
        const ErrorManager& errors;
        std::string& into;
        ~KeepText() { into = errors.text; }
    } keepText{decompressor.errors, errorText_};
    jpeg_decompress_struct& info = decompressor.info;
    Output output = Output::Rgb;
    JSAMPARRAY row = nullptr;
    int error = Guarded(decompressor, [&] {
        decompressor.Open(data_.get(), static_cast<StreamSource*>(streamSource));
        info.dct_method = JDCT_FLOAT;
        info.do_fancy_upsampling = TRUE;
        info.do_block_smoothing = TRUE;
        if (info.out_color_space == JCS_GRAYSCALE) {
            output = Output::Indexed;
            info.quantize_colors = TRUE;
            info.two_pass_quantize = FALSE;
        } else if (info.out_color_space == JCS_CMYK) {
            // The quantisers take three components only, so these stay 24-bit on any screen.
            output = Output::Cmyk;
        } else {
            info.out_color_space = JCS_RGB;
            if (lowColourDisplay_) {
                output = Output::Indexed;
                info.quantize_colors = TRUE;
                info.two_pass_quantize = TRUE;
            }
        }
        info.desired_number_of_colors = QuantisedColours;
        info.dither_mode = JDITHER_FS;
        if (placement_ != TPlacement::ActualSize) {
            // The library's DCT scaling, as far down as keeps at least twice the scaled size each way.
            const TSize scaled = ShownPart(width_, height_).scaled;
            info.scale_denom = 8;
            for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
                jpeg_calc_output_dimensions(&info);
                if (info.output_width >= 2 * JDIMENSION(scaled.Width) &&
                    info.output_height >= 2 * JDIMENSION(scaled.Height))
                    break;
            }
        }
        jpeg_start_decompress(&info);
        // Dithering runs serpentine across whole rows, so quantised rows are never cropped; nor is a
        // picture on its way through the area filter.
        if (placement_ == TPlacement::ActualSize && !Framed() && output != Output::Indexed &&
            info.output_width > static_cast<JDIMENSION>(BoxSize().Width) + CropMargin) {
            JDIMENSION xOffset = 0, width = static_cast<JDIMENSION>(BoxSize().Width) + CropMargin;
            jpeg_crop_scanline(&info, &xOffset, &width);
        }
        row = info.mem->alloc_sarray(decompressor.Common(), JPOOL_IMAGE,
                                     info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    });

    if (placement_ != TPlacement::ActualSize || Framed()) {
        // At natural size (a turned or moved picture) the filter keeps each pixel as it is.
        const TShownPart part = ShownPart(width_, height_);
        shownAt_ = part.at;
        if (error == 0)
            error = FilterScanlines(decompressor, output, row, part.scaled, part.window, shown_);
        else
            shown_ = TRgbImage(part.window.Size()); // nothing was decoded: black where it lies
        warnings_ = WhereDataEnded(decompressor.errors, height_, output == Output::Cmyk);
        return error;
    }

    const int shownWidth = std::min(width_, BoxSize().Width);
    const int shownHeight = std::min(height_, BoxSize().Height);
    // Rows a decoding error leaves unreached stay black.
    shown_ = TRgbImage(shownWidth, shownHeight);
    if (error != 0)
        return error;

    const std::vector<TRgb> palette = output == Output::Indexed ? Palette(info) : std::vector<TRgb>();
    error = Guarded(decompressor, [&] {
        for (int y = 0; y < shownHeight; ++y) {
            jpeg_read_scanlines(&info, row, 1);
            CopyRow(output, row[0], shown_.Line(y), shownWidth, palette);
        }
        // The rows below the box are never read.
        jpeg_abort_decompress(&info);
    });
    warnings_ = WhereDataEnded(decompressor.errors, height_, output == Output::Cmyk);
    return error;
}

void TJPEGImage::Decode() {
    if (int error = DecodeOnce(); error != 0)
        throw EJPEG(error, errorText_);
}

void TJPEGImage::Draw(TRgbImage& box, TPoint at) {
    const int error = DecodeOnce();
    CopyOnto(box, shown_, at + shownAt_);
    if (error != 0)
        throw EJPEG(error, errorText_);
}

namespace {

constexpr std::string_view JpegExtensions[] = {"jpg", "jpeg"};
constexpr std::string_view JpegMimeTypes[] = {"image/jpeg"};

} // namespace

extern constinit const TPictureKind JpegKind = {
    .name = "JPEG",
    .description = "JPEG",
    // "*.jpg" alone, as the dialog has always offered it; "All pictures" takes .jpeg too.
    .openFilter = "JPG|*.jpg",
    .extensions = JpegExtensions,
    .mimeTypes = JpegMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        return HeadHas(head, 0, "\xFF\xD8\xFF") ? "jpg" : "";
    },
    .create = MakeGraphic<TJPEGImage>,
    .orientation = ReadPhotoOrientation,
};
