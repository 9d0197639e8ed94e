#pragma once

#include "help_texts.h"

#include <string_view>

// The program's commands besides the window: "convert" and "view".
bool IsCommandName(std::string_view word);

// Runs the command named by argv[1]; returns the exit status (0 done, 1 a picture failed, 2 usage).
int RunCommand(int argc, char** argv);
