// Device codes to the device's bytes and back. Each format has its own plain loop over a row, chosen
// once per call, so a 4096 x 4096 picture costs no per-pixel dispatch.

#include "device.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using Byte = std::uint8_t;

// Must run before CheckLengths, which casts the sides to std::size_t: a negative side would turn
// into a huge pixel count there. The pages test belongs here too, because the page functions keep
// a single bit of each code and would lose the rest of any other format.
void CheckDevice(const TDevice& device, const char* what) {
    if (device.width < 0 || device.height < 0)
        throw std::invalid_argument(std::string(what) + ": the device's size " +
                                    std::to_string(device.width) + " x " + std::to_string(device.height) +
                                    " is negative");
    if (device.scan == TScan::Pages && device.pixel != TPixelFormat::Mono)
        throw std::invalid_argument(std::string(what) + ": " + std::string(device.Format().name) +
                                    " cannot be stored in pages, only mono can");
}

// Both lengths are minimums, so a caller may pass larger buffers. The pixel count is multiplied in
// std::size_t rather than taken from PixelCount(), which multiplies as int.
void CheckLengths(const TDevice& device, const char* what, std::size_t codes, std::size_t bytes) {
    const auto pixels = static_cast<std::size_t>(device.width) * static_cast<std::size_t>(device.height);
    if (codes < pixels)
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(codes) + " codes for a " +
                                    std::to_string(device.width) + " x " + std::to_string(device.height) +
                                    " device, which has " + std::to_string(pixels) + " pixels");
    if (bytes < device.DataSize())
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(bytes) + " bytes where the " +
                                    std::string(device.Format().name) + " device's pixels take " +
                                    std::to_string(device.DataSize()));
}

// A grey level as stored: inverting n bits is an exclusive or with 2^n - 1.
struct TGrey {
    int bits;
    DeviceCode flip;
};

// With invert set, 4 bits give a flip of 15 and 8 bits give 255; without it the flip is 0 and the
// exclusive or changes nothing. A colour format gets red's bit count here, which is harmless
// because its switch cases use neither field.
TGrey GreyOf(const TDevice& device) {
    const int bits = device.Format().bits[0];
    return {bits, device.invert ? (DeviceCode{1} << bits) - 1 : 0};
}

// Exchanges the two outer 5-bit fields and leaves the middle six bits in place, so 0xF800 becomes
// 0x001F. Applying it twice restores the value, which is why packing and unpacking share it. The
// value must fit in 16 bits, as v >> 11 is not masked.
DeviceCode Swap565(DeviceCode v) {
    return ((v & 0x1F) << 11) | (v & 0x7E0) | (v >> 11);
}

// ---- packing, one row --------------------------------------------------------------------------

void PackRow565(const DeviceCode* in, Byte* out, int w, bool swapped, bool big) {
    for (int x = 0; x < w; ++x) {
        // The mask keeps stray high bits of a code from reaching the low field through the
        // unmasked shift in Swap565.
        DeviceCode v = in[x] & 0xFFFF;
        if (swapped)
            v = Swap565(v);
        const auto hi = static_cast<Byte>(v >> 8), lo = static_cast<Byte>(v);
        // For v = 0xF800 the bytes are F8 00 in big order and 00 F8 in little. The order applies
        // after any swap, so the two settings are independent.
        out[2 * x] = big ? hi : lo;
        out[2 * x + 1] = big ? lo : hi;
    }
}

void PackRow444(const DeviceCode* in, Byte* out, int w) {
    int x = 0;
    // Two 12-bit codes share three bytes, the middle one split between them: 0xABC and 0xDEF
    // become AB CD EF.
    for (; x + 1 < w; x += 2, out += 3) {
        const DeviceCode a = in[x] & 0xFFF, b = in[x + 1] & 0xFFF;
        out[0] = static_cast<Byte>(a >> 4);
        out[1] = static_cast<Byte>(((a & 0xF) << 4) | (b >> 8));
        out[2] = static_cast<Byte>(b);
    }
    // An odd width leaves one code, stored in two bytes with the low four bits zero: 0xABC becomes
    // AB C0. That matches the row length from DataSize(), where three pixels take (36 + 7) / 8 = 5
    // bytes.
    if (x < w) {
        const DeviceCode a = in[x] & 0xFFF;
        out[0] = static_cast<Byte>(a >> 4);
        out[1] = static_cast<Byte>((a & 0xF) << 4);
    }
}

void PackRow666(const DeviceCode* in, Byte* out, int w) {
    for (int x = 0; x < w; ++x, out += 3) {
        const DeviceCode v = in[x];
        // Each 6-bit level sits in the top of its byte with the two low bits zero, so level 63 is
        // stored as 0xFC.
        out[0] = static_cast<Byte>(((v >> 12) & 0x3F) << 2);
        out[1] = static_cast<Byte>(((v >> 6) & 0x3F) << 2);
        out[2] = static_cast<Byte>((v & 0x3F) << 2);
    }
}

void PackRow888(const DeviceCode* in, Byte* out, int w, bool swapped) {
    // Only the outer channels trade places: code 0x112233 is written as 11 22 33, or as 33 22 11
    // when swapped. The narrowing casts below drop the higher bits.
    const int first = swapped ? 0 : 16, last = swapped ? 16 : 0;
    for (int x = 0; x < w; ++x, out += 3) {
        const DeviceCode v = in[x];
        out[0] = static_cast<Byte>(v >> first);
        out[1] = static_cast<Byte>(v >> 8);
        out[2] = static_cast<Byte>(v >> last);
    }
}

// Grey of fewer than 8 bits: 8 / Bits pixels a byte, the row's last byte filled with zero bits. The
// bit count and order are template arguments so the inner loop unrolls to constant shifts.
template <int Bits, bool Msb> constexpr int Shift(int i) {
    // The shift for pixel i of a byte: with 2 bits a pixel it runs 6, 4, 2, 0 when Msb is set and
    // 0, 2, 4, 6 otherwise.
    return Msb ? 8 - Bits * (i + 1) : Bits * i;
}

// Each code is masked before the flip, so neither a stray high bit nor the inversion can spill
// into a neighbouring pixel's field. The flip must itself fit in Bits bits, as GreyOf ensures.
template <int Bits, bool Msb> void PackRowGrey(const DeviceCode* in, Byte* out, int w, DeviceCode flip) {
    constexpr int PerByte = 8 / Bits;
    constexpr DeviceCode Mask = (1u << Bits) - 1;
    int x = 0;
    for (; x + PerByte <= w; x += PerByte) {
        DeviceCode byte = 0;
        for (int i = 0; i < PerByte; ++i)
            byte |= ((in[x + i] & Mask) ^ flip) << Shift<Bits, Msb>(i);
        *out++ = static_cast<Byte>(byte);
    }
    // Gathers the pixels left over when the width is not a multiple of PerByte. The flip applies
    // to each pixel and not to the finished byte, so padding stays zero even when inverted: ten
    // mono pixels of code 0, inverted and Msb first, end in the byte 0xC0.
    DeviceCode last = 0;
    for (int i = 0; x + i < w; ++i)
        last |= ((in[x + i] & Mask) ^ flip) << Shift<Bits, Msb>(i);
    // A row that fills its bytes exactly has no byte left here, and writing one would land in the
    // next row or, after the last row, beyond DataSize().
    if (x < w)
        *out = static_cast<Byte>(last);
}

// ---- unpacking, one row ------------------------------------------------------------------------

void UnpackRow565(const Byte* in, DeviceCode* out, int w, bool swapped, bool big) {
    for (int x = 0; x < w; ++x) {
        const DeviceCode a = in[2 * x], b = in[2 * x + 1];
        // The 16-bit value is rebuilt first and swapped second, the reverse of the packing steps.
        // Two bytes cannot exceed 16 bits, so Swap565 needs no mask here.
        const DeviceCode v = big ? (a << 8) | b : (b << 8) | a;
        out[x] = swapped ? Swap565(v) : v;
    }
}

void UnpackRow444(const Byte* in, DeviceCode* out, int w) {
    int x = 0;
    for (; x + 1 < w; x += 2, in += 3) {
        out[x] = (DeviceCode{in[0]} << 4) | (in[1] >> 4);
        out[x + 1] = (DeviceCode{in[1] & 0xFu} << 8) | in[2];
    }
    // The last pixel of an odd width takes the high half of the second byte; the padding half is
    // not looked at.
    if (x < w)
        out[x] = (DeviceCode{in[0]} << 4) | (in[1] >> 4);
}

void UnpackRow666(const Byte* in, DeviceCode* out, int w) {
    // Shifting right by 2 first discards the two low bits of each byte, so whatever they hold
    // cannot leak into the neighbouring level.
    for (int x = 0; x < w; ++x, in += 3)
        out[x] = (DeviceCode{in[0]} >> 2 << 12) | (DeviceCode{in[1]} >> 2 << 6) | (DeviceCode{in[2]} >> 2);
}

void UnpackRow888(const Byte* in, DeviceCode* out, int w, bool swapped) {
    const int first = swapped ? 0 : 16, last = swapped ? 16 : 0;
    for (int x = 0; x < w; ++x, in += 3)
        out[x] = (DeviceCode{in[0]} << first) | (DeviceCode{in[1]} << 8) | (DeviceCode{in[2]} << last);
}

// Undoes PackRowGrey with the same Shift, masking before the flip so that an inverted level stays
// within Bits bits. Packed with one bit order and read with the other, the pixels within each byte
// would come back reversed.
template <int Bits, bool Msb> void UnpackRowGrey(const Byte* in, DeviceCode* out, int w, DeviceCode flip) {
    constexpr int PerByte = 8 / Bits;
    constexpr DeviceCode Mask = (1u << Bits) - 1;
    int x = 0;
    for (; x + PerByte <= w; x += PerByte, ++in)
        for (int i = 0; i < PerByte; ++i)
            out[x + i] = ((DeviceCode{*in} >> Shift<Bits, Msb>(i)) & Mask) ^ flip;
    // The byte is read only while pixels remain, so a row that ends on a byte boundary never
    // touches the byte after it. Padding bits are ignored.
    for (int i = 0; x + i < w; ++i)
        out[x + i] = ((DeviceCode{*in} >> Shift<Bits, Msb>(i)) & Mask) ^ flip;
}

// The row functions of the grey formats under 8 bits, chosen once a call.
using PackGreyFn = void (*)(const DeviceCode*, Byte*, int, DeviceCode);
using UnpackGreyFn = void (*)(const Byte*, DeviceCode*, int, DeviceCode);

// Any count other than 4 or 2 yields the 1-bit function, including the 8 of gray8 and the widths
// of colour formats. The callers may therefore choose before looking at the format, as those
// formats never call the result.
template <bool Msb> PackGreyFn PackerOf(int bits) {
    return bits == 4 ? PackRowGrey<4, Msb> : bits == 2 ? PackRowGrey<2, Msb> : PackRowGrey<1, Msb>;
}
template <bool Msb> UnpackGreyFn UnpackerOf(int bits) {
    return bits == 4 ? UnpackRowGrey<4, Msb> : bits == 2 ? UnpackRowGrey<2, Msb> : UnpackRowGrey<1, Msb>;
}

// ---- pages (mono) ------------------------------------------------------------------------------

void PackPages(const TDevice& device, const DeviceCode* in, Byte* out) {
    const auto w = static_cast<std::size_t>(device.width);
    const Byte flip = device.invert ? 1 : 0;
    // The loop below only sets bits with an or, so old contents must be cleared first. This also
    // zeroes the unused bits of a partial last page: with 132 rows, page 16 holds rows 128 to 131
    // in bits 0 to 3, and bits 4 to 7 stay zero.
    std::fill(out, out + device.DataSize(), Byte{0});
    // Row by row, so the codes are read in order; each row sets one bit of its page's bytes.
    for (int y = 0; y < device.height; ++y) {
        // Row 10 lands in page 1 at bit 2, so eight successive rows revisit the same w bytes.
        Byte* page = out + static_cast<std::size_t>(y / 8) * w;
        const DeviceCode* row = in + static_cast<std::size_t>(y) * w;
        const int bit = y % 8;
        for (std::size_t x = 0; x < w; ++x)
            page[x] |= static_cast<Byte>(((row[x] & 1) ^ flip) << bit);
    }
}

// Walks rows in the same order as PackPages but assigns whole codes, so the output needs no
// clearing. The device's bitOrder plays no part in pages: the top row is bit 0 either way.
void UnpackPages(const TDevice& device, const Byte* in, DeviceCode* out) {
    const auto w = static_cast<std::size_t>(device.width);
    const DeviceCode flip = device.invert ? 1 : 0;
    for (int y = 0; y < device.height; ++y) {
        const Byte* page = in + static_cast<std::size_t>(y / 8) * w;
        DeviceCode* row = out + static_cast<std::size_t>(y) * w;
        const int bit = y % 8;
        for (std::size_t x = 0; x < w; ++x)
            row[x] = ((page[x] >> bit) & 1u) ^ flip;
    }
}

} // namespace

void PackDeviceCodes(const TDevice& device, std::span<const DeviceCode> codes, std::span<std::uint8_t> out) {
    // Both checks throw before any byte is written, so a rejected call leaves the output as it
    // was.
    CheckDevice(device, "PackDeviceCodes");
    CheckLengths(device, "PackDeviceCodes", codes.size(), out.size());
    if (device.scan == TScan::Pages)
        return PackPages(device, codes.data(), out.data());

    const int w = device.width;
    // The division is exact, because DataSize() in row scan is the height times the padded row
    // length: 176 rgb565 pixels give 352 bytes. A height of zero is tested to avoid dividing by
    // it, and the row loop then does not run.
    const std::size_t stride =
        device.height ? device.DataSize() / static_cast<std::size_t>(device.height) : 0;
    const bool big = device.byteOrder == TByteOrder::Big, msb = device.bitOrder == TBitOrder::Msb;
    const TGrey grey = GreyOf(device);
    const PackGreyFn packGrey = msb ? PackerOf<true>(grey.bits) : PackerOf<false>(grey.bits);
    for (int y = 0; y < device.height; ++y) {
        const DeviceCode* in = codes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        Byte* row = out.data() + static_cast<std::size_t>(y) * stride;
        switch (device.pixel) {
        case TPixelFormat::Rgb332:
            // The code is the byte: a narrowing copy.
            std::copy(in, in + w, row);
            break;
        case TPixelFormat::Rgb565:
        case TPixelFormat::Bgr565:
            // Byte order matters to the 565 formats alone; the others that span several bytes are
            // written in a fixed order.
            PackRow565(in, row, w, device.pixel == TPixelFormat::Bgr565, big);
            break;
        case TPixelFormat::Rgb444:
            PackRow444(in, row, w);
            break;
        case TPixelFormat::Rgb666:
            PackRow666(in, row, w);
            break;
        case TPixelFormat::Rgb888:
        case TPixelFormat::Bgr888:
            PackRow888(in, row, w, device.pixel == TPixelFormat::Bgr888);
            break;
        case TPixelFormat::Gray8:
            // The flip is 0 or 255 and the cast keeps the low eight bits, so no mask is needed.
            // Bit order does not matter with one pixel a byte.
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<Byte>(in[x] ^ grey.flip);
            break;
        case TPixelFormat::Gray4:
        case TPixelFormat::Gray2:
        case TPixelFormat::Mono:
            packGrey(in, row, w, grey.flip);
            break;
        }
    }
}

// Mirrors PackDeviceCodes case by case, so a change to a layout must be made in both. Inversion is
// undone here, and callers get levels as they were before packing.
void UnpackDeviceCodes(const TDevice& device, std::span<const std::uint8_t> bytes,
                       std::span<DeviceCode> codes) {
    CheckDevice(device, "UnpackDeviceCodes");
    CheckLengths(device, "UnpackDeviceCodes", codes.size(), bytes.size());
    if (device.scan == TScan::Pages)
        return UnpackPages(device, bytes.data(), codes.data());

    const int w = device.width;
    // The same stride as in packing, so each row starts on its own byte and padding is skipped
    // between rows.
    const std::size_t stride =
        device.height ? device.DataSize() / static_cast<std::size_t>(device.height) : 0;
    const bool big = device.byteOrder == TByteOrder::Big, msb = device.bitOrder == TBitOrder::Msb;
    const TGrey grey = GreyOf(device);
    const UnpackGreyFn unpackGrey = msb ? UnpackerOf<true>(grey.bits) : UnpackerOf<false>(grey.bits);
    for (int y = 0; y < device.height; ++y) {
        const Byte* row = bytes.data() + static_cast<std::size_t>(y) * stride;
        DeviceCode* out = codes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        switch (device.pixel) {
        case TPixelFormat::Rgb332:
            // Each byte widens to a whole code with its upper bits zero.
            std::copy(row, row + w, out);
            break;
        case TPixelFormat::Rgb565:
        case TPixelFormat::Bgr565:
            UnpackRow565(row, out, w, device.pixel == TPixelFormat::Bgr565, big);
            break;
        case TPixelFormat::Rgb444:
            UnpackRow444(row, out, w);
            break;
        case TPixelFormat::Rgb666:
            UnpackRow666(row, out, w);
            break;
        case TPixelFormat::Rgb888:
        case TPixelFormat::Bgr888:
            UnpackRow888(row, out, w, device.pixel == TPixelFormat::Bgr888);
            break;
        case TPixelFormat::Gray8:
            for (int x = 0; x < w; ++x)
                out[x] = row[x] ^ grey.flip;
            break;
        case TPixelFormat::Gray4:
        case TPixelFormat::Gray2:
        case TPixelFormat::Mono:
            unpackGrey(row, out, w, grey.flip);
            break;
        }
    }
}
