#include "conversion_words.h"

#include "exceptions.h"
#include "file_io.h"
#include "messages.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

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
        return FormatMessage(ConvertMsg::NotAFolderFmt, existing.string());
    return existing == folder ? std::string() : FormatMessage(ConvertMsg::FolderMissingFmt, folder.string());
}

} // namespace

std::string MessageLine(std::string_view name, std::string_view message) {
    return std::string(name) + ": " + ErrorBoxText(message);
}

std::string WarningLine(std::string_view name, std::string_view message) {
    return MessageLine(name, FormatMessage(ConvertMsg::WarningFmt, message));
}

std::string FailureText(const Exception& failure) {
    if (const auto* jpeg = dynamic_cast<const EJPEG*>(&failure); jpeg && !jpeg->LibraryText().empty())
        return jpeg->Message() + ": " + jpeg->LibraryText();
    return failure.Message();
}

std::string WriteFailureWords(const std::string& name, int errorCode, std::string_view message) {
    if (errorCode == 206)
        return ConvertMsg::NameTooLong;
    if (errorCode == BrokenPipeCode)
        return ConvertMsg::BrokenPipe;
    // "Path not found": say which folder.
    if (errorCode == 3)
        if (std::string trouble = FolderTrouble(name); !trouble.empty())
            return trouble;
    // The number is part of the words only for the numbers without a message of their own.
    const std::string numbered = FormatMessage(Msg::InOutErrorFmt, std::to_string(errorCode));
    return message == numbered ? std::string(message) : numbered + ": " + std::string(message);
}

std::string FailureWords(const std::string& name, const Exception& failure) {
    if (const auto* io = dynamic_cast<const EInOutError*>(&failure))
        return WriteFailureWords(name, io->ErrorCode(), io->Message());
    if (const auto* open = dynamic_cast<const EFOpenError*>(&failure)) {
        if (open->SystemError() == ENAMETOOLONG)
            return ConvertMsg::NameTooLong;
        if (open->SystemError() == ENODEV || open->SystemError() == ENXIO)
            return ConvertMsg::NotARegularFile;
    }
    return FailureText(failure);
}

std::string MakeOutputFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        return {};
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const fs::path existing = NearestExisting(trimmed);
    std::error_code ignored;
    if (!existing.empty() && !fs::is_directory(existing, ignored))
        return FormatMessage(ConvertMsg::NotAFolderFmt, existing.string());
    return FormatMessage(ConvertMsg::CannotMakeFolderFmt, error.message());
}
