// The table's cases that the library prints wrong today, each with the faults that the dot check shows
// (the helper that mends a fault in brackets). A case here is skipped, naming its faults; whoever mends a
// fault deletes the cases that then print exactly. With MEDIA_TABLE_RUN_KNOWN_WRONG=1 in the environment
// they run all the same, so a mend can see which of them print exactly now.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace media_table {

inline constexpr const char* kHalving =
    "[builders] two-bit: the width is halved twice, the right half of the picture never prints";
inline constexpr const char* kDensity =
    "[builders] type 22: the density row thins every drop to one row of each pair";
inline constexpr const char* kNewmode =
    "[builders] the new print mode doubles the passes and nothing thins them (only type 22's packer takes "
    "the density row): every drop inked twice";
inline constexpr const char* kTouch =
    "[builders] pass-touch masks: the overlap rows are not thinned complementarily";
inline constexpr const char* kOddb =
    "[builders] an odd begin-unused count on a staggered pair puts one head's rows 2 lines off";
inline constexpr const char* kT26 =
    "[dotcheck] type 26: the packer fills the column's two halves of 96 words from the pass column's two "
    "24-byte blocks (the pixels' first and second bits, two nozzle rows a word, as on types 22 to 25); the "
    "check reads one drop per nozzle a word";
inline constexpr const char* kFitTie =
    "[dotcheck] a checkerboard: the first pass's line 0 is fitted two lines off (equal fits, the topmost "
    "taken), so every drop of its first and last lines counts as moved";
inline constexpr const char* kT24Rows =
    "[builders] type 24 with not-used rows (1/0, 0/1, 3/2), or at a vertical divisor of 4: a quarter of the "
    "drops land on other lines (at 360 and 720 dpi without them it prints exactly)";

inline const std::map<std::string, std::vector<const char*>>& KnownWrong() {
    static const std::map<std::string, std::vector<const char*>> cases = {
        {"T10_360x360_1bit_G3_Noise_SendALine_NewMode", {kNewmode}},
        {"T10_360x360_1bit_G3_Noise_SendALine_PassTouch", {kTouch}},
        {"T10_360x360_1bit_G3_Noise_SendALine_Unused1_0", {kOddb}},
        {"T10_360x360_1bit_G3_Noise_SendALine_Unused3_2", {kOddb}},
        {"T10_720x720_1bit_G3_Noise_SendALine_NewMode", {kNewmode}},
        {"T11_360x360_1bit_G3_Noise_SendALine_PassTouch", {kTouch}},
        {"T12_1440x1440_2bit_G1_Noise_SendALine", {kHalving}},
        {"T12_180x180_2bit_G1_Noise_SendALine", {kHalving}},
        {"T12_180x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T12_240x240_2bit_G1_Noise_SendALine", {kHalving}},
        {"T12_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T12_360x360_2bit_G1_Noise_SendALine", {kHalving}},
        {"T12_720x720_2bit_G1_Border_SendALine", {kHalving}},
        {"T12_720x720_2bit_G1_Checker_SendALine", {kHalving}},
        {"T12_720x720_2bit_G1_Diagonal_SendALine", {kHalving}},
        {"T12_720x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T13_360x360_1bit_G3_Noise_SendALine_PassTouch", {kTouch}},
        {"T13_360x360_1bit_G3_Noise_SendALine_Unused0_1", {kOddb}},
        {"T14_360x360_1bit_G15_Checker_SendALine", {kFitTie}},
        {"T14_360x360_1bit_G15_Noise_SendALine_Unused1_0", {kOddb}},
        {"T14_360x360_1bit_G15_Noise_SendALine_Unused3_2", {kOddb}},
        {"T17_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T19_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T21_1440x1440_2bit_G3_Noise_SendALine", {kHalving}},
        {"T21_180x180_2bit_G3_Noise_SendALine", {kHalving}},
        {"T21_180x720_2bit_G3_Noise_SendALine", {kHalving}},
        {"T21_240x240_2bit_G3_Noise_SendALine", {kHalving}},
        {"T21_360x360_1bit_G3_Noise_SendALine_PassTouch", {kTouch}},
        {"T21_360x360_2bit_G3_Noise_SendALine", {kHalving}},
        {"T21_720x720_2bit_G3_Border_SendALine", {kHalving}},
        {"T21_720x720_2bit_G3_Checker_SendALine", {kHalving}},
        {"T21_720x720_2bit_G3_Diagonal_SendALine", {kHalving}},
        {"T21_720x720_2bit_G3_Noise_SendALine", {kHalving}},
        {"T22_1440x1440_1bit_G3_Noise_SendALine", {kDensity}},
        {"T22_1440x1440_2bit_G3_Noise_SendALine", {kHalving, kDensity}},
        {"T22_180x720_1bit_G3_Noise_SendALine", {kDensity}},
        {"T22_180x720_2bit_G3_Noise_SendALine", {kHalving, kDensity}},
        {"T22_360x360_1bit_G3_Border_SendALine", {kDensity}},
        {"T22_360x360_1bit_G3_Checker_SendALine", {kDensity}},
        {"T22_360x360_1bit_G3_Diagonal_SendALine", {kDensity}},
        {"T22_360x360_1bit_G3_Noise_SendALine", {kDensity}},
        {"T22_360x360_1bit_G3_Noise_SendALine_HeadPosition0", {kDensity}},
        {"T22_360x360_1bit_G3_Noise_SendALine_NewMode", {kNewmode}},
        {"T22_360x360_1bit_G3_Noise_SendALine_OneWay", {kDensity}},
        {"T22_360x360_1bit_G3_Noise_SendALine_PassTouch", {kDensity, kTouch}},
        {"T22_360x360_1bit_G3_Noise_SendALine_Unused0_1", {kDensity, kOddb}},
        {"T22_360x360_1bit_G3_Noise_SendALine_Unused1_0", {kDensity, kOddb}},
        {"T22_360x360_1bit_G3_Noise_SendALine_Unused3_2", {kDensity, kOddb}},
        {"T22_360x360_2bit_G3_Noise_SendALine", {kHalving, kDensity}},
        {"T22_720x720_1bit_G3_Noise_SendALine", {kDensity}},
        {"T22_720x720_1bit_G3_Noise_SendALine_NewMode", {kNewmode}},
        {"T22_720x720_2bit_G3_Border_SendALine", {kHalving, kDensity}},
        {"T22_720x720_2bit_G3_Checker_SendALine", {kHalving, kDensity}},
        {"T22_720x720_2bit_G3_Diagonal_SendALine", {kHalving, kDensity}},
        {"T22_720x720_2bit_G3_Noise_SendALine", {kHalving, kDensity}},
        {"T23_1440x1440_2bit_G1_Noise_SendALine", {kHalving}},
        {"T23_180x180_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T23_180x180_2bit_G1_Noise_SendALine", {kHalving}},
        {"T23_180x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T23_240x240_2bit_G1_Noise_SendALine", {kHalving}},
        {"T23_360x360_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T23_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T23_360x360_2bit_G1_Noise_SendALine", {kHalving}},
        {"T23_720x720_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T23_720x720_2bit_G1_Border_SendALine", {kHalving}},
        {"T23_720x720_2bit_G1_Checker_SendALine", {kHalving}},
        {"T23_720x720_2bit_G1_Diagonal_SendALine", {kHalving}},
        {"T23_720x720_2bit_G1_Noise_HostLibrary_C8", {kHalving}},
        {"T23_720x720_2bit_G1_Noise_Program_C8", {kHalving}},
        {"T23_720x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T24_1440x1440_1bit_G15_Noise_SendALine", {kT24Rows}},
        {"T24_1440x1440_2bit_G15_Noise_SendALine", {kHalving, kT24Rows}},
        {"T24_180x720_2bit_G15_Noise_SendALine", {kHalving}},
        {"T24_360x360_1bit_G15_Noise_SendALine_NewMode", {kNewmode}},
        {"T24_360x360_1bit_G15_Noise_SendALine_Unused0_1", {kT24Rows}},
        {"T24_360x360_1bit_G15_Noise_SendALine_Unused1_0", {kT24Rows}},
        {"T24_360x360_1bit_G15_Noise_SendALine_Unused3_2", {kT24Rows}},
        {"T24_360x360_2bit_G15_Noise_SendALine", {kHalving}},
        {"T24_720x720_1bit_G15_Noise_SendALine_NewMode", {kNewmode}},
        {"T24_720x720_2bit_G15_Border_SendALine", {kHalving}},
        {"T24_720x720_2bit_G15_Checker_SendALine", {kHalving}},
        {"T24_720x720_2bit_G15_Diagonal_SendALine", {kHalving}},
        {"T24_720x720_2bit_G15_Noise_SendALine", {kHalving}},
        {"T25_1440x1440_2bit_G1_Noise_SendALine", {kHalving}},
        {"T25_180x180_2bit_G1_Noise_SendALine", {kHalving}},
        {"T25_180x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T25_240x240_2bit_G1_Noise_SendALine", {kHalving}},
        {"T25_360x360_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T25_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T25_360x360_2bit_G1_Noise_SendALine", {kHalving}},
        {"T25_720x720_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T25_720x720_2bit_G1_Border_SendALine", {kHalving}},
        {"T25_720x720_2bit_G1_Checker_SendALine", {kHalving}},
        {"T25_720x720_2bit_G1_Diagonal_SendALine", {kHalving}},
        {"T25_720x720_2bit_G1_Noise_SendALine", {kHalving}},
        {"T26_1440x1440_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_180x180_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_180x720_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_240x240_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine_HeadPosition0", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine_NewMode", {kT26, kNewmode}},
        {"T26_360x360_2bit_G1_Noise_SendALine_PassTouch", {kT26, kTouch}},
        {"T26_720x720_2bit_G1_Border_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Checker_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Diagonal_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Noise_SendALine_NewMode", {kT26, kNewmode}},
        {"T3_360x360_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T3_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T3_720x720_1bit_G1_Noise_SendALine_NewMode", {kNewmode}},
        {"T4_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T6_360x360_1bit_G1_Noise_SendALine_PassTouch", {kTouch}},
        {"T7_360x360_1bit_G3_Checker_SendALine", {kFitTie}},
        {"T7_360x360_1bit_G3_Noise_SendALine_PassTouch", {kTouch}},
        {"T7_360x360_1bit_G3_Noise_SendALine_Unused1_0", {kOddb}},
        {"T7_360x360_1bit_G3_Noise_SendALine_Unused3_2", {kOddb}},
    };
    return cases;
}

// The faults of a known-wrong case as one line; empty for a case that must print.
inline std::string KnownFaults(const std::string& name) {
    const auto known = KnownWrong().find(name);
    std::string text;
    if (known == KnownWrong().end()) return text;
    for (const char* fault : known->second) text += (text.empty() ? "" : "; ") + std::string(fault);
    return text;
}

inline bool RunKnownWrong() {
    const char* run = std::getenv("MEDIA_TABLE_RUN_KNOWN_WRONG");
    return run && std::string(run) == "1";
}

}  // namespace media_table
