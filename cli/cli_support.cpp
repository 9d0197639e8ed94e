#include "cli_support.h"

#include "cli_messages.h"
#include "exceptions.h"
#include "file_io.h"
#include "help_texts.h"
#include "logo.h"
#include "messages.h"
#include "png_encode.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

void ReportError(std::string_view name, std::string_view message) {
    const std::string text = std::string(name) + ": " + ErrorBoxText(message) + "\n";
    std::fputs(text.c_str(), stderr);
}

void ReportWarning(std::string_view name, std::string_view message) {
    ReportError(name, FormatMessage(CliMsg::WarningFmt, message));
}

int UsageError(std::string_view command, std::string_view message) {
    const std::string who =
        command.empty() ? std::string(ProgramName) : FormatMessage("%s %s", {ProgramName, command});
    const std::string text = who + ": " + std::string(message) + "\n" + UsageLines(command) +
                             FormatMessage(CliMsg::TryHelpFmt, who) + "\n";
    std::fputs(text.c_str(), stderr);
    return ExitUsage;
}

namespace {

namespace fs = std::filesystem;

// The nearest of `folder` and its parents that exists (as anything); empty when none does.
fs::path NearestExisting(fs::path folder) {
    std::error_code error;
    for (; !folder.empty(); folder = folder.parent_path()) {
        if (fs::status(folder, error).type() != fs::file_type::not_found)
            return folder;
        if (folder == folder.parent_path())
            break;
    }
    return {};
}

// For a name whose folder could not be found: the words that say which folder is the trouble, or
// empty when its folder is there.
std::string FolderTrouble(const std::string& name) {
    const fs::path folder = fs::path(name).parent_path();
    if (folder.empty())
        return {};
    std::error_code error;
    const fs::path existing = NearestExisting(folder);
    if (!existing.empty() && !fs::is_directory(existing, error))
        return FormatMessage(CliMsg::NotAFolderFmt, existing.string());
    return existing == folder ? std::string() : FormatMessage(CliMsg::FolderMissingFmt, folder.string());
}

} // namespace

void ReportWriteError(const std::string& name, int errorCode, std::string_view message) {
    if (errorCode == 206) {
        ReportError(name, CliMsg::NameTooLong);
        return;
    }
    if (errorCode == BrokenPipeCode) {
        ReportError(name, CliMsg::BrokenPipe);
        return;
    }
    // "Path not found": say which folder.
    if (errorCode == 3)
        if (const std::string trouble = FolderTrouble(name); !trouble.empty()) {
            ReportError(name, trouble);
            return;
        }
    // The number is part of the words only for the numbers without a message of their own.
    const std::string numbered = FormatMessage(Msg::InOutErrorFmt, std::to_string(errorCode));
    ReportError(name, message == numbered ? std::string(message) : numbered + ": " + std::string(message));
}

void ReportFailure(const std::string& name, const Exception& failure) {
    if (const auto* io = dynamic_cast<const EInOutError*>(&failure)) {
        ReportWriteError(name, io->ErrorCode(), io->Message());
    } else if (const auto* open = dynamic_cast<const EFOpenError*>(&failure);
               open && open->SystemError() == ENAMETOOLONG) {
        ReportError(name, CliMsg::NameTooLong);
    } else if (open && (open->SystemError() == ENODEV || open->SystemError() == ENXIO)) {
        ReportError(name, CliMsg::NotARegularFile);
    } else if (const auto* jpeg = dynamic_cast<const EJPEG*>(&failure);
               jpeg && !jpeg->LibraryText().empty()) {
        ReportError(name, jpeg->Message() + ": " + jpeg->LibraryText());
    } else {
        ReportError(name, failure.Message());
    }
}

bool MakeFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        return true;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const fs::path existing = NearestExisting(trimmed);
    std::error_code ignored;
    if (!existing.empty() && !fs::is_directory(existing, ignored))
        ReportError(folder, FormatMessage(CliMsg::NotAFolderFmt, existing.string()));
    else
        ReportError(folder, FormatMessage(CliMsg::CannotMakeFolderFmt, error.message()));
    return false;
}

std::vector<std::uint8_t> PreviewPng(std::span<const std::uint8_t> pixels, int scale) {
    const int width = LogoWidth * scale, height = LogoHeight * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x, line += 3) {
            const ColorValue colour = DeviceColor332(pixels[(y / scale) * LogoWidth + x / scale]);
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
