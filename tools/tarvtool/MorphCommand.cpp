// tarvtool morph FILE.tmorph: reads a morph file with the engine's reader and prints its header
// (morph_count, max_points), then per target its number (as scripts and scenes count them, from 1),
// name, point count, the range of its LightWave point numbers and the range of its position and
// normal deltas. Exit status 0 when the whole file reads, 1 with the reader's exact message when it
// does not (the targets before the damaged one are still listed), 2 for usage.
#include "tools/tarvtool/MorphCommand.h"

#include "nodes/TaMorphReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// "(x, y, z)" of the smallest and the largest value of each axis over `deltas`.
std::string range(const std::vector<irr::core::vector3df>& deltas)
{
    irr::core::vector3df low = deltas.front(), high = deltas.front();
    for (const irr::core::vector3df& d : deltas) {
        low.X = std::min(low.X, d.X);
        low.Y = std::min(low.Y, d.Y);
        low.Z = std::min(low.Z, d.Z);
        high.X = std::max(high.X, d.X);
        high.Y = std::max(high.Y, d.Y);
        high.Z = std::max(high.Z, d.Z);
    }
    char text[160];
    snprintf(text, sizeof(text), "(%g, %g, %g) ... (%g, %g, %g)", low.X, low.Y, low.Z, high.X, high.Y, high.Z);
    return text;
}

} // namespace

int morphCommand(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: tarvtool morph FILE.tmorph\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "tarvtool: cannot open '%s'\n", argv[1]);
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CTaLWTMorphReader reader;
    std::string error;
    if (!reader.open(bytes.data(), bytes.size(), error)) {
        fprintf(stderr, "tarvtool: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    printf("%s: %u morphs, max_points %u\n", argv[1], reader.morphCount(), reader.maxPoints());
    STaMorphTarget target;
    for (irr::u32 t = 0; t < reader.morphCount(); ++t) {
        if (!reader.readNext(target, error)) {
            fprintf(stderr, "tarvtool: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        if (target.points.empty()) {
            printf("  %u '%s': 0 points\n", t + 1, target.name);
            continue;
        }
        printf("  %u '%s': %zu points, points %u ... %u\n", t + 1, target.name, target.points.size(),
               target.points.front(), target.points.back());
        printf("      position deltas %s\n", range(target.positionDeltas).c_str());
        printf("      normal deltas   %s\n", range(target.normalDeltas).c_str());
    }
    return 0;
}
