/*
 * Gives a test a folder of its own under the system's temporary directory, and can point
 * NEXLIO_HOME at it. ScopedDataHome owns a TempDir: the folder is made before the variable is set,
 * and the variable is restored before the folder goes.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavris-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view content) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened reads as an empty string.
std::string TempDir::Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::Exists(std::string_view name) const {
    return std::filesystem::exists(File(name));
}

void TempDir::Remove(std::string_view name) const {
    std::error_code ec;
    std::filesystem::remove(File(name), ec);
}

ScopedDataHome::ScopedDataHome() {
    const char* previous = getenv("NEXLIO_HOME");
    // Tells a variable that was unset from one set to an empty text.
    hadPrevious_ = previous != nullptr;
    if (previous) previous_ = previous;
    setenv("NEXLIO_HOME", dir_.path().c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
    if (hadPrevious_)
        setenv("NEXLIO_HOME", previous_.c_str(), 1);
    else
        unsetenv("NEXLIO_HOME");
}

}  // namespace testing_support
