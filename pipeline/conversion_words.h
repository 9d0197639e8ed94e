#pragma once

// What convert and the page say of a picture or a logo, as words for the front end to show.

#include <string>
#include <string_view>

class Exception;

namespace ConvertMsg {
inline constexpr const char* UnknownFormatFmt = "unknown format \"%s\": %s"; // the word, then FormatNames()
inline constexpr const char* WarningFmt = "warning: %s";
inline constexpr const char* NameTooLong = "the name is too long";
inline constexpr const char* NotARegularFile = "not a regular file";
inline constexpr const char* BrokenPipe = "the reader closed the pipe";
inline constexpr const char* FolderMissingFmt = "the folder \"%s\" does not exist";
inline constexpr const char* NotAFolderFmt = "\"%s\" is not a folder";
inline constexpr const char* CannotMakeFolderFmt = "cannot make the folder: %s";
} // namespace ConvertMsg

// "NAME: MESSAGE." with the window's full-stop rule.
std::string MessageLine(std::string_view name, std::string_view message);
// "NAME: warning: MESSAGE."
std::string WarningLine(std::string_view name, std::string_view message);

// The window's message of a failure, with the library's words after a JPEG error's number.
std::string FailureText(const Exception& failure);
// What went wrong with a picture or logo `name` that could not be read or written: FailureText, with
// words of our own where the system's would mislead (a name too long, a pipe or a device).
std::string FailureWords(const std::string& name, const Exception& failure);
// A failure to write `name`, with the window's I/O error number and message; a folder on the way
// that is missing, or is not a folder, a name too long and a broken pipe are named as such instead.
std::string WriteFailureWords(const std::string& name, int errorCode, std::string_view message);

// Makes `folder` and its parents where missing; empty when it is there, else what went wrong.
std::string MakeOutputFolder(const std::string& folder);
