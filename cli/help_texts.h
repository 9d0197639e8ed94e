#pragma once

#include <string>
#include <string_view>

// The command line's help and usage texts, each within 80 columns. No toolkit here, so the command
// answers "help" without starting the window program.

// The usage lines of a command ("convert", "view"), or of the program for any other name.
std::string UsageLines(std::string_view command);
// The whole help of a command, or of the program for any other name.
std::string HelpText(std::string_view command);
// The lines of the program's help that list the commands.
const char* CommandsHelp();
// The picture kinds read, as their extensions: ".bmp, .jpg, ...".
std::string KindsRead();
