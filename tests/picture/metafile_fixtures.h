#pragma once

// Small metafiles built byte by byte: nothing on the system writes WMF or EMF.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& bytes, std::int64_t value) {
    for (int i = 0; i < 2; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void Put32(Bytes& bytes, std::int64_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// A Windows colour: red in the low byte.
constexpr std::uint32_t ColorRef(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red | (green << 8) | (blue << 16));
}

// ---- WMF: records of 16-bit words; a record's size counts words, its own three included ------

inline Bytes WmfRecord(int function, std::initializer_list<std::int64_t> words) {
    Bytes record;
    Put32(record, 3 + static_cast<std::int64_t>(words.size()));
    Put16(record, function);
    for (std::int64_t word : words)
        Put16(record, word);
    return record;
}

// Points are stored y first.
inline Bytes WmfSetWindowOrg(int x, int y) {
    return WmfRecord(0x020B, {y, x});
}
inline Bytes WmfSetWindowExt(int width, int height) {
    return WmfRecord(0x020C, {height, width});
}
inline Bytes WmfSolidBrush(std::uint32_t color) {
    return WmfRecord(0x02FC, {0, color & 0xFFFF, color >> 16, 0});
}
inline Bytes WmfNullPen() {
    return WmfRecord(0x02FA, {5, 0, 0, 0, 0});
}
inline Bytes WmfSelectObject(int index) {
    return WmfRecord(0x012D, {index});
}
inline Bytes WmfRectangle(int left, int top, int right, int bottom) {
    return WmfRecord(0x041B, {bottom, right, top, left});
}
inline Bytes WmfTextOut(int x, int y, const std::string& text) {
    Bytes record;
    Put32(record, 3 + 1 + (static_cast<std::int64_t>(text.size()) + 1) / 2 + 2);
    Put16(record, 0x0521);
    Put16(record, static_cast<std::int64_t>(text.size()));
    record.insert(record.end(), text.begin(), text.end());
    if (text.size() % 2)
        record.push_back(0);
    Put16(record, y);
    Put16(record, x);
    return record;
}
inline Bytes WmfEof() {
    return WmfRecord(0x0000, {});
}

// The standard header and the records, closed with META_EOF; objects counts the object table's slots.
inline Bytes WmfBody(const std::vector<Bytes>& records, int objects = 2) {
    std::int64_t words = 9 + 3, largest = 3;
    for (const Bytes& record : records) {
        words += static_cast<std::int64_t>(record.size() / 2);
        largest = std::max<std::int64_t>(largest, static_cast<std::int64_t>(record.size() / 2));
    }
    Bytes body;
    Put16(body, 1);      // in memory
    Put16(body, 9);      // header words
    Put16(body, 0x0300); // version
    Put32(body, words);
    Put16(body, objects);
    Put32(body, largest);
    Put16(body, 0);
    for (const Bytes& record : records)
        Append(body, record);
    Append(body, WmfEof());
    return body;
}

// The placeable header: the picture's frame in logical units, and how many of them make an inch.
inline Bytes WmfPlaceable(int left, int top, int right, int bottom, int unitsPerInch) {
    Bytes header;
    Put32(header, 0x9AC6CDD7);
    Put16(header, 0);
    Put16(header, left);
    Put16(header, top);
    Put16(header, right);
    Put16(header, bottom);
    Put16(header, unitsPerInch);
    Put32(header, 0);
    int checksum = 0;
    for (std::size_t i = 0; i < header.size(); i += 2)
        checksum ^= header[i] | (header[i + 1] << 8);
    Put16(header, checksum);
    return header;
}

inline Bytes Wmf(const Bytes& placeable, const std::vector<Bytes>& records, int objects = 2) {
    Bytes file = placeable;
    Append(file, WmfBody(records, objects));
    return file;
}

// A solid rectangle without outline: brush into slot 0, null pen into slot 1.
inline std::vector<Bytes> WmfFilledRectangle(std::uint32_t color, int left, int top, int right, int bottom) {
    return {WmfSolidBrush(color), WmfSelectObject(0), WmfNullPen(), WmfSelectObject(1),
            WmfRectangle(left, top, right, bottom)};
}

// ---- EMF: records of 32-bit values; a record's size counts bytes --------------------------------

inline Bytes EmfRecord(int type, std::initializer_list<std::int64_t> values) {
    Bytes record;
    Put32(record, type);
    Put32(record, 8 + 4 * static_cast<std::int64_t>(values.size()));
    for (std::int64_t value : values)
        Put32(record, value);
    return record;
}

constexpr std::int64_t EmfNullPen = 0x80000008; // a stock object

inline Bytes EmfSolidBrush(int handle, std::uint32_t color) {
    return EmfRecord(39, {handle, 0, color, 0});
}
inline Bytes EmfSelectObject(std::int64_t handle) {
    return EmfRecord(37, {handle});
}
inline Bytes EmfRectangle(int left, int top, int right, int bottom) {
    return EmfRecord(43, {left, top, right, bottom});
}
inline Bytes EmfEof() {
    return EmfRecord(14, {0, 16, 20});
}

struct EmfRect {
    std::int64_t left, top, right, bottom;
};

// The header's fields that matter here: the drawing's bounds in device pixels, the frame in 0.01 mm,
// and the reference device (its size in pixels and in millimetres).
struct EmfHeader {
    EmfRect bounds{0, 0, 0, 0};
    EmfRect frame{0, 0, 0, 0};
    // A 96-dpi reference device: 960 pixels in 254 mm each way.
    std::int64_t devicePixels = 960;
    std::int64_t deviceMillimeters = 254;
};

inline Bytes Emf(const EmfHeader& header, const std::vector<Bytes>& records, int handles = 2) {
    constexpr std::int64_t HeaderBytes = 108;
    std::int64_t total = HeaderBytes;
    for (const Bytes& record : records)
        total += static_cast<std::int64_t>(record.size());
    const Bytes eof = EmfEof();
    total += static_cast<std::int64_t>(eof.size());

    Bytes file;
    Put32(file, 1);
    Put32(file, HeaderBytes);
    for (const EmfRect& r : {header.bounds, header.frame}) {
        Put32(file, r.left);
        Put32(file, r.top);
        Put32(file, r.right);
        Put32(file, r.bottom);
    }
    Put32(file, 0x464D4520); // " EMF"
    Put32(file, 0x10000);
    Put32(file, total);
    Put32(file, static_cast<std::int64_t>(records.size()) + 2);
    Put16(file, handles);
    Put16(file, 0);
    Put32(file, 0); // no description
    Put32(file, 0);
    Put32(file, 0); // no palette
    Put32(file, header.devicePixels);
    Put32(file, header.devicePixels);
    Put32(file, header.deviceMillimeters);
    Put32(file, header.deviceMillimeters);
    Put32(file, 0); // no pixel format
    Put32(file, 0);
    Put32(file, 0);
    Put32(file, header.deviceMillimeters * 1000);
    Put32(file, header.deviceMillimeters * 1000);
    for (const Bytes& record : records)
        Append(file, record);
    Append(file, eof);
    return file;
}

inline std::vector<Bytes> EmfFilledRectangle(std::uint32_t color, int left, int top, int right, int bottom) {
    return {EmfSolidBrush(1, color), EmfSelectObject(1), EmfSelectObject(EmfNullPen),
            EmfRectangle(left, top, right, bottom)};
}
