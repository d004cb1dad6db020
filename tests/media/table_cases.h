// The cases of the table over head types: every head type 0 to 27 at each resolution, one-bit and
// two-bit, on noise; and each other setting, picture and path over a subset that reaches every pass
// builder and column layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_job.h"

namespace media_table {

enum class Picture { Noise, Diagonal, Border, Checker };

struct TableCase {
    std::string name;
    Settings s;
    Picture picture = Picture::Noise;
    Path path = Path::SendALine;
    int colors = 8;  // SetPrintColor; the host stream's rows
};

inline void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

// The open head groups a head type prints with as it is built: the staggered pairs with both heads.
inline int NaturalGroups(int type) {
    switch (type) {
        case 7:
        case 10:
        case 11:
        case 13:
        case 21:
        case 22:
        case 27:
            return 3;
        case 14:
        case 24:
            return 15;
        default:
            return 1;
    }
}

inline std::string CaseName(const TableCase& c) {
    static const char* const kPictures[] = {"Noise", "Diagonal", "Border", "Checker"};
    static const char* const kPaths[] = {"SendALine", "HostStream", "HostLibrary", "Program"};
    const Settings& s = c.s;
    std::string name = "T" + std::to_string(s.type) + "_" + std::to_string(s.x) + "x" + std::to_string(s.y) +
                       "_" + std::to_string(s.bits) + "bit_G" + std::to_string(s.groups) + "_" +
                       kPictures[static_cast<int>(c.picture)] + "_" + kPaths[static_cast<int>(c.path)];
    if (c.path != Path::SendALine) name += "_C" + std::to_string(c.colors);
    if (s.newPrintMode) name += "_NewMode";
    if (s.clearPassTouch) name += "_PassTouch";
    if (s.beginUnused || s.endUnused)
        name += "_Unused" + std::to_string(s.beginUnused) + "_" + std::to_string(s.endUnused);
    if (!s.bidirectional) name += "_OneWay";
    if (s.headPosition != 1) name += "_HeadPosition0";
    return name;
}

// The cases with their names, and the name of a case of a parameterised test.
inline std::vector<TableCase> Named(std::vector<TableCase> cases) {
    for (TableCase& c : cases) c.name = CaseName(c);
    return cases;
}
inline std::string NameOf(const testing::TestParamInfo<TableCase>& info) {
    return info.param.name;
}

inline TableCase Case(int type, int x, int y, int bits, Picture picture = Picture::Noise) {
    TableCase c;
    c.s.type = type;
    c.s.groups = NaturalGroups(type);
    c.s.x = x;
    c.s.y = y;
    c.s.bits = bits;
    c.picture = picture;
    return c;
}

// Every type, each resolution, one-bit and two-bit, on noise through SendALine.
inline std::vector<TableCase> CrossCases() {
    static const int kResolutions[][2] = {{180, 180}, {240, 240},   {360, 360},
                                          {720, 720}, {1440, 1440}, {180, 720}, {180, 1080}};
    std::vector<TableCase> cases;
    for (int type = 0; type <= 27; ++type)
        for (const auto& r : kResolutions)
            for (int bits : {1, 2}) cases.push_back(Case(type, r[0], r[1], bits));
    return cases;
}

// Pictures, the new print mode, the pass-touch masks, unused nozzle rows, head groups, one-way
// printing, the head mounted the other way and the host-stream exports, each over the types whose
// builders and layouts it reaches.
inline std::vector<TableCase> SettingCases() {
    std::vector<TableCase> cases;
    for (Picture picture : {Picture::Diagonal, Picture::Border, Picture::Checker}) {
        for (int type : {0, 1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 17, 19, 21, 22, 23, 24, 25})
            cases.push_back(Case(type, 360, 360, 1, picture));
        for (int type : {12, 21, 22, 23, 24, 25, 26}) cases.push_back(Case(type, 720, 720, 2, picture));
    }
    for (int type : {3, 10, 22, 23, 24, 25, 26}) {
        for (int x : {360, 720}) {
            TableCase c = Case(type, x, x, type == 26 ? 2 : 1);
            c.s.newPrintMode = 1;
            cases.push_back(c);
        }
    }
    for (int type : {3, 4, 6, 7, 10, 11, 12, 13, 14, 17, 19, 21, 22, 23, 24, 25, 26}) {
        // Type 6 thins a band's first and last overlap rows by the dots of each byte, on purpose (the
        // head's own density rule at the seams, which no other pass makes up): only a picture with at most
        // one dot a byte, which the rule keeps whole, can print exactly there.
        TableCase c = Case(type, 360, 360, type == 26 ? 2 : 1, type == 6 ? Picture::Diagonal : Picture::Noise);
        c.s.clearPassTouch = 1;
        cases.push_back(c);
    }
    {
        TableCase c = Case(23, 180, 180, 1);
        c.s.clearPassTouch = 1;
        cases.push_back(c);
    }
    for (int type : {3, 7, 10, 13, 14, 17, 22, 23, 24}) {
        for (const auto& [begin, end] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{3, 2}}) {
            TableCase c = Case(type, 360, 360, 1);
            c.s.beginUnused = begin;
            c.s.endUnused = end;
            cases.push_back(c);
        }
    }
    const std::pair<int, int> groups[] = {
        {0, 3},  {0, 7},  {0, 15}, {1, 3},   {1, 15}, {2, 3},  {3, 3},  {3, 7},  {3, 15}, {4, 3},  {4, 7},
        {4, 15}, {5, 3},  {6, 3},  {8, 3},   {8, 7},  {8, 15}, {9, 3},  {9, 7},  {9, 15}, {17, 3}, {17, 15},
        {18, 3}, {18, 7}, {19, 3}, {19, 15}, {20, 3}, {10, 1}, {13, 1}, {22, 1}, {23, 3}, {25, 3}};
    for (const auto& [type, mask] : groups) {
        TableCase c = Case(type, 180, 180, 1);
        c.s.groups = mask;
        cases.push_back(c);
    }
    for (int type : {0, 3, 7, 10, 13, 22, 23, 25}) {
        TableCase c = Case(type, 360, 360, 1);
        c.s.bidirectional = false;
        cases.push_back(c);
    }
    for (int type : {0, 3, 7, 12, 22, 23, 25, 26}) {
        TableCase c = Case(type, 360, 360, type == 26 ? 2 : 1);
        c.s.headPosition = 0;
        cases.push_back(c);
    }
    for (int type : {0, 3, 10, 22, 23, 24, 25, 26}) {
        for (int colors : {4, 8}) {
            TableCase c = Case(type, 360, 360, type == 26 ? 2 : 1);
            c.path = Path::HostStream;
            c.colors = colors;
            cases.push_back(c);
        }
    }
    return cases;
}

// The host-stream exports of libnexlio loaded as a host does, and ESC/P jobs into the shipped program:
// a few cases that reach the single-row, masking, staggered and two-bit heads and each picture. Only types
// 23 and 25 get output rows 0 and 1, which every job of four or more colours fills, and type 25 not rows 6
// and 7, which an ESC/P colour job (always eight colours) fills: the other cases show the refusal of a
// job whose ink the heads would not all get.
inline std::vector<TableCase> OutsideCases(Path path) {
    struct Pick {
        int type, x, y, bits, colors;
        Picture picture;
    };
    const Pick picks[] = {{23, 180, 180, 1, 8, Picture::Noise},   {23, 720, 720, 2, 8, Picture::Noise},
                          {25, 360, 360, 1, 4, Picture::Checker}, {0, 180, 180, 1, 4, Picture::Border},
                          {3, 180, 180, 1, 4, Picture::Diagonal}, {22, 360, 360, 1, 4, Picture::Noise},
                          {10, 180, 720, 1, 4, Picture::Noise},   {26, 720, 720, 2, 8, Picture::Noise}};
    std::vector<TableCase> cases;
    for (const Pick& p : picks) {
        TableCase c = Case(p.type, p.x, p.y, p.bits, p.picture);
        c.path = path;
        c.colors = p.colors;
        cases.push_back(c);
    }
    return cases;
}

// The picture of a case: through SendALine on the planes the heads print, through the host stream on
// every row of its colours (a row that no head prints must refuse the job); three bands tall, at most 1200
// lines (one band of the tallest heads).
inline testing_support::MediaPicture PictureOf(const TableCase& c) {
    const testing_support::MediaJob job = MediaJobOf(c.s);
    unsigned planes =
        c.path == Path::SendALine ? testing_support::CarriedPlanes(job) : HostStreamPlanes(c.colors);
    // An ESC/P job's two-bit rows are told from one-bit ones by their length: more than 256 pixels.
    const int width = c.path == Path::Program && c.s.bits == 2 ? 384 : 128;
    if (planes == 0) planes = 0xFF;
    const int multiplier = std::max(1, testing_support::FiringMultiplier(job));
    const int lines = std::clamp(3 * testing_support::UsedNozzleRows(job) / multiplier, 96, 1200);
    switch (c.picture) {
        case Picture::Diagonal:
            return testing_support::DiagonalPicture(width, lines, c.s.bits, planes);
        case Picture::Border:
            return testing_support::BorderPicture(width, lines, c.s.bits, planes);
        case Picture::Checker:
            return testing_support::CheckerPicture(width, lines, c.s.bits, planes);
        case Picture::Noise:
            break;
    }
    return testing_support::NoisePicture(width, lines, c.s.bits, planes, 43);
}

}  // namespace media_table
