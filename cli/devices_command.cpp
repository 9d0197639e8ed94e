/*
 * Parses with the option rows of "devices", then prints the listing of built-in devices and one
 * line naming the profile folders.
 */
#include "devices_command.h"

#include "arguments.h"
#include "cli_messages.h"
#include "cli_support.h"
#include "device_profiles.h"
#include "help_texts.h"
#include "options.h"

#include <cstdio>

int RunDevices(int argc, char** argv) {
    // Parsing starts at argv[2], past the command's own name; help is answered before stray
    // arguments are refused.
    TArguments parser(OptionsOf("devices"));
    if (!parser.Parse(argc, argv, 2))
        return UsageError("devices", parser.Error());
    if (parser.IsSet("help")) {
        std::fputs(HelpText("devices").c_str(), stdout);
        return ExitOk;
    }
    if (!parser.Positional().empty())
        return UsageError("devices",
                          FormatMessage(CliMsg::UnexpectedArgumentFmt, parser.Positional().front()));
    // An empty user folder leaves the system's folder to be named alone.
    const std::string user = UserDevicesFolder();
    const std::string text =
        DeviceListing() + "\n" +
        FormatMessage(CliMsg::ProfileFoldersFmt,
                      {user.empty() ? SystemDevicesFolder() : user + " and " + SystemDevicesFolder()});
    std::fputs(text.c_str(), stdout);
    return ExitOk;
}
