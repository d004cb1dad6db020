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

inline constexpr const char* kT26 =
    "[dotcheck] type 26: the packer fills the column's two halves of 96 words from the pass column's two "
    "24-byte blocks (the pixels' first and second bits, two nozzle rows a word, as on types 22 to 25); the "
    "check reads one drop per nozzle a word";

inline const std::map<std::string, std::vector<const char*>>& KnownWrong() {
    static const std::map<std::string, std::vector<const char*>> cases = {
        {"T26_1440x1440_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_180x180_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_180x1080_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_180x720_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_240x240_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine_HeadPosition0", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine_NewMode", {kT26}},
        {"T26_360x360_2bit_G1_Noise_SendALine_PassTouch", {kT26}},
        {"T26_720x720_2bit_G1_Border_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Checker_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Diagonal_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Noise_SendALine", {kT26}},
        {"T26_720x720_2bit_G1_Noise_SendALine_NewMode", {kT26}},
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
