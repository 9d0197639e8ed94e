#pragma once

// ovrix-logo-converter convert [options] PICTURE...: reads the options, plans where each logo goes and
// runs the pipeline (conversion.h) for each picture.
int RunConvert(int argc, char** argv);
