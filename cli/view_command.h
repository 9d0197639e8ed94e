#pragma once

#include "device.h"

#include <cstdint>
#include <string>
#include <vector>

// The LogoPixelCount pixel bytes of a logo file. A file of LogoFileSize bytes is a logo; one of at
// least LogoPixelCount bytes is read with a warning on stderr that names its size; a shorter one is
// refused (EInvalidGraphic, saying what a logo file is). Opening failures raise EFOpenError.
std::vector<std::uint8_t> ReadLogoPixels(const std::string& name);

// The pixels of a logo file of `device`: for the default device ReadLogoPixels' bytes; for any other
// a file of exactly its FileSize() (else EInvalidGraphic naming both lengths), unpacked.
std::vector<DeviceCode> ReadDeviceLogo(const std::string& name, const TDevice& device);

// ovrix-logo-converter view LOGO [-o PNG] [--scale N]
int RunView(int argc, char** argv);
