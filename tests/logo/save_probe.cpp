// Converts a flat surface and saves it as the window's Convert and Save does, to the name given,
// and says so on its standard output straight after: a test watches its system calls.
#include "exceptions.h"
#include "logo.h"
#include "recording_surface.h"

#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    RecordingSurface surface([](int, int) { return Rgb(80, 176, 96); });
    ScriptedPrompt prompt(true, argv[1]);
    try {
        ConvertAndSave(surface, prompt, true);
    } catch (const Exception&) {
        return 1;
    }
    const std::string words = "saved " + std::string(argv[1]) + "\n";
    (void)!::write(1, words.data(), words.size());
    return 0;
}
