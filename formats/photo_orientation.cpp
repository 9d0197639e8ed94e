#include "photo_orientation.h"

#include "reader_support.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr const char* Damaged = "the photo's orientation (EXIF) is damaged; it is shown as stored";
// A JPEG's segments before its data are few; a file that has more is not looked through further.
constexpr int MostSegments = 64;
constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

std::optional<unsigned> ReadByte(TStream& stream) {
    std::uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1)
        return std::nullopt;
    return byte;
}

// The orientation in a TIFF structure (an EXIF block after its "Exif\0\0"): the first IFD's
// Orientation entry.
TPhotoOrientation FromTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
        return {1, Damaged};
    const bool little = tiff[0] == 'I';
    const auto number = [&](std::size_t at, std::size_t count) {
        return little ? LittleEndianAt(tiff, at, count) : BigEndianAt(tiff, at, count);
    };
    const auto ifd = number(4, 4);
    if (number(2, 2) != 42u || !ifd || *ifd < 8)
        return {1, Damaged};
    const auto entries = number(*ifd, 2);
    if (!entries || tiff.size() - *ifd - 2 < std::size_t{*entries} * 12)
        return {1, Damaged};
    for (std::size_t i = 0; i < *entries; ++i) {
        const std::size_t at = *ifd + 2 + 12 * i;
        if (number(at, 2) != OrientationTag)
            continue;
        const auto value = number(at + 8, 2);
        if (number(at + 2, 2) != ShortType || number(at + 4, 4) != 1u || !value || *value < 1 || *value > 8)
            return {1, Damaged};
        return {static_cast<int>(*value), {}};
    }
    return {};
}

TPhotoOrientation Read(TStream& stream) {
    if (ReadByte(stream) != 0xFFu || ReadByte(stream) != 0xD8u)
        return {};
    for (int segment = 0; segment < MostSegments; ++segment) {
        if (ReadByte(stream) != 0xFFu)
            return {};
        std::optional<unsigned> marker;
        do
            marker = ReadByte(stream);
        while (marker == 0xFFu);
        // The picture's data, its end, or anything that is no segment: nothing more to look at.
        if (!marker || *marker == 0xDA || *marker == 0xD9 || *marker == 0)
            return {};
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7))
            continue;
        const auto high = ReadByte(stream), low = ReadByte(stream);
        if (!high || !low || (*high << 8 | *low) < 2)
            return {};
        const std::size_t length = (*high << 8 | *low) - 2;
        if (*marker == 0xE1) {
            std::vector<std::uint8_t> block(length);
            if (stream.Read(block.data(), length) != length)
                return {};
            constexpr std::array<std::uint8_t, 6> Exif = {'E', 'x', 'i', 'f', 0, 0};
            if (block.size() >= Exif.size() && std::equal(Exif.begin(), Exif.end(), block.begin()))
                return FromTiff(std::span(block).subspan(Exif.size()));
            continue;
        }
        stream.Seek(stream.Position() + static_cast<std::int64_t>(length));
    }
    return {};
}

} // namespace

TPhotoOrientation ReadPhotoOrientation(TStream& stream) {
    const std::int64_t start = stream.Position();
    TPhotoOrientation orientation = Read(stream);
    stream.Seek(start);
    return orientation;
}

TFraming OrientedFraming(const TFraming& framing, int orientation) {
    if (orientation < 2 || orientation > 8)
        return framing;
    // Each turn as a mirror (left to right) first and then a clockwise rotation: the photo's own,
    // by its orientation, and the framing's (mirrored both ways being a half turn).
    constexpr struct {
        bool mirror;
        int rotation;
    } Upright[] = {{false, 0},  {false, 0},  {true, 0},  {false, 180}, {true, 180},
                   {true, 270}, {false, 90}, {true, 90}, {false, 270}};
    const auto [mirror, rotation] = Upright[orientation];
    const bool framingMirror = framing.flipHorizontal != framing.flipVertical;
    const int framingRotation = framing.rotation + (framing.flipVertical ? 180 : 0);
    // The framing's mirror, after the photo's rotation, turns that rotation the other way.
    TFraming oriented = framing;
    oriented.rotation = ((framingRotation + (framingMirror ? -rotation : rotation)) % 360 + 360) % 360;
    oriented.flipHorizontal = mirror != framingMirror;
    oriented.flipVertical = false;
    return oriented;
}
