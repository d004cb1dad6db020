// Copies the whole parameter file out of the data folder and into it. An import is checked before
// anything is written, and is written as every save of the parameter record is: "config.ini" and its
// backup "config--" together, under their lock, so the next load reads the imported values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exclusive_file.h"

namespace zelvane {

struct TransferResult {
    bool ok = false;
    std::string reason;  // why it failed, for the user
};

class ConfigFileTransfer {
  public:
    // A full parameter file is some 400 short lines; anything far larger is not one.
    static constexpr int64_t kMaxImportBytes = int64_t{1} << 20;

    explicit ConfigFileTransfer(platform::RetryPolicy policy = platform::RetryPolicy()) : policy_(policy) {}

    // Writes the parameter file (as a load reads it) to `path`, replacing a regular file there.
    TransferResult Export(const std::string& path) const;
    // Replaces the parameter file with the file at `path`: a regular text file of at most
    // kMaxImportBytes that sets at least one known key, each key that a parameter page limits within what
    // that page can set. On any failure the parameter file is unchanged.
    TransferResult Import(const std::string& path) const;

  private:
    platform::RetryPolicy policy_;
};

}  // namespace zelvane
