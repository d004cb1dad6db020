#include "ulvora/datum_names.h"

#include <fstream>

#include "platform/data_folder.h"
#include "platform/exclusive_file.h"

namespace ulvora {

namespace {

constexpr const char* kDatumFile = "datum.ini";

// One line of at most kMaxDatumNameBytes kept bytes; the rest of a longer line is passed over, so that a
// long line never spills into the next name. False at the end of the file with nothing read.
bool ReadLine(std::istream& in, std::string* line) {
    line->clear();
    bool any = false;
    char c;
    while (in.get(c)) {
        any = true;
        if (c == '\n') break;
        if (line->size() <= kMaxDatumNameBytes) line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any;
}

bool ContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string DefaultDatumName(int datum) {
    return "datum " + std::to_string(datum + 1);
}

std::string FitDatumName(std::string_view text) {
    std::string name;
    for (char c : text)
        if (c != '\r' && c != '\n') name.push_back(c);
    if (name.size() > kMaxDatumNameBytes) {
        size_t end = kMaxDatumNameBytes;
        while (end > 0 && ContinuationByte(name[end])) --end;
        name.resize(end);
    }
    return name;
}

DatumNames ReadDatumNames() {
    DatumNames names;
    std::ifstream in(platform::DataFile(kDatumFile), std::ios::binary);
    std::string line;
    for (int i = 0; i < kDatumCount; ++i)
        names[i] = in && ReadLine(in, &line) ? FitDatumName(line) : DefaultDatumName(i);
    return names;
}

bool WriteDatumNames(const DatumNames& names) {
    std::string text;
    for (const std::string& name : names) text += FitDatumName(name) + "\n";
    return platform::WriteFileReplacing(platform::DataFile(kDatumFile), text);
}

}  // namespace ulvora
