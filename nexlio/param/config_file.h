// "config.ini" and its backup "config--" on disk. Every open is exclusive (no sharing); a load never
// interleaves with a save and its backup copy, so no interleaving of savers and loaders in any thread or
// process can put an older file over a newer one.
#pragma once

#include <string>
#include <string_view>

#include "platform/exclusive_file.h"

namespace nexlio {

// How a load ended.
enum class LoadResult {
    Loaded,  // the file was read
    NoFile,  // neither "config.ini" nor "config--" exists: the defaults stand
    Failed,  // the file exists but could not be read (held too long, unreadable): the defaults stand
};

// Reads the whole of "config.ini". When it is missing, or shorter than "config--", the backup is copied
// over it first and read.
LoadResult ReadConfigFile(std::string* text, platform::RetryPolicy policy = platform::RetryPolicy());

// Writes "config.ini", then copies it to "config--". False when any write failed; the backup then keeps
// what it held, and "config.ini" gets the backup's content back.
bool WriteConfigFile(std::string_view text, platform::RetryPolicy policy = platform::RetryPolicy());

}  // namespace nexlio
