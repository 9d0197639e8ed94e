#pragma once

#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the commands share: arguments, messages on stderr, the files they write.

// The words after the command's name, decoded for Qt's parser.
QStringList CommandArguments(int argc, char** argv);
// An argument as a file name: the bytes it was given as, even where they are not valid text.
std::string FileNameArgument(const QString& argument, int argc, char** argv);

// "NAME: MESSAGE." on stderr, with the window's full-stop rule.
void ReportError(std::string_view name, std::string_view message);
// A usage error: the message and how to get help, on stderr; returns the usage exit status.
int UsageError(std::string_view command, std::string_view message);
// A failure to write `name`, with the window's I/O error number and message.
void ReportWriteError(std::string_view name, int errorCode, std::string_view message);

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr const char* ProgramName = "ovrix-logo-converter";

// The 176 x 132 preview colours of the logo's pixels, each repeated scale x scale, as PNG.
std::vector<std::uint8_t> PreviewPng(std::span<const std::uint8_t> pixels, int scale);
