// The exports of the parameters kept in board memory: the redundant basic-parameter block, and the copy
// of the first keys of "config.ini" (word 0 the count, word k + 1 key k, at byte address 4 x word).
#include <cstdint>

#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"

namespace nexlio {

namespace {

// Keys 0 .. kBoardCopyKeys - 1 travel to the board.
constexpr uint32_t kBoardCopyKeys = 277;

// Key 0 sits in word 1 at byte 4, and the last key, 276, in word 277 at byte 1108, so the whole
// copy takes 278 words or 1112 bytes.
int WordAddress(uint32_t word) {
    return static_cast<int>(word * 4);
}

// The null check that the four block exports share: a null block gives 0 without running the
// transfer, otherwise the transfer's own result is passed on. No size goes down with the pointer,
// so the caller's block must be as large as the transfer needs.
template <class Transfer>
int BlockTransfer(void* block, Transfer&& transfer) {
    if (!block) {
        NoteRefusal("a null parameter block");
        return 0;
    }
    return transfer(static_cast<uint8_t*>(block));
}

// Writes the count, then keys 0 to 276 in order, and stops at the first failed write. Words
// written by then stay on the board; a repeated call starts again from the count.
int SaveConfigToBoard(Library& l) {
    CPicPrint& pic = l.picPrint();
    CPrintParam param;
    if (!pic.SaveConfigToBoard(WordAddress(0), kBoardCopyKeys)) {
        NoteRefusal("the board memory write of the count failed");
        return 0;
    }
    for (uint32_t key = 0; key < kBoardCopyKeys; ++key) {
        // The cast keeps the bit pattern: -1 travels as 0xFFFFFFFF, and the cast back in
        // LoadConfigToBoard makes it -1 again.
        const auto value = static_cast<uint32_t>(param.GetParamByIndex(static_cast<int>(key)));
        if (!pic.SaveConfigToBoard(WordAddress(key + 1), value)) {
            NoteRefusal("the board memory write of key " + std::to_string(key) + " failed");
            return 0;
        }
    }
    return 1;
}

// Reads from the board, in spite of its name. The record is saved once, after the last key, so a
// read that fails midway returns before SaveRecord.
int LoadConfigToBoard(Library& l) {
    CPicPrint& pic = l.picPrint();
    uint32_t count = 0;
    if (!pic.LoadConfigToBoard(WordAddress(0), count)) {
        NoteRefusal("the board memory read of the count failed");
        return 0;
    }
    // The count is unsigned, so a word of 0xFFFFFFFF fails the upper bound. That bound also keeps
    // the loop's key index within 0 to 276.
    if (count < 1 || count > kBoardCopyKeys) {
        NoteRefusal("the board holds no parameter copy (count " + std::to_string(count) + ")");
        return 0;
    }
    // A shorter copy (from a version with fewer keys) sets the keys it holds and keeps the others.
    CPrintParam param;
    for (uint32_t key = 0; key < count; ++key) {
        uint32_t value = 0;
        if (!pic.LoadConfigToBoard(WordAddress(key + 1), value)) {
            NoteRefusal("the board memory read of key " + std::to_string(key) + " failed");
            return 0;
        }
        param.SetParamByIndex(static_cast<int>(key), static_cast<int32_t>(value));
    }
    return SaveRecord(param);
}

}  // namespace

}  // namespace nexlio

namespace {

using nexlio::CallRefusable;
using nexlio::Library;

}  // namespace

extern "C" {

NEXLIO_API int GetUsbBasicParam(void* block, int) {
    return CallRefusable("GetUsbBasicParam", [=](Library& l) {
        return nexlio::BlockTransfer(block, [&](uint8_t* b) { return l.picPrint().GetUsbBasicParam(b); });
    });
}

// The const is cast away only because one BlockTransfer serves both directions.
NEXLIO_API int SetUsbBasicParam(const void* block, int) {
    return CallRefusable("SetUsbBasicParam", [=](Library& l) {
        return nexlio::BlockTransfer(const_cast<void*>(block),
                                     [&](uint8_t* b) { return l.picPrint().SetUsbBasicParam(b); });
    });
}

NEXLIO_API int GetUsbBasicParamSeiko(void* block, int) {
    return CallRefusable("GetUsbBasicParamSeiko", [=](Library& l) {
        return nexlio::BlockTransfer(block,
                                     [&](uint8_t* b) { return l.picPrint().GetUsbBasicParamSeiko(b); });
    });
}

NEXLIO_API int SetUsbBasicParamSeiko(const void* block, int) {
    return CallRefusable("SetUsbBasicParamSeiko", [=](Library& l) {
        return nexlio::BlockTransfer(const_cast<void*>(block),
                                     [&](uint8_t* b) { return l.picPrint().SetUsbBasicParamSeiko(b); });
    });
}

// The qualified name picks the function in nexlio that takes the library, not this export of the
// same name.
NEXLIO_API int SaveConfigToBoard(void) {
    return CallRefusable("SaveConfigToBoard", [](Library& l) { return nexlio::SaveConfigToBoard(l); });
}

NEXLIO_API int LoadConfigToBoard(void) {
    return CallRefusable("LoadConfigToBoard", [](Library& l) { return nexlio::LoadConfigToBoard(l); });
}

}  // extern "C"
