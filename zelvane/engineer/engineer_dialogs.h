// What the engineer's dialogs do, without a display: the keyword check of "Engineer Mode", the encoder
// dpi measurement with its distance and count, and the step-length calibration's questions. The Qt
// dialogs only show these and forward clicks.
#pragma once

#include <string>
#include <string_view>

#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/engineer/engineer_keyword.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"

namespace zelvane {

class KeywordDialogModel {
  public:
    explicit KeywordDialogModel(EngineerKeyword& keyword) : keyword_(keyword) {}
    // OK: true when the typed keyword is the setting's and the dialog ends; otherwise the error box is
    // shown and the dialog stays open.
    bool Ok(std::string_view typed);

  private:
    EngineerKeyword& keyword_;
};

class VertDpiDialogModel {
  public:
    // `busy`, when given, is the engineer's busy flag: no measurement while another action moves the
    // printer.
    explicit VertDpiDialogModel(NexlioCalls& nexlio, EngineerFunctions* busy = nullptr)
        : nexlio_(nexlio), busy_(busy) {}

    // "Test Begin": the measuring feed. True when it counted; the distance and "Count" are enabled
    // only then, and a failure says so in a box.
    bool TestBegin();
    bool countEnabled() const { return countEnabled_; }
    int measuredCount() const { return measuredCount_; }

    // "Count" with the distance as typed: a distance that is not a number above 0, or one that gives no
    // finite resolution, is refused with a box and nothing is stored. True when the library stored it.
    bool Count(const std::string& distanceText);

    // The timer's reading of the vertical step and encoder counters.
    void Refresh();
    const std::string& stepsText() const { return stepsText_; }
    const std::string& countsText() const { return countsText_; }

  private:
    NexlioCalls& nexlio_;
    EngineerFunctions* busy_;
    bool countEnabled_ = false;
    int measuredCount_ = 0;
    std::string stepsText_ = "0";
    std::string countsText_ = "0";
};

// The distance field's text as millimetres: a finite number above 0 and nothing else; false otherwise.
bool ParseVertDistance(const std::string& text, float* distance);

// "Adjust Vert One Step Length": asks, calibrates and reports. True when the program is to restart.
bool AdjustVertOneStepLength(NexlioCalls& nexlio, EngineerFunctions* busy = nullptr);

}  // namespace zelvane
