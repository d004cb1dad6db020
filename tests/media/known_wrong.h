// The table's cases that the library prints wrong, each with the faults that the dot check shows; none
// today. A case listed here is skipped, naming its faults, so that a fault found can be listed until it is
// mended; whoever mends it deletes the cases that then print exactly. With MEDIA_TABLE_RUN_KNOWN_WRONG=1 in
// the environment they run all the same, so a mend can see which of them print exactly now.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace media_table {

inline const std::map<std::string, std::vector<const char*>>& KnownWrong() {
    static const std::map<std::string, std::vector<const char*>> cases = {};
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
