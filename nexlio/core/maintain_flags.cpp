/*
 * Works out maintenance flags, station positions and the step list of a cleaning run.
 * BuildCleanPlan seeds a plan with the caller's positions and hands it through a PlanWriter to one
 * mode function, which appends pump, sleep and motion steps in order. The two position fields
 * stand beside that list: a mode may overwrite them, and the last value written is returned.
 */
#include "nexlio/core/maintain_flags.h"

#include <algorithm>

namespace nexlio {

uint32_t AutoMaintainFlags(const AutoMaintainSettings& s, int64_t passesPrinted) {
    uint32_t word =
        (s.oneSizePrint != 0 && s.oneSizePrintDirection == 0) ? uint32_t{MaintainOneSizeReturn} : 0u;
    // A printClearLines below 1 turns off the flash gush test as well as the clear test, and keeps
    // zero out of the modulo below.
    if (passesPrinted == 0 || s.printClearLines < 1) return word;
    const int64_t flashLines = std::max(s.flashGushLines, 1);
    if (s.flashGush != 0 && s.filePrint == 0 && passesPrinted % flashLines == 0) word |= MaintainFlashPoint;
    // With printClearLines 10, passes 10, 20 and 30 qualify; printClear 3 picks the point flash,
    // other non-zero values the plain one. Both tests can set bits in the same word.
    if (s.printClear != 0 && passesPrinted % s.printClearLines == 0)
        word |= s.printClear == 3 ? MaintainFlashPoint : MaintainFlash;
    return word;
}

// Positions are running sums measured from the MaintainHeadGroup200 station at 0, negative on the
// d4 and d5 side. With d0 = 10 and d1 = 20, MaintainHeadGroup800 stands at 30; a station not
// listed gets the last sum.
int64_t StationPosition(uint32_t station, const ClearDistances& d) {
    const int64_t d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6];
    switch (station) {
        case MaintainHeadGroup800000:
            return -d4 - d5;
        case MaintainHeadGroup400000:
            return -d4;
        case MaintainHeadGroup200:
            return 0;
        case MaintainHeadGroup400:
            return d0;
        case MaintainHeadGroup800:
            return d0 + d1;
        case MaintainHeadGroup1000:
            return d0 + d1 + d2;
        case MaintainHeadGroup1000000:
            return d0 + d1 + d2 + d6;
        default:
            return d0 + d1 + d2 + d3 + d6;
    }
}

namespace {

// Each call appends to the plan at once and returns the writer, so a chain reads in running order.
// It holds only a reference, so the plan must outlive it.
class PlanWriter {
  public:
    explicit PlanWriter(CleanPlan& plan) : plan_(plan) {}
    PlanWriter& Pump(int code) { return Add(CleanStep::Kind::Pump, code); }
    PlanWriter& LowPair(int flag) { return Add(CleanStep::Kind::PumpLowPair, flag); }
    PlanWriter& LowOff() { return Add(CleanStep::Kind::PumpLowOff, 0); }
    PlanWriter& HighPair(int flag) { return Add(CleanStep::Kind::PumpHighPair, flag); }
    PlanWriter& Sleep(int ms) { return Add(CleanStep::Kind::Sleep, std::max(ms, 0)); }
    PlanWriter& Move(int steps) { return Add(CleanStep::Kind::Move, steps); }
    PlanWriter& Back(int steps) { return Add(CleanStep::Kind::Back, steps); }
    PlanWriter& Slow(int steps) { return Add(CleanStep::Kind::Slow, steps); }
    PlanWriter& SlowBack(int steps) { return Add(CleanStep::Kind::SlowBack, steps); }
    PlanWriter& Wait() { return Add(CleanStep::Kind::Wait, 0); }
    // Records a position without adding a step; the move itself has to be written separately.
    PlanWriter& SetA(int value) {
        plan_.positionA = value;
        return *this;
    }
    PlanWriter& SetB(int value) {
        plan_.positionB = value;
        return *this;
    }
    int B() const { return plan_.positionB; }

  private:
    PlanWriter& Add(CleanStep::Kind kind, int value) {
        plan_.steps.push_back(CleanStep{kind, value});
        return *this;
    }
    CleanPlan& plan_;
};

// Runs two rounds with fixed times, the second with a longer tail. Within each round every forward
// move is undone by an equal one back, 168 and 326 included, so the next starts from the same
// place.
void ModeZero(PlanWriter& w) {
    for (int code : {0x22, 0x33}) {
        w.Pump(code).Sleep(3000).Pump(0).SetA(168).Slow(168);
        w.Pump(code).Sleep(3000).Pump(0).Sleep(100).SlowBack(168);
        w.Pump(code).Sleep(4000).Pump(0).Sleep(20000).Move(168).Pump(0x22).Sleep(5000).Pump(0);
        w.SetB(326).Move(326).Pump(0x22).Sleep(5000).Pump(0).Sleep(100);
        if (code == 0x22) {
            w.Pump(0x11).Sleep(6000).Pump(0).Back(326).Sleep(100).Back(168).Wait();
        } else {
            w.Move(215).Sleep(1000).Pump(0x11).Sleep(6000).Pump(0).Back(215);
            w.Move(260).Sleep(3000).Back(260).Sleep(100).Back(326).Sleep(100).Back(168).Wait();
        }
    }
}

// Both trips go out 168 + 670 and come back by the same amounts, with three timed pump cycles
// between them. A change to one distance needs its return changed too.
void ModeOne(PlanWriter& w, const CleanTimes& t) {
    w.Pump(2).Sleep(t[0]).Pump(3).Sleep(t[1]).SetA(168).Slow(168);
    w.Pump(2).Sleep(t[5]).Pump(3);
    w.Pump(1).Sleep(2000).SetB(670).Move(670).Pump(0).Sleep(2000).Back(670).Sleep(100).Back(168);
    for (int i = 0; i < 3; ++i) w.Pump(2).Sleep(t[2]).Pump(3).Sleep(t[3]);
    w.Sleep(t[4]).Slow(168).Pump(2).Sleep(t[5]).Pump(3);
    w.Pump(1).Sleep(2000).Move(670).Pump(0).Sleep(2000).Back(670).Sleep(100).Back(168).Wait();
}

void ModeTwo(PlanWriter& w, const CleanTimes& t) {
    // Used before and after the three pump cycles. It returns by the 726 and 168 it went out, so
    // the second run starts where the first did.
    auto soak = [&] {
        w.Slow(168).LowPair(1).Sleep(t[5]).LowOff().HighPair(1).Sleep(2000).SetB(726).Move(726);
        w.HighPair(0).Sleep(2000).Back(726).Sleep(100).Back(168);
    };
    w.LowPair(1).Sleep(t[0]).Pump(0).Sleep(t[1]);
    soak();
    for (int i = 0; i < 3; ++i) w.LowPair(1).Sleep(t[2]).LowOff().Sleep(t[3]);
    w.Sleep(t[4]);
    soak();
    w.Wait();
}

void ModeFive(PlanWriter& w, const CleanTimes& t) {
    auto soak = [&] {
        // The travel is the caller's positionB, since this mode never sets its own: 500 gives a
        // Move of 500 and a Back of 500.
        w.Slow(168).Pump(2).Sleep(t[5]).Pump(3).Pump(1).Sleep(2000).Move(w.B()).Pump(0).Sleep(2000);
        w.Back(w.B()).Sleep(100).Back(168);
    };
    w.Pump(2).Sleep(t[0]).Pump(3).Sleep(t[1]);
    soak();
    for (int i = 0; i < 3; ++i) w.Pump(2).Sleep(t[2]).Pump(3).Sleep(t[3]);
    w.Sleep(t[4]);
    soak();
    w.Wait();
}

}  // namespace

CleanPlan BuildCleanPlan(int mode, const CleanTimes& times, int positionA, int positionB) {
    CleanPlan plan;
    // Set before the mode runs, because ModeFive reads positionB. An unknown mode returns these
    // positions with no steps.
    plan.positionA = positionA;
    plan.positionB = positionB;
    PlanWriter writer(plan);
    switch (mode) {
        case 0:
            ModeZero(writer);
            break;
        case 1:
            ModeOne(writer, times);
            break;
        case 2:
            ModeTwo(writer, times);
            break;
        case 5:
            ModeFive(writer, times);
            break;
        default:
            break;
    }
    return plan;
}

}  // namespace nexlio
