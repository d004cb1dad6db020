#include "nexlio/param/config_file.h"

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

// Between two whole files (or two cut ones) the older rule stands: a shorter "config.ini" is taken for
// a truncated one.
bool PreferBackup(const std::string& main, const std::string& backup) {
    bool mainWhole = IsWholeConfigText(main);
    bool backupWhole = IsWholeConfigText(backup);
    if (mainWhole != backupWhole) return backupWhole;
    return main.size() < backup.size();
}

LoadResult ReadHeld(const ConfigPaths& paths, bool locked, std::string* text) {
    std::string main;
    OpenStatus mainStatus = platform::ReadWholeFile(paths.main, &main);
    if (mainStatus == OpenStatus::Failed) return LoadResult::Failed;
    // The usual case, a whole file as long as its backup, needs no read of the backup.
    if (mainStatus == OpenStatus::Opened && IsWholeConfigText(main) &&
        static_cast<int64_t>(main.size()) >= platform::FileSize(paths.backup)) {
        *text = std::move(main);
        return LoadResult::Loaded;
    }
    std::string backup;
    OpenStatus backupStatus = platform::ReadWholeFile(paths.backup, &backup);
    bool haveMain = mainStatus == OpenStatus::Opened;
    bool haveBackup = backupStatus == OpenStatus::Opened;
    if (!haveMain && !haveBackup)
        return backupStatus == OpenStatus::Missing ? LoadResult::NoFile : LoadResult::Failed;
    if (haveMain && !(haveBackup && PreferBackup(main, backup))) {
        *text = std::move(main);
        return LoadResult::Loaded;
    }
    // The backup takes the place of a missing or cut file; a folder we cannot write still reads it.
    if (locked) platform::WriteFileReplacing(paths.main, backup);
    *text = std::move(backup);
    return LoadResult::Loaded;
}

}  // namespace

bool IsWholeConfigText(std::string_view text) {
    return !text.empty() && text.back() == '\n' && text.find('\0') == std::string_view::npos;
}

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
