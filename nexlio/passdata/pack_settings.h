// The pack settings: four module-wide integers that the job set-up, the band emission and the
// adjustment prints set and the row packers read. They start at 0 when the library loads.
#pragma once

namespace nexlio {

struct PackSettings {
    int reverse = 0;       // exchanges the two source halves of two-bit columns (types 12, 21 to 25)
    int dpiMode = 0;       // 2: a one-bit column fills only one of its halves (types 22 to 25)
    int shift = 0;         // channel arrangement of type 22: 0, 1 or 2; other values pack nothing
    int blankColumns = 0;  // 1: type 23 packs every dot as 0

    bool operator==(const PackSettings&) const = default;
};

void SetPackReverse(int value);
void SetPackDpiMode(int value);
void SetPackShift(int value);
void SetPackBlankColumns(int value);

// The settings in force now.
PackSettings CurrentPackSettings();

// Sets all four for the lifetime of the object and restores the earlier values after it (tests).
class ScopedPackSettings {
  public:
    explicit ScopedPackSettings(const PackSettings& settings);
    ~ScopedPackSettings();
    ScopedPackSettings(const ScopedPackSettings&) = delete;
    ScopedPackSettings& operator=(const ScopedPackSettings&) = delete;

  private:
    PackSettings previous_;
};

}  // namespace nexlio
