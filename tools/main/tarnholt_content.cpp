// tarnholt-content: builds the game's data folder from the content sources.
//   tarnholt-content --source CONTENT_DIR --out GAME_DIR
#include "tools/content_builder.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string source, out;
    for (int i = 1; i < argc; ++i) {
        // The i + 1 < argc test keeps argv[++i] in range: an option given last, without its value,
        // falls through to the usage branch.
        if (!std::strcmp(argv[i], "--source") && i + 1 < argc)
            source = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else {
            std::fprintf(stderr, "usage: tarnholt-content --source CONTENT_DIR --out GAME_DIR\n");
            return 2;
        }
    }
    // Both options are required, and an empty value counts as missing. When one is repeated, its
    // last value wins.
    if (source.empty() || out.empty()) {
        std::fprintf(stderr, "usage: tarnholt-content --source CONTENT_DIR --out GAME_DIR\n");
        return 2;
    }
    std::vector<std::string> errors;
    // Exit 1 means the build failed, 2 means wrong usage.
    if (!build_content(source, out, errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "tarnholt-content: %zu error%s\n", errors.size(), errors.size() == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
