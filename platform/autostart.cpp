/*
 * Builds the text of a desktop entry and stores it in the autostart folder. The arguments pass
 * through two layers in a fixed order: DesktopExecLine quotes them for the command line, then
 * EntryValue escapes the whole line as an entry value, since a reader undoes the two in reverse.
 * The entry goes out through WriteFileReplacing, so an older one is replaced by a rename.
 */
#include "platform/autostart.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/exclusive_file.h"

namespace platform {

namespace {

// Makes each level in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the leading slash.
// EEXIST is also what mkdir says of a plain file, hence the final test that the path is a folder.
bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A value of the entry format: backslash and control characters escaped, one line.
std::string EntryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// A relative path in either variable counts as unset, and the empty result makes
// WriteAutostartEntry return false.
std::string AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.config/autostart";
    return {};
}

std::string DesktopExecLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        line += '"';
        for (char c : arg) {
            // A dollar sign becomes \$ here and \\$ once EntryValue has doubled the backslash; a
            // single backslash ends up as four.
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            if (c == '%') line += '%';  // a field code otherwise
            line += c;
        }
        line += '"';
    }
    return line;
}

bool WriteAutostartEntry(const std::string& folder, const std::string& id, const std::string& name,
                         const std::vector<std::string>& argv) {
    // A slash in the id would move the entry out of the folder.
    if (folder.empty() || id.empty() || id.find('/') != std::string::npos || argv.empty()) return false;
    if (!MakeFolders(folder)) return false;
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) +
                              "\nExec=" + EntryValue(DesktopExecLine(argv)) + "\nTerminal=false\n";
    return WriteFileReplacing(folder + "/" + id + ".desktop", entry);
}

}  // namespace platform
