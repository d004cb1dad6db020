// The bidirectional page: the horizontal adjustment between the two carriage directions for the current
// speed setting, edited unscaled (the record's resolution code is set to 0, and a save stores that too).
#pragma once

#include <cstdint>
#include <optional>

namespace ulvora {

inline constexpr int kBiDirectionEdit = 1006;
inline constexpr int kBiDirectionSpin = 1025;
inline constexpr const char* kBiDirectionCaption = "Double Direct Adjust";

class BiDirectionPageModel {
  public:
    // Reads the adjustment of the speed setting in "config.ini". A setting outside 0..2 addresses no key:
    // the page then shows and stores nothing.
    void Load();

    bool HasKey() const { return speedSetting_.has_value(); }
    // The speed setting whose key the page shows.
    std::optional<int> SpeedSetting() const { return speedSetting_; }
    int32_t value() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

    // Writes the value into the key that was shown, whatever the speed setting is now: 1 saved (or
    // nothing to save), 0 not.
    int Save() const;

    // A click of the spin control: the value less the reported delta (the up arrow reports -1), held to
    // the 32-bit range.
    static int32_t Step(int32_t value, int delta);

  private:
    std::optional<int> speedSetting_;
    int32_t value_ = 0;
};

}  // namespace ulvora
