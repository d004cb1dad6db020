/*
 * Drives the simulated printer board through the same control codes a real host would send and
 * checks both what the board answers and what it recorded about the traffic. RawHost packs
 * register reads, register writes and transfer requests into driver calls, and the fixture routes
 * those calls to a fresh Board installed as the backend. Tests prepare the board directly
 * (position, busy time, failures), act through the host, then compare register reads with the
 * board's own lists of moves, passes and requests. Board time comes from a virtual clock that
 * moves when a test advances it. The clock and backend must be installed before a handle is
 * opened, and the handle closed before they go.
 */
#include "boardsim/board.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "boardsim/outside_inputs.h"
#include "support/board_record.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace {

namespace usb = platform::usb;
using boardsim::Board;
using boardsim::Motor;
using Bytes = std::vector<uint8_t>;

// A host that speaks the raw driver protocol to the board, as the library does.
class RawHost {
  public:
    // The handle is borrowed: there is no destructor that closes it, so whoever opened it has to
    // close it.
    explicit RawHost(usb::Handle handle) : handle_(handle) {}

    // Sends one 10-byte request block. The same vector is the data stage in both directions, and
    // its size is the length asked for, so a read needs it sized beforehand. The defaults for type
    // and recipient are the pair the board accepts; the protocol test passes others to see them
    // refused.
    bool Vendor(uint8_t direction, uint8_t request, uint16_t value, Bytes& data, uint8_t requestType = 2,
                uint8_t recipient = 0) {
        // The value goes low byte first into bytes 6 and 7: 0xFFFE becomes FE FF. Bytes 3, 5, 8
        // and 9 stay zero.
        uint8_t block[10] = {direction,
                             requestType,
                             recipient,
                             0,
                             request,
                             0,
                             static_cast<uint8_t>(value),
                             static_cast<uint8_t>(value >> 8),
                             0,
                             0};
        return usb::Control(handle_, usb::kIoctlVendorRequest, block, data);
    }
    // A refused request gives nullopt, so a failure cannot be mistaken for a register that holds
    // zeros. A caller that dereferences the result at once relies on the read succeeding.
    std::optional<Bytes> Read(uint16_t reg, size_t length) {
        Bytes data(length);
        if (!Vendor(1, 0xB8, reg, data)) return std::nullopt;
        return data;
    }
    // Takes its data by value because Vendor needs a modifiable buffer; this also lets callers
    // pass a braced list.
    bool Write(uint16_t reg, Bytes data) { return Vendor(0, 0xB8, reg, data); }
    // Gives 0 to 255, or -1 for a failed read. Masking -1 leaves all the bits of the mask set (-1
    // & 0x05 is 5), so a failed read cannot pass for an idle motor.
    int Status() {
        auto status = Read(4, 1);
        return status ? (*status)[0] : -1;
    }
    // The board answers with an address in this process, as wide as a pointer, and the test writes
    // pass data straight through it. A failed request and an answer of 0 both come back as
    // nullptr. Asking again also hands over the window given out before, so a window must be
    // filled before the next request for one.
    uint8_t* Window() {
        uintptr_t address = 0;
        uint8_t out[sizeof address] = {};
        if (!usb::Control(handle_, usb::kIoctlGetTransferBuffer, {}, out)) return nullptr;
        // Copied rather than cast, since the byte array need not be aligned for an address.
        std::memcpy(&address, out, sizeof address);
        return reinterpret_cast<uint8_t*>(address);
    }
    // Pass begin carries four zero bytes of input and expects no answer, unlike reset transfer,
    // which carries nothing either way.
    bool PassBegin() {
        uint8_t zero[4] = {};
        return usb::Control(handle_, usb::kIoctlPassBegin, zero, {});
    }
    bool ResetTransfer() { return usb::Control(handle_, usb::kIoctlResetTransfer, {}, {}); }

    usb::Handle handle() const { return handle_; }

  private:
    usb::Handle handle_;
};

// Builds the 7 bytes a motor register takes: the block count in two bytes, the extra steps in
// four, both low byte first, then the speed code. MoveBlock(3, 10, 7) gives 03 00 0A 00 00 00 07,
// a move of 3 x 254 + 10 = 772 steps.
Bytes MoveBlock(uint16_t blocks, uint32_t extra, uint8_t speed) {
    return {static_cast<uint8_t>(blocks),
            static_cast<uint8_t>(blocks >> 8),
            static_cast<uint8_t>(extra),
            static_cast<uint8_t>(extra >> 8),
            static_cast<uint8_t>(extra >> 16),
            static_cast<uint8_t>(extra >> 24),
            speed};
}

// Reads a signed counter, low byte first, from at least four bytes. The top byte is widened to
// unsigned before the shift, because a value of 0x80 or more shifted by 24 would not fit a signed
// int. FD FF FF FF gives -3.
int32_t Le32(const Bytes& bytes) {
    return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
}

// Gives each test its own clock, board and open connection. The members are built in the order
// they stand, and that order matters: the clock is installed before the board exists, and the
// backend before host_ opens its handle through it.
class BoardTest : public ::testing::Test {
  protected:
    BoardTest() : host_(Connect()) {}
    // The destructor body runs before the members are destroyed, so the handle is closed while the
    // backend and board are still there.
    ~BoardTest() override { usb::Close(host_.handle()); }

    // Opens a further connection on each call. The fixture closes just the one held by host_, so a
    // test that calls this has to close its own.
    usb::Handle Connect() { return usb::Open("EZUSB-0"); }

    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    Board board_;
    usb::ScopedBackend backend_{board_.AsBackend()};
    RawHost host_;
};

TEST_F(BoardTest, AnswersItsIdAndRecordsEveryRequestInOrder) {
    EXPECT_EQ(host_.Read(0, 2), (Bytes{0, 1}));
    board_.SetBoardId(2, 7);
    // The answer holds the second argument first: SetBoardId(2, 7) reads back as 7, 2.
    EXPECT_EQ(host_.Read(0, 2), (Bytes{7, 2}));
    ASSERT_TRUE(host_.Write(18, {3}));

    auto requests = board_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Sequence numbers run without gaps, so the third request is numbered two above the first.
    EXPECT_EQ(requests[0].seq + 2, requests[2].seq);
    EXPECT_EQ(requests[1].kind, boardsim::Request::Kind::Read);
    EXPECT_EQ(requests[1].data, (Bytes{7, 2}));
    EXPECT_EQ(requests[2].kind, boardsim::Request::Kind::Write);
    EXPECT_EQ(requests[2].value, 18);
    EXPECT_EQ(board_.WritesTo(18), (std::vector<Bytes>{{3}}));
    EXPECT_TRUE(board_.Violations().empty());
}

// Each row spoils a request in one respect and must be refused. The length row asks register 0 for
// one byte where it gives two; the memory row starts at 0xFFFE and wants four bytes, which would
// end at 0x10002, beyond a 16-bit address.
TEST_F(BoardTest, RequestsThatBreakTheProtocolFailAndAreRecorded) {
    struct Case {
        const char* what;
        uint8_t direction, request, requestType, recipient;
        uint16_t value;
        size_t length;
    };
    const Case cases[] = {
        {"vendor type", 1, 0xB8, 1, 0, 4, 1},
        {"recipient", 1, 0xB8, 2, 1, 4, 1},
        {"request code", 1, 0xB9, 2, 0, 4, 1},
        {"missing register", 1, 0xB8, 2, 0, 17, 1},
        {"read of an output", 1, 0xB8, 2, 0, 129, 16},
        {"write of an input", 0, 0xB8, 2, 0, 4, 1},
        {"length", 1, 0xB8, 2, 0, 0, 1},
        {"memory past the end", 1, 0xB7, 2, 0, 0xFFFE, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(c.length);
        EXPECT_FALSE(host_.Vendor(c.direction, c.request, c.value, data, c.requestType, c.recipient));
    }
    // One violation per row, so a refusal is neither missed nor counted twice, and a refused
    // request starts no motor.
    EXPECT_EQ(board_.Violations().size(), std::size(cases));
    EXPECT_TRUE(board_.Moves().empty());
}

TEST_F(BoardTest, MotorMovesStartFromTheirBlockAndStayBusyForTheSetReads) {
    // Busy time is counted in status reads here: the first two after the start show the carriage
    // busy and the third shows it idle. The carriage shows in bit 0x02, the media motor in bit
    // 0x01.
    board_.SetMotorBusy(Motor::Carriage, 2);
    ASSERT_TRUE(host_.Write(1, MoveBlock(3, 10, 7)));
    ASSERT_TRUE(host_.Write(3, {0x90}));  // carriage start, away from home
    EXPECT_EQ(host_.Status() & 0x0A, 0x02);
    EXPECT_EQ(host_.Status() & 0x0A, 0x02);
    EXPECT_EQ(host_.Status() & 0x0F, 0);

    // A media start that keeps the carriage's start bit does not start the carriage again.
    ASSERT_TRUE(host_.Write(2, MoveBlock(0, 100, 15)));
    // 0x98 is the carriage start 0x80 and its direction 0x10, both still set from before, plus the
    // media start 0x08. A start bit acts when it goes from clear to set, so three moves are
    // recorded in the end, not four.
    ASSERT_TRUE(host_.Write(3, {0x98}));
    EXPECT_EQ(host_.Status() & 0x05, 0x01);
    ASSERT_TRUE(host_.Write(2, MoveBlock(0, 30, 15)));
    // 0x09 is the media start with the direction bit 0x01, so these 30 steps are taken off the 100
    // already fed.
    ASSERT_TRUE(host_.Write(3, {0x09}));  // backward

    auto moves = board_.Moves();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].motor, Motor::Carriage);
    EXPECT_EQ(moves[0].Steps(), 3 * 254u + 10);
    EXPECT_EQ(moves[0].speed, 7);
    EXPECT_TRUE(moves[0].directionBit);
    EXPECT_EQ(moves[1].motor, Motor::Media);
    EXPECT_FALSE(moves[1].directionBit);
    EXPECT_TRUE(moves[2].directionBit);
    // Register 7 counts carriage steps: 3 x 254 + 10 = 772.
    EXPECT_EQ(Le32(*host_.Read(7, 4)), 3 * 254 + 10);
    // The feed counters follow the media motor: while it runs they hold what they held before the move.
    EXPECT_EQ(Le32(*host_.Read(19, 4)), 100);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 1);
    // This status read uses up the media motor's busy time, so the feed counters below show the
    // finished move: 100 - 30 = 70. The count of reads made while running therefore stays at 1.
    EXPECT_EQ(host_.Status() & 0x05, 0x01);
    EXPECT_EQ(Le32(*host_.Read(19, 4)), 70);
    EXPECT_EQ(Le32(*host_.Read(33, 4)), 70);
    EXPECT_EQ(board_.FeedCounterReadsWhileRunning(), 1);

    // Output 0x20 restarts both feed counters where the media stands; the travel stays counted.
    ASSERT_TRUE(host_.Write(5, {0x20}));
    EXPECT_EQ(host_.Read(5, 1), (Bytes{0}));
    EXPECT_EQ(Le32(*host_.Read(19, 4)), 0);
    EXPECT_EQ(Le32(*host_.Read(33, 4)), 0);
    ASSERT_TRUE(host_.Write(2, MoveBlock(0, 5, 15)));
    ASSERT_TRUE(host_.Write(3, {0x08}));
    // The loop ends because busy time is counted in status reads, so polling itself brings the
    // move to its end; the virtual clock stands still here.
    while (host_.Status() & 0x05) {
    }
    EXPECT_EQ(Le32(*host_.Read(19, 4)), 5);
    // The counters restarted at 0 and show 5, while the board's total travel goes on: 70 + 5 = 75.
    EXPECT_EQ(board_.FeedSteps(), 75);
}

TEST_F(BoardTest, BusyTimeRunsOnTheClock) {
    // Busy for no reads but for 500 ms of clock time. The checks at 499 and 500 pin the boundary:
    // the motor is idle at the very moment the time is up.
    board_.SetMotorBusy(Motor::Media, 0, 500);
    ASSERT_TRUE(host_.Write(2, MoveBlock(1, 0, 20)));
    ASSERT_TRUE(host_.Write(3, {0x08}));
    EXPECT_EQ(host_.Status() & 0x05, 0x01);
    clock_.Advance(499);
    EXPECT_EQ(host_.Status() & 0x05, 0x01);
    clock_.Advance(1);
    EXPECT_EQ(host_.Status() & 0x05, 0);
}

TEST_F(BoardTest, CarriageStopsAtHomeAndCountersFollowTheEncoder) {
    board_.SetHomeFlag(true);
    board_.SetCarriageEncoder(2.0);
    // With no busy time a move is finished as soon as it is started, so the counters can be read
    // straight away.
    board_.SetMotorBusy(Motor::Carriage, 0);
    EXPECT_EQ(host_.Status() & 0x20, 0x20);
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 100, 1)));
    ASSERT_TRUE(host_.Write(3, {0x90}));
    EXPECT_EQ(host_.Status() & 0x20, 0);
    board_.SlipCarriageEncoder(-3);
    // Register 6 counts encoder pulses: 100 steps at 2 pulses a step are 200, less the slip of 3.
    EXPECT_EQ(Le32(*host_.Read(6, 4)), 197);

    // The block asks for 65535 x 254 + 134217727 steps, more than 150 million. The carriage must
    // stop at 0 rather than pass it, and the home bit 0x20 must show again.
    ASSERT_TRUE(host_.Write(1, MoveBlock(0xFFFF, 0x7FFFFFF, 9)));  // toward home, far past it
    ASSERT_TRUE(host_.Write(3, {0x80}));
    EXPECT_EQ(board_.CarriageSteps(), 0);
    EXPECT_EQ(host_.Status() & 0x20, 0x20);

    board_.SetCarriagePosition(40);
    // Bit 0x02 of register 5 zeroes both the step and the pulse counter, although the carriage was
    // put at 40.
    ASSERT_TRUE(host_.Write(5, {0x02}));  // counter reset, which clears itself
    EXPECT_EQ(Le32(*host_.Read(7, 4)), 0);
    EXPECT_EQ(Le32(*host_.Read(6, 4)), 0);
    EXPECT_EQ(host_.Read(5, 1), (Bytes{0}));
}

TEST_F(BoardTest, HomeSensorSpansItsWidth) {
    board_.SetHomeFlag(true, 500);
    board_.SetMotorBusy(Motor::Carriage, 0);
    for (int64_t expected : {0x20, 0x20, 0}) {  // at 0, at 400 (inside the sensor), at 800
        EXPECT_EQ(host_.Status() & 0x20, expected);
        // One block and 146 extra steps are 254 + 146 = 400, so the second check falls within the
        // sensor's 500 steps and the third, at 800, beyond them.
        ASSERT_TRUE(host_.Write(1, MoveBlock(1, 146, 1)));  // 400 steps away from home
        ASSERT_TRUE(host_.Write(3, {0x90}));
    }
}

TEST_F(BoardTest, JitteryPulseCounterDisagreesUntilItSettles) {
    board_.SetCarriagePosition(1000);
    // The next three reads are off by 2, alternately above and below the true 1000; after that the
    // counter reads true.
    board_.SetCarriageJitter(3, 2);
    std::vector<int32_t> reads;
    for (int i = 0; i < 5; ++i) reads.push_back(Le32(*host_.Read(6, 4)));
    EXPECT_EQ(reads, (std::vector<int32_t>{1002, 998, 1002, 1000, 1000}));

    board_.SetCarriageJitter(boardsim::kAlways, 1);
    // Successive reads differ while the jitter lasts, so the result does not depend on which of
    // the two operands is evaluated first.
    for (int i = 0; i < 100; ++i) EXPECT_NE(Le32(*host_.Read(6, 4)), Le32(*host_.Read(6, 4)));
    board_.SetCarriageJitter(0, 1);
    EXPECT_EQ(Le32(*host_.Read(6, 4)), 1000);
}

// Reading register 128 leaves the key in place; a write of 0 takes the front key off and lets the
// next one show. An empty queue reads as 0, so 0 is no key code.
TEST_F(BoardTest, KeysQueueUntilTheHostClearsThem) {
    board_.PressKey(5);
    board_.PressKey(9);
    EXPECT_EQ(host_.Read(128, 1), (Bytes{5}));
    EXPECT_EQ(host_.Read(128, 1), (Bytes{5}));
    ASSERT_TRUE(host_.Write(128, {0}));
    EXPECT_EQ(host_.Read(128, 1), (Bytes{9}));
    ASSERT_TRUE(host_.Write(128, {0}));
    EXPECT_EQ(host_.Read(128, 1), (Bytes{0}));
}

// Register 129 holds the first 16 characters and 130 the last 16. The write to 130 completes a
// text, so a host has to send the halves in that order.
TEST_F(BoardTest, PanelTextIsRecordedWhenTheSecondHalfArrives) {
    std::string first = "READY           ", second = "  25.4 mm       ";
    ASSERT_TRUE(host_.Write(129, Bytes(first.begin(), first.end())));
    EXPECT_TRUE(board_.PanelTexts().empty());
    ASSERT_TRUE(host_.Write(130, Bytes(second.begin(), second.end())));
    auto texts = board_.PanelTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, first + second);
    EXPECT_EQ(board_.Display(), first + second);
}

// Register 132 gives six pairs of decimal digits: the three set points, then the three measured
// values. A pair has room for two digits, so the measured 120 is shown as 99.
TEST_F(BoardTest, TemperaturesAnswerTheSetPointsAndTheMeasuredValues) {
    EXPECT_EQ(host_.Read(132, 12), (Bytes{'0', '0', '0', '0', '0', '0', '2', '5', '2', '5', '2', '5'}));
    ASSERT_TRUE(host_.Write(131, {'4', '0', '4', '5', '0', '0'}));
    board_.SetMeasuredTemperatures(37, 41, 120);
    EXPECT_EQ(host_.Read(132, 12), (Bytes{'4', '0', '4', '5', '0', '0', '3', '7', '4', '1', '9', '9'}));
}

// Request 0xB7 addresses board memory instead of registers, and the value field is the address:
// four bytes at 8.
TEST_F(BoardTest, BoardMemoryKeepsWords) {
    Bytes word{0x15, 0x01, 0, 0};
    ASSERT_TRUE(host_.Vendor(0, 0xB7, 8, word));
    Bytes back(4);
    ASSERT_TRUE(host_.Vendor(1, 0xB7, 8, back));
    EXPECT_EQ(back, word);
    EXPECT_EQ(board_.Memory(8, 4), word);
}

TEST_F(BoardTest, PassTransfersHoldEveryWindowTakenUpToTheReset) {
    uint8_t* window = host_.Window();
    ASSERT_NE(window, nullptr);
    std::memset(window, 0xA5, usb::kTransferWindowBytes);
    // Asking for the second window makes the board take the first, so the 0xA5 bytes must be
    // written before this call.
    window = host_.Window();  // the first window is taken now
    ASSERT_NE(window, nullptr);
    window[0] = 0x11;
    ASSERT_TRUE(host_.PassBegin());
    window = host_.Window();
    window[1] = 0x22;
    // The third window has no request for another after it, so the reset is what takes it; the
    // pass ends up with three windows.
    ASSERT_TRUE(host_.ResetTransfer());

    // One request for a window is turned down and the next is served. The refused one adds
    // nothing, which is why the second transfer counts one buffer.
    board_.RefuseWindow(1);
    EXPECT_EQ(host_.Window(), nullptr);
    ASSERT_NE(host_.Window(), nullptr);
    ASSERT_TRUE(host_.ResetTransfer());  // a transfer reset without a pass begin

    auto passes = board_.PassTransfers();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_NE(passes[0].beginSeq, 0u);
    EXPECT_EQ(passes[0].buffers, 3);
    EXPECT_EQ(passes[0].byteCount, 3 * usb::kTransferWindowBytes);
    const auto& bytes = passes[0].bytes;
    ASSERT_EQ(bytes.size(), passes[0].byteCount);
    EXPECT_EQ(bytes[12345], 0xA5);
    EXPECT_EQ(bytes[usb::kTransferWindowBytes], 0x11);
    EXPECT_EQ(bytes[usb::kTransferWindowBytes + 1], 0);  // each window is cleared after it was taken
    EXPECT_EQ(bytes[2 * usb::kTransferWindowBytes + 1], 0x22);
    // A reset closes a transfer even when no pass begin came before it; a begin number of 0 marks
    // that case.
    EXPECT_EQ(passes[1].beginSeq, 0u);
    EXPECT_EQ(passes[1].buffers, 1);
    EXPECT_NE(passes[0].checksum, passes[1].checksum);
}

// The pass record holds what decides where the drops land: each pass's bytes (without the zero tail of
// its windows), the carriage direction over it, the pass window written before it and the media fed.
TEST_F(BoardTest, PassRecordGivesEachPassItsBytesWindowDirectionAndMedia) {
    testing_support::TempDir dir;
    ASSERT_TRUE(board_.SetRecordFile(dir.File("record.bin")));
    // Writes the motor's block first and its start after it, since the start runs whatever block
    // stands at that moment. The direction bit is 0x10 for the carriage and 0x01 for the media.
    auto move = [&](Motor motor, uint32_t steps, bool directionBit) {
        ASSERT_TRUE(host_.Write(motor == Motor::Carriage ? 1 : 2, MoveBlock(0, steps, 5)));
        const uint8_t start = motor == Motor::Carriage ? 0x80 | (directionBit ? 0x10 : 0) : 0x08 | (directionBit ? 0x01 : 0);
        ASSERT_TRUE(host_.Write(3, {start}));
    };
    move(Motor::Media, 300, false);
    move(Motor::Media, 20, true);  // backward
    ASSERT_TRUE(host_.Write(8, {0x10, 0x27, 0, 0}));  // 10000
    ASSERT_TRUE(host_.Write(9, {0x20, 0x4E, 0, 0}));  // 20000
    uint8_t* window = host_.Window();
    ASSERT_NE(window, nullptr);
    window[3] = 0x33;
    ASSERT_TRUE(host_.PassBegin());
    window = host_.Window();
    window[0] = 0x44;
    move(Motor::Carriage, 1000, true);
    ASSERT_TRUE(host_.ResetTransfer());
    // The size at this point is where the first pass ends in the file, and serves below as the
    // offset for a reader that joins later.
    const uint64_t firstEnds = testing_support::BoardRecordSize(dir.File("record.bin"));
    move(Motor::Media, 100, false);
    // Just the window's start is written anew; the end keeps its 20000, and a reader of the whole
    // record carries it over into the second pass.
    ASSERT_TRUE(host_.Write(8, {5, 0, 0, 0}));
    ASSERT_TRUE(host_.PassBegin());
    move(Motor::Carriage, 1000, false);
    ASSERT_TRUE(host_.ResetTransfer());

    const auto passes = testing_support::ReadBoardRecord(dir.File("record.bin"));
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_TRUE(passes[0].forward);
    EXPECT_EQ(passes[0].windowStart, 10000);
    EXPECT_EQ(passes[0].windowEnd, 20000);
    // 300 steps forward less 20 backward. The whole record adds up from its beginning, so the
    // second pass shows 280 + 100 = 380, while the reader that joins later sees the 100 alone.
    EXPECT_EQ(passes[0].mediaSteps, 280);
    // The second window ends in zeros after its first byte, so one byte of it is left. The first
    // window comes back at full length, so that byte keeps its place at offset
    // kTransferWindowBytes.
    ASSERT_EQ(passes[0].bytes.size(), usb::kTransferWindowBytes + 1);
    EXPECT_EQ(passes[0].bytes[3], 0x33);
    EXPECT_EQ(passes[0].bytes[usb::kTransferWindowBytes], 0x44);
    EXPECT_FALSE(passes[1].forward);
    EXPECT_EQ(passes[1].windowStart, 5);
    EXPECT_EQ(passes[1].windowEnd, 20000);
    EXPECT_EQ(passes[1].mediaSteps, 380);
    EXPECT_TRUE(passes[1].bytes.empty());
    // The zero tails are left out of the record. A reader that starts where the first pass ended finds
    // the second, with the media fed and the window written since.
    EXPECT_LT(testing_support::BoardRecordSize(dir.File("record.bin")), 1024u);
    const auto later = testing_support::ReadBoardRecord(dir.File("record.bin"), firstEnds);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].mediaSteps, 100);
    EXPECT_EQ(later[0].windowStart, 5);
    // The end of the window was written before this reader's starting point, so it is reported as
    // unknown rather than as 0.
    EXPECT_FALSE(later[0].windowEnd.has_value());
}

// The CRC-32 computed bit by bit, as the reference the board's checksum must match.
uint32_t BitwiseCrc32(const Bytes& bytes) {
    // Starting from all ones and inverting at the end are both part of CRC-32; with no bytes at
    // all the two cancel and the result is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        // The bits go lowest first, hence the right shift and the mirrored polynomial, which is
        // mixed in whenever a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Pins the reference to the published check value for the digits 1 to 9, so that a mismatch in the
// next test points to the board's checksum and not to the reference.
TEST(BoardCrcTest, ReferenceGivesTheStandardCheckValue) {
    EXPECT_EQ(BitwiseCrc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

TEST_F(BoardTest, PassChecksumIsTheCrc32OfAllItsBytes) {
    // Two windows of varied bytes, the second taken at the reset: the checksum runs on across windows.
    uint32_t seed = 12345;
    for (int w = 0; w < 2; ++w) {
        uint8_t* window = host_.Window();
        ASSERT_NE(window, nullptr);
        for (size_t i = 0; i < usb::kTransferWindowBytes; ++i) {
            // A fixed seed makes the bytes the same in every run, and the unsigned arithmetic
            // wraps by definition. The byte is taken from bits 16 to 23, because the low bits of
            // such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            window[i] = static_cast<uint8_t>(seed >> 16);
        }
        if (w == 0) {
            // Begun after the first window alone, so the second is filled during the pass and is
            // taken by the reset.
            ASSERT_TRUE(host_.PassBegin());
        }
    }
    ASSERT_TRUE(host_.ResetTransfer());
    const auto passes = board_.PassTransfers();
    ASSERT_FALSE(passes.empty());
    const auto& pass = passes.back();
    ASSERT_EQ(pass.bytes.size(), pass.byteCount);
    EXPECT_GT(pass.buffers, 0);
    EXPECT_EQ(pass.checksum, BitwiseCrc32(pass.bytes));
}

TEST_F(BoardTest, OnlyTheLastTransfersKeepTheirBytes) {
    // Keeps the bytes of the newest transfer only. Older ones lose their bytes but stay in the
    // list with their checksum, so the number of passes is still right.
    board_.SetPassBytesKept(1);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_NE(host_.Window(), nullptr);
        ASSERT_TRUE(host_.PassBegin());
        ASSERT_TRUE(host_.ResetTransfer());
    }
    auto passes = board_.PassTransfers();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_TRUE(passes[0].bytes.empty());
    EXPECT_TRUE(passes[1].bytes.empty());
    EXPECT_EQ(passes[2].bytes.size(), usb::kTransferWindowBytes);
    EXPECT_EQ(passes[0].checksum, passes[2].checksum);  // all-zero windows
}

// The program's board keeps in memory no pass bytes and only the last entries of its record: a long
// day of wide passes and idle polls would otherwise take hundreds of MB that no one reads.
TEST(SharedBoardTest, KeepsNoPassBytesAndTheLastPartOfItsRecord) {
    testing_support::VirtualClock clock;
    platform::ScopedClock installedClock{clock};
    // This board belongs to the whole process and is not made afresh for a test, so the check on
    // its passes below asks for at least three rather than exactly three.
    Board& board = boardsim::SharedBoard();
    usb::ScopedBackend backend{board.AsBackend()};
    RawHost host(usb::Open("EZUSB-0"));
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_NE(host.Window(), nullptr);
        ASSERT_TRUE(host.PassBegin());
        ASSERT_TRUE(host.ResetTransfer());
    }
    // That many reads fill the record on their own, so whatever came before them must have dropped
    // out for the size to stand at the limit.
    for (size_t i = 0; i < boardsim::kSharedBoardRecordLimit; ++i) ASSERT_NE(host.Status(), -1);
    usb::Close(host.handle());
    const auto passes = board.PassTransfers();
    ASSERT_GE(passes.size(), 3u);
    for (const auto& pass : passes) {
        EXPECT_EQ(pass.byteCount, usb::kTransferWindowBytes);
        EXPECT_TRUE(pass.bytes.empty());
    }
    EXPECT_EQ(board.Requests().size(), boardsim::kSharedBoardRecordLimit);
}

TEST_F(BoardTest, UnpluggedBoardFailsEverythingAndOldHandlesStayDead) {
    board_.Unplug();
    EXPECT_EQ(host_.Status(), -1);
    EXPECT_EQ(host_.Window(), nullptr);
    EXPECT_EQ(usb::Open("EZUSB-0"), usb::kNoHandle);
    // Plugging the board in again does not revive a handle opened before the unplug; the host has
    // to open a new one.
    board_.Plug();
    EXPECT_EQ(host_.Status(), -1);
    RawHost again(Connect());
    EXPECT_GE(again.Status(), 0);
    usb::Close(again.handle());
    // The fixture's open and the one just made. The attempt while the board was unplugged is not
    // counted.
    EXPECT_EQ(board_.OpenCount(), 2);
}

TEST_F(BoardTest, InjectedFailuresHitTheChosenRequests) {
    // Counts from the next request on: the first passes, the second fails, the third passes again.
    board_.FailRequest(2);
    EXPECT_GE(host_.Status(), 0);
    EXPECT_EQ(host_.Status(), -1);
    EXPECT_GE(host_.Status(), 0);

    // Fails each request the condition picks, without limit. The first half of the text still goes
    // through, but with the second half refused no panel text is completed.
    board_.FailRequests([](const boardsim::Request& r) { return r.value == 130; }, boardsim::kAlways);
    EXPECT_TRUE(host_.Write(129, Bytes(16, 'a')));
    EXPECT_FALSE(host_.Write(130, Bytes(16, 'b')));
    EXPECT_FALSE(host_.Write(130, Bytes(16, 'b')));
    EXPECT_TRUE(board_.PanelTexts().empty());
    auto requests = board_.Requests();
    // A failed request is recorded too, marked as not ok.
    EXPECT_FALSE(requests.back().ok);
}

TEST_F(BoardTest, StuckBitsAndTheReadyDelay) {
    // A stuck bit outlasts any number of status reads with no motor running, and goes when the
    // stuck bits are set back to 0.
    board_.StickStatusBits(0x08);
    EXPECT_EQ(host_.Status() & 0x0A, 0x08);
    EXPECT_EQ(host_.Status() & 0x0A, 0x08);
    board_.StickStatusBits(0);
    EXPECT_EQ(host_.Status(), 0);

    EXPECT_EQ(host_.Read(11, 1), (Bytes{1}));
    // After the reset, register 11 reads not ready twice and ready on the third read. Sticking it
    // later keeps it at 0 whatever the delay.
    board_.SetTransferReadyDelay(2);
    ASSERT_TRUE(host_.ResetTransfer());
    EXPECT_EQ(host_.Read(11, 1), (Bytes{0}));
    EXPECT_EQ(host_.Read(11, 1), (Bytes{0}));
    EXPECT_EQ(host_.Read(11, 1), (Bytes{1}));
    board_.StickTransferNotReady(true);
    EXPECT_EQ(host_.Read(11, 1), (Bytes{0}));
}

TEST_F(BoardTest, CutterMovesQueueAndRunWhileEnabled) {
    board_.SetCutBuffer(2, 1);
    // The x axis comes first: speed-up 1, then 100 steps low byte first, then speed 5. The last of
    // the 13 bytes holds the flags.
    Bytes move{1, 100, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(host_.Write(31, move));
    ASSERT_TRUE(host_.Write(31, move));
    // Two moves fill the buffer of two, and none runs until the cutter is enabled. Once it is,
    // each of the two status reads below finishes one move: first 0x08 stays set for the move
    // still waiting, then it clears.
    EXPECT_EQ(host_.Read(32, 1), (Bytes{0x0C}));  // busy and full, not running
    ASSERT_TRUE(host_.Write(32, {0x81}));
    EXPECT_EQ(host_.Read(32, 1), (Bytes{0x89}));  // one move ran
    EXPECT_EQ(host_.Read(32, 1), (Bytes{0x81}));
    ASSERT_TRUE(host_.Write(31, move));
    ASSERT_TRUE(host_.Write(32, {0x83}));  // the stop pulse empties the buffer
    EXPECT_EQ(board_.CutQueueLength(), 0u);

    auto moves = board_.CutMoves();
    // The third move was thrown away by the stop pulse before it ran, yet it is listed: the list
    // holds moves as they are queued, not as they are cut.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].xSpeedUp, 1);
    EXPECT_EQ(moves[0].xSteps, 100u);
    EXPECT_EQ(moves[0].xSpeed, 5);
    EXPECT_EQ(moves[0].flags, 1);
    EXPECT_TRUE(board_.Violations().empty());
}

TEST_F(BoardTest, OnlyTheChosenDeviceNameOpens) {
    board_.SetDeviceIndex(2);
    EXPECT_EQ(usb::Open("EZUSB-0"), usb::kNoHandle);
    usb::Handle handle = usb::Open("EZUSB-2");
    EXPECT_NE(handle, usb::kNoHandle);
    // The fixture's connection, opened under the earlier index, stays open when the index changes,
    // so there are now two.
    EXPECT_EQ(board_.OpenConnections(), 2);
    usb::Close(handle);
    EXPECT_EQ(board_.OpenConnections(), 1);
}

TEST_F(BoardTest, TraceWritesOneLinePerRequestMovePassAndPanel) {
    testing_support::TempDir dir;
    ASSERT_TRUE(board_.SetTraceFile(dir.File("trace.txt")));
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 5, 2)));
    ASSERT_TRUE(host_.Write(3, {0x80}));
    ASSERT_TRUE(host_.Write(129, Bytes(16, 'x')));
    ASSERT_TRUE(host_.Write(130, Bytes(16, 'y')));
    ASSERT_NE(host_.Window(), nullptr);
    ASSERT_TRUE(host_.PassBegin());
    ASSERT_TRUE(host_.ResetTransfer());
    board_.FailRequest(1);
    EXPECT_EQ(host_.Status(), -1);
    ASSERT_TRUE(board_.SetTraceFile(""));

    std::istringstream text(dir.Read("trace.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    std::vector<std::string> expected = {
        "#1 write reg 1 BoardRegCarriageRun 00 00 05 00 00 00 02",
        "#2 write reg 3 BoardRegMotorCtrl 80",
        "move carriage direction-bit 0 steps 5 blocks 0 extra 5 speed 2",
        "#3 write reg 129 BoardRegPanelText1 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78",
        "#4 write reg 130 BoardRegPanelText2 79 79 79 79 79 79 79 79 79 79 79 79 79 79 79 79",
        "panel \"xxxxxxxxxxxxxxxxyyyyyyyyyyyyyyyy\"",
        "#5 get-transfer-buffer",
        "#6 pass-begin",
        "#7 reset-transfer",
        "pass bytes 524288 buffers 1 crc32 ",  // followed by the checksum
        "#8 read  reg 4 BoardRegStatus FAILED",
    };
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), expected.size());
    // Compares just the length of the expected text, which leaves the checksum at the end of the
    // pass line open.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
}

// An idle host polls the status, the key state, the step counter and the key, and acknowledges no key,
// ten times a second: a trace of every poll grew by megabytes an hour. Polls that answer as before are
// counted, not written; a change of an answer, a key and every other line still show.
TEST_F(BoardTest, TraceLeavesOutPollsThatAnswerAsBefore) {
    testing_support::TempDir dir;
    ASSERT_TRUE(board_.SetTraceFile(dir.File("trace.txt")));
    // One tick makes five requests, so 1000 ticks take numbers 1 to 5000: the first five are
    // written and 4995 counted. The status must read 0 throughout, since a changed answer would be
    // written as a line of its own.
    auto idlePolls = [this](int ticks) {
        for (int tick = 0; tick < ticks; ++tick) {
            ASSERT_EQ(host_.Status(), 0);
            ASSERT_TRUE(host_.Read(16, 1));
            ASSERT_TRUE(host_.Read(7, 4));
            ASSERT_EQ((*host_.Read(128, 1))[0], 0);
            ASSERT_TRUE(host_.Write(128, {0}));
        }
    };
    idlePolls(1000);
    board_.PressKey(11);
    ASSERT_EQ((*host_.Read(128, 1))[0], 11);
    ASSERT_TRUE(host_.Write(128, {0}));  // takes the key
    // Three ticks are 15 requests, 5003 to 5017: five written afresh and ten counted. The two
    // ticks after the next write give five and five in the same way.
    idlePolls(3);
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 5, 2)));
    idlePolls(2);
    // No start bit is set, so nothing moves and no move line follows, but the write still ends the
    // run of polls.
    ASSERT_TRUE(host_.Write(3, {0x00}));
    ASSERT_EQ(host_.Status(), 0);
    ASSERT_EQ(host_.Status(), 0);
    ASSERT_TRUE(board_.SetTraceFile(""));

    std::istringstream text(dir.Read("trace.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    const std::vector<std::string> expected = {
        "#1 read  reg 4 BoardRegStatus 00",
        "#2 read  reg 16 BoardRegKeyState2 01",
        "#3 read  reg 7 BoardRegStepCount 00 00 00 00",
        "#4 read  reg 128 BoardRegKey 00",
        "#5 write reg 128 BoardRegKey 00",
        "(4995 polls answered as before)",
        "#5001 read  reg 128 BoardRegKey 0b",
        "#5002 write reg 128 BoardRegKey 00",
        "#5003 read  reg 4 BoardRegStatus 00",  // a key ended the run of polls
        "#5004 read  reg 16 BoardRegKeyState2 01",
        "#5005 read  reg 7 BoardRegStepCount 00 00 00 00",
        "#5006 read  reg 128 BoardRegKey 00",
        "#5007 write reg 128 BoardRegKey 00",
        "(10 polls answered as before)",
        "#5018 write reg 1 BoardRegCarriageRun 00 00 05 00 00 00 02",
        "#5019 read  reg 4 BoardRegStatus 00",
        "#5020 read  reg 16 BoardRegKeyState2 01",
        "#5021 read  reg 7 BoardRegStepCount 00 00 00 00",
        "#5022 read  reg 128 BoardRegKey 00",
        "#5023 write reg 128 BoardRegKey 00",
        "(5 polls answered as before)",
        "#5029 write reg 3 BoardRegMotorCtrl 00",
        "#5030 read  reg 4 BoardRegStatus 00",
        "(1 poll answered as before)",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace

namespace {

TEST_F(BoardTest, CarriageSweepsOverLaidMediaAndStopsWhereItStands) {
    board_.SetCarriageEncoder(2.0);
    board_.SetMotorBusy(Motor::Carriage, 10);
    board_.SetSwitches(0x04);
    // Without media the move stands at its end at once and the switch is as set.
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 1000, 1)));
    ASSERT_TRUE(host_.Write(3, {0x90}));
    EXPECT_EQ(Le32(*host_.Read(7, 4)), 1000);
    EXPECT_EQ((*host_.Read(15, 1))[0], 0x04);
    // Ten reads use up the busy time of the first move, so the second starts with the carriage
    // idle at 1000.
    for (int i = 0; i < 10; ++i) host_.Status();

    // Media from 1300 to 1500: out by 1000, 100 steps a status read.
    board_.SetMediaSpan(1500, 1300);
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 1000, 1)));
    ASSERT_TRUE(host_.Write(3, {0x90}));
    // With media laid, the counter follows the sweep: 1000 steps over 10 busy reads are 100 a
    // read. Bit 0 of register 15 is set from 1300 to 1500, both ends included, on top of the 0x04
    // set earlier.
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(Le32(*host_.Read(7, 4)));
        seen.push_back((*host_.Read(15, 1))[0]);
        host_.Status();
    }
    const std::vector<int> expected = {1000, 4, 1100, 4, 1200, 4, 1300, 5, 1400, 5, 1500, 5};
    EXPECT_EQ(seen, expected);
    // The sixth status read has moved the carriage on to 1600, which at 2 pulses a step is 3200.
    EXPECT_EQ(Le32(*host_.Read(6, 4)), 3200);
    // The stop (0x22 in the motor control) leaves it there, no longer busy.
    ASSERT_TRUE(host_.Write(3, {0xB2}));
    EXPECT_EQ(host_.Status() & 0x0A, 0);
    EXPECT_EQ(board_.CarriageSteps(), 1600);
    EXPECT_EQ(board_.CarriagePulses(), 3200);
    EXPECT_EQ((*host_.Read(15, 1))[0], 0x04);

    // Taken away: bit 0 reads as set again, and moves stand at their end.
    board_.SetSwitches(0x05);
    board_.ClearMediaSpan();
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 100, 1)));
    ASSERT_TRUE(host_.Write(3, {0x90}));
    EXPECT_EQ(Le32(*host_.Read(7, 4)), 1700);
    EXPECT_EQ((*host_.Read(15, 1))[0], 0x05);
}

}  // namespace

namespace {

// Names match in either case but must match whole, and numbers run from 1 to 255. 0 is refused, as
// the key register uses it for no key, and a number too long for any integer type is refused
// rather than wrapped round.
TEST(BoardKeyWordTest, NumbersAndNamesOfKeys) {
    struct Case {
        const char* word;
        std::optional<uint8_t> code;
    };
    const Case cases[] = {
        {"12", 12}, {"ENTER", 12}, {"enter", 12}, {"Stop", 2}, {"MENU", 11}, {"UP", 9}, {"131", 131},
        {"255", 255}, {"0", std::nullopt}, {"256", std::nullopt}, {"12a", std::nullopt}, {"", std::nullopt},
        {"ENTERS", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(boardsim::KeyCodeOfWord(c.word), c.code) << c.word;
}

// The running program's trace grows across its runs, and a second start of it (whose library loads a
// board too) leaves the trace alone.
TEST_F(BoardTest, TheTraceIsAddedToAndClaimedByOneBoardAtATime) {
    testing_support::TempDir dir;
    dir.Write("trace.txt", "an earlier run\n");
    ASSERT_TRUE(boardsim::ClaimTraceFile(board_, dir.File("trace.txt")));
    boardsim::Board second;
    // While the first board holds the file a second claim fails, and the final text shows that the
    // attempt left no mark in it.
    EXPECT_FALSE(boardsim::ClaimTraceFile(second, dir.File("trace.txt")));
    ASSERT_TRUE(host_.Write(128, {0}));
    // Taking the stream away releases the claim as well, which is why the second board can have
    // the file afterwards.
    board_.SetTraceStream(nullptr);
    EXPECT_EQ(dir.Read("trace.txt"), "an earlier run\n#1 write reg 128 BoardRegKey 00\n");
    // Released, the next board takes it.
    EXPECT_TRUE(boardsim::ClaimTraceFile(second, dir.File("trace.txt")));
    second.SetTraceStream(nullptr);
}

TEST_F(BoardTest, KeysWrittenIntoThePipeArePressed) {
    testing_support::TempDir dir;
    const std::string pipe = dir.File("keys");
    // The directory is new and empty, so the pipe is created here as well as read.
    auto reader = boardsim::KeyPipe::Start(board_, pipe);
    ASSERT_NE(reader, nullptr);
    // Another board finds the pipe taken.
    boardsim::Board second;
    EXPECT_EQ(boardsim::KeyPipe::Start(second, pipe), nullptr);
    // Each text comes from a writer that opens and closes the pipe, so the reader has to go on
    // after a writer leaves. A word that names no key is skipped without losing the keys around
    // it.
    for (const char* text : {"ENTER\n", "2 bogus ", "menu\n"}) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        ::close(fd);
    }
    std::vector<uint8_t> keys;
    // The keys arrive in real time, which the virtual clock does not govern, so the test polls
    // with real sleeps of 1 ms and gives up after 5000 tries. Each key is cleared before the next
    // can show.
    for (int tries = 0; tries < 5000 && keys.size() < 3; ++tries) {
        const auto key = host_.Read(128, 1);
        ASSERT_TRUE(key.has_value());
        if ((*key)[0] != 0) {
            keys.push_back((*key)[0]);
            ASSERT_TRUE(host_.Write(128, {0}));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(keys, (std::vector<uint8_t>{12, 2, 11}));
    // A file that is no pipe is not taken.
    dir.Write("plain", "");
    EXPECT_EQ(boardsim::KeyPipe::Start(second, dir.File("plain")), nullptr);
}

// Whoever writes into the key pipe presses the printer's keys: a pipe that another user owns, or that
// others may write into, is refused with a line saying why; the user's own 0600 pipe is taken.
TEST_F(BoardTest, AKeyPipeThatOthersMayWriteIsRefused) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* says;  // empty: taken
    };
    const Case cases[] = {
        {"writable by everyone", 0666, false, "can be written by other users (mode 0666)"},
        {"writable by the group", 0620, false, "can be written by other users (mode 0620)"},
        {"readable by others only", 0644, false, ""},
        {"the user's own", 0600, false, ""},
        {"another user's", 0600, true, "belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const std::string pipe = dir.File("keys");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // The mode given to mkfifo is cut down by the process's umask, so chmod sets the exact
        // mode the row asks for.
        ASSERT_EQ(::chmod(pipe.c_str(), c.mode), 0);
        if (c.otherOwner) {
            if (::geteuid() != 0) continue;  // only root can give a file away
            ASSERT_EQ(::chown(pipe.c_str(), 65534, 65534), 0);
        }
        // Captures just what Start prints, so that a taken pipe can be checked to say nothing at
        // all.
        testing::internal::CaptureStderr();
        auto reader = boardsim::KeyPipe::Start(board_, pipe);
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.says == '\0') {
            EXPECT_NE(reader, nullptr);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(reader, nullptr);
            EXPECT_EQ(said, "NEXLIO_BOARD_KEYS: " + pipe + " " + c.says + "; no keys are read (" +
                                (c.otherOwner ? "remove it to have it made anew)\n"
                                              : "chmod 600 it, or remove it to have it made anew)\n"));
        }
    }
}

using boardsim::MotorMove;

// Makes the same kind of move as MoveBlock, but as the struct that the timing functions take
// instead of register bytes.
MotorMove Block(uint16_t blocks, uint32_t extra, uint8_t speed) {
    MotorMove move;
    move.blocks = blocks;
    move.extraSteps = extra;
    move.speed = speed;
    return move;
}

TEST(MotorTiming, AMoveTakesItsSpeedUpThenRunsAtItsCodesRate) {
    struct Case {
        const char* what;
        MotorMove move;
        int64_t steps;  // of the move, run
        double ms;
    };
    // A code stands for 1000 steps a second, and the blocks are the speed-up from 1000 to that
    // rate. In the last row 60 x 254 = 15240 steps from 1000 to 15000 take 2 x 15240 / 16000 s =
    // 1905 ms, and the 1000 steps after them run at 15 a millisecond.
    const Case cases[] = {
        {"no speed-up: 10000 steps a second", Block(0, 1000, 10), 1000, 100.0},
        {"code 0 runs as code 1", Block(0, 1000, 0), 1000, 1000.0},
        // 254 steps from 1000 to 3000 steps a second take 2 x 254 / 4000 s, the 300 after them 0.1 s.
        {"one block of speed-up", Block(1, 300, 3), 554, 227.0},
        {"stopped at the end of its speed-up", Block(1, 300, 3), 254, 127.0},
        {"no speed-up at the rate of code 1", Block(2, 0, 1), 508, 508.0},
        {"the media's whole speed-up to code 15", Block(60, 1000, 15), 16240, 1905.0 + 1000.0 / 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(boardsim::MoveMs(c.move, c.steps), c.ms, 1e-6);
        // Where the move stands at each moment is the inverse: within a step.
        for (int64_t n = 0; n <= c.steps; n += 7) {
            const int64_t at = boardsim::StepsAfterMs(c.move, c.steps, boardsim::MoveMs(c.move, n));
            // Steps are whole numbers while the time is not, so turning a time back into steps may
            // land one step off.
            EXPECT_LE(std::llabs(at - n), 1) << n;
        }
        // Past its end a move stays at its last step instead of running on.
        EXPECT_EQ(boardsim::StepsAfterMs(c.move, c.steps, c.ms + 1), c.steps);
    }
}

TEST_F(BoardTest, ATimedMotorIsBusyForItsStepsAndTheCarriageCountersFollowIt) {
    board_.SetMotorTiming(Motor::Carriage, true);
    board_.SetMotorTiming(Motor::Media, true);
    board_.SetCarriageEncoder(2.0);
    // No busy reads and no fixed busy time, so what the status shows comes from the computed
    // duration alone.
    board_.SetMotorBusy(Motor::Carriage, 0);
    board_.SetMotorBusy(Motor::Media, 0);

    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 1000, 10)));  // 100 ms away from home
    ASSERT_TRUE(host_.Write(3, {0x90}));
    std::vector<int> steps, pulses, busy;
    for (int i = 0; i < 5; ++i) {
        steps.push_back(Le32(*host_.Read(7, 4)));
        pulses.push_back(Le32(*host_.Read(6, 4)));
        busy.push_back(host_.Status() & 0x0A);
        // 1000 steps at code 10 run at 10 a millisecond, so 25 ms add 250 steps and 500 pulses.
        // The fifth sample, at 100 ms, finds the move finished and the carriage idle.
        clock_.Advance(25);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 250, 500, 750, 1000}));
    EXPECT_EQ(pulses, (std::vector<int>{0, 500, 1000, 1500, 2000}));
    EXPECT_EQ(busy, (std::vector<int>{2, 2, 2, 2, 0}));

    // Toward home, far past it: busy only for the 1000 steps it runs.
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 5000, 10)));
    ASSERT_TRUE(host_.Write(3, {0x80}));
    // 5000 steps are asked for but home is 1000 away, so the move takes 100 ms, not 500. After 99
    // ms it has run 990 steps and stands at 10.
    clock_.Advance(99);
    EXPECT_EQ(host_.Status() & 0x0A, 0x02);
    EXPECT_EQ(Le32(*host_.Read(7, 4)), 10);
    clock_.Advance(1);
    EXPECT_EQ(host_.Status() & 0x0A, 0);
    EXPECT_EQ(board_.CarriageSteps(), 0);

    // A stop halfway leaves it where it stands.
    ASSERT_TRUE(host_.Write(1, MoveBlock(0, 1000, 10)));
    ASSERT_TRUE(host_.Write(3, {0x90}));
    clock_.Advance(40);
    // After 40 ms the carriage has run 400 of its 1000 steps. The stop keeps it there, with the
    // pulses at 800 to match.
    ASSERT_TRUE(host_.Write(3, {0xB2}));
    EXPECT_EQ(host_.Status() & 0x0A, 0);
    EXPECT_EQ(board_.CarriageSteps(), 400);
    EXPECT_EQ(board_.CarriagePulses(), 800);

    // The media: 2000 steps at code 20 take 100 ms.
    ASSERT_TRUE(host_.Write(2, MoveBlock(0, 2000, 20)));
    ASSERT_TRUE(host_.Write(3, {0x08}));
    clock_.Advance(99);
    EXPECT_EQ(host_.Status() & 0x05, 0x01);
    clock_.Advance(1);
    EXPECT_EQ(host_.Status() & 0x05, 0);
    EXPECT_EQ(board_.FeedSteps(), 2000);
}

}  // namespace
