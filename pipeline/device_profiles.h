#pragma once

// The devices a logo can be made for: the built-in ones, and profile files in TOML, one device a file,
// found by name in the user's and the system's folders. No Qt: convert, the window and the page read
// them alike.

#include "device.h"
#include "exceptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace DeviceMsg {
// Each refusal of a profile is "FILE:LINE: " (or "FILE: " where no line says it) and one of these.
inline constexpr const char* LocationFmt = "%s:%d: %s";
inline constexpr const char* FileFmt = "%s: %s";
inline constexpr const char* NotToml = "not valid TOML: %s"; // the library's words
inline constexpr const char* UnknownKeyFmt = "unknown key \"%s\"";
inline constexpr const char* MissingKeyFmt = "the key \"%s\" is missing";
// A key that only some formats need: the key, its words, the format, why it needs it.
inline constexpr const char* MissingOrderFmt = "the key \"%s\" (%s) is missing: %s pixels %s";
inline constexpr const char* TwoBytes = "are two bytes each";
inline constexpr const char* ShareBytes = "share their bytes";
inline constexpr const char* IntegerRangeFmt = "\"%s\" must be an integer from %d to %d";
inline constexpr const char* OneOfFmt = "\"%s\" must be one of %s";
inline constexpr const char* StringFmt = "\"%s\" must be a string";
inline constexpr const char* NameEmpty = "\"name\" must be a string, not empty";
inline constexpr const char* BooleanFmt = "\"%s\" must be true or false";
inline constexpr const char* PagesNotMonoFmt = "\"scan\" \"pages\" is for mono pixels only, not %s";
inline constexpr const char* InvertColourFmt = "\"invert\" is for grey and mono pixels only, not %s";
inline constexpr const char* FileSizeSmallFmt = "\"file_size\" %d is smaller than the %d bytes of pixel data";
inline constexpr const char* TooLargeFmt = "%d bytes is too large for a device profile; the most is %d";
inline constexpr const char* NoDeviceInFoldersFmt =
    "no device \"%s\": the built-in devices are %s; nor is there a file %s.toml in %s or %s";
// The same with no user's folder (neither XDG_CONFIG_HOME nor HOME is set).
inline constexpr const char* NoDeviceFmt =
    "no device \"%s\": the built-in devices are %s; nor is there a file %s.toml in %s";
} // namespace DeviceMsg

// A profile that cannot be used, or a device that is not found; the message names the file, the line
// and the key.
class EDeviceProfile : public Exception {
    using Exception::Exception;
};

// Profiles larger than this are refused before they are parsed.
inline constexpr std::size_t DeviceProfileMaxBytes = 65536;
// file_size's largest value: above the largest pixel data (4096 x 4096 at 3 bytes).
inline constexpr std::size_t DeviceFileMaxBytes = 64 << 20;

// The built-in devices, the logo's own ("ovrix", DefaultDevice()) first.
const std::vector<TDevice>& BuiltInDevices();

// A profile's text; shownName names it in the messages. Raises EDeviceProfile. Keys: name, width,
// height, pixel (required); byte_order (required for 16-bit pixels), bit_order (for pixels under 8 bits
// in rows), description, scan, reduce, file_size, invert. Defaults: scan rows, reduce nearest, msb, big,
// no padding, not inverted.
TDevice ParseDeviceProfile(std::string_view text, const std::string& shownName);
// A profile file; a file that cannot be read raises the file layer's EFOpenError or EReadError.
TDevice ReadDeviceProfile(const std::string& fileName);

// $XDG_CONFIG_HOME/ovrix-logo-converter/devices ($HOME/.config when unset, relative or empty); empty
// when neither says where.
std::string UserDevicesFolder();
// The installed profiles' folder (/usr/share/ovrix-logo-converter/devices in the package).
std::string SystemDevicesFolder();

// A device by the name the user gave: a file when it ends in ".toml" or holds a "/", else a built-in
// name, else NAME.toml in the user's folder, then in the system's. Raises EDeviceProfile when none is.
TDevice FindDevice(const std::string& nameOrFile);

// The built-in devices, a line each: name, size, pixel format, bytes per file, description, aligned.
std::string DeviceListing();
