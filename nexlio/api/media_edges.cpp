// The media edge detection with the carriage: it runs the carriage out over the media and back, and
// takes the encoder count where the media switch leaves the media on each way.
#include <algorithm>
#include <cmath>

#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int kJogToFarEnd = 3;
constexpr int kJogToHome = 4;
constexpr int kJogStop = 13;
constexpr int64_t kStartSettleMs = 1000;
constexpr int64_t kPollMs = 1;
// Edges closer than this are no media the job can print on.
constexpr int64_t kMinMediaWidth = 100;

// Polls the media switch while the carriage runs: until it reads 1 (over the media), then until it reads
// 0 or the carriage stops; the encoder's position there, in carriage units (dots of 1/180 inch, as the
// job begin, the panel's width and the jogs take the edges), is the edge. False when a read failed, the
// carriage stopped before it reached the media, or the sweep outlasted its bound.
bool FindEdge(CPicPrint& pic, int& edge) {
    platform::RunningBound bound(Library::kEdgeSweepLimitMs);
    bool overMedia = false;
    for (;;) {
        int media = 0;
        if (!pic.GetSwitchBit0(media)) return false;
        if (overMedia && media == 0) break;
        if (media != 0) overMedia = true;
        if (!pic.IsCarriageBusy()) {
            if (!overMedia) return false;
            break;
        }
        if (bound.Over()) return false;
        platform::SleepMs(kPollMs);
    }
    int32_t units = 0;
    if (!pic.GetEncoderPosition(units)) return false;
    edge = units;
    return true;
}

// The print start position (mm) that the idle text shows: how far the colour-block distance puts the
// picture beyond the nearest print start, in whole dots.
int PanelPositionOf(const CPrintParam& param) {
    const double nearest = param.GetParamByIndex(K_PrintPosToColorBlockMinDistance);
    const double block = param.Get_color_block_picture_distance() * 180.0 / 25.4;
    const double dots = std::trunc(std::max(nearest, block) - nearest);
    return static_cast<int>(std::clamp(dots * 25.4 / 180.0, 0.0, 2.0e9));
}

}  // namespace

int Library::GetAdjustPaperDown(int* left, int* right) {
    if (!left || !right) {
        NoteRefusal("no place for the two edges");
        return 0;
    }
    // A job's jogs do nothing, so a detection now would only save "no media" over good edges.
    if (const char* why = JobBlocksDeviceOperation(*this)) {
        NoteRefusal(why);
        return 0;
    }
    bool idle = false;
    if (!edgeDetection_.compare_exchange_strong(idle, true)) {
        NoteRefusal("a media edge detection is running");
        return 0;
    }
    struct Done {
        std::atomic<bool>& running;
        ~Done() { running = false; }
    } done{edgeDetection_};

    CPrintParam param;
    const int autoAdjust = param.GetParamByIndex(K_AutoAdjustPaperDown);
    panel_.readyMode = autoAdjust;
    panel_.panelDirection = param.GetParamByIndex(K_OneSizePrint);
    panel_.panelPosH = PanelPositionOf(param);
    if (autoAdjust == 0) return 1;

    CPicPrint& pic = picPrint();
    // A job's begin measures after its set-up has put its resolution in force, whose scale would shrink
    // every jog: the far end would be half the travel at 360 dpi. The sweep runs in carriage units.
    struct UnscaledJogs {
        CPicPrint& pic;
        const int code = pic.ResolutionCode();
        explicit UnscaledJogs(CPicPrint& p) : pic(p) { pic.SetResolutionType(0); }
        ~UnscaledJogs() { pic.SetResolutionType(code); }
    } unscaled{pic};
    const bool mirrored = param.GetParamByIndex(K_MotorMoveDirection) != 0;
    const int outward = mirrored ? kJogToHome : kJogToFarEnd;
    const int back = mirrored ? kJogToFarEnd : kJogToHome;

    ClearPanelFlags(FlagLoadPaperError);
    SetPanelFlags(FlagMediaGuide);
    pic.MotorCommand(outward);
    platform::SleepMs(kStartSettleMs);

    int first = 0;
    int second = 0;
    bool found = FindEdge(pic, first);
    if (found) {
        pic.MotorCommand(kJogStop);
        pic.MotorCommand(back);
        platform::SleepMs(kStartSettleMs);
        found = FindEdge(pic, second);
        if (found) pic.WaitCarriageStop();
        pic.MotorCommand(kJogStop);
    } else {
        pic.MotorCommand(kJogStop);
        pic.MotorCommand(back);
    }
    if (!found) first = second = 0;
    *right = first;
    *left = second;

    // A job that began meanwhile owns the carriage now; its edges are not overwritten.
    if (const char* why = JobBlocksDeviceOperation(*this)) {
        ClearPanelFlags(FlagMediaGuide);
        NoteRefusal(why);
        return 0;
    }
    CPrintParam record;
    if (found && int64_t{first} >= int64_t{second} + kMinMediaWidth) {
        record.SetParamByIndex(K_test_paper_finish_flag, 1);
        record.SetParamByIndex(K_test_paper_begin_pos, second);
        record.SetParamByIndex(K_test_paper_end_pos, first);
        panel_.mediaLeftEdge = second;
        panel_.mediaRightEdge = first;
        panel_.mediaPresent = 1;
        const int saved = record.SaveConfig();
        pic.ResetMotorsToZero(0, 1);
        ClearPanelFlags(FlagMediaGuide);
        if (!saved) NoteRefusal("the media edges could not be saved");
        return saved ? 1 : 0;
    }
    ClearPanelFlags(FlagMediaGuide);
    SetPanelFlags(FlagLoadPaperError);
    panel_.mediaPresent = 0;
    record.SetParamByIndex(K_test_paper_finish_flag, 0);
    record.SaveConfig();
    NoteRefusal(found ? "the media edges are less than 100 apart" : "no media found under the carriage");
    return 0;
}

}  // namespace nexlio

extern "C" NEXLIO_API int GetAdjustPaperDown(int* left, int* right) {
    return nexlio::CallRefusable("GetAdjustPaperDown",
                                 [=](nexlio::Library& l) { return l.GetAdjustPaperDown(left, right); });
}
