#include "nexlio/param/config_file.h"

#include <cstdio>

#include "nexlio/param/settings_text.h"

namespace nexlio {

using platform::FileReplacement;
using platform::OpenStatus;

namespace {

struct ConfigPaths {
    std::string main = GetModuleDirFile("config.ini");
    std::string backup = GetModuleDirFile("config--");
    std::string lock = GetModuleDirFile("config.lock");
};

// Why a file's text cannot stand as the settings; null when it can. Saves write beside the file and
// rename, so no save leaves a cut file: whatever parses is the user's and is taken as it stands.
const char* Unusable(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "is not a text file";
    bool blank = true;
    bool setting = false;
    ForEachSettingLine(text, [&](std::string_view line) {
        std::string_view key;
        int32_t value;
        setting = setting || ParseSettingLine(line, &key, &value);
        for (char c : line) blank = blank && static_cast<signed char>(c) <= 0x20;
    });
    if (setting) return nullptr;
    return blank ? "is empty" : "holds no setting";
}

LoadResult ReadHeld(const ConfigPaths& paths, bool locked, std::string* text) {
    std::string main;
    const OpenStatus mainStatus = platform::ReadWholeFile(paths.main, &main);
    const char* why = mainStatus == OpenStatus::Opened ? Unusable(main) : nullptr;
    if (mainStatus == OpenStatus::Opened && !why) {
        *text = std::move(main);
        return LoadResult::Loaded;
    }
    if (mainStatus == OpenStatus::Failed) why = "cannot be read";
    std::string backup;
    const OpenStatus backupStatus = platform::ReadWholeFile(paths.backup, &backup);
    if (backupStatus != OpenStatus::Opened || Unusable(backup)) {
        // No backup to fall back on: an empty file gives the defaults, an unreadable one fails the load.
        if (mainStatus == OpenStatus::Opened) {
            *text = std::move(main);
            return LoadResult::Loaded;
        }
        if (mainStatus == OpenStatus::Failed) return LoadResult::Failed;
        return backupStatus == OpenStatus::Failed ? LoadResult::Failed : LoadResult::NoFile;
    }
    if (why)
        std::fprintf(stderr, "%s %s: the settings of %s are used\n", paths.main.c_str(), why,
                     paths.backup.c_str());
    // The backup takes the place of a missing or empty file; one that cannot be read is left to the next
    // save, and a folder we cannot write still reads the backup.
    if (locked && mainStatus != OpenStatus::Failed) platform::WriteFileReplacing(paths.main, backup);
    *text = std::move(backup);
    return LoadResult::Loaded;
}

}  // namespace

platform::ExclusiveFile LockConfigFiles(OpenStatus* status, platform::RetryPolicy policy) {
    return platform::LockFile(ConfigPaths().lock, status, policy);
}

LoadResult ReadConfigFile(std::string* text, platform::RetryPolicy policy) {
    text->clear();
    const ConfigPaths paths;
    OpenStatus lockStatus;
    platform::ExclusiveFile lock = platform::LockFile(paths.lock, &lockStatus, policy);
    LoadResult result = LoadResult::Failed;
    switch (lockStatus) {
        case OpenStatus::Busy:
            // Held past the bound: only a folder without either file has nothing to lose.
            result = platform::FileExists(paths.main) || platform::FileExists(paths.backup)
                         ? LoadResult::Failed
                         : LoadResult::NoFile;
            break;
        case OpenStatus::Failed:
            result = LoadResult::Failed;
            break;
        case OpenStatus::Missing:
            // No lock file and none can be made: a folder that nobody can save into, read as it stands.
            result = ReadHeld(paths, false, text);
            break;
        case OpenStatus::Opened:
            // What a saver killed before its renames left is never read; clear it away.
            FileReplacement::RemoveLeftover(paths.main);
            FileReplacement::RemoveLeftover(paths.backup);
            result = ReadHeld(paths, true, text);
            break;
    }
    if (result != LoadResult::Loaded) text->clear();
    return result;
}

bool WriteConfigFile(std::string_view text, platform::RetryPolicy policy) {
    const ConfigPaths paths;
    OpenStatus status;
    platform::ExclusiveFile lock = platform::LockFile(paths.lock, &status, policy);
    if (!lock.IsOpen()) return false;
    // Both new files are on disk before either rename, so running out of space changes nothing. A saver
    // that dies between the renames leaves the new "config.ini" beside the old backup: a load reads one of
    // the two whole saves, and the backup stays a copy of the last finished save.
    FileReplacement main(paths.main);
    FileReplacement backup(paths.backup);
    if (!main.Write(text) || !backup.Write(text)) return false;
    return main.Commit() && backup.Commit();
}

}  // namespace nexlio
