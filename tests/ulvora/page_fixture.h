// Fixtures of the page tests: a fresh data folder, "config.ini" written and read through the page
// variant of the record, and a QApplication of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

#include "nexlio/param/print_param.h"
#include "support/temp_dir.h"

namespace ulvora_test {

using KeyValues = std::initializer_list<std::pair<nexlio::ParamKey, int32_t>>;

class PageFileTest : public ::testing::Test {
  protected:
    // Saves the page defaults with `keys` over them.
    void WriteConfig(KeyValues keys) const {
        nexlio::CPrintParam param(nexlio::ParamVariant::Page);
        for (auto [key, value] : keys) param.SetParamByIndex(key, value);
        ASSERT_EQ(param.SaveConfig(), 1);
    }
    static int32_t Stored(nexlio::ParamKey key) {
        return nexlio::CPrintParam(nexlio::ParamVariant::Page).GetParamByIndex(key);
    }
    std::string ConfigText() const { return home_.dir().Read("config.ini"); }
    const testing_support::TempDir& dir() const { return home_.dir(); }

  private:
    testing_support::ScopedDataHome home_;
};

// Every key of `after` holds what `before` held, but the keys in `changed`, which hold their value there.
inline void ExpectOnlyChanged(const nexlio::CPrintParam& before, const nexlio::CPrintParam& after,
                              const std::map<int, int32_t>& changed) {
    for (int key = 0; key < nexlio::CPrintParam::kKeyCount; ++key) {
        auto it = changed.find(key);
        EXPECT_EQ(after.GetParamByIndex(key), it != changed.end() ? it->second : before.GetParamByIndex(key))
            << nexlio::CPrintParam::KeyName(key);
    }
}

// A QApplication for one test, as a host has one; gone again after it.
class ScopedApplication {
  public:
    ScopedApplication() : app_(std::make_unique<QApplication>(argc_, argv_)) {}

  private:
    int argc_ = 1;
    char name_[13] = "ulvora_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

class WidgetTest : public PageFileTest {
  protected:
    ScopedApplication app_;
};

}  // namespace ulvora_test
