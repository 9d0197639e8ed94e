#pragma once

// Small metafiles and icons built byte by byte: nothing on the system writes WMF or EMF, nor icons
// with masks as these need.

#include <cstdint>
#include <functional>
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

// ---- mapping, fonts and text ------------------------------------------------------------------

constexpr int MmAnisotropic = 8;

inline Bytes WmfSetMapMode(int mode) {
    return WmfRecord(0x0103, {mode});
}

inline Bytes EmfSetMapMode(int mode) {
    return EmfRecord(17, {mode});
}
inline Bytes EmfSetWindowExt(int width, int height) {
    return EmfRecord(9, {width, height});
}
inline Bytes EmfSetWindowOrg(int x, int y) {
    return EmfRecord(10, {x, y});
}
inline Bytes EmfSetTextColor(std::uint32_t color) {
    return EmfRecord(24, {color});
}
inline Bytes EmfSetBkMode(int mode) {
    return EmfRecord(18, {mode});
}
inline Bytes EmfCreatePen(int handle, int width, std::uint32_t color) {
    return EmfRecord(38, {handle, 0, width, 0, color});
}
inline Bytes EmfRoundRect(int left, int top, int right, int bottom, int corner) {
    return EmfRecord(44, {left, top, right, bottom, corner, corner});
}
inline Bytes EmfMoveTo(int x, int y) {
    return EmfRecord(27, {x, y});
}
inline Bytes EmfLineTo(int x, int y) {
    return EmfRecord(54, {x, y});
}
inline Bytes EmfIntersectClipRect(int left, int top, int right, int bottom) {
    return EmfRecord(30, {left, top, right, bottom});
}
inline Bytes EmfSaveDc() {
    return EmfRecord(33, {});
}
inline Bytes EmfRestoreDc() {
    return EmfRecord(34, {-1});
}

// EMR_EXTCREATEFONTINDIRECTW with a plain LOGFONTW: the height in logical units (negative: the
// character height), the face name in ASCII.
inline Bytes EmfCreateFont(int handle, int height, const std::string& face) {
    Bytes record;
    Put32(record, 82);
    Put32(record, 8 + 4 + 92);
    Put32(record, handle);
    Put32(record, height);
    for (int i = 0; i < 3; ++i)
        Put32(record, 0); // width, escapement, orientation
    Put32(record, 400);   // weight
    for (int i = 0; i < 8; ++i)
        record.push_back(0); // italic ... pitch and family
    for (std::size_t i = 0; i < 32; ++i)
        Put16(record, i < face.size() ? face[i] : 0);
    return record;
}

// EMR_EXTTEXTOUTW at x, y (the text's top-left, the default alignment), ASCII text.
inline Bytes EmfTextOut(int x, int y, const std::string& text) {
    constexpr std::int64_t Fixed = 76;
    const std::int64_t stringBytes = (static_cast<std::int64_t>(text.size()) * 2 + 3) / 4 * 4;
    const std::int64_t dxBytes = static_cast<std::int64_t>(text.size()) * 4;
    Bytes record;
    Put32(record, 84);
    Put32(record, Fixed + stringBytes + dxBytes);
    for (std::int64_t v : {std::int64_t{x}, std::int64_t{y}, x + 8 * static_cast<std::int64_t>(text.size()),
                           std::int64_t{y} + 16})
        Put32(record, v);      // bounds
    Put32(record, 1);          // GM_COMPATIBLE
    Put32(record, 0x3F800000); // exScale 1.0f
    Put32(record, 0x3F800000); // eyScale
    Put32(record, x);
    Put32(record, y);
    Put32(record, static_cast<std::int64_t>(text.size()));
    Put32(record, Fixed);
    Put32(record, 0); // options
    for (int i = 0; i < 4; ++i)
        Put32(record, 0); // no clipping rectangle
    Put32(record, Fixed + stringBytes);
    for (char c : text)
        Put16(record, c);
    for (std::size_t i = text.size() * 2; i < static_cast<std::size_t>(stringBytes); ++i)
        record.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
        Put32(record, 8);
    return record;
}

// A diagram as the family of EMFs that draw in MM_ANISOTROPIC with a 1 x 1 window and no viewport:
// `boxes` rounded boxes, each with a label and a connecting line, in a frame of 1024 x 768 device
// pixels whose header bounds disagree with it (a negative top).
inline Bytes EmfDiagram(int boxes, int labelsPerBox) {
    EmfHeader header;
    header.frame = {0, 0, 1024 * 2540 / 96, 768 * 2540 / 96};
    header.bounds = {-3, -40, 1010, 760};
    std::vector<Bytes> records = {EmfSetMapMode(MmAnisotropic),
                                  EmfSetWindowExt(1, 1),
                                  EmfSetBkMode(1),
                                  EmfCreatePen(1, 1, ColorRef(0, 0, 0)),
                                  EmfSelectObject(1),
                                  EmfSolidBrush(2, ColorRef(255, 255, 204)),
                                  EmfSelectObject(2),
                                  EmfCreateFont(3, -12, "Arial"),
                                  EmfSelectObject(3),
                                  EmfSetTextColor(ColorRef(0, 0, 0))};
    for (int i = 0; i < boxes; ++i) {
        const int x = 20 + (i % 8) * 125, y = 20 + (i / 8) % 12 * 62;
        records.push_back(EmfSaveDc());
        records.push_back(EmfIntersectClipRect(x - 2, y - 2, x + 112, y + 52));
        records.push_back(EmfRoundRect(x, y, x + 110, y + 50, 10));
        for (int j = 0; j < labelsPerBox; ++j)
            records.push_back(
                EmfTextOut(x + 6, y + 4 + 14 * j, "Label " + std::to_string(i) + "." + std::to_string(j)));
        records.push_back(EmfRestoreDc());
        records.push_back(EmfMoveTo(x + 110, y + 25));
        records.push_back(EmfLineTo(x + 125, y + 25));
    }
    return Emf(header, records, 4);
}

// META_CREATEFONTINDIRECT: the height in logical units, the face name in ASCII.
inline Bytes WmfCreateFont(int height, const std::string& face) {
    Bytes record;
    const std::int64_t faceBytes = static_cast<std::int64_t>(face.size() + 2) / 2 * 2;
    Put32(record, 3 + 9 + faceBytes / 2);
    Put16(record, 0x02FB);
    Put16(record, height);
    for (int i = 0; i < 3; ++i)
        Put16(record, 0); // width, escapement, orientation
    Put16(record, 400);   // weight
    for (int i = 0; i < 8; ++i)
        record.push_back(0);
    record.insert(record.end(), face.begin(), face.end());
    record.resize(record.size() + static_cast<std::size_t>(faceBytes) - face.size(), 0);
    return record;
}
inline Bytes WmfSetTextColor(std::uint32_t color) {
    return WmfRecord(0x0209, {color & 0xFFFF, color >> 16});
}
inline Bytes WmfSetBkMode(int mode) {
    return WmfRecord(0x0102, {mode});
}
inline Bytes WmfPolyline(std::initializer_list<std::pair<int, int>> points) {
    Bytes record;
    Put32(record, 3 + 1 + 2 * static_cast<std::int64_t>(points.size()));
    Put16(record, 0x0325);
    Put16(record, static_cast<std::int64_t>(points.size()));
    for (const auto& [x, y] : points) {
        Put16(record, x);
        Put16(record, y);
    }
    return record;
}
inline Bytes WmfCreatePen(int width, std::uint32_t color) {
    return WmfRecord(0x02FA, {0, width, 0, color & 0xFFFF, color >> 16});
}

// An equation as word processors save them: a small frame at 96 units an inch whose records set a
// window twenty times finer, and `terms` pieces of text in two fonts with fraction bars.
inline Bytes WmfEquation(int terms) {
    const int frameWidth = 30 + 24 * terms, frameHeight = 41;
    std::vector<Bytes> records = {WmfSetWindowOrg(0, 0),
                                  WmfSetWindowExt(frameWidth * 20, frameHeight * 20),
                                  WmfSetBkMode(1),
                                  WmfSetTextColor(ColorRef(0, 0, 0)),
                                  WmfCreateFont(-240, "Times New Roman"),
                                  WmfCreateFont(-180, "Symbol"),
                                  WmfCreatePen(10, ColorRef(0, 0, 0))};
    records.push_back(WmfSelectObject(2));
    for (int i = 0; i < terms; ++i) {
        const int x = 200 + i * 480;
        records.push_back(WmfSelectObject(i % 2));
        records.push_back(WmfTextOut(x, 100, "x" + std::to_string(i)));
        records.push_back(WmfTextOut(x + 40, 500, i % 2 ? "+" : "="));
        records.push_back(WmfPolyline({{x, 420}, {x + 400, 420}}));
    }
    return Wmf(WmfPlaceable(0, 0, frameWidth, frameHeight, 96), records, 3);
}

// META_POLYGON.
inline Bytes WmfPolygon(const std::vector<std::pair<int, int>>& points) {
    Bytes record;
    Put32(record, 3 + 1 + 2 * static_cast<std::int64_t>(points.size()));
    Put16(record, 0x0324);
    Put16(record, static_cast<std::int64_t>(points.size()));
    for (const auto& [x, y] : points) {
        Put16(record, x);
        Put16(record, y);
    }
    return record;
}

// One blue polygon of 4000 long edges criss-crossing far beyond a 100 x 50 frame.
inline Bytes WmfLongEdges() {
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 4000; ++i)
        points.emplace_back((i * 7919) % 30000 - 15000, (i * 104729) % 30000 - 15000);
    return Wmf(WmfPlaceable(0, 0, 100, 50, 96),
               {WmfSolidBrush(ColorRef(0, 0, 255)), WmfSelectObject(0), WmfPolygon(points)});
}

// ---- icons -----------------------------------------------------------------------------------

// One bitmap image of an icon: `bits` per pixel, pixel(x, y) its stored value (0xAARRGGBB, or a
// palette index at 8 bits), its AND mask set where masked(x, y).
inline Bytes BitmapImage(int side, int bits, const std::function<std::uint32_t(int, int)>& pixel,
                         const std::function<bool(int, int)>& masked,
                         const std::vector<std::uint32_t>& palette = {}) {
    const int colourRow = (side * bits + 31) / 32 * 4, maskRow = (side + 31) / 32 * 4;
    Bytes image;
    for (std::int64_t field : {40, side, 2 * side})
        Put32(image, field);
    Put16(image, 1);
    Put16(image, bits);
    for (int i = 0; i < 4; ++i)
        Put32(image, 0);
    Put32(image, static_cast<std::int64_t>(palette.size())); // colours used
    Put32(image, 0);
    for (std::uint32_t colour : palette)
        Put32(image, colour);
    for (int y = side - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < side; ++x) {
            const std::uint32_t value = pixel(x, y);
            for (int i = 0; i < bits / 8; ++i)
                row.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        row.resize(static_cast<std::size_t>(colourRow), 0);
        Append(image, row);
    }
    for (int y = side - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < side; ++x)
            if (masked(x, y))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        Append(image, row);
    }
    return image;
}

struct IconEntry {
    Bytes image;
    int width, height, bits; // as the directory says
};

inline Bytes IconOf(const std::vector<IconEntry>& entries) {
    Bytes icon;
    Put16(icon, 0);
    Put16(icon, 1); // icon
    Put16(icon, static_cast<std::int64_t>(entries.size()));
    std::int64_t offset = 6 + 16 * static_cast<std::int64_t>(entries.size());
    for (const IconEntry& e : entries) {
        icon.insert(icon.end(),
                    {static_cast<std::uint8_t>(e.width), static_cast<std::uint8_t>(e.height), 0, 0});
        Put16(icon, 1);
        Put16(icon, e.bits);
        Put32(icon, static_cast<std::int64_t>(e.image.size()));
        Put32(icon, offset);
        offset += static_cast<std::int64_t>(e.image.size());
    }
    for (const IconEntry& e : entries)
        Append(icon, e.image);
    return icon;
}

// One bitmap image as an icon whose directory entry agrees with it unless told otherwise.
inline Bytes BitmapIcon(int side, int bits, const std::function<std::uint32_t(int, int)>& pixel,
                        const std::function<bool(int, int)>& masked,
                        const std::vector<std::uint32_t>& palette = {}, int entryWidth = 0,
                        int entryHeight = 0) {
    return IconOf({{BitmapImage(side, bits, pixel, masked, palette), entryWidth ? entryWidth : side,
                    entryHeight ? entryHeight : side, bits}});
}
