#pragma once

// What the metafile players share: the file's fields, natural sizes and the SVG they hand on.

#include "exceptions.h"
#include "messages.h"
#include "reader_support.h"

#include <QByteArray>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr int PixelsPerInch = 96;
inline constexpr int HundredthsOfMmPerInch = 2540;
// libwmf measures its drawing in points once a placeable header gives the units per inch.
inline constexpr double PointsPerInch = 72;

// What a library may allocate and write while playing one file: far more than any real metafile
// needs, little enough that a hostile one cannot exhaust the player before its own limits do.
inline constexpr std::size_t LibraryMemoryLimit = std::size_t{256} << 20;
inline constexpr std::size_t SvgSizeLimit = std::size_t{64} << 20;

[[noreturn]] inline void Refuse() {
    throw EInvalidGraphic(Msg::InvalidMetafile);
}

// Little-endian fields; one that lies beyond the end of the file refuses it.
class TFields {
public:
    explicit TFields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    std::uint16_t Unsigned16(std::size_t at) const { return static_cast<std::uint16_t>(Field(at, 2)); }
    std::int16_t Signed16(std::size_t at) const { return static_cast<std::int16_t>(Unsigned16(at)); }
    std::uint32_t Unsigned32(std::size_t at) const { return Field(at, 4); }
    std::int32_t Signed32(std::size_t at) const { return static_cast<std::int32_t>(Unsigned32(at)); }

private:
    std::uint32_t Field(std::size_t at, std::size_t count) const {
        const std::optional<std::uint32_t> value = LittleEndianAt(bytes_, at, count);
        if (!value)
            Refuse();
        return *value;
    }

    std::span<const std::uint8_t> bytes_;
};

// Whole pixels for an extent of which perInch units make an inch, to the nearest; zero or less
// refuses the file.
int NaturalPixels(std::int64_t extent, std::int64_t perInch);

// The picture as SVG, and where its user units land in natural pixels.
struct TSvgPicture {
    QByteArray svg;
    QTransform toPixels;
    int width = 0;
    int height = 0;
};
