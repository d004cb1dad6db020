// Where the simulated board's trace says the cutter's knife went: its cutter moves ("cut move x 22/1234/10
// y 0/0/0 flags 6": speed-up blocks of 254 steps, steps and speed per axis; flags 1 knife down, 2 toward
// larger X, 4 toward smaller Y) and its media moves ("move media direction-bit 0 steps 812 ...").
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct KnifePath {
    int64_t x = 0;  // steps from where the path began, toward larger X
    int64_t y = 0;  // toward larger Y
    bool down = false;
    std::vector<std::pair<int64_t, int64_t>> cuts;   // where each knife-down move that moves ends
    std::vector<std::pair<int64_t, int64_t>> downs;  // where the knife stood as it went down
    int cutMoves = 0;
    int64_t mediaUnderKnife = 0;  // media steps fed while the knife was down
};

// "(x, y) up" or "(x, y) down".
inline std::string Where(const KnifePath& path) {
    return "(" + std::to_string(path.x) + ", " + std::to_string(path.y) + (path.down ? ") down" : ") up");
}

// A square of 1000 plotter units, a good job to cut after one that went wrong.
inline const std::string kSquareCuttingJob =
    "IN;PA;PU1000,1000;PD2000,1000;PD2000,2000;PD1000,2000;PD1000,1000;!PG;";

// Follows the trace lines from `from` on, the knife up where it begins.
inline KnifePath FollowKnife(const std::vector<std::string>& lines, size_t from) {
    KnifePath path;
    for (size_t n = from; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.rfind("cut move ", 0) == 0) {
            int xUp = 0, yUp = 0, xSpeed = 0, ySpeed = 0, flags = 0;
            long long xSteps = 0, ySteps = 0;
            if (std::sscanf(line.c_str(), "cut move x %d/%lld/%d y %d/%lld/%d flags %d", &xUp, &xSteps,
                            &xSpeed, &yUp, &ySteps, &ySpeed, &flags) != 7)
                continue;
            const int64_t xs = xUp * 254LL + xSteps, ys = yUp * 254LL + ySteps;
            if ((flags & 1) && !path.down) path.downs.emplace_back(path.x, path.y);
            path.x += (flags & 2) ? xs : -xs;
            path.y += (flags & 4) ? -ys : ys;
            path.down = (flags & 1) != 0;
            ++path.cutMoves;
            if (path.down && xs + ys > 0) path.cuts.emplace_back(path.x, path.y);
        } else if (line.rfind("move media ", 0) == 0 && path.down) {
            std::istringstream words(line);
            std::string word;
            while (words >> word)
                if (word == "steps" && (words >> word)) path.mediaUnderKnife += std::stoll(word);
        }
    }
    return path;
}

}  // namespace testing_support
