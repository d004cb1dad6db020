// Test fixtures on disk: a temporary folder removed with its contents, and a data folder override.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view content) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    void Remove(std::string_view name) const;

  private:
    std::string path_;
};

// Points NEXLIO_HOME at a fresh temporary folder for the lifetime of the object.
class ScopedDataHome {
  public:
    ScopedDataHome();
    ~ScopedDataHome();
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    std::string previous_;
    bool hadPrevious_;
};

}  // namespace testing_support
