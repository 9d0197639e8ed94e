#include "command_line.h"

#include "convert_command.h"
#include "view_command.h"

bool IsCommandName(std::string_view word) {
    return word == "convert" || word == "view";
}

int RunCommand(int argc, char** argv) {
    return std::string_view(argv[1]) == "convert" ? RunConvert(argc, argv) : RunView(argc, argv);
}
