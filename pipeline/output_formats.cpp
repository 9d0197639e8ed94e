/*
 * Turns the bytes of a logo file into what is written to disk, by way of a table whose rows pair a
 * format's name and extension with the function that writes it. Callers look a row up by name or
 * by extension and then call its function; the pointers they get lead into a static table, so they
 * stay valid for the whole run. The raw row copies the logo, the C row goes through LogoAsC, and
 * the PNG row decodes the pixels through PreviewPng at scale 1. No state is kept between calls.
 */
#include "output_formats.h"

#include "exceptions.h"
#include "logo.h"
#include "picture.h"
#include "png_encode.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// A C identifier from a file's name: its letters, digits and underscores, the rest as "_".
std::string CIdentifier(const std::string& outputName) {
    // LogoAsC replaces "-" with the picture's file name before calling, so this answers only when
    // the picture's own name is "-" too.
    if (outputName == "-")
        return "logo";
    // stem() drops the folder and just the last extension: "out/my-logo.v2.c" gives "my-logo.v2"
    // and in the end "my_logo_v2_logo", while "2x.c" gives "logo_2x". A character of several bytes
    // becomes as many underscores.
    std::string stem = std::filesystem::path(outputName).stem().string();
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
            c = '_';
    // A leading underscore is the implementation's at file scope; a suffix keeps clear of keywords.
    return stem.empty() || !std::isalpha(static_cast<unsigned char>(stem[0])) ? "logo_" + stem
                                                                              : stem + "_logo";
}

// The length of the UTF-8 sequence of a printable character at `at`, or 0: controls (C0, DEL, C1),
// overlong forms, surrogates and bytes that are not UTF-8 are not printable.
std::size_t PrintableUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF.
    // Continuation bytes, 0x80 to 0xBF, cannot begin a character either.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the end of the text must be refused before the loop reads its other
    // bytes.
    if (length == 0 || at + length > text.size())
        return 0;
    // The shift leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // For C3 A9 that is 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and so is overlong.
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

std::vector<std::uint8_t> RawBytes(std::span<const std::uint8_t> logo, const std::string&, const std::string&,
                                   const TDevice&) {
    return {logo.begin(), logo.end()};
}

std::vector<std::uint8_t> CBytes(std::span<const std::uint8_t> logo, const std::string& outputName,
                                 const std::string& pictureName, const TDevice& device) {
    return LogoAsC(logo, outputName, pictureName, device);
}

std::vector<std::uint8_t> PngBytes(std::span<const std::uint8_t> logo, const std::string&, const std::string&,
                                   const TDevice& device) {
    return PreviewPng(logo, 1, device);
}

// The order matters: RawFormat returns the first row, and FormatNames lists the rows as they
// stand.
constexpr TOutputFormat OutputFormats[] = {
    {"raw", "dat", RawBytes}, {"c", "c", CBytes}, {"png", "png", PngBytes}};

// What the C output's comment says of a device other than the default.
std::string DeviceWords(const TDevice& device) {
    const TPixelFormatInfo& format = device.Format();
    std::string words = std::to_string(device.width) + " x " + std::to_string(device.height) + " pixels of " +
                        std::string(format.name);
    // Byte order means something only for pixels of two bytes, and the bit layout below only where
    // several pixels share a byte, so an 8-bit format gets neither phrase.
    if (format.bitsPerPixel == 16)
        words += device.byteOrder == TByteOrder::Big ? ", high byte first in the file"
                                                     : ", low byte first in the file";
    if (format.bitsPerPixel < 8)
        words += device.scan == TScan::Pages
                     ? ", in pages: each byte a column of 8 rows, bit 0 on top"
                     : (device.bitOrder == TBitOrder::Msb ? ", first pixel in the high bits"
                                                          : ", first pixel in the low bits");
    if (device.invert)
        words += ", inverted";
    return "the device " + device.name + ": " + words + ", " + std::to_string(device.DataSize()) + " bytes" +
           (device.FileSize() > device.DataSize()
                ? " then " + std::to_string(device.FileSize() - device.DataSize()) + " zero bytes"
                : std::string());
}

} // namespace

const TOutputFormat& RawFormat() {
    return OutputFormats[0];
}

const TOutputFormat* FormatNamed(std::string_view word) {
    for (const TOutputFormat& format : OutputFormats)
        if (format.name == word)
            return &format;
    return nullptr;
}

const TOutputFormat* FormatOfExtension(const std::string& name) {
    // The comparison is exact, so a match needs the extension in the table's form: lower case,
    // without the dot.
    const std::string extension = PictureExtension(name);
    for (const TOutputFormat& format : OutputFormats)
        if (format.extension == extension)
            return &format;
    return nullptr;
}

std::string FormatNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(OutputFormats); ++i)
        names += (i == 0                              ? ""
                  : i + 1 == std::size(OutputFormats) ? " or "
                                                      : ", ") +
                 std::string(OutputFormats[i].name);
    return names;
}

// The folder goes first, so a dot in its name cannot cut the base short: "old.pics/cat" gives
// "cat.dat" for raw. Only the last extension is replaced: "a.b.jpg" gives "a.b.dat". The result
// has no folder.
std::string LogoNameOf(const std::string& picture, const TOutputFormat& format) {
    const auto slash = picture.find_last_of('/');
    std::string base = slash == std::string::npos ? picture : picture.substr(slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    return base + "." + std::string(format.extension);
}

std::vector<std::uint8_t> LogoAsC(std::span<const std::uint8_t> logo, const std::string& outputName,
                                  const std::string& pictureName, const TDevice& device) {
    // The picture's name in a comment, as it is where it is printable UTF-8 (a base name cannot hold
    // "*/"), with "?" for each byte that is not.
    const std::string fileName = std::filesystem::path(pictureName).filename().string();
    std::string shownName;
    for (std::size_t at = 0; at < fileName.size();) {
        const std::size_t length = PrintableUtf8(fileName, at);
        shownName += length == 0 ? std::string("?") : fileName.substr(at, length);
        // An unprintable byte still advances by one, so the loop ends and a valid character right
        // after it is shown whole.
        at += length == 0 ? 1 : length;
    }
    // Standard output has no name of its own: the array is named after the picture.
    const std::string name = CIdentifier(outputName == "-" ? fileName : outputName);
    // The macro is the array's name in capitals: "cat_logo" has "CAT_LOGO_SIZE".
    std::string size = name + "_SIZE";
    for (char& c : size)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The longest text, "0x1234,", is seven characters, which with the terminating null fills the
    // buffer exactly.
    char hex[8];
    if (!device.IsDefault()) {
        // Sixteen-bit pixels as 16-bit values; anything else, and a file of odd length, as bytes.
        const bool words = device.Format().bitsPerPixel == 16 && logo.size() % 2 == 0;
        // Counts array elements, not bytes: 40 bytes of 16-bit pixels make 20 values, and the
        // macro says 20.
        const std::size_t count = words ? logo.size() / 2 : logo.size();
        std::string text = "/* The logo of " + shownName + " for " + DeviceWords(device) +
                           (words ? " (here as 16-bit values)" : "") +
                           ". */\n#include <stdint.h>\n\n#define " + size + " " + std::to_string(count) +
                           "\n\nconst " + (words ? "uint16_t " : "uint8_t ") + name + "[" + size + "] = {\n";
        const std::size_t perLine = words ? 12 : 16;
        for (std::size_t i = 0; i < count; ++i) {
            if (words) {
                const unsigned first = logo[2 * i], second = logo[2 * i + 1];
                // File bytes 12 34 become 0x1234 when the device takes the high byte first, else
                // 0x3412, so the array holds pixel values whatever byte order the machine
                // compiling it has.
                const unsigned value =
                    device.byteOrder == TByteOrder::Big ? first << 8 | second : second << 8 | first;
                std::snprintf(hex, sizeof hex, "0x%04x,", value);
            } else {
                std::snprintf(hex, sizeof hex, "0x%02x,", logo[i]);
            }
            text += i % perLine == 0 ? "    " : " ";
            text += hex;
            // The last element ends its line even when the line is not full; one test for both
            // cases avoids a blank line when it is.
            if (i % perLine == perLine - 1 || i + 1 == count)
                text += '\n';
        }
        text += "};\n";
        return {text.begin(), text.end()};
    }
    // The default device's description is fixed text, while the macro counts the bytes actually
    // passed: 176 x 132 + 320 = 23552 for a logo as described.
    std::string text = "/* The logo of " + shownName +
                       ": 176 x 132 pixels of one 3-3-2 byte each (red in bits 7-5, green in 4-2,\n"
                       "   blue in 1-0), row by row from the top left, then 320 zero bytes. */\n"
                       "#define " +
                       size + " " + std::to_string(logo.size()) + "\n\nconst unsigned char " + name + "[" +
                       size + "] = {\n";
    for (std::size_t i = 0; i < logo.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", logo[i]);
        text += i % 16 == 0 ? "    " : " ";
        text += hex;
        if (i % 16 == 15 || i + 1 == logo.size())
            text += '\n';
    }
    text += "};\n";
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> PreviewPng(std::span<const std::uint8_t> logo, int scale, const TDevice& device) {
    // One code a pixel, row by row, whatever the packing in the file, so that the loop below can
    // index by position alone.
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    UnpackDeviceCodes(device, logo, codes);
    const int width = device.width * scale, height = device.height * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x, line += 3) {
            // Integer division repeats each pixel: at scale 3 on a device 4 wide, output x 7, y 4
            // reads column 2 of row 1, which is code 6.
            const ColorValue colour = DeviceCodeColour(
                device, codes[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(device.width) +
                              static_cast<std::size_t>(x / scale)]);
            // Red is in the lowest byte of the colour value, so 0x336699 is written as 99, 66, 33
            // in hexadecimal.
            line[0] = colour & 0xFF;
            line[1] = (colour >> 8) & 0xFF;
            line[2] = (colour >> 16) & 0xFF;
        }
    }
    std::vector<std::uint8_t> out = EncodePng(rgb, width, height);
    if (out.empty())
        throw EOutOfMemory(); // an image this size fails to encode only when memory runs out
    return out;
}
