/*
 * Puts the commands' failures on stderr and turns them into results a caller can act on: an exit
 * status or false. The functions here put a name in front of the wording, much of which comes from
 * shared helpers, and write each message as one string.
 */
#include "cli_support.h"

#include "cli_messages.h"
#include "conversion_words.h"
#include "device_profiles.h"
#include "exceptions.h"
#include "help_texts.h"

#include <cstdio>

void ReportError(std::string_view name, std::string_view message) {
    const std::string text = MessageLine(name, message) + "\n";
    std::fputs(text.c_str(), stderr);
}

void ReportWarning(std::string_view name, std::string_view message) {
    const std::string text = WarningLine(name, message) + "\n";
    std::fputs(text.c_str(), stderr);
}

int UsageError(std::string_view command, std::string_view message) {
    // Either "ovrix-logo-converter" or, for example, "ovrix-logo-converter convert"; the same text
    // heads the message and fills the --help hint.
    const std::string who =
        command.empty() ? std::string(ProgramName) : FormatMessage("%s %s", {ProgramName, command});
    const std::string text = who + ": " + std::string(message) + "\n" + UsageLines(command) +
                             FormatMessage(CliMsg::TryHelpFmt, who) + "\n";
    std::fputs(text.c_str(), stderr);
    return ExitUsage;
}

bool ReadDeviceOption(std::string_view command, const std::string& value, TDevice& device) {
    try {
        // Assigned only once FindDevice has returned, so a throw from it leaves the caller's
        // device as it was.
        device = FindDevice(value);
        return true;
    } catch (const EDeviceProfile& e) {
        // A refused profile is told under the command's name, other failures under the value that
        // was given.
        const std::string text = FormatMessage("%s %s: %s", {ProgramName, command, e.Message()}) + "\n";
        std::fputs(text.c_str(), stderr);
    } catch (const Exception& e) {
        ReportFailure(value, e);
    }
    return false;
}

void ReportWriteError(const std::string& name, int errorCode, std::string_view message) {
    ReportError(name, WriteFailureWords(name, errorCode, message));
}

void ReportFailure(const std::string& name, const Exception& failure) {
    ReportError(name, FailureWords(name, failure));
}

bool MakeFolder(const std::string& folder) {
    // Empty text means success; anything else is the reason to report.
    const std::string trouble = MakeOutputFolder(folder);
    if (!trouble.empty())
        ReportError(folder, trouble);
    return trouble.empty();
}
