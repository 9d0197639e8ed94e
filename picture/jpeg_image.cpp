#include "jpeg_image.h"

#include "placement.h"
#include "reader_support.h"

#include "exceptions.h"
#include "file_io.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <new>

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
// 16-pixel block beyond what the box shows; pixels up to ShownWidth are then exactly a full decode's.
constexpr JDIMENSION CropWidth = ShownWidth + 16;

constexpr int QuantisedColours = 236;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and traces are ignored: damaged data only shows in the picture.
void IgnoreMessage(j_common_ptr, int) {}
void PrintNothing(j_common_ptr) {}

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

// One decompressor with its error exit and progress monitor; destroyed with everything it holds.
struct Decompressor {
    ErrorManager errors{};
    WorkCounter work{};
    jpeg_decompress_struct info{};

    Decompressor() {
        info.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = JumpOnError;
        errors.pub.emit_message = IgnoreMessage;
        errors.pub.output_message = PrintNothing;
        work.pub.progress_monitor = LimitWork;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    j_common_ptr Common() { return reinterpret_cast<j_common_ptr>(&info); }

    // Creates the library's object over `data` and reads the header, with the limits set.
    void Open(const std::vector<std::uint8_t>& data) {
        jpeg_create_decompress(&info);
        info.mem->max_memory_to_use = MaxDecoderMemory;
        info.progress = &work.pub;
        jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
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

// Four-component files are taken as Adobe writes them (and so most tools): the stored values are
// inverted, 255 meaning no ink, so each channel is the product of its value and K.
std::uint8_t InvertedInk(unsigned value, unsigned k) {
    return static_cast<std::uint8_t>((value * k + 127) / 255);
}

void CopyRow(Output output, const JSAMPLE* from, std::uint8_t* to, int width) {
    switch (output) {
    case Output::Rgb:
        std::copy_n(from, width * 3, to);
        break;
    case Output::Cmyk:
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = InvertedInk(from[0], from[3]);
            to[1] = InvertedInk(from[1], from[3]);
            to[2] = InvertedInk(from[2], from[3]);
        }
        break;
    case Output::Indexed:
        std::copy_n(from, width, to);
        break;
    }
}

// The started decompressor's rows through the area filter into `shown`, the window of `placed`.
// Returns the library's message number of a decoding error, or 0; the rows before the error count,
// the rest are black.
int FilterScanlines(Decompressor& decompressor, Output output, JSAMPARRAY row, const TBoxPlacement& placed,
                    QImage& shown) {
    jpeg_decompress_struct& info = decompressor.info;
    const QRect window = placed.Window();
    // The decoded picture maps exactly onto the scaled size, as the file's full size would.
    TAreaFilter filter(QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height)),
                       placed.scaled, window);
    std::vector<QRgb> pixels(info.output_width);
    QList<QRgb> palette;
    if (output == Output::Indexed)
        for (int i = 0; i < info.actual_number_of_colors; ++i)
            palette.append(info.out_color_components == 1
                               ? qRgb(info.colormap[0][i], info.colormap[0][i], info.colormap[0][i])
                               : qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]));
    const int error = Guarded(decompressor, [&] {
        for (int y = 0; y < filter.EndRow(); ++y) {
            jpeg_read_scanlines(&info, row, 1);
            if (y < filter.FirstRow())
                continue;
            const JSAMPLE* from = row[0];
            switch (output) {
            case Output::Rgb:
                for (JDIMENSION x = 0; x < info.output_width; ++x, from += 3)
                    pixels[x] = qRgb(from[0], from[1], from[2]);
                break;
            case Output::Cmyk:
                for (JDIMENSION x = 0; x < info.output_width; ++x, from += 4)
                    pixels[x] = qRgb(InvertedInk(from[0], from[3]), InvertedInk(from[1], from[3]),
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
    shown = filter.Result();
    return error;
}

} // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
    // Bytes already held in memory are shared, not copied.
    auto* shared = dynamic_cast<TSharedBytesStream*>(&stream);
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    if (shared && shared->Position() == 0) {
        data = shared->Bytes();
        shared->Seek(shared->Size());
    } else {
        data = std::make_shared<const std::vector<std::uint8_t>>(ReadRemainingBytes(stream));
    }

    int width = 0, height = 0;
    if (!data->empty()) {
        Decompressor decompressor;
        int error = Guarded(decompressor, [&] {
            decompressor.Open(*data);
            width = static_cast<int>(decompressor.info.image_width);
            height = static_cast<int>(decompressor.info.image_height);
        });
        if (error != 0)
            throw EJPEG(error);
    }
    data_ = data;
    loaded_ = true;
    decoded_ = false;
    width_ = width;
    height_ = height;
    shown_ = QImage();
}

int TJPEGImage::DecodeOnce() {
    if (decoded_ || !loaded_)
        return 0;
    decoded_ = true;

    Decompressor decompressor;
    jpeg_decompress_struct& info = decompressor.info;
    Output output = Output::Rgb;
    JSAMPARRAY row = nullptr;
    int error = Guarded(decompressor, [&] {
        decompressor.Open(*data_);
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
            const QSize scaled = PlaceInBox(width_, height_, placement_).scaled;
            info.scale_denom = 8;
            for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
                jpeg_calc_output_dimensions(&info);
                if (info.output_width >= 2 * JDIMENSION(scaled.width()) &&
                    info.output_height >= 2 * JDIMENSION(scaled.height()))
                    break;
            }
        }
        jpeg_start_decompress(&info);
        // Dithering runs serpentine across whole rows, so quantised rows are never cropped; nor is a
        // picture on its way through the area filter.
        if (placement_ == TPlacement::ActualSize && output != Output::Indexed &&
            info.output_width > CropWidth) {
            JDIMENSION xOffset = 0, width = CropWidth;
            jpeg_crop_scanline(&info, &xOffset, &width);
        }
        row = info.mem->alloc_sarray(decompressor.Common(), JPOOL_IMAGE,
                                     info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    });

    if (placement_ != TPlacement::ActualSize) {
        const TBoxPlacement placed = PlaceInBox(width_, height_, placement_);
        shownAt_ = placed.Window().topLeft() + placed.offset;
        if (error == 0)
            return FilterScanlines(decompressor, output, row, placed, shown_);
        // Nothing was decoded: the picture shows black where it lies.
        shown_ = QImage(placed.Window().size(), QImage::Format_RGB32);
        shown_.fill(Qt::black);
        return error;
    }

    const int shownWidth = std::min(width_, ShownWidth);
    const int shownHeight = std::min(height_, ShownHeight);
    if (error != 0) {
        // Nothing was decoded: the picture shows black where it lies.
        shown_ = QImage(shownWidth, shownHeight, QImage::Format_RGB32);
        shown_.fill(Qt::black);
        return error;
    }

    if (output == Output::Indexed) {
        shown_ = QImage(shownWidth, shownHeight, QImage::Format_Indexed8);
        QList<QRgb> palette;
        const bool grey = info.out_color_components == 1;
        for (int i = 0; i < info.actual_number_of_colors; ++i)
            palette.append(grey ? qRgb(info.colormap[0][i], info.colormap[0][i], info.colormap[0][i])
                                : qRgb(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]));
        // One more entry, black, for rows a decoding error leaves unreached.
        palette.append(qRgb(0, 0, 0));
        shown_.setColorTable(palette);
        shown_.fill(static_cast<uint>(palette.size() - 1));
    } else {
        shown_ = QImage(shownWidth, shownHeight, QImage::Format_RGB888);
        shown_.fill(Qt::black);
    }

    std::uint8_t* const bits = shown_.bits();
    const qsizetype stride = shown_.bytesPerLine();
    return Guarded(decompressor, [&] {
        for (int y = 0; y < shownHeight; ++y) {
            jpeg_read_scanlines(&info, row, 1);
            CopyRow(output, row[0], bits + y * stride, shownWidth);
        }
        // The rows below the box are never read.
        jpeg_abort_decompress(&info);
    });
}

void TJPEGImage::Decode() {
    if (int error = DecodeOnce(); error != 0)
        throw EJPEG(error);
}

void TJPEGImage::Draw(QPainter& painter, QPoint at) {
    const int error = DecodeOnce();
    if (!shown_.isNull())
        painter.drawImage(at + shownAt_, shown_);
    if (error != 0)
        throw EJPEG(error);
}
