#pragma once

// ovrix-logo-converter devices: the built-in devices a line each, and where profile files are found.
int RunDevices(int argc, char** argv);
