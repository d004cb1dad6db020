// The engine's commands: a pass pushed and printed over one carriage move, a carriage move alone, a
// paper step, and the job's first step; and the conversion of a pass into transfer buffers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "nexlio/core/print_pass_count.h"
#include "nexlio/core/trans_data_info.h"
#include "nexlio/passdata/head_types.h"
#include "platform/clock.h"
#include "platform/running_bound.h"

namespace nexlio {

namespace {

constexpr int kFlashPulseMs = 200;
constexpr int kPaperStepFlashPulses = 10;
// More flash pulses than this from the record would hold the worker for days: taken as this many.
constexpr int kMaxFlashPulses = 1000;
constexpr int64_t kPreFeedRows = 360;

int64_t Steps(double value) {
    return TruncateTo(value, INT32_MIN, INT32_MAX);
}

}  // namespace

// --- Filling transfer buffers (job thread).

int CTransDataInfo::FillPassBuffer(uint8_t* buffer, int size, int* stateInOut, int* columnInOut,
                                   int /*phase*/, int columnOffset, const PassPlaneTable* passTable,
                                   int dataWidth, int passNumber, int /*xMultiplier*/, int /*subPosition*/) {
    if (!buffer || !stateInOut || !columnInOut || size < 0) return 0;
    // The writers fill the buffer from its start without gaps, so only the tail past the last byte
    // written can hold a previous pass's data: that tail alone is cleared.
    int position = 0;
    int finished = 0;
    for (bool filling = true; filling;) {
        switch (*stateInOut) {
            case TransferLeading:
                if (!transData_.FillLeadingBlank(buffer, size, std::max(columnOffset, 0), &position)) {
                    filling = false;  // the buffer is full; the next one continues where this one stopped
                    break;
                }
                *stateInOut = TransferData;
                continue;
            case TransferData:
                if (!transData_.FillDataColumns(buffer, size, passTable, std::max(dataWidth, 0), &position,
                                                passNumber)) {
                    filling = false;
                    break;
                }
                *stateInOut = TransferTrailing;
                continue;
            case TransferTrailing:
                finished = transData_.FillTrailingBlank(buffer, size, 0, &position) ? 1 : 0;
                filling = false;
                break;
            default:
                std::memset(buffer, 0, static_cast<size_t>(size));
                *columnInOut = 0;
                return 0;
        }
    }
    position = std::clamp(position, 0, size);
    std::memset(buffer + position, 0, static_cast<size_t>(size - position));
    *columnInOut = transData_.columnCounter();
    return finished;
}

int CTransDataInfo::FillPassBuffers(const TransferBufferSet& set, int phase, const PassPlaneTable* passTable,
                                    int dataWidth, int columnOffset, int* indexInOut, int stopIndex,
                                    int* doneInOut, int* stateInOut, int passNumber, int xMultiplier,
                                    int subPosition) {
    if (!indexInOut || !doneInOut || !stateInOut) return 0;
    const int state = *stateInOut;
    if (*doneInOut == 0 && state != TransferLeading && state != TransferData && state != TransferTrailing)
        return 0;
    int column = 0;
    while (*doneInOut == 0 && CardPresent()) {
        const int index = *indexInOut;
        // A pass may take the buffers of its set and no more.
        if (index < 0 || index >= kTransferBuffersPerSet || !set[index]) return 0;
        if (FillPassBuffer(set[index], static_cast<int>(kTransferBufferBytes), stateInOut, &column, phase,
                           columnOffset, passTable, dataWidth, passNumber, xMultiplier, subPosition)) {
            *doneInOut = 1;
            *stateInOut = TransferIdle;
        }
        *indexInOut = index + 1;
        if (stopIndex != -1 && *indexInOut >= stopIndex) break;
    }
    return 1;
}

// --- Commands (worker, EngineLock held).

int CTransDataInfo::DoTransCommand(int code) {
    switch (code) {
        case TransCmdPrintPass:
            return PrintPass();
        case TransCmdMoveOnly:
            return MoveOnly();
        case TransCmdPaperStep:
            return PaperStep();
        default:
            return 1;
    }
}

void CTransDataInfo::MoveBackFromPark() {
    if (!parked_) return;
    CardWait();
    CardMove(1, MaintainSpeed(), parkSteps_);
    CardWait();
    parked_ = false;
    parkSteps_ = 0;
}

int CTransDataInfo::PrintPass() {
    AnchorFeedGrid();
    MoveBackFromPark();
    if (!PushBuffers(kBuffersBeforeMove)) return 0;
    if (!PrintPassMove()) return 0;
    if (CardLost()) return 0;
    // Counted before its feed: the feed brings the next pass, and that pass's interleave phase, under
    // the heads.
    ++passesPrinted_;
    FeedPaperForPass(feed_);
    if (CardLost()) return 0;
    ++passesExecuted_;
    // Every printed pass too, not only the paper steps: a continuation skips exactly the passes printed,
    // also in a file without blank bands.
    SavePassCount();
    return 1;
}

int CTransDataInfo::MoveOnly() {
    MoveBackFromPark();
    CardWaitMedia();
    CardWait();
    const int steps = endPosition_.load();
    CardMove(direction_, MaintainSpeed(), steps);
    CardWait();
    platform::SleepMs(10);
    position_ = static_cast<int>(std::clamp<int64_t>(
        int64_t{position_.load()} + (direction_ ? steps : -int64_t{steps}), INT32_MIN, INT32_MAX));
    return CardLost() ? 0 : 1;
}

int CTransDataInfo::PaperStep() {
    if (!parked_) {
        CardWait();
        const int at = position_.load();
        CardMove(0, MaintainSpeed(), at);
        CardWait();
        parkSteps_ = std::max(at, 0);
        parked_ = true;
    }
    if (firstStepDue_) FirstStepSequence(true, feed_);
    AnchorFeedGrid();
    CardWait();
    SendMediaSteps(mediaDirection_, FeedToNextPass(feed_, feedExtraLines_));
    platform::SleepMs(10);
    if (CardLost()) return 0;
    ++passesExecuted_;
    SavePassCount();
    return 1;
}

void CTransDataInfo::SavePassCount() {
    if (SavePrintPassCount(passesExecuted_.load()) == PassCountResult::Written) ++passCountWrites_;
}

void CTransDataInfo::BeginPassOnBoard() {
    CardPassBegin();
}

void CTransDataInfo::MediaPreFeed() {
    if (preFeedDone_) return;
    SendMediaSteps(mediaDirection_, Steps(static_cast<double>(rowStep_.load()) * kPreFeedRows));
    preFeedDone_ = true;
}

void CTransDataInfo::FlashAtFlashPoint(bool paperStep) {
    const Params& p = params_;
    CardMove(1, MaintainSpeed(), flashPointDistance_.load());
    CardWait();
    CardPump(p.cleanMode != 0 ? 2 : 0x22);
    const int pulses =
        paperStep ? kPaperStepFlashPulses : std::clamp(p.finishOnceFlashTimes, 0, kMaxFlashPulses);
    // A cancel cuts the pulses and the pumping short; the pumps are still switched off.
    for (int i = 0; i < pulses; ++i) {
        CardOutput08(1);
        const bool whole = Pause(kFlashPulseMs);
        CardOutput08(0);
        if (!whole || !Pause(kFlashPulseMs)) break;
    }
    if (p.cleanMode != 0) {
        CardPump(3);
    } else {
        Pause(400);
        CardPump(0);
        CardPump(0x11);
        Pause(paperStep ? 3000 : 6000);
        CardPump(0);
    }
}

int CTransDataInfo::FlashAndReturn() {
    platform::LockGuard lock(engineLock_);
    FlashAtFlashPoint(false);
    CardMove(0, MaintainSpeed(), flashPointDistance_.load());
    CardWait();
    return 1;
}

void CTransDataInfo::FirstStepSequence(bool paperStep, int feed) {
    const Params& p = params_;
    const bool preFeedJob = vertTest_ != 0 || resume_.load() != 0 || filePrint_ != 0;
    const double rowStep = rowStep_.load();
    if (preFeedJob) {
        MediaPreFeed();
    } else if (p.uvMode >= 0) {
        // Bring the media to the job's first row under the heads. The start value is counted in rows;
        // the vertical counter (board steps, restarted when the media axis was homed at job begin) only
        // says where the media stands, so each job moves by the same amount for the same layout.
        const int64_t vertical = CardVertPosition();
        startValue_ += passTouchRows_.load() + int64_t{p.vertPosToHeadDistance} + feed + p.vertBeginLength;
        if (startValue_ >= 0) {
            const int64_t target = Steps(rowStep * 2 * static_cast<double>(startValue_));
            const int64_t current = vertical - Steps(rowStep * 2 * p.vertZeroPos);
            if (target > current) SendMediaSteps(1, target - current);
            if (target < current) SendMediaSteps(0, current - target);
        }
        CardWait();
    }

    FlashAtFlashPoint(paperStep);
    const int flashPoint = flashPointDistance_.load();
    const int64_t back = int64_t{startDisplacement_.load()} - flashPoint;
    CardMove(back > 0 ? 1 : 0, MaintainSpeed(), back > 0 ? back : -back);
    CardWait();

    if (!paperStep) {
        if (preFeedJob) {
            MediaPreFeed();
        } else if (p.beginVertMove != 0) {
            const double rows = static_cast<double>(Steps(p.vertBeginMoveDistance / 25.4 * 360));
            SendMediaSteps(mediaDirection_, Steps(rows * rowStep));
        }
    }
    position_ = static_cast<int>(
        std::clamp<int64_t>(int64_t{position_.load()} + startDisplacement_.load(), INT32_MIN, INT32_MAX));
    if (filePrint_) preFeedDone_ = true;
    BeginPassOnBoard();
    firstStepDue_ = false;
}

int CTransDataInfo::PrintPassMove() {
    const Params& p = params_;
    if (firstStepDue_) {
        FirstStepSequence(false, feed_);
    } else {
        CardWait();
        BeginPassOnBoard();
    }
    const bool oneSizeForward = p.oneSizePrint != 0 && p.oneSizePrintDirection == 1;
    if (oneSizeForward) OneSizeReturn();

    transferStage_ = TransferIdle;
    // A board that never gets ready is closed by the wait: the pass is lost.
    if (!CardWaitTransferReady()) return 0;
    // The heads fire over media that stands: a board need not hold the carriage for the media motor.
    // Waited for last, so that the feed runs while the pass's first buffers are pushed; the carriage
    // wait after it then measures the whole feed for its correction.
    CardWaitMedia();
    CardWait();
    const int end = endPosition_.load();
    const int direction = oneSizeForward ? (direction_ ? 0 : 1) : (direction_ ? 1 : 0);
    CardMove(direction, p.carriageSpeed, end);
    platform::SleepMs(100);

    // The rest of the pass goes while the carriage moves.
    platform::RunningBound moveBound(kPassMoveLimitMs);
    while (CardIsCarriageBusy()) {
        if (moveBound.Over()) {
            GiveUpBoard("the carriage still reads busy long after its pass move began");
            return 0;
        }
        if (buffersPushed_ >= buffersFilled_) {
            platform::SleepMs(1);
            continue;
        }
        Offer offer = OfferNextBuffer();
        if (offer == Offer::Failed) break;
        if (offer == Offer::Refused) platform::SleepMs(1);
    }
    if (buffersPushed_ < buffersFilled_) {
        const int dropped = buffersFilled_ - buffersPushed_;
        droppedBuffers_ += dropped;
        // Part of the pass never reached the heads: the job must not end as printed whole.
        ++commandsFailed_;
        std::fprintf(stderr,
                     "print pass %d: %d of %d transfer buffers not sent before the carriage stopped\n",
                     passesPosted_.load(), dropped, buffersFilled_);
        buffersPushed_ = buffersFilled_;
    }
    position_ = static_cast<int>(std::clamp<int64_t>(
        int64_t{position_.load()} + (direction ? end : -int64_t{end}), INT32_MIN, INT32_MAX));
    return 1;
}

int CTransDataInfo::FeedPaperForPass(int lines) {
    transferStage_ = TransferIdle;
    CardResetTransfer();
    int64_t rows = lines;
    if (vertTest_ != 0) rows /= std::max(passCount_, 1);
    if (setupArg_ != 0) rows /= std::max(headGroupCode_.load(), 1);
    const int64_t steps = FeedToNextPass(rows, feedExtraLines_);
    lastFeedSteps_ =
        static_cast<int>(std::clamp<int64_t>(steps / PassFeedMultiplier(headType_), INT32_MIN, INT32_MAX));
    if (!feedSuppressed_.load()) SendMediaSteps(mediaDirection_, steps);
    return 1;
}

void CTransDataInfo::AnchorFeedGrid() {
    // In the media motor's own steps, the head type's feed multiplier taken in: the finest the media
    // can stand.
    if (!feedGrid_.Anchored())
        feedGrid_.Anchor(static_cast<double>(rowStep_.load()) * PassFeedMultiplier(headType_),
                         dpiDivisor_.load(), FeedPassIndex());
}

int64_t CTransDataInfo::FeedToNextPass(int64_t rows, int64_t extraLines) {
    return feedGrid_.Feed(rows * feedGrid_.Divisor() + extraLines, FeedPassIndex());
}

void CTransDataInfo::SendMediaSteps(int direction, int64_t steps) {
    if (steps < 0) {
        // The board reads the count unsigned: a negative one would run the media a very long way.
        ++negativeFeeds_;
        std::fprintf(stderr, "media feed of %lld steps not sent\n", static_cast<long long>(steps));
        return;
    }
    if (steps == 0) return;
    steps = std::min<int64_t>(steps, INT32_MAX);
    CardMedia(direction, params_.vertSpeed, steps);
    mediaPosition_ += direction ? steps : -steps;
}

// --- Pushing buffers.

CTransDataInfo::Offer CTransDataInfo::OfferNextBuffer() {
    uint8_t* buffer = buffers_[buffersPushed_];
    if (card_.WritePassData(buffer, kTransferBufferBytes)) {
        ++buffersPushed_;
        return Offer::Taken;
    }
    if (!card_.IsConnected()) return Offer::Failed;
    ++refusedOffers_;
    return Offer::Refused;
}

bool CTransDataInfo::PushBuffers(int limit) {
    const int target = std::min(limit, buffersFilled_);
    std::optional<platform::RunningBound> refused;
    while (buffersPushed_ < target) {
        Offer offer = OfferNextBuffer();
        if (offer == Offer::Taken) {
            refused.reset();
            continue;
        }
        if (offer == Offer::Failed) return false;
        if (!refused) refused.emplace(kWindowRefusalLimitMs);
        if (refused->Over()) {
            ++windowsGivenUp_;
            std::fprintf(stderr,
                         "print pass %d: the driver gave no transfer window for %lld ms; board lost\n",
                         passesPosted_.load(), static_cast<long long>(refused->CountedMs()));
            CardGiveUp();
            return false;
        }
        platform::SleepMs(1);
    }
    return true;
}

}  // namespace nexlio
