#include "nexlio/param/config_file.h"

#include "nexlio/param/settings_text.h"
#include "platform/clock.h"

namespace nexlio {

using platform::ExclusiveFile;
using platform::OpenMode;
using platform::OpenStatus;

namespace {

// Lock order: "config.ini" before "config--". A holder of the backup alone (restoring a missing file)
// only tries the main file and lets both go when it is held.
enum class Attempt { Done, Busy };

Attempt TryRestoreMissing(const std::string& mainPath, const std::string& backupPath, std::string* text,
                          LoadResult* result) {
    OpenStatus backupStatus;
    ExclusiveFile backup = ExclusiveFile::TryOpen(backupPath, OpenMode::Read, &backupStatus);
    if (backupStatus == OpenStatus::Busy) return Attempt::Busy;
    if (backupStatus != OpenStatus::Opened) {
        *result = LoadResult::NoFile;
        return Attempt::Done;
    }
    OpenStatus mainStatus;
    ExclusiveFile main = ExclusiveFile::TryOpen(mainPath, OpenMode::Write, &mainStatus);
    if (mainStatus == OpenStatus::Busy) return Attempt::Busy;
    // A saver may have created the file since we looked: a whole file wins over the backup.
    if (main.IsOpen() && main.Size() > 0 && main.Size() >= backup.Size()) {
        *result = main.ReadAll(text) ? LoadResult::Loaded : LoadResult::Failed;
        return Attempt::Done;
    }
    if (!backup.ReadAll(text)) {
        *result = LoadResult::Failed;
        return Attempt::Done;
    }
    if (main.IsOpen()) main.Replace(*text);  // a folder we cannot write still reads the backup
    *result = LoadResult::Loaded;
    return Attempt::Done;
}

Attempt TryRead(const std::string& mainPath, const std::string& backupPath, std::string* text,
                LoadResult* result) {
    OpenStatus mainStatus;
    ExclusiveFile main = ExclusiveFile::TryOpen(mainPath, OpenMode::Update, &mainStatus);
    if (mainStatus == OpenStatus::Failed)
        main = ExclusiveFile::TryOpen(mainPath, OpenMode::Read, &mainStatus);
    switch (mainStatus) {
        case OpenStatus::Busy:
            return Attempt::Busy;
        case OpenStatus::Missing:
            return TryRestoreMissing(mainPath, backupPath, text, result);
        case OpenStatus::Failed:
            *result = LoadResult::Failed;
            return Attempt::Done;
        case OpenStatus::Opened:
            break;
    }
    OpenStatus backupStatus;
    ExclusiveFile backup = ExclusiveFile::TryOpen(backupPath, OpenMode::Read, &backupStatus);
    if (backupStatus == OpenStatus::Busy) return Attempt::Busy;
    if (backup.IsOpen() && main.Size() < backup.Size() && backup.ReadAll(text)) {
        main.Replace(*text);  // a truncated file; if it cannot be mended, still read the backup
        *result = LoadResult::Loaded;
        return Attempt::Done;
    }
    *result = main.ReadAll(text) ? LoadResult::Loaded : LoadResult::Failed;
    return Attempt::Done;
}

}  // namespace

LoadResult ReadConfigFile(std::string* text, platform::RetryPolicy policy) {
    const std::string mainPath = GetModuleDirFile("config.ini");
    const std::string backupPath = GetModuleDirFile("config--");
    platform::Clock& clock = platform::GetClock();
    const int64_t start = clock.NowMs();
    for (;;) {
        text->clear();
        LoadResult result = LoadResult::Failed;
        if (TryRead(mainPath, backupPath, text, &result) == Attempt::Done) {
            if (result != LoadResult::Loaded) text->clear();
            return result;
        }
        if (clock.NowMs() - start >= policy.limitMs) {
            text->clear();
            return LoadResult::Failed;
        }
        clock.SleepMs(policy.pauseMs);
    }
}

bool WriteConfigFile(std::string_view text, platform::RetryPolicy policy) {
    const std::string mainPath = GetModuleDirFile("config.ini");
    const std::string backupPath = GetModuleDirFile("config--");
    OpenStatus status;
    ExclusiveFile main = ExclusiveFile::Open(mainPath, OpenMode::Write, &status, policy);
    if (!main.IsOpen()) return false;
    if (!main.Replace(text)) {
        // Never leave a part-written file standing: put the last saved one back.
        ExclusiveFile backup = ExclusiveFile::Open(backupPath, OpenMode::Read, &status, policy);
        std::string previous;
        if (backup.IsOpen() && backup.ReadAll(&previous)) main.Replace(previous);
        return false;
    }
    // Still holding "config.ini": no load can look at the pair until the backup matches it. The backup is
    // written beside and renamed over, so a failed write leaves the old backup whole; every user of the
    // backup holds "config.ini" (or gives way to its holder), so the rename cannot split a lock.
    return platform::WriteFileReplacing(backupPath, text);
}

}  // namespace nexlio
