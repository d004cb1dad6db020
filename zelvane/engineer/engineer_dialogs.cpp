/*
 * Checks a typed keyword and drives the vertical measurements in Nexlio, reporting outcomes in
 * message boxes. TestBegin must succeed before Count works, since it stores the measured count and
 * sets countEnabled_; Count then joins that count with the typed distance. TestBegin and
 * AdjustVertOneStepLength hold the busy flag while the library measures, and return false without
 * a box when it is already taken.
 */
#include "zelvane/engineer/engineer_dialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/message_box.h"
#include "zelvane/app/texts.h"
#include "zelvane/engineer/engineer_texts.h"

namespace zelvane {

namespace {

// Takes the busy flag for the length of one measurement, when there is one to take.
class Claim {
  public:
    // With no flag to take, the claim counts as held and the measurement goes ahead; the
    // destructor gives back only what this object took.
    explicit Claim(EngineerFunctions* busy) : busy_(busy), held_(!busy || busy->TryClaim()) {}
    ~Claim() {
        if (busy_ && held_) busy_->Release();
    }
    bool held() const { return held_; }

  private:
    EngineerFunctions* busy_;
    bool held_;
};

}  // namespace

bool KeywordDialogModel::Ok(std::string_view typed) {
    if (keyword_.Matches(typed)) return true;
    platform::ShowMessage(texts::kPasswordError, texts::kTitle, platform::MessageButtons::Ok);
    return false;
}

bool VertDpiDialogModel::TestBegin() {
    Claim claim(busy_);
    if (!claim.held()) return false;
    int counts = 0;
    countEnabled_ = nexlio_.VertDpiTestBegin(&counts) != 0;
    if (countEnabled_) {
        measuredCount_ = counts;
    } else {
        platform::ShowMessage(texts::kVertStepCountError, texts::kCaptionError, platform::MessageButtons::Ok);
    }
    return countEnabled_;
}

bool ParseVertDistance(const std::string& text, float* distance) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Blanks may follow the number, so "12.5 " passes and "12.5mm" does not; zero, negative,
    // infinite and NaN values are refused here too.
    if (*end != '\0' || !std::isfinite(value) || !(value > 0.0f)) return false;
    *distance = value;
    return true;
}

bool VertDpiDialogModel::Count(const std::string& distanceText) {
    if (!countEnabled_) return false;
    float distance = 0;
    if (!ParseVertDistance(distanceText, &distance)) {
        platform::ShowMessage(texts::kBadDistance, texts::kCaptionError, platform::MessageButtons::Ok);
        return false;
    }
    // What the library would store: a count of 0 or a tiny distance gives nothing usable.
    const double dpi = measuredCount_ / static_cast<double>(distance) * 25.4;
    // With 1000 counts over a distance of 100, dpi is 254; it serves this check only, as the
    // library is given the distance and the count.
    if (measuredCount_ <= 0 || !std::isfinite(dpi)) {
        platform::ShowMessage(texts::kBadDpi, texts::kCaptionError, platform::MessageButtons::Ok);
        return false;
    }
    if (nexlio_.CountVertDpi(distance, measuredCount_) == 0) return false;
    platform::ShowMessage(texts::kVertDpiSuccess, texts::kCaptionPromoteUpper, platform::MessageButtons::Ok);
    return true;
}

void VertDpiDialogModel::Refresh() {
    // Both start at 0, so the texts show "0" for a value that the call does not write.
    int steps = 0;
    int counts = 0;
    nexlio_.GetVertMotorSystemData(&steps, &counts);
    stepsText_ = std::to_string(steps);
    countsText_ = std::to_string(counts);
}

bool AdjustVertOneStepLength(NexlioCalls& nexlio, EngineerFunctions* busy) {
    if (platform::ShowMessage(texts::kRecountStepLength, texts::kCaptionPromote,
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return false;
    int result = 0;
    {
        // The inner block gives the flag back before the result is shown, so a box left open does
        // not keep other actions out.
        Claim claim(busy);
        if (!claim.held()) return false;
        result = nexlio.AutoAdjustVertOneStepLength();
    }
    if (result == 0) {
        platform::ShowMessage(texts::kStepLengthError, texts::kCaptionError, platform::MessageButtons::Ok);
        return false;
    }
    platform::ShowMessage(texts::kStepLengthSuccess, texts::kCaptionPromoteUpper,
                          platform::MessageButtons::Ok);
    return true;
}

}  // namespace zelvane
