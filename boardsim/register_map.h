// The board's own register map: what each register number accepts. Requests are checked against it, so
// a host that sends a register the wrong way or with the wrong length is caught here.
#pragma once

#include <cstdint>

namespace boardsim {

enum class Access { In, Out, InOut };

struct RegisterInfo {
    uint16_t number;
    const char* name;
    uint8_t length;
    Access access;
};

// Null for a number the board does not have.
const RegisterInfo* FindRegister(uint16_t number);

inline constexpr uint8_t kRequestRegister = 0xB8;
inline constexpr uint8_t kRequestMemory = 0xB7;
inline constexpr uint32_t kMemoryBytes = 64 * 1024;
// The front-panel key: the key waiting, read until the host writes 0.
inline constexpr uint16_t kKeyRegister = 128;

}  // namespace boardsim
