/*
 * Builds the message texts and hands them to the exception constructors, so that an exception
 * carries its finished text from the moment it is thrown. Numbers and names enter the texts
 * through FormatMessage, which takes its arguments from left to right.
 */
#include "exceptions.h"

#include "messages.h"

#include <filesystem>

// The messages hold nothing else that needs escaping.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A place left over when the arguments run out stays as written, and surplus arguments are
        // ignored. Inserted text is not scanned again, so a file name containing "%s" comes out
        // unchanged.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
            arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

namespace {

std::string AbsolutePath(std::string_view name) {
    std::error_code ec;
    auto path = std::filesystem::absolute(std::filesystem::path(name), ec);
    // Normalising is purely textual: "a/../b" loses its "a/.." without following links on the
    // disk.
    return ec ? std::string(name) : path.lexically_normal().string();
}

} // namespace

std::string InOutErrorMessage(int errorCode) {
    switch (errorCode) {
    case 2:
        return Msg::FileNotFound;
    case 3:
        return Msg::InvalidFilename;
    case 4:
        return Msg::TooManyOpenFiles;
    case 5:
        return Msg::FileAccessDenied;
    case 100:
        return Msg::ReadBeyondEnd;
    case 101:
        return Msg::DiskFull;
    case 106:
        return Msg::InvalidNumericInput;
    default:
        // Numbers without a case of their own, such as 206, end up in this general message.
        return FormatMessage(Msg::InOutErrorFmt, {std::to_string(errorCode)});
    }
}

EInOutError::EInOutError(int errorCode) : Exception(InOutErrorMessage(errorCode)), errorCode_(errorCode) {}

EReadError::EReadError() : EStreamError(Msg::StreamRead) {}

EFOpenError::EFOpenError(std::string_view fileName, std::string_view systemText, int systemError)
    : EStreamError([&] {
          // The cast keeps bytes above 127, as in UTF-8 text, from counting as blanks where char
          // is signed.
          while (!systemText.empty() &&
                 (systemText.back() == '.' || static_cast<unsigned char>(systemText.back()) <= 32))
              systemText.remove_suffix(1);
          return FormatMessage(Msg::FOpenFmt, {AbsolutePath(fileName), systemText});
      }()),
      systemError_(systemError) {}

EJPEG::EJPEG(int messageCode, std::string libraryText)
    : Exception(FormatMessage(Msg::JpegErrorFmt, {std::to_string(messageCode)})), messageCode_(messageCode),
      libraryText_(std::move(libraryText)) {}

EOutOfMemory::EOutOfMemory() : Exception(Msg::OutOfMemory) {}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string FormatMessage(std::string_view format, std::string_view arg) {
    // The braces select the initializer_list overload; a bare arg would make this function call
    // itself without end.
    return FormatMessage(format, {arg});
}
