/*
 * Runs the USB access layer against simulated devices and checks both what it sends and what it
 * returns. One test captures raw driver calls; the others use a simulated board that records
 * requests and register writes. The handle goes by reference into the calls, and a failed request
 * closes the device and clears it, so later calls see a lost device. Registers keep their bits
 * from call to call, so many expected bytes depend on the calls before them. Pauses and timeouts
 * run on a virtual clock and are read back from it.
 */
#include "nexlio/core/board_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "board_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::BoardFixture;
using nexlio_testing::Bytes;
namespace usb = platform::usb;

// The expected bytes come from the block type's own serializer, so the motor cases compare the
// three field values and do not check the byte layout.
Bytes Block(uint16_t blocks, uint32_t extra, uint8_t speed) {
    auto bytes = MotorMoveBlock{blocks, extra, speed}.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Records the raw driver calls, answering each as told.
struct CapturedCall {
    uint32_t code;
    Bytes in;
    size_t outSize;
};

class CapturingDevice : public usb::Device {
  public:
    // Both arguments are kept by reference: the test can change the answer while the device is
    // open and still read the calls after it is closed. They must outlive the device.
    CapturingDevice(std::vector<CapturedCall>& calls, const bool& answer) : calls_(calls), answer_(answer) {}
    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        calls_.push_back({code, Bytes(in.begin(), in.end()), out.size()});
        // Marks the first byte of the data stage, so that the test can see it arrive in the
        // caller's buffer.
        if (!out.empty()) out[0] = 0x5A;
        return answer_;
    }

  private:
    std::vector<CapturedCall>& calls_;
    const bool& answer_;
};

TEST(BoardAccessRequestTest, VendorRequestSendsTheBlockAndTheDataStage) {
    std::vector<CapturedCall> calls;
    bool answer = true;
    // Any device name is accepted, and every device made here writes to the same list of calls.
    usb::ScopedBackend backend(
        [&](std::string_view) { return std::make_unique<CapturingDevice>(calls, answer); });
    BoardAccess access;
    DeviceHandle handle{usb::Open("EZUSB-0")};

    uint8_t data[4] = {};
    EXPECT_EQ(access.UsbVendorRequest(handle, UsbReqBoardMem, 0x1234, UsbDirection::Read, data, 4), 1);
    EXPECT_EQ(data[0], 0x5A);
    uint8_t level = 3;
    EXPECT_EQ(access.UsbVendorRequest(handle, UsbReqBoardReg, BoardRegFan, UsbDirection::Write, &level, 1),
              1);
    // The expected blocks start with 1 for the read and 0 for the write. Numbers go low byte
    // first: request 0xB7 as B7 00, value 0x1234 as 34 12, and the fan register, 18, in the place
    // of the value.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, usb::kIoctlVendorRequest);
    EXPECT_EQ(calls[0].in, (Bytes{1, 2, 0, 0, 0xB7, 0, 0x34, 0x12, 0, 0}));
    EXPECT_EQ(calls[0].outSize, 4u);
    EXPECT_EQ(calls[1].in, (Bytes{0, 2, 0, 0, 0xB8, 0, 18, 0, 0, 0}));

    // A rejected request closes the device and clears the handle; handle 0 makes no driver call.
    answer = false;
    // The raw handle is copied first because the rejected request clears the shared one. Closing
    // the copy below must then fail, which shows that the device was already closed.
    usb::Handle used = handle.load();
    EXPECT_EQ(access.UsbVendorRequest(handle, UsbReqBoardReg, BoardRegFan, UsbDirection::Write, &level, 1),
              0);
    EXPECT_EQ(handle.load(), usb::kNoHandle);
    EXPECT_FALSE(usb::Close(used));
    EXPECT_EQ(access.UsbVendorRequest(handle, UsbReqBoardReg, BoardRegFan, UsbDirection::Write, &level, 1),
              0);
    // Two accepted calls and the rejected one; the request on the cleared handle added none.
    EXPECT_EQ(calls.size(), 3u);
}

class BoardAccessTest : public BoardFixture {
  protected:
    // The base class has already built the board and installed its backend, so the device can be
    // opened here.
    BoardAccessTest() { handle_ = access_.UsbOpenDevice(); }
    // Runs after TearDown but before the fixture's board and backend are destroyed. A test may
    // have lost the device by then, so this close also meets a cleared handle.
    ~BoardAccessTest() override { access_.UsbCloseDevice(handle_); }
    DeviceHandle handle_{usb::kNoHandle};
};

TEST_F(BoardAccessTest, OpenTriesEachDeviceNameAndReadsTheBoardId) {
    EXPECT_NE(handle_.load(), usb::kNoHandle);
    EXPECT_EQ(access_.BoardKind(), 1);
    access_.UsbCloseDevice(handle_);

    // The open call takes no index, so it has to find the board under index 2 by itself.
    board_.SetDeviceIndex(2);
    board_.SetBoardId(1, 9);
    handle_ = access_.UsbOpenDevice();
    EXPECT_NE(handle_.load(), usb::kNoHandle);
    EXPECT_EQ(access_.BoardSubId(), 9);
    access_.UsbCloseDevice(handle_);

    // An id read that fails closes the device again; the kind seen before stays.
    board_.SetBoardId(2);
    board_.FailRequest(1);
    EXPECT_EQ(access_.UsbOpenDevice(), usb::kNoHandle);
    EXPECT_EQ(board_.OpenConnections(), 0);
    EXPECT_EQ(access_.BoardKind(), 1);
    board_.Unplug();
    EXPECT_EQ(access_.UsbOpenDevice(), usb::kNoHandle);
}

struct MotorCase {
    int motor, speed;
    uint32_t steps;
    Bytes block;
};

TEST_F(BoardAccessTest, MotorRunSplitsStepsIntoTheMoveBlock) {
    // r = trunc(10 x 0.25 x 9 + 0.5) = 23 ramp blocks: 254r = 5842 steps; the short-move speed code is
    // trunc(9 + 0.5) / 2 = 4.
    access_.SetRampStepsPerUnit(9.0f);
    access_.SetSpeedUpSteps(10);
    // Steps are blocks x 254 + extra: 300 is 1 x 254 + 46. The carriage at speed 7 is sent the
    // short-move code up to 5842 steps, 4 or, in the cases where extra is 0, half of that, and its
    // own 7 from 5843 on. Media at speed 9 is sent 15 up to 15240 steps, 60 x 254, and 9 one step
    // later; at speed 20 the same 15240 steps already go out at 20.
    const MotorCase cases[] = {
        {1, 7, 0, Block(0, 0, 2)},       {1, 7, 300, Block(1, 46, 4)},   {1, 7, 5842, Block(23, 0, 2)},
        {1, 7, 5843, Block(23, 1, 7)},   {0, 20, 14, Block(0, 14, 15)},  {0, 20, 15240, Block(60, 0, 20)},
        {0, 9, 15240, Block(60, 0, 15)}, {0, 9, 15241, Block(60, 1, 9)}, {0, 300, 1000, Block(3, 238, 15)},
    };
    for (const MotorCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "motor " << c.motor << " steps " << c.steps << " speed " << c.speed);
        EXPECT_EQ(access_.UsbMotorRun(handle_, c.motor, c.speed, c.steps, 1), 1);
        EXPECT_EQ(LastWrite(c.motor == 1 ? BoardRegCarriageRun : BoardRegMediaRun), c.block);
        // Must stop the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(board_.Moves().empty());
        EXPECT_EQ(board_.Moves().back().Steps(), c.steps);
    }
    // An unknown motor number is not an error: the call returns 1 and sends nothing.
    size_t before = RequestCount();
    EXPECT_EQ(access_.UsbMotorRun(handle_, 2, 1, 100, 1), 1);  // no such motor
    EXPECT_EQ(RequestCount(), before);
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(BoardAccessTest, MotorStartKeepsTheOtherMotorsBits) {
    // The register can be traced through the runs. The carriage start with direction 1 gives 0x80
    // + 0x10 = 0x90, the media start adds 0x08, media direction 1 adds 0x01, and the carriage
    // start with direction 0 takes away just 0x10, leaving 0x89.
    ASSERT_EQ(access_.UsbSetMotorCtrl22(handle_), 1);
    ASSERT_EQ(access_.UsbMotorRun(handle_, 1, 5, 100, 1), 1);
    ASSERT_EQ(access_.UsbMotorRun(handle_, 0, 5, 100, 0), 1);
    ASSERT_EQ(access_.UsbMotorRun(handle_, 0, 5, 100, 1), 1);
    ASSERT_EQ(access_.UsbMotorRun(handle_, 1, 5, 100, 0), 1);
    // Every start clears 0x22; a carriage start keeps the media bits and the media start the carriage's.
    EXPECT_EQ(board_.WritesTo(BoardRegMotorCtrl),
              (std::vector<Bytes>{{0x22}, {0x90}, {0x98}, {0x99}, {0x89}}));
    auto moves = board_.Moves();
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_TRUE(moves[0].directionBit);
    EXPECT_FALSE(moves[1].directionBit);
    EXPECT_TRUE(moves[2].directionBit);
    EXPECT_FALSE(moves[3].directionBit);
}

// The order is the index into the result and sent columns of StateCase.
enum class DeviceState { NeverSeen, Present, Lost, OtherKind };

// A board, an access layer and a handle in one of the four device states.
struct Rig {
    explicit Rig(DeviceState state) {
        // Set so that the flag case reads 1 from a present board; the other states must give 0
        // although the flag is up.
        board.SetStatusFlags(kStatusFlag20);
        // The board is there but was never opened, so the access layer has not learned its kind.
        if (state == DeviceState::NeverSeen) return;
        if (state == DeviceState::OtherKind) board.SetBoardId(2);
        handle = access.UsbOpenDevice();
        if (state == DeviceState::Lost) {
            board.Unplug();
            access.UsbReadStatus(handle);  // fails and closes the device
        }
    }
    // The order of these members matters: the backend passes calls to the board, so the board is
    // built before it and destroyed after it.
    boardsim::Board board;
    usb::ScopedBackend backend{board.AsBackend()};
    BoardAccess access;
    DeviceHandle handle{usb::kNoHandle};
};

struct StateCase {
    const char* call;
    std::function<int(BoardAccess&, DeviceHandle&)> run;
    int result[4];   // never seen, present, lost, another kind
    size_t sent[4];  // requests the call made
};

TEST_F(BoardAccessTest, DeviceStatesDecideWhatIsSentAndReturned) {
    // Most calls follow one pattern: a device never seen or of another kind gives 1 with nothing
    // sent, as if the work were done, and a lost one gives 0. Busy and flag reads give 0 unless
    // the board is present, and so does the print mode. The two cases marked always are also sent
    // to another kind, and fail when there is no open device.
    const StateCase cases[] = {
        {"carriage busy",
         [](auto& a, auto& h) { return a.UsbIsCarriageBusy(h); },
         {0, 0, 0, 0},
         {0, 1, 0, 0}},
        {"status flag 0x20",
         [](auto& a, auto& h) {
             // Starts at a value the call should not return, so a call that leaves the flag unset
             // comes out as -1 and fails the case.
             int flag = -1;
             int result = a.UsbReadStatusFlag(h, kStatusFlag20, flag);
             return result == flag ? result : -1;
         },
         {0, 1, 0, 0},
         {0, 1, 0, 0}},
        {"connection check", [](auto& a, auto& h) { return a.UsbReadStatus(h); }, {1, 1, 0, 1}, {0, 1, 0, 0}},
        {"fan", [](auto& a, auto& h) { return a.UsbSetFanLevel(h, 2); }, {1, 1, 0, 1}, {0, 1, 0, 0}},
        {"carriage run",
         [](auto& a, auto& h) { return a.UsbMotorRun(h, 1, 3, 500, 1); },
         {1, 1, 0, 1},
         {0, 3, 0, 0}},
        {"wait transfer ready",
         [](auto& a, auto& h) { return a.UsbWaitTransferReady(h); },
         {1, 1, 0, 1},
         {0, 2, 0, 0}},
        {"print mode", [](auto& a, auto& h) { return a.UsbSetPrintMode(h, 2); }, {0, 1, 0, 0}, {0, 3, 0, 0}},
        {"cutter move (always)",
         [](auto& a, auto& h) { return a.UsbWriteCutMove(h, 1, 2, 3, 4, 5, 6, 1, 0, 1); },
         {0, 1, 0, 1},
         {0, 1, 0, 1}},
        {"board memory (always)",
         [](auto& a, auto& h) {
             uint8_t word[4] = {1, 2, 3, 4};
             return a.UsbMemWrite(h, 16, 4, word);
         },
         {0, 1, 0, 1},
         {0, 1, 0, 1}},
        {"temperatures",
         [](auto& a, auto& h) {
             HeaterTemperatures t;
             // Success with 0 in both first fields is turned into 2, to tell it from success with
             // a temperature, which stays 1. A failed call stays 0.
             int result = a.UsbGetTemperatures(h, t);
             // Another kind reads the clamped 0 everywhere.
             return result && t.measured[0] == 0 && t.setPoint[0] == 0 ? 2 : result;
         },
         {2, 1, 0, 2},
         {0, 1, 0, 0}},
    };
    const DeviceState states[] = {DeviceState::NeverSeen, DeviceState::Present, DeviceState::Lost,
                                  DeviceState::OtherKind};
    for (const StateCase& c : cases) {
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << c.call << ", state " << s);
            // A new rig for every pair, so that a device lost or a register changed in one case
            // cannot affect the next.
            Rig rig(states[s]);
            // Taken after the rig is built, so the requests of its open are not counted.
            size_t before = rig.board.Requests().size();
            EXPECT_EQ(c.run(rig.access, rig.handle), c.result[s]);
            EXPECT_EQ(rig.board.Requests().size() - before, c.sent[s]);
            rig.access.UsbCloseDevice(rig.handle);
        }
    }
}

TEST_F(BoardAccessTest, PanelTextIsSentOnceWithItsPauses) {
    const char* text = "READY             0.0 mm  25 C  ";
    ASSERT_EQ(std::strlen(text), 32u);
    // Drops earlier pauses, so that the list below holds those of the next two calls alone.
    clock_.ClearSleeps();
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 1), 1);
    // The same text again reports success without a write or a pause: both 300 ms pauses below
    // belong to the first call.
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 1), 1);
    EXPECT_EQ(board_.WritesTo(BoardRegPanelText1).size(), 1u);
    EXPECT_EQ(board_.WritesTo(BoardRegPanelText2).size(), 1u);
    EXPECT_EQ(clock_.Sleeps(), (std::vector<int64_t>{300, 300}));
    EXPECT_EQ(board_.Display(), text);

    clock_.ClearSleeps();
    // A last argument of 0 sends the text without pauses; the count of two texts below shows that
    // it did go out.
    EXPECT_EQ(access_.UsbSetPanelText(handle_, "PAUSE                           ", 0), 1);
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_EQ(board_.PanelTexts().size(), 2u);
}

TEST_F(BoardAccessTest, PanelTextThatFailedIsSentAgainAfterTheReopen) {
    const char* text = "CLEANING                        ";
    // With the second text register failing, the board never gets the whole text, so the access
    // layer must not remember it as shown.
    board_.FailRequests([](const boardsim::Request& r) { return r.value == BoardRegPanelText2; });
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 0), 0);
    EXPECT_EQ(handle_.load(), usb::kNoHandle);
    // Until the reopen the text is not reported as shown.
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 0), 0);

    handle_ = access_.UsbOpenDevice();
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 0), 1);
    EXPECT_EQ(board_.Display(), text);
    // The attempt that failed halfway is not counted as a text.
    EXPECT_EQ(board_.PanelTexts().size(), 1u);
}

TEST_F(BoardAccessTest, EveryOpenForgetsThePanelText) {
    const char* text = "READY                           ";
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 0), 1);
    access_.UsbCloseDevice(handle_);
    handle_ = access_.UsbOpenDevice();  // the board may have been switched off and on meanwhile
    // Within one open this repeat would send nothing; after a new open it must reach the board,
    // hence two texts.
    EXPECT_EQ(access_.UsbSetPanelText(handle_, text, 0), 1);
    EXPECT_EQ(board_.PanelTexts().size(), 2u);
}

TEST_F(BoardAccessTest, TemperaturesAreClampedAndSentAsDigits) {
    // Each value goes out as two ASCII digits: 24 becomes 00, 61 is cut to 60, and 25 is kept.
    EXPECT_EQ(access_.UsbSetTemperatures(handle_, 24, 61, 25), 1);
    EXPECT_EQ(LastWrite(BoardRegSetTemp), (Bytes{'0', '0', '6', '0', '2', '5'}));

    // A pair of characters decodes as tens and units: 0x33 0x37 is "37". The character "/" lies
    // one below "0", so "/0" gives -10, which is raised to 0.
    board_.SetMeasuredTemperatureBytes({0x33, 0x37, '7', '0', '/', '0'});
    HeaterTemperatures t;
    EXPECT_EQ(access_.UsbGetTemperatures(handle_, t), 1);
    EXPECT_EQ(t.measured[0], 37);
    EXPECT_EQ(t.measured[1], 60);  // 70 is clamped
    EXPECT_EQ(t.measured[2], 0);   // "/0" decodes below 0
    // The set points read back are the values as sent above, after clamping, not the 24 and 61
    // asked for.
    EXPECT_EQ(t.setPoint[0], 0);
    EXPECT_EQ(t.setPoint[1], 60);
    EXPECT_EQ(t.setPoint[2], 25);
}

TEST_F(BoardAccessTest, TransferResetThenReadyWaitPausesBetweenPolls) {
    // Three looks find the transfer not ready and each is followed by a 1 ms pause; the next one
    // succeeds, and 1 is then written to the transfer register.
    board_.SetTransferReadyDelay(3);
    EXPECT_EQ(access_.UsbResetTransfer(handle_), 1);
    EXPECT_EQ(LastWrite(BoardRegTransfer), Bytes{0});
    clock_.ClearSleeps();
    EXPECT_EQ(access_.UsbWaitTransferReady(handle_), 1);
    EXPECT_EQ(clock_.Sleeps(), (std::vector<int64_t>{1, 1, 1}));
    EXPECT_EQ(LastWrite(BoardRegTransfer), Bytes{1});
}

TEST_F(BoardAccessTest, ReadyWaitGivesUpAsALostDevice) {
    board_.StickTransferNotReady(true);
    clock_.SetSleepStretch(100);  // each 1 ms pause passes 100 ms
    int64_t start = clock_.NowMs();
    EXPECT_EQ(access_.UsbWaitTransferReady(handle_), 0);
    EXPECT_GE(clock_.NowMs() - start, BoardAccess::kTransferReadyTimeoutMs);
    // The time is checked between pauses, so the wait may overrun its limit by one stretched pause
    // of 100 ms.
    EXPECT_LE(clock_.NowMs() - start, BoardAccess::kTransferReadyTimeoutMs + 100);
    EXPECT_EQ(handle_.load(), usb::kNoHandle);
    EXPECT_EQ(board_.OpenConnections(), 0);
    // The 1 that ends a successful wait must not be written after a timeout.
    EXPECT_TRUE(board_.WritesTo(BoardRegTransfer).empty());
}

TEST_F(BoardAccessTest, TransferRequestsOnAnotherKindSkipTheRegisterWrite) {
    access_.UsbCloseDevice(handle_);
    board_.SetBoardId(3);
    handle_ = access_.UsbOpenDevice();
    // Removes the requests of the two opens, so that the count below covers the next two calls.
    board_.ClearRecord();
    // On kind 1 this call also writes 0 to the transfer register; here just the reset request
    // itself may appear.
    EXPECT_EQ(access_.UsbResetTransfer(handle_), 1);
    EXPECT_EQ(access_.UsbPassBegin(handle_), 1);
    auto requests = board_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, boardsim::Request::Kind::ResetTransfer);
    EXPECT_EQ(requests[1].kind, boardsim::Request::Kind::PassBegin);
}

TEST_F(BoardAccessTest, RegisterFunctionsSendTheirBits) {
    struct Case {
        const char* what;
        std::function<int()> run;
        uint16_t reg;
        Bytes written;
    };
    // The cases run in order on one board, and each starts from the bits left by the last. Print
    // mode 7 leaves 0x10, so pass mode 1 gives 0x11 and pass mode 5 gives 0x12. Pump low then high
    // gives 0x02 and 0x06, and clearing the low pair leaves 0x04, while the pump code replaces the
    // whole byte. Moving or removing a case changes the values expected after it.
    const Case cases[] = {
        {"output 0x20", [&] { return access_.UsbSetOutputBits(handle_, kOutput20); }, BoardRegOutput, {0x20}},
        // 0x20 restarts the vertical counters and clears itself; 0x10 and 0x08 are switched outputs.
        {"output 0x10 on",
         [&] { return access_.UsbSwitchOutput(handle_, kOutputSwitch10, 1); },
         BoardRegOutput,
         {0x10}},
        {"output 0x08 on",
         [&] { return access_.UsbSwitchOutput(handle_, kOutputSwitch08, 1); },
         BoardRegOutput,
         {0x18}},
        {"output 0x10 kept, 0x08 off",
         [&] { return access_.UsbSwitchOutput(handle_, kOutputSwitch08, 0); },
         BoardRegOutput,
         {0x10}},
        {"print mode 2", [&] { return access_.UsbSetPrintMode(handle_, 2); }, BoardRegPrintMode, {0x08}},
        {"print mode 7 is 3", [&] { return access_.UsbSetPrintMode(handle_, 7); }, BoardRegPrintMode, {0x10}},
        {"pass mode 1", [&] { return access_.UsbSetPassMode(handle_, 1); }, BoardRegPrintMode, {0x11}},
        {"pass mode 5", [&] { return access_.UsbSetPassMode(handle_, 5); }, BoardRegPrintMode, {0x12}},
        {"pump low flag", [&] { return access_.UsbSetPumpLowPair(handle_, 1); }, BoardRegPump, {0x02}},
        {"pump high", [&] { return access_.UsbSetPumpHighPair(handle_, 0); }, BoardRegPump, {0x06}},
        {"pump low cleared", [&] { return access_.UsbClearPumpLowPair(handle_); }, BoardRegPump, {0x04}},
        {"pump code", [&] { return access_.UsbWritePump(handle_, 0x33); }, BoardRegPump, {0x33}},
        {"cut flags",
         [&] { return access_.UsbWriteCutFlags(handle_, 1, 0, 1, 1); },
         BoardRegCutFlags,
         {0x0B}},
        {"cutter enable", [&] { return access_.UsbSetCutEnable(handle_, 1); }, BoardRegCutCtrl, {0x80}},
        {"cutter run", [&] { return access_.UsbSetCutRun(handle_, 1); }, BoardRegCutCtrl, {0x81}},
        {"cutter stop pulse", [&] { return access_.UsbPulseCutStop(handle_); }, BoardRegCutCtrl, {0x81}},
        {"enable 2 is off", [&] { return access_.UsbSetCutEnable(handle_, 2); }, BoardRegCutCtrl, {0x01}},
        {"transfer switch", [&] { return access_.UsbSwitchTransfer(handle_, 1); }, BoardRegTransfer, {0x02}},
        {"pass start",
         [&] { return access_.UsbWritePassStart(handle_, -2); },
         BoardRegPassStart,
         {0xFE, 0xFF, 0xFF, 0xFF}},
        {"pair B",
         [&] { return access_.UsbWritePosPairB(handle_, 1, 0x01020304); },
         BoardRegPosPairB + 1,
         {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(LastWrite(c.reg), c.written);
    }
    // LastWrite shows just the end of the stop pulse, so its start is looked up in the history.
    // The last three writes are 0x83, 0x81 and the 0x01 of the enable case; the size check keeps
    // the index from wrapping below zero.
    auto cutControl = board_.WritesTo(BoardRegCutCtrl);
    ASSERT_GE(cutControl.size(), 3u);
    EXPECT_EQ(cutControl[cutControl.size() - 3], Bytes{0x83});  // the pulse, then its end
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(BoardAccessTest, InputReadsDecodeTheirBits) {
    // One byte feeds the length, version, cover and picture reads, and is chosen so that none of
    // them expects 0, the value of an empty register.
    board_.SetSwitches(0b1011'1101);
    board_.SetPaperSensors(kPaperBack);
    board_.PressKey(7);
    int value = -1;
    EXPECT_EQ(access_.UsbReadMachineLength(handle_, value), 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(access_.UsbReadMachineVersion(handle_, value), 1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(access_.UsbReadCoverDown(handle_, value), 1);
    EXPECT_EQ(value, 1);  // bit 1 clear
    EXPECT_EQ(access_.UsbReadPictureChange(handle_, value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(access_.UsbReadFrontPaperSensor(handle_, value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(access_.UsbReadBackPaperSensor(handle_, value), 1);
    EXPECT_EQ(value, 1);
    uint8_t key = 0;
    EXPECT_EQ(access_.UsbReadKey(handle_, key), 1);
    EXPECT_EQ(key, 7);
    // A negative position checks that the sign survives the trip through the four bytes.
    board_.SetCarriagePosition(-5);
    int32_t count = 0;
    EXPECT_EQ(access_.UsbReadStepCount(handle_, count), 1);
    EXPECT_EQ(count, -5);
}

// Two threads switch their own bit of one register; no write may take back the other's bit.
TEST_F(BoardAccessTest, ReadModifyWritesOfOneRegisterLoseNoBits) {
    constexpr int kRounds = 1500;
    // Both threads count into this, so it has to be atomic.
    std::atomic<int> lost{0};
    // Each thread looks at its own bit right after its own write. If the other thread wrote back a
    // value read before that write, the bit would be wrong and is counted as lost.
    auto flip = [&](uint8_t bit) {
        for (int i = 0; i < kRounds; ++i) {
            access_.UsbSwitchOutput(handle_, bit, 1);
            if (!(board_.RegisterBytes(BoardRegOutput)[0] & bit)) ++lost;
            access_.UsbSwitchOutput(handle_, bit, 0);
            if (board_.RegisterBytes(BoardRegOutput)[0] & bit) ++lost;
        }
    };
    std::thread first(flip, kOutputSwitch08);
    std::thread second(flip, kOutputSwitch10);
    first.join();
    second.join();
    EXPECT_EQ(lost, 0);
    // Both threads end by clearing their bit, so a bit still set would come from a stale write.
    EXPECT_EQ(board_.RegisterBytes(BoardRegOutput)[0], 0);
}

// A change that another thread makes while the stop pulse is held must survive the pulse's end.
TEST_F(BoardAccessTest, CutterStopPulseHoldsTheRegisterAgainstOtherWriters) {
    ASSERT_EQ(access_.UsbSetCutEnable(handle_, 1), 1);
    std::atomic<bool> otherDone{false};
    std::thread other;
    // The hook runs in the pause of the pulse, while the stop bit is up. It relies on exactly one
    // pause: a second would assign over a running thread, which ends the program, and with none
    // the join below would throw.
    clock_.SetSleepHook([&](int64_t) {
        other = std::thread([&] {
            access_.UsbSetCutRun(handle_, 1);
            otherDone = true;
        });
        // Give it a few real milliseconds to get in; with the register held it waits for the pulse.
        for (int i = 0; i < 50 && !otherDone; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    EXPECT_EQ(access_.UsbPulseCutStop(handle_), 1);
    // Removed before the join because it captures locals of this test, while the clock lives on in
    // the fixture.
    clock_.SetSleepHook(nullptr);
    other.join();
    EXPECT_EQ(board_.RegisterBytes(BoardRegCutCtrl), Bytes{kCutEnable | kCutRun});
    // Enable, pulse up, pulse end, then the run bit. Had the run been written during the pulse,
    // the end would have put back 0x80 and lost it.
    EXPECT_EQ(board_.WritesTo(BoardRegCutCtrl), (std::vector<Bytes>{{0x80}, {0x82}, {0x80}, {0x81}}));
}

}  // namespace
