// "config.ini" and its backup "config--" on disk. Both are replaced by rename, never rewritten in place,
// so a saver that dies at any instant leaves each file old or new, whole. One lock file guards the pair:
// a load never interleaves with a save, in any thread or process, and the last save wins.
#pragma once

#include <string>
#include <string_view>

#include "platform/exclusive_file.h"

namespace nexlio {

// How a load ended.
enum class LoadResult {
    Loaded,  // the file was read
    NoFile,  // neither "config.ini" nor "config--" exists: the defaults stand
    Failed,  // the file exists but could not be read (held too long, or unreadable with no backup to
             // read): the defaults stand
};

// Reads the whole of "config.ini", taken as it stands whenever it holds a setting line. When it is missing,
// or empty (holds no setting) and the backup holds settings, the backup is put in its place first and
// read; when it cannot be read, the backup is read. Falling back from a file that is there says so on
// standard error.
LoadResult ReadConfigFile(std::string* text, platform::RetryPolicy policy = platform::RetryPolicy());

// Writes "config.ini" and its copy "config--". False when anything failed before "config.ini" took the
// new text; both files then keep what they held.
bool WriteConfigFile(std::string_view text, platform::RetryPolicy policy = platform::RetryPolicy());

// Holds "config.ini" and "config--" against every other load and save while the result is open (for
// copies of the whole file, and for tests).
platform::ExclusiveFile LockConfigFiles(platform::OpenStatus* status,
                                        platform::RetryPolicy policy = platform::RetryPolicy());

}  // namespace nexlio
