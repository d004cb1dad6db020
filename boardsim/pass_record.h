// The simulated board's pass record: a binary file of what decides where its drops land (every motor
// move, the pass window written before each pass, each pass begin and close, and the bytes of every
// transfer window taken), for tests that rebuild the media from the board's side. Opt-in, beside the
// text trace: Board::SetRecordFile, or NEXLIO_BOARD_RECORD for the process's board.
//
// Entries follow one another in the order the board saw them; integers are little-endian. Each entry is
// a tag byte and the 8-byte sequence number of the request that caused it, then by tag:
//   'M' a motor move started: motor (1 byte: 0 media, 1 carriage), direction bit (1 byte), steps (8 bytes)
//   'S' / 'E' the pass window's start / end register written: the value (4 bytes, signed, board units)
//   'B' a pass begin
//   'W' a transfer window taken: its size (4 bytes), n (4 bytes), then its first n bytes; the rest of the
//       window is zero
//   'P' the pass taken since the last close ended (transfer reset, unplug or close)
#pragma once

#include <cstdint>

namespace boardsim {

inline constexpr char kRecordMove = 'M';
inline constexpr char kRecordWindowStart = 'S';
inline constexpr char kRecordWindowEnd = 'E';
inline constexpr char kRecordPassBegin = 'B';
inline constexpr char kRecordTransferWindow = 'W';
inline constexpr char kRecordPassClosed = 'P';

}  // namespace boardsim
