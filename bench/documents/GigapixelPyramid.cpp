/*
 * Builds a very large tiled picture through a chain of vips child processes, each reading the file
 * the one before it wrote, and then writes a screen that shows it. Each step is waited for, so the
 * call blocks until the picture is done. The document is written only after the whole chain has
 * succeeded.
 */
#include "GigapixelPyramid.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace bench {

namespace {

// Runs `vips` with the arguments, no shell between; true when it succeeded.
bool runVips(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>("vips")};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp("vips", argv.data());
        // Reached only when vips could not be started. _exit leaves the child without running the
        // parent's exit handlers or flushing its copied buffers, and the non-zero code makes the
        // caller see a failure.
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string GigapixelPyramid::write(const std::string& root, std::string& error) {
    const std::string data = root + "/data/";
    constexpr int kPatternSide = 2500;
    const std::string side = std::to_string(kPatternSide);
    const std::string enlarge = std::to_string(kSide / kPatternSide);
    // The first failing step stops the chain. The remainder by 251 keeps values within 0 to 250,
    // so they fit the cast to uchar: coordinate 300 becomes 49.
    const bool made =
        runVips({"xyz", data + "giga-xyz.v", side, side}) &&
        runVips({"remainder_const", data + "giga-xyz.v", data + "giga-mod.v", "251"}) &&
        runVips({"cast", data + "giga-mod.v", data + "giga-uchar.v", "uchar"}) &&
        runVips({"bandjoin_const", data + "giga-uchar.v", data + "giga-rgb.v", "90"}) &&
        runVips({"zoom", data + "giga-rgb.v",
                 data + "giga.dz[layout=dz,suffix=.jpg[Q=80],tile-size=254,overlap=1,container=fs]", enlarge,
                 enlarge});
    // Runs after a failure too; removing a file that was never made does nothing.
    for (const char* part : {"giga-xyz.v", "giga-mod.v", "giga-uchar.v", "giga-rgb.v", "giga.dz"}) {
        unlink((data + part).c_str());
    }
    if (!made) {
        error = "vips could not make the 40,000 x 40,000 pyramid (is libvips-tools installed?)";
        return std::string();
    }
    std::ofstream document(data + "giga.json");
    document << R"({"background_color":{"r":30,"g":30,"b":30},)"
             << R"("viewport":{"x":-960,"y":-640,"width":1920,"height":1280},)"
             << R"("widgets":[{"widget":"pyramid","source":"giga.dzi","x":0,"y":0}]})" << '\n';
    if (!document) {
        error = "cannot write the pyramid's document";
        return std::string();
    }
    return "data/giga.json";
}

}  // namespace bench
