/*
 * Tells whether a word names a command and hands argv to that command's function.
 */
#include "command_line.h"

#include "convert_command.h"
#include "devices_command.h"
#include "view_command.h"

bool IsCommandName(std::string_view word) {
    return word == "convert" || word == "view" || word == "devices";
}

int RunCommand(int argc, char** argv) {
    const std::string_view command = argv[1];
    // Any other word runs view, so IsCommandName must be asked first.
    return command == "convert"   ? RunConvert(argc, argv)
           : command == "devices" ? RunDevices(argc, argv)
                                  : RunView(argc, argv);
}
