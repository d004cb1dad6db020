// Helpers for the transfer stream tests: a stream set up for a head configuration, and a pass driven
// through the three writers buffer by buffer as the print-pass engine drives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_data.h"

namespace trans_test {

struct StreamConfig {
    int type = 23;
    int mask = 1;
    int colorBits = 1;
    int headPosition = 1;
    int highToLow = 1;
    int densityOff = 1;
    int newPrintMode = 0;
    int densityLevel = 0;  // is_clear_pass_touch, in force with the new print mode on
    int windowCount = 1;
    int printLength = 1;
    int noPrintLength = 0;
    int rows = 360;
    int rowUnit = 90;
};

inline nexlio::CPrintParam MakeParam(const StreamConfig& c) {
    nexlio::CPrintParam param;
    param.SetParamByIndex(nexlio::K_Printer_type, c.type);
    param.SetParamByIndex(nexlio::K_group_heads_open, c.mask);
    param.SetParamByIndex(nexlio::K_PrintHeaderPosition, c.headPosition);
    param.SetParamByIndex(nexlio::K_PrintHeaderHighToLowSelect, c.highToLow);
    param.SetParamByIndex(nexlio::K_IsUseNewPrintModePrint, c.newPrintMode);
    param.SetParamByIndex(nexlio::K_is_clear_pass_touch, c.densityLevel);
    return param;
}

// InitTransfer, SetColumnMode and BeginTransferJob; the job result in `jobResult`.
inline std::unique_ptr<nexlio::CTransData> MakeStream(const StreamConfig& c, int* jobResult = nullptr) {
    auto t = std::make_unique<nexlio::CTransData>();
    int block = 0;
    EXPECT_EQ(t->InitTransfer(c.type, MakeParam(c), &block), 1);
    t->SetColumnMode(c.colorBits);
    int gaps[8] = {};
    int r = t->BeginTransferJob(c.densityOff, c.newPrintMode, 4, c.windowCount, c.printLength,
                                c.noPrintLength, gaps, gaps, gaps, gaps, c.rows, c.rowUnit);
    if (jobResult != nullptr) {
        *jobResult = r;
    } else {
        EXPECT_EQ(r, 1);
    }
    return t;
}

// Drives one pass through the writers with buffers of `bufferBytes` (each pre-filled with 0xCC, which
// a writer must overwrite) and returns the bytes delivered. A writer that returns 0 must have filled its
// buffer to the end.
inline std::vector<uint8_t> StreamPass(nexlio::CTransData& t, const nexlio::PassPlaneTable* table,
                                       int leading, int data, int trailing, int bufferBytes,
                                       int passIndex = 0, int forward = 1) {
    t.BeginTransferPass(forward, leading, data, trailing, passIndex);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(bufferBytes);
    int state = 6;
    for (int guard = 0; state < 9; ++guard) {
        if (guard > 10'000'000) {
            ADD_FAILURE() << "the pass does not end";
            break;
        }
        std::fill(buffer.begin(), buffer.end(), 0xCC);
        int position = 0;
        while (state < 9) {
            int r = 0;
            if (state == 6) r = t.FillLeadingBlank(buffer.data(), bufferBytes, leading, &position);
            if (state == 7)
                r = t.FillDataColumns(buffer.data(), bufferBytes, table, data, &position, passIndex);
            if (state == 8) r = t.FillTrailingBlank(buffer.data(), bufferBytes, trailing, &position);
            if (r == 1) {
                ++state;
                continue;
            }
            EXPECT_EQ(position, bufferBytes);
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + position);
    }
    return out;
}

}  // namespace trans_test
