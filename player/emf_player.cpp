#include "emf_player.h"

#include "svg_cleanup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <emf2svg.h>
#include <uemf_safe.h>

namespace {

// ---- EMF through libemf2svg ------------------------------------------------------------------

constexpr std::uint32_t EmrHeader = 1;
constexpr std::uint32_t EmrEof = 14;
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t EmfHeaderMinSize = 88;
constexpr std::size_t EmfBoundsOffset = 8;
constexpr std::size_t EmfFrameOffset = 24;
constexpr std::size_t EmfDeviceOffset = 72;
constexpr std::size_t EmfMillimetersOffset = 80;
constexpr std::size_t EmfTotalBytesOffset = 48;
constexpr std::size_t EmfRecordCountOffset = 52;
constexpr std::uint32_t EmrSetWindowExtEx = 9;
constexpr std::uint32_t EmrSetViewportExtEx = 11;
constexpr std::size_t ZeroTail = 4096;
constexpr std::uint32_t EmrLastType = 122; // EMR_CREATECOLORSPACEW

void PutS32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

struct TFreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

} // namespace

TSvgPicture PlayEmf(std::vector<std::uint8_t>& bytes) {
    const TFields file(bytes);
    if (file.Unsigned32(0) != EmrHeader || file.Unsigned32(4) < EmfHeaderMinSize ||
        file.Unsigned32(40) != EmfSignature)
        Refuse();
    // libemf2svg walks on past the end of a chain that does not close with EMR_EOF inside the file,
    // and reads each record's fields without checking that the record holds them (an arc in 16
    // bytes reads 24 beyond); libUEMF's checks of every record's fields against its size come first.
    for (std::size_t at = 0;;) {
        const std::uint32_t type = file.Unsigned32(at);
        const std::uint32_t size = file.Unsigned32(at + 4);
        if (size < 8 || size % 4 != 0 || size > file.Size() - at || (at > 0 && type == EmrHeader))
            Refuse();
        // Types it does not know libemf2svg passes over (and the check would only print a warning).
        if (type >= EmrHeader && type <= EmrLastType &&
            !U_emf_record_safe(reinterpret_cast<const char*>(bytes.data() + at)))
            Refuse();
        if (type == EmrEof)
            break;
        at += size;
    }

    const std::int64_t frameLeft = file.Signed32(EmfFrameOffset),
                       frameTop = file.Signed32(EmfFrameOffset + 4);
    const std::int64_t frameRight = file.Signed32(EmfFrameOffset + 8),
                       frameBottom = file.Signed32(EmfFrameOffset + 12);
    const std::int64_t devicePixelsX = file.Signed32(EmfDeviceOffset),
                       devicePixelsY = file.Signed32(EmfDeviceOffset + 4);
    const std::int64_t deviceMmX = file.Signed32(EmfMillimetersOffset),
                       deviceMmY = file.Signed32(EmfMillimetersOffset + 4);
    if (devicePixelsX <= 0 || devicePixelsY <= 0 || deviceMmX <= 0 || deviceMmY <= 0)
        Refuse();
    TSvgPicture picture;
    picture.width = NaturalPixels(frameRight - frameLeft, HundredthsOfMmPerInch);
    picture.height = NaturalPixels(frameBottom - frameTop, HundredthsOfMmPerInch);

    // libemf2svg places the drawing by the header's bounds (the drawing's own bounding box) and
    // scales it by them; bounds of 0,0-1,1 make it write the reference device's units unchanged,
    // and we place them by the frame, the rectangle a metafile is played into.
    PutS32(bytes, EmfBoundsOffset, 0);
    PutS32(bytes, EmfBoundsOffset + 4, 0);
    PutS32(bytes, EmfBoundsOffset + 8, 1);
    PutS32(bytes, EmfBoundsOffset + 12, 1);
    const double pixelsPerFrameUnit = double{PixelsPerInch} / HundredthsOfMmPerInch;
    const double scaleX = pixelsPerFrameUnit * 100 * static_cast<double>(deviceMmX) / devicePixelsX;
    const double scaleY = pixelsPerFrameUnit * 100 * static_cast<double>(deviceMmY) / devicePixelsY;
    picture.toPixels =
        QTransform(scaleX, 0, 0, scaleY, -frameLeft * pixelsPerFrameUnit, -frameTop * pixelsPerFrameUnit);

    // A device context starts with a window and viewport of 1 x 1, which a file that switches to
    // MM_ANISOTROPIC keeps until it sets them. libemf2svg starts both at 0 x 0, so such a file's
    // drawing collapses onto the origin, its texts at size 0; it is given the defaults first.
    const std::size_t headerSize = file.Unsigned32(4);
    std::vector<std::uint8_t> defaults;
    for (const std::uint32_t type : {EmrSetWindowExtEx, EmrSetViewportExtEx})
        for (const std::uint32_t field : {type, 16u, 1u, 1u})
            for (int i = 0; i < 4; ++i)
                defaults.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
    PutS32(bytes, EmfTotalBytesOffset,
           static_cast<std::int32_t>(file.Unsigned32(EmfTotalBytesOffset) + defaults.size()));
    PutS32(bytes, EmfRecordCountOffset, static_cast<std::int32_t>(file.Unsigned32(EmfRecordCountOffset) + 2));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize), defaults.begin(), defaults.end());

    generatorOptions options{};
    options.nameSpace = nullptr; // plain "svg" elements, which is what Qt Svg reads
    options.svgDelimiter = true;
    // Zeros after the end, so that a read past it which the checks above miss still gives the same
    // drawing every time rather than whatever the heap held.
    const std::size_t length = bytes.size();
    bytes.resize(length + ZeroTail, 0);
    char* written = nullptr;
    std::size_t writtenLength = 0;
    const int converted =
        emf2svg(reinterpret_cast<char*>(bytes.data()), length, &written, &writtenLength, &options);
    const std::unique_ptr<char, TFreeDeleter> svg(written);
    if (converted != 1 || !svg || writtenLength > SvgSizeLimit)
        Refuse();
    picture.svg = WithoutZeroSizeText(WithoutRepeatedClipPaths(std::string_view(svg.get(), writtenLength)));
    return picture;
}
