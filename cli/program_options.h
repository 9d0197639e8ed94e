#pragma once

// What the command answers itself before any window program starts: "help [COMMAND]", --help,
// --version, and the usage errors of the window's arguments. Returns the exit status, or -1 when
// the window program should run with the arguments as they are.
int RunProgramOptions(int argc, char** argv);
