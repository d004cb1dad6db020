// Line intake and band emission: lines go into the line store; a full store becomes a pass, which is
// built and converted into a transfer-buffer set before the emitter waits for the previous pass, so that
// conversion overlaps printing. A pause meets the emitter here; a cancel or a failed band ends the
// intake for good, with the pass-done event left as the engine's state says.
#include <algorithm>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_geometry.h"
#include "nexlio/core/pic_print_internal.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_column.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace nexlio {

namespace {

// Waits of the job thread wake this often to look at the job's flags.
constexpr int64_t kWaitSliceMs = 100;

}  // namespace

PicLineSlot* CPicPrint::SendLine() {
    IntakeScope intake(*this);
    if (!intake || !lineData_.FillSlot()) return nullptr;
    lineData_.CommitLine();
    if (lineData_.FillIndex() < lineData_.TotalSlots()) return lineData_.FillSlot();
    return SendBand(lineData_.Advance(), 1);
}

void CPicPrint::FillRingWithBlanks() {
    const int free = lineData_.TotalSlots() - lineData_.FillIndex();
    if (free > 0) lineData_.AddBlankLines(free);
}

PicLineSlot* CPicPrint::SendBlankLines(int n) {
    IntakeScope intake(*this);
    if (!intake) return nullptr;
    if (n <= 0) return lineData_.FillSlot();
    SetFlags(JobBlankRun);
    const int64_t ring = lineData_.TotalSlots();
    const int advance = lineData_.Advance();
    const int64_t fill = lineData_.FillIndex();
    bool ok = true;
    if (fill + n < ring) {
        lineData_.AddBlankLines(n);
    } else {
        const int last = lineData_.LastUsedLine();
        int64_t b = int64_t{last} + last % advance;
        if (fill + n - b < ring) {
            // The data is still in the ring when the run ends: print it band by band.
            int64_t remaining = n;
            while (ok && lineData_.FillIndex() + remaining >= ring) {
                const int free = static_cast<int>(ring - lineData_.FillIndex());
                lineData_.AddBlankLines(free);
                remaining -= free;
                ok = SendBand(advance, 1) != nullptr;
            }
            if (ok && remaining > 0) lineData_.AddBlankLines(static_cast<int>(remaining));
        } else {
            // The run reaches beyond all data: print the data out, then feed the rest of the run in one
            // media step.
            int64_t fed = 0;
            while (ok && b > advance) {
                FillRingWithBlanks();
                ok = SendBand(advance, 1) != nullptr;
                b -= advance;
                fed += advance;
            }
            if (ok) {
                FillRingWithBlanks();
                const int64_t feed = std::clamp<int64_t>(fill + advance + n - ring - fed, 0, INT32_MAX);
                ok = SendBand(static_cast<int>(feed), 1) != nullptr;
            }
            if (ok) lineData_.ResetLines(static_cast<int>(ring - advance));
        }
    }
    ClearFlags(JobBlankRun);
    return ok ? lineData_.FillSlot() : nullptr;
}

PicLineSlot* CPicPrint::NextSlot(int rotate) {
    if (rotate != 0) lineData_.RotateBand();
    return lineData_.FillSlot();
}

PicLineSlot* CPicPrint::FailBand(bool leavePassLock) {
    if (leavePassLock) passLock_.unlock();
    jobFailed_ = true;
    // Only a cancel ends a band without losing it.
    if (!TestJobFlag(JobCancelRequested)) workLost_ = true;
    ClearFlags(JobBandRunning);
    CountBand();
    return nullptr;
}

PicLineSlot* CPicPrint::SendBand(int feed, int rotate) {
    IntakeScope intake(*this);
    if (!intake) return nullptr;
    CTransDataInfo& engine = EnsureEngine();
    const int divisor = std::max(1, dpiDivisor_.load());
    const int xMul = std::max(1, xMultiplier_.load());
    const bool twoBit = colorBits_.load() == 2;

    // 1. Direction, blank test, sub-position.
    SetFlags(JobBandRunning);
    const bool builderDirection = (sendData_.passFlags & CSendData::kDirectionBit) != 0;
    const bool builtReverse = sendData_.NextPassIsReverse();
    bool directionSet = builderDirection;
    if (oneSizePrint_ != 0 && oneSizeDirection_ == 1) directionSet = !directionSet;
    alternateBand_ = !alternateBand_;
    int blankFlag = 0;
    const bool blank = lineData_.IsBandBlank(&blankFlag) != 0;
    const int subPosition = PassOrderSubPosition(xMul, passOrderCounter_ / divisor);

    // 2, 3. Build the pass, or skip it while a resume catches up.
    const bool resumeSkip =
        !blank && resumeFlag_.load() != 0 && bandCounter_.load() < resumePassCount_.load();
    const PassPlaneTable* table = nullptr;
    int width = 0;
    int leftTrim = 0;
    int rightTrim = 0;
    if (resumeSkip) {
        width = lineData_.BandDataWidth(xMul);
        sendData_.SkipPass();
    } else if (!blank) {
        const PicLineSlot* band =
            lineData_.FetchBand(directionSet ? 1 : 0, blankFlag, &leftTrim, &rightTrim, &width, xMul);
        sendData_.planesRead = engine.TransData().PlanesRead();
        table = sendData_.BuildPass(band, width, subPosition, leftTrim, rightTrim);
        if (!table) return FailBand(false);
    }

    // 4.
    passLock_.lock();

    // 5. A blank band is a paper step once the previous pass is done.
    if (blank) {
        if (!WaitPassDone() || PassesLost()) return FailBand(true);
        // The lines of the feed that make no whole nozzle row go too: the passes after it print where
        // their lines are.
        if (!engine.PostPaperStep(1, feed / divisor, feed % divisor)) {
            passDoneEvent_.Set();  // nothing was posted: the engine is still idle
            return FailBand(true);
        }
        bandsPosted_.fetch_add(1);
        passLock_.unlock();
        ClearFlags(JobBandRunning);
        CountBand();
        return NextSlot(rotate);
    }

    // 6. The window of the band, then its conversion into a buffer set.
    BandInput in;
    in.displacement = displacement_.load();
    in.dataWidth = width;
    in.extraColumns = extraColumns_;
    in.startPosition = startPosition_;
    in.rightTrim = rightTrim;
    in.directionSet = directionSet;
    in.beginDirection = beginDirection_;
    in.mirror = mirror_;
    in.twoBit = twoBit;
    in.runIn = jobRunIn_;
    in.leftMargin = jobLeftMargin_;
    in.horzAdjust = horzAdjust_.load();
    in.windowEnd = windowEnd_;
    in.homePosition = homePosition_;
    in.oneSizePrint = oneSizePrint_ != 0;
    const BandWindow window = ComputeBandWindow(in);
    // The transfer stream takes the direction bit this pass was built with, read before BuildPass
    // flipped it for the next pass: its forward flag follows the carriage's direction over this pass
    // (its column order). A two-bit pixel's high bit lies in the first of its two pass columns when the
    // pass was built forward and in the second when it was built reversed; the packer is told which,
    // so that the high bit goes to the same half of the transfer column in every pass, whatever the
    // begin direction and the mirror.
    SetPackReverse(builtReverse ? 0 : 1);
    const TransferBufferSet& set =
        oneSizePrint_ != 0 ? (alternateBand_ ? setA_ : setB_) : (directionSet ? setA_ : setB_);
    int filled = 0;
    lastTransferSet_ = &set == &setA_ ? 0 : 1;
    if (!resumeSkip) {
        // The stream takes the pass's own columns where two of them make one transfer column (two-bit
        // pixels on the heads that read both bits of a pixel): it halves them itself, once. Elsewhere
        // it sends the carriage's columns.
        const bool streamHalves = TransferHalvesDataColumns(sendData_.headType, colorBits_.load());
        const int columns = static_cast<int>((streamHalves ? window.widthFull : window.width) / xMul);
        engine.TransData().BeginTransferPass(builderDirection ? 1 : 0, 0, columns, 0, bandCounter_.load());
        int done = 0;
        int state = TransferLeading;
        // A pass may use at most the buffers of one set.
        if (!engine.FillPassBuffers(set, 0, table, columns, horzAdjust_.load() / xMul, &filled, -1, &done,
                                    &state, bandCounter_.load(), xMul, subPosition)) {
            return FailBand(true);
        }
    }

    // 7. The previous pass, and a pause that waits for this band.
    if (!WaitPassDone() || PassesLost()) return FailBand(true);
    for (;;) {
        if (TestJobFlag(JobPaused)) {
            emitterParkedEvent_.Set();
            passDoneEvent_.Set();
            passLock_.unlock();
            if (!WaitWithCancel(pauseDoneEvent_)) return FailBand(false);
            pauseDoneEvent_.Reset();
            if (!WaitWhilePaused()) return FailBand(false);
            passLock_.lock();
            if (PassesLost()) return FailBand(true);
            continue;
        }
        // A pause that was resumed before this band came still waits to hear of it.
        if (pauseWaiting_.load()) emitterParkedEvent_.Set();
        break;
    }

    // 8. Sub-position, second-direction adjustment, the window on the board, lamps, buffers.
    engine.SetSubPosition(subPosition);
    lastSubPosition_ = subPosition;
    int secondAdjust = 0;
    if (!directionSet) {
        const int band = bandCounter_.load();
        secondAdjust = shuangAdjust_.load() != 0 && band >= 2 ? (band - 2) / 2 : horzAdjustLeft_;
    }
    engine.SetFlashOffset(secondAdjust);
    passOrderCounter_ = (passOrderCounter_ + 1) % std::max(1, xMul * divisor);
    const int passStart = static_cast<int>(std::clamp<int64_t>(window.passStart, INT32_MIN, INT32_MAX));
    const int passEnd = static_cast<int>(std::clamp<int64_t>(window.passEnd, INT32_MIN, INT32_MAX));
    engine.SetWindowPositions(passStart, passEnd);
    Card().SetPassStart(passStart);
    Card().SetPassEnd(passEnd);
    const int64_t lampWidth = twoBit ? width / 2 : width;
    const int64_t lampBlock = twoBit ? colorBlockColumns_ / 2 : colorBlockColumns_;
    const LampWindow lamp1 =
        ComputeLampWindow(lampDistance_[0], lampRunOut_, window.passStart, lampBlock, lampWidth);
    const LampWindow lamp2 =
        ComputeLampWindow(lampDistance_[1], lampRunOut_, window.passStart, lampBlock, lampWidth);
    auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    engine.SetLampWindows(clampInt(lamp1.start), clampInt(lamp1.end), clampInt(lamp2.start),
                          clampInt(lamp2.end));
    engine.SetTransferBuffers(set, filled);

    // 9. The pass must fit the carriage travel.
    if (startMode_ == 0) {
        const double limit =
            static_cast<double>(machineLength_.load()) * ResolutionScale(resolutionCode_.load()) -
            static_cast<double>(int64_t{startPosition_} - jobLeftMargin_);
        if (static_cast<double>(window.travel) > limit) {
            displacement_ = 0;
            passDoneEvent_.Set();  // the pass taken by the wait above was never posted
            passLock_.unlock();
            platform::ShowMessage("Print Position Add Pic Width > Machine Length\r\nPrint is be Cancelled",
                                  "ERROR");
            return FailBand(false);
        }
    }

    // 10. Post.
    displacement_ = clampInt(window.newDisplacement);
    const int postedFeed = rotate != 0 ? feed / divisor : 0;
    const int feedExtraLines = rotate != 0 ? feed % divisor : 0;
    if (!engine.PostPrintPass(clampInt(window.x), clampInt(window.m), directionSet ? 1 : 0, postedFeed,
                              resumeSkip ? nullptr : table, clampInt(window.widthFull),
                              8 * sendData_.columnBytes, feedExtraLines)) {
        passDoneEvent_.Set();
        return FailBand(true);
    }
    bandsPosted_.fetch_add(1);
    passLock_.unlock();
    PicLineSlot* next = NextSlot(rotate);

    // 11.
    ClearFlags(JobBandRunning);
    CountBand();
    return next;
}

bool CPicPrint::WaitWithCancel(platform::Event& event) {
    for (;;) {
        if (TestJobFlag(JobCancelRequested)) return false;
        const int which = platform::WaitForEither(cancelEvent_, event, kWaitSliceMs);
        if (which == 0) return false;
        if (which == 1) return true;
    }
}

bool CPicPrint::PassesLost() {
    CTransDataInfo& engine = EnsureEngine();
    if (engine.CommandsFailed() == 0 && !engine.BoardLost()) return false;
    passDoneEvent_.Set();
    return true;
}

int CPicPrint::WaitPassDone() {
    EngineWaitBound bound(*this);
    for (;;) {
        if (TestJobFlag(JobCancelRequested)) {
            SetFlags(JobCancelSeen);
            return 0;
        }
        const int which = platform::WaitForEither(cancelEvent_, passDoneEvent_, kWaitSliceMs);
        if (which == 0) {
            SetFlags(JobCancelSeen);
            return 0;
        }
        if (which == 1) {
            passDoneEvent_.Reset();
            if (TestJobFlag(JobCancelRequested)) {
                // The pass is done all the same: leave that for whoever waits next.
                passDoneEvent_.Set();
                SetFlags(JobCancelSeen);
                return 0;
            }
            return 1;
        }
        if (bound.Expired()) return 0;
    }
}

int CPicPrint::WaitWhilePaused() {
    while (TestJobFlag(JobPaused)) {
        if (TestJobFlag(JobCancelRequested) || cancelEvent_.Wait(1)) {
            cancelEvent_.Reset();
            SetFlags(JobCancelSeen);
            return 0;
        }
    }
    return WaitPassDone();
}

}  // namespace nexlio
