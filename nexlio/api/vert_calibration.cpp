// The exports of the vertical calibration: the feed encoder's counts over a test feed, the encoder's
// resolution from a measured distance, and the feed step length from the encoder. A measurement that
// gives no usable figure saves nothing: "config.ini" never takes an infinite or negative resolution.
#include <cmath>
#include <cstdint>
#include <string>

#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"

namespace nexlio {

namespace {

constexpr int kTestFeedSteps = 40000;
constexpr int64_t kMinTestCounts = 1000;
// The placeholder resolution that marks the encoder as not yet calibrated.
constexpr float kUncalibratedDpi = 1000.0f;
// The largest value a fixed-point key (value x 10000, read unsigned) holds.
constexpr double kFixedPointMax = 4294967295.0 / 10000.0;

bool Storable(double value) {
    return std::isfinite(value) && value > 0.0 && value <= kFixedPointMax;
}

// Output 0x10 then 0x20, the resets of the two vertical counters. 0x10 is also the cutter's knife:
// outside a cutter job the knife is up, so it is switched off again after the reset.
int ResetVertCounters(Library& l) {
    CPicPrint& pic = l.picPrint();
    int ok = pic.SetOutputBit10();
    ok &= pic.ResetVertMotorToZero();
    ok &= pic.SetKnife(0);
    return ok;
}

struct FeedCounts {
    int64_t steps = 0;
    int64_t counts = 0;
};

bool RunTestFeed(Library& l, FeedCounts& moved) {
    CPicPrint& pic = l.picPrint();
    if (!ResetVertCounters(l)) return false;
    int32_t s0 = 0, c0 = 0, s1 = 0, c1 = 0;
    if (!pic.GetVertCount1(s0) || !pic.GetVertCount2(c0)) return false;
    CPrintParam param;
    if (!pic.MoveMediaMotor(1, param.GetVertMotorSpeed(), kTestFeedSteps)) return false;
    // The counters read settled once the feed has ended.
    if (!pic.WaitMediaStop()) return false;
    if (!pic.GetVertCount1(s1) || !pic.GetVertCount2(c1)) return false;
    moved.steps = int64_t{s1} - s0;
    moved.counts = int64_t{c1} - c0;
    return true;
}

// Restarts the vertical counters, feeds the test distance forward and gives what both counters moved;
// false, with the reason noted, when a board request failed.
bool TestFeed(Library& l, FeedCounts& moved) {
    if (RunTestFeed(l, moved)) return true;
    NoteRefusal("the test feed failed");
    return false;
}

int VertDpiTestBegin(Library& l, int* counts) {
    if (!counts) {
        NoteRefusal("no place for the count");
        return 0;
    }
    return UnlessJobOpen(l, [&] {
        FeedCounts moved;
        if (!TestFeed(l, moved)) return 0;
        if (moved.counts < kMinTestCounts || moved.counts > INT32_MAX) {
            NoteRefusal("the feed encoder counted " + std::to_string(moved.counts) + " over the test feed");
            return 0;
        }
        *counts = static_cast<int>(moved.counts);
        return 1;
    });
}

int CountVertDpi(double distanceMm, int counts) {
    if (!std::isfinite(distanceMm) || distanceMm <= 0.0 || counts <= 0) {
        NoteRefusal("a distance of " + std::to_string(distanceMm) + " mm with " + std::to_string(counts) +
                    " counts gives no resolution");
        return 0;
    }
    const double dpi = static_cast<double>(counts) / distanceMm * 25.4;
    if (!Storable(dpi)) {
        NoteRefusal("a resolution of " + std::to_string(dpi) + " dpi cannot be kept");
        return 0;
    }
    CPrintParam param;
    param.Set_Adjust_Vert_Motor_Move_Device_Dpi(static_cast<float>(dpi));
    return SaveRecord(param);
}

int AutoAdjustVertOneStepLength(Library& l) {
    CPrintParam param;
    const double dpi = param.Get_Adjust_Vert_Motor_Move_Device_Dpi();
    if (param.GetParamByIndex(K_Is_Adjust_Vert_Motor_Move) == 0 || dpi == kUncalibratedDpi) {
        NoteRefusal("the vertical encoder is not selected or not calibrated");
        return 0;
    }
    return UnlessJobOpen(l, [&] {
        FeedCounts moved;
        if (!TestFeed(l, moved)) return 0;
        const double turns = static_cast<double>(moved.counts) / dpi * 360.0;
        const double stepLength = static_cast<double>(moved.steps) / turns;
        const double stepToPulse = stepLength / 360.0 * 1016.0;
        if (moved.counts <= 0 || moved.steps <= 0 || !Storable(stepLength) || !Storable(stepToPulse)) {
            NoteRefusal("the test feed gave " + std::to_string(moved.steps) + " steps and " +
                        std::to_string(moved.counts) + " encoder counts");
            return 0;
        }
        CPrintParam record;
        record.Set_VertMotorOneStepLength(static_cast<float>(stepLength));
        record.Set_keziji_x_step_to_mulse(stepToPulse);
        return SaveRecord(record);
    });
}

}  // namespace

}  // namespace nexlio

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

NEXLIO_API int ResetVertMotorSystem(void) {
    return CallRefusable("ResetVertMotorSystem", [](Library& l) {
        return nexlio::UnlessJobOpen(l, [&] { return nexlio::ResetVertCounters(l); });
    });
}

NEXLIO_API int GetVertMotorSystemData(int* steps, int* counts) {
    return CallRefusable("GetVertMotorSystemData", [=](Library& l) {
        if (!steps || !counts) {
            nexlio::NoteRefusal("no place for the two counters");
            return 0;
        }
        int32_t s = 0, c = 0;
        l.picPrint().GetVertCount1(s);
        l.picPrint().GetVertCount2(c);
        *steps = s;
        *counts = c;
        return 1;
    });
}

NEXLIO_API int VertDpiTestBegin(int* counts) {
    return CallRefusable("VertDpiTestBegin", [=](Library& l) { return nexlio::VertDpiTestBegin(l, counts); });
}

NEXLIO_API int CountVertDpi(double distanceMm, int counts) {
    return CallRefusable("CountVertDpi", [=](Library&) { return nexlio::CountVertDpi(distanceMm, counts); });
}

NEXLIO_API int AutoAdjustVertOneStepLength(void) {
    return CallRefusable("AutoAdjustVertOneStepLength",
                         [](Library& l) { return nexlio::AutoAdjustVertOneStepLength(l); });
}

}  // extern "C"
