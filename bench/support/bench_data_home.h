// A data folder for a benchmark: a temporary folder without "config.ini" or mask files, named by
// NEXLIO_HOME for the life of the object, so that the parameter defaults apply.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace bench_support {

class DataHome {
  public:
    DataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nexlio-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder_ = pattern;
            setenv("NEXLIO_HOME", folder_.c_str(), 1);
        }
    }
    ~DataHome() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

  private:
    std::string folder_;
};

}  // namespace bench_support
