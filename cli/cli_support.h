#pragma once

#include "device.h"

#include <string>
#include <string_view>

class Exception;

// What the commands share: messages on stderr, in the pipeline's words where convert and the page
// say the same.

// "NAME: MESSAGE." on stderr, with the window's full-stop rule.
void ReportError(std::string_view name, std::string_view message);
// "NAME: warning: MESSAGE." on stderr.
void ReportWarning(std::string_view name, std::string_view message);
// A usage error of `command` ("convert", "view", or empty for the program): what was wrong, the
// usage lines and how to get help, on stderr; returns the usage exit status.
int UsageError(std::string_view command, std::string_view message);
// --device's value (a built-in name, a profile's name or file) into `device`. False, having said why on
// stderr, when there is no such device or its profile is refused.
bool ReadDeviceOption(std::string_view command, const std::string& value, TDevice& device);
// A failure to write `name`, with the window's I/O error number and message; a folder on the way
// that is missing, or is not a folder, a name too long and a broken pipe are named as such instead.
void ReportWriteError(const std::string& name, int errorCode, std::string_view message);
// A picture or logo `name` that could not be read or written: the window's message, with what the
// window's number stands for where it shows only a number (a JPEG error gets the library's words),
// and words of our own where the system's would mislead (a name too long, a pipe or a device).
void ReportFailure(const std::string& name, const Exception& failure);

// Makes `folder` and its parents where missing; false, with the failure reported, when it cannot.
bool MakeFolder(const std::string& folder);

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr const char* ProgramName = "ovrix-logo-converter";
