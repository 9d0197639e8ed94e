/*
 * Turns a device name or a TOML profile into a TDevice, the size and byte layout a logo is made
 * for. FindDevice takes what the user typed: a path goes straight to ReadDeviceProfile, a plain
 * name is sought among the built-in devices and then as a file in the user's and the system's
 * folders. ReadDeviceProfile loads the file and ParseDeviceProfile gives its text to a
 * TProfileReader made for that one profile. The reader fills a device key by key over the
 * defaults, notes the line of the keys it accepts, and only then checks the keys against each
 * other. A profile it refuses leaves as EDeviceProfile, so a half-filled device is not returned.
 */
#include "device_profiles.h"

#include "file_io.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

// toml++ compiled into this file alone (Debian's pkg-config would link its shared library: one more
// library mapped by every process, and none for the page); no writing of TOML is needed.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#ifndef OVRIX_DEVICES_DIR
// Only a fallback: a build that defines the folder itself keeps its own value.
#define OVRIX_DEVICES_DIR "/usr/share/ovrix-logo-converter/devices"
#endif

namespace {

// Also the source of a profile's defaults, since TProfileReader starts from a device made here: a
// change to the byte order, bit order, level rule or padding below changes what a profile means
// when it leaves that key out.
TDevice BuiltIn(std::string name, std::string description, int width, int height, TPixelFormat pixel,
                TScan scan = TScan::Rows) {
    TDevice d;
    d.name = std::move(name);
    d.description = std::move(description);
    d.width = width;
    d.height = height;
    d.pixel = pixel;
    d.byteOrder = TByteOrder::Big;
    d.bitOrder = TBitOrder::Msb;
    d.scan = scan;
    d.reduce = TLevelRule::Nearest;
    d.fileSize.reset();
    d.invert = false;
    return d;
}

// The words a key takes, in the order the messages list them.
template <typename T> struct TWord {
    std::string_view word;
    T value;
};
constexpr TWord<TByteOrder> ByteOrders[] = {{"little", TByteOrder::Little}, {"big", TByteOrder::Big}};
constexpr TWord<TBitOrder> BitOrders[] = {{"msb", TBitOrder::Msb}, {"lsb", TBitOrder::Lsb}};
constexpr TWord<TScan> Scans[] = {{"rows", TScan::Rows}, {"pages", TScan::Pages}};
constexpr TWord<TLevelRule> Reduces[] = {{"truncate", TLevelRule::Truncate},
                                         {"nearest", TLevelRule::Nearest}};

// The separator goes before a word only once something is written, so one word stands alone and
// two give "little, big". An empty list gives an empty string.
std::string JoinWords(const std::vector<std::string_view>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : ", ") + std::string(w);
    return out;
}

// Counts through the enumeration from 0 to Mono, so Mono must stay its last value and the values
// must have no gaps; a format added after Mono would be accepted by name but missing from the
// message. The views do not own the names.
std::vector<std::string_view> PixelNames() {
    std::vector<std::string_view> names;
    for (int f = 0; f <= static_cast<int>(TPixelFormat::Mono); ++f)
        names.push_back(PixelFormatInfo(static_cast<TPixelFormat>(f)).name);
    return names;
}

// "FILE:LINE: MESSAGE", or "FILE: MESSAGE" for line 0.
[[noreturn]] void Refuse(const std::string& shownName, std::uint32_t line, const std::string& message) {
    if (line == 0)
        throw EDeviceProfile(FormatMessage(DeviceMsg::FileFmt, {shownName, message}));
    throw EDeviceProfile(FormatMessage(DeviceMsg::LocationFmt, {shownName, std::to_string(line), message}));
}

[[noreturn]] void RefuseSize(const std::string& shownName, std::size_t size) {
    Refuse(
        shownName, 0,
        FormatMessage(DeviceMsg::TooLargeFmt, {std::to_string(size), std::to_string(DeviceProfileMaxBytes)}));
}

class TProfileReader {
public:
    explicit TProfileReader(const std::string& shownName) : shownName_(shownName) {}

    // Being noreturn, it lets Word and the other readers end on a refusal without a value to
    // return.
    [[noreturn]] void Fail(std::uint32_t line, const std::string& message) const {
        Refuse(shownName_, line, message);
    }

    // Works in a fixed order: size, syntax, the single keys, the required keys, then the rules
    // between keys. The later checks rely on the earlier ones, for example the data size means
    // something only once width, height and pixel are known to be given. Good for one call, as
    // device_ and lines_ are not reset.
    TDevice Read(std::string_view text) {
        if (text.size() > DeviceProfileMaxBytes)
            RefuseSize(shownName_, text.size());
        // Declared outside the try because the keys below point at its nodes; it must live until
        // the last ReadKey is done.
        toml::table table;
        try {
            table = toml::parse(text, shownName_);
        } catch (const toml::parse_error& e) {
            // The library's words begin a sentence ("Error while parsing ..."); ours go on after a colon.
            std::string words(e.description());
            // Only a capital followed by a small letter is lowered: "Error while" becomes "error
            // while", but a word such as "UTF-8" keeps its capitals.
            if (words.size() > 1 && words[0] >= 'A' && words[0] <= 'Z' && words[1] >= 'a' && words[1] <= 'z')
                words[0] = static_cast<char>(words[0] - 'A' + 'a');
            Fail(e.source().begin.line, FormatMessage(DeviceMsg::NotToml, words));
        }

        // The keys in the file's order, so that the first mistake in it is the one reported.
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string, const toml::node*>> keys;
        // The table iterates by key name, not by place in the file, hence the line and column
        // taken along for the sort.
        for (const auto& [key, node] : table)
            keys.emplace_back(key.source().begin.line, key.source().begin.column, key.str(), &node);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        for (const auto& [line, column, key, node] : keys)
            ReadKey(line, key, *node);

        // Reported without a line, since a key that is missing has none.
        for (const char* required : {"name", "width", "height", "pixel"})
            if (!Has(required))
                Fail(0, FormatMessage(DeviceMsg::MissingKeyFmt, required));

        const TPixelFormatInfo& format = device_.Format();
        // The default scan is rows, so pages can only come from a "scan" key and its line is sure
        // to be in lines_. The same holds for "invert" and "file_size" below, whose defaults
        // cannot fail their checks.
        if (device_.scan == TScan::Pages && device_.pixel != TPixelFormat::Mono)
            Fail(lines_["scan"], FormatMessage(DeviceMsg::PagesNotMonoFmt, format.name));
        if (device_.invert && !format.grey)
            Fail(lines_["invert"], FormatMessage(DeviceMsg::InvertColourFmt, format.name));
        // The byte order is the mistake made most: a two-byte pixel's profile must say it.
        if (format.bitsPerPixel == 16 && !Has("byte_order"))
            Fail(0, FormatMessage(DeviceMsg::MissingOrderFmt,
                                  {"byte_order", WordList(ByteOrders), format.name, DeviceMsg::TwoBytes}));
        // Only pixels that share a byte, packed in rows, have to state the bit order; a mono
        // profile in pages may leave it out and keeps msb.
        if (format.bitsPerPixel < 8 && device_.scan == TScan::Rows && !Has("bit_order"))
            Fail(0, FormatMessage(DeviceMsg::MissingOrderFmt,
                                  {"bit_order", WordList(BitOrders), format.name, DeviceMsg::ShareBytes}));
        // Compared here and not in ReadKey because "file_size" may stand in the file before the
        // width, height or pixel that decide the data size. An equal size passes and means no
        // padding.
        if (device_.fileSize && *device_.fileSize < device_.DataSize())
            Fail(lines_["file_size"],
                 FormatMessage(DeviceMsg::FileSizeSmallFmt,
                               {std::to_string(*device_.fileSize), std::to_string(device_.DataSize())}));
        return device_;
    }

private:
    bool Has(const std::string& key) const { return lines_.contains(key); }

    template <typename T, std::size_t N> static std::string WordList(const TWord<T> (&words)[N]) {
        std::vector<std::string_view> list;
        for (const auto& w : words)
            list.push_back(w.word);
        return JoinWords(list);
    }

    // The match is exact and case counts, so "Big" is refused where "big" is taken. A value that
    // is not a string falls through to the same refusal, which lists the words.
    template <typename T, std::size_t N>
    T Word(std::uint32_t line, const std::string& key, const toml::node& node, const TWord<T> (&words)[N]) {
        if (const auto* s = node.as_string())
            for (const auto& w : words)
                if (w.word == s->get())
                    return w.value;
        Fail(line, FormatMessage(DeviceMsg::OneOfFmt, {key, WordList(words)}));
    }

    // Both limits are allowed values. A TOML float such as 128.0 is no integer and is refused. The
    // range is checked on 64 bits, so the callers' casts to narrower types cannot cut a value.
    std::int64_t Integer(std::uint32_t line, const std::string& key, const toml::node& node,
                         std::int64_t least, std::int64_t most) {
        const auto* i = node.as_integer();
        if (!i || i->get() < least || i->get() > most)
            Fail(line, FormatMessage(DeviceMsg::IntegerRangeFmt,
                                     {key, std::to_string(least), std::to_string(most)}));
        return i->get();
    }

    std::string String(std::uint32_t line, const std::string& key, const toml::node& node) {
        const auto* s = node.as_string();
        if (!s)
            Fail(line, FormatMessage(DeviceMsg::StringFmt, key));
        return s->get();
    }

    // Reads one key into device_. A key not listed here is refused rather than skipped, so a
    // misspelt optional key cannot silently leave its default in force. Keys are judged alone
    // here; rules that involve two of them belong at the end of Read.
    void ReadKey(std::uint32_t line, const std::string& key, const toml::node& node) {
        if (key == "name") {
            device_.name = String(line, key, node);
            if (device_.name.empty())
                Fail(line, DeviceMsg::NameEmpty);
        } else if (key == "description") {
            device_.description = String(line, key, node);
        } else if (key == "width") {
            device_.width = static_cast<int>(Integer(line, key, node, 1, DeviceMaxSide));
        } else if (key == "height") {
            device_.height = static_cast<int>(Integer(line, key, node, 1, DeviceMaxSide));
        } else if (key == "pixel") {
            const auto* s = node.as_string();
            // A value that is not a string becomes nullopt too, so it gets the same list of names
            // as an unknown format.
            const auto pixel = s ? PixelFormatNamed(s->get()) : std::nullopt;
            if (!pixel)
                Fail(line, FormatMessage(DeviceMsg::OneOfFmt, {key, JoinWords(PixelNames())}));
            device_.pixel = *pixel;
        } else if (key == "byte_order") {
            device_.byteOrder = Word(line, key, node, ByteOrders);
        } else if (key == "bit_order") {
            device_.bitOrder = Word(line, key, node, BitOrders);
        } else if (key == "scan") {
            device_.scan = Word(line, key, node, Scans);
        } else if (key == "reduce") {
            device_.reduce = Word(line, key, node, Reduces);
        } else if (key == "file_size") {
            device_.fileSize = static_cast<std::size_t>(
                Integer(line, key, node, 1, static_cast<std::int64_t>(DeviceFileMaxBytes)));
        } else if (key == "invert") {
            const auto* b = node.as_boolean();
            if (!b)
                Fail(line, FormatMessage(DeviceMsg::BooleanFmt, key));
            device_.invert = b->get();
        } else {
            Fail(line, FormatMessage(DeviceMsg::UnknownKeyFmt, key));
        }
        // Reached only when the value was accepted. Has and the checks at the end of Read depend
        // on this entry, so a new key's branch must not return early.
        lines_[key] = line;
    }

    // A reference, not a copy: the caller's string must outlive the reader.
    const std::string& shownName_;
    // The empty name, the 1 x 1 size and Mono only hold the place until the required keys replace
    // them; the other fields are the real defaults.
    TDevice device_ = BuiltIn("", "", 1, 1, TPixelFormat::Mono);
    std::map<std::string, std::uint32_t> lines_; // the keys given, and their lines
};

std::string ProfileIn(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".toml";
}

// True for whatever exists under the path, a folder included; an error while looking counts as not
// there, because the error code is dropped.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

const std::vector<TDevice>& BuiltInDevices() {
    using P = TPixelFormat;
    // Built once, at the first call, and kept until the program ends, so references to the devices
    // and views of their names stay valid.
    static const std::vector<TDevice> devices{
        DefaultDevice(),
        BuiltIn("st7735-128x160", "ST7735, 1.8\" TFT, RGB565", 128, 160, P::Rgb565),
        BuiltIn("st7789-240x240", "ST7789, 1.3\" IPS TFT, RGB565", 240, 240, P::Rgb565),
        BuiltIn("ili9341-240x320", "ILI9341, 2.4\" to 2.8\" TFT, RGB565", 240, 320, P::Rgb565),
        BuiltIn("ssd1351-128x128", "SSD1351, 1.5\" colour OLED, RGB565", 128, 128, P::Rgb565),
        BuiltIn("ssd1306-128x64", "SSD1306, 0.96\" OLED, 1 bit, pages", 128, 64, P::Mono, TScan::Pages),
        BuiltIn("sh1106-128x64", "SH1106, 1.3\" OLED, 1 bit, pages", 128, 64, P::Mono, TScan::Pages),
        BuiltIn("ssd1306-128x32", "SSD1306, 0.91\" OLED, 1 bit, pages", 128, 32, P::Mono, TScan::Pages),
        BuiltIn("st7920-128x64", "ST7920, graphic LCD, 1 bit, rows", 128, 64, P::Mono),
        BuiltIn("gray4-256x64", "SSD1322-style OLED, 16 greys, rows", 256, 64, P::Gray4),
    };
    return devices;
}

TDevice ParseDeviceProfile(std::string_view text, const std::string& shownName) {
    return TProfileReader(shownName).Read(text);
}

TDevice ReadDeviceProfile(const std::string& fileName) {
    TFileStream file(fileName);
    const auto size = static_cast<std::size_t>(file.Size());
    if (size > DeviceProfileMaxBytes) // not read at all: it is no profile
        RefuseSize(fileName, size);
    // An empty file gives an empty text, which is valid TOML and is then refused for its missing
    // "name".
    std::string text(size, '\0');
    file.ReadBuffer(text.data(), size);
    return ParseDeviceProfile(text, fileName);
}

std::string UserDevicesFolder() {
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME decides; HOME only has to be
    // non-empty.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/ovrix-logo-converter/devices";
}

std::string SystemDevicesFolder() {
    return OVRIX_DEVICES_DIR;
}

TDevice FindDevice(const std::string& nameOrFile) {
    // So "panel.toml" and "./panel" are opened as they stand, while "panel" is looked up. A name
    // that reaches the lookups below therefore holds no "/".
    const bool isFile = nameOrFile.find('/') != std::string::npos ||
                        (nameOrFile.size() >= 5 && nameOrFile.ends_with(".toml"));
    if (isFile)
        return ReadDeviceProfile(nameOrFile);
    // Built-in names win: a profile file of the same name in a folder is reached only by its path.
    // For the folders it is the file's name that counts, the "name" key inside is not compared.
    for (const TDevice& d : BuiltInDevices())
        if (d.name == nameOrFile)
            return d;
    const std::string user = UserDevicesFolder();
    // The first file found decides. If the user's profile is faulty its error is raised, and the
    // system's folder is not tried.
    if (!user.empty() && IsFile(ProfileIn(user, nameOrFile)))
        return ReadDeviceProfile(ProfileIn(user, nameOrFile));
    if (IsFile(ProfileIn(SystemDevicesFolder(), nameOrFile)))
        return ReadDeviceProfile(ProfileIn(SystemDevicesFolder(), nameOrFile));
    std::vector<std::string_view> names;
    for (const TDevice& d : BuiltInDevices())
        names.push_back(d.name);
    if (user.empty())
        throw EDeviceProfile(FormatMessage(
            DeviceMsg::NoDeviceFmt, {nameOrFile, JoinWords(names), nameOrFile, SystemDevicesFolder()}));
    throw EDeviceProfile(
        FormatMessage(DeviceMsg::NoDeviceInFoldersFmt,
                      {nameOrFile, JoinWords(names), nameOrFile, user, SystemDevicesFolder()}));
}

std::string DeviceListing() {
    struct TRow {
        std::string name, size, format, bytes, description;
    };
    // Two passes: the rows are made first to learn the widest entry of each column, then written
    // with padding.
    std::vector<TRow> rows;
    std::size_t widths[4] = {};
    for (const TDevice& d : BuiltInDevices()) {
        TRow row{d.name, std::to_string(d.width) + " x " + std::to_string(d.height),
                 std::string(d.Format().name), std::to_string(d.FileSize()), d.description};
        widths[0] = std::max(widths[0], row.name.size());
        widths[1] = std::max(widths[1], row.size.size());
        widths[2] = std::max(widths[2], row.format.size());
        widths[3] = std::max(widths[3], row.bytes.size());
        rows.push_back(std::move(row));
    }
    std::string out;
    for (const TRow& r : rows) {
        // The widths are the largest sizes, so these unsigned subtractions cannot wrap. With a
        // widest size of 9 characters, "128 x 64" has 8 and is followed by 3 spaces: 1 to fill the
        // column and 2 between columns.
        out += r.name + std::string(widths[0] - r.name.size() + 2, ' ');
        out += r.size + std::string(widths[1] - r.size.size() + 2, ' ');
        out += r.format + std::string(widths[2] - r.format.size() + 2, ' ');
        // Padded on the left, so that the numbers line up at their last digit.
        out += std::string(widths[3] - r.bytes.size(), ' ') + r.bytes + " bytes  ";
        out += r.description + "\n";
    }
    return out;
}
