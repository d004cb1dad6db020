// From the pass buffer of a prepared job to the board's words: one set nozzle dot in a built pass,
// streamed through the transfer stream into a 512 KiB transfer buffer, lands on exactly the words and
// bits the packing rules give, and nothing else of the buffer changes. For every head type and group
// mask the packers serve, both pixel depths, both pass directions, both head positions and bit orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "nexlio/passdata/head_types.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_column.h"
#include "nexlio/passdata/trans_data.h"
#include "pack_reference.h"
#include "pass_job_fixture.h"

namespace {

using namespace nexlio;

constexpr int kBufferBytes = 512 * 1024;
constexpr uint8_t kUntouched = 0xCC;

struct Config {
    int type;
    int mask;
    int bits;
};

std::vector<Config> Configs() {
    std::vector<Config> configs;
    for (int type = 0; type <= 27; ++type) {
        const HeadType* head = FindHeadType(type);
        if (!head) continue;
        for (int mask : {1, 3, 7, 15}) {
            const int groups = CountOpenHeadGroups(mask);
            if (groups > head->groupsServed || groups < head->groupsRequired) continue;
            for (int bits : {1, 2}) {
                if (CheckPackerServes(type, mask, bits, PackSettings{}) == PackRefusal::None) {
                    configs.push_back({type, mask, bits});
                }
            }
        }
    }
    return configs;
}

class TransEndToEndTest : public passdata_test::PassJobTest {
  protected:
    ScopedPackSettings settings_{PackSettings{}};
};

TEST_F(TransEndToEndTest, OneDotReachesExactlyItsWordBits) {
    const std::vector<Config> configs = Configs();
    ASSERT_GE(configs.size(), 20u);
    std::mt19937 random(2024);
    int dotsSent = 0;
    std::vector<uint8_t> buffer(kBufferBytes, kUntouched);
    const std::vector<uint8_t> untouched(kBufferBytes, kUntouched);
    for (const Config& c : configs) {
        for (int hp = 0; hp < 2; ++hp) {
            const int htl = (c.type + hp) % 2;  // both bit orders across the head positions
            SCOPED_TRACE(testing::Message() << "type " << c.type << " mask " << c.mask << " bits " << c.bits
                                            << " hp " << hp << " htl " << htl);
            Set(K_Printer_type, c.type);
            Set(K_group_heads_open, c.mask);
            Set(K_PrintHeaderPosition, hp);
            Set(K_PrintHeaderHighToLowSelect, htl);
            job_.SetBitsPerPixel(c.bits);
            const int width = 6;
            ASSERT_EQ(Prepare(width), 1) << PassJobRefusalText(job_.LastRefusal());

            CTransData stream;
            ASSERT_EQ(stream.InitTransfer(c.type, param_, nullptr), 1);
            stream.SetColumnMode(c.bits);
            int gaps[8] = {};
            // Type 22 with the density rows of a default job; the others without.
            const int densityOff = c.type == 22 ? 0 : 1;
            ASSERT_EQ(stream.BeginTransferJob(densityOff, 0, 4, 1, 1, 0, gaps, gaps, gaps, gaps,
                                              2 * job_.passRows, 2),
                      1);

            for (int forward : {1, 0}) {
                const PassPlaneTable& table = forward ? job_.fwdPlaneTable : job_.revPlaneTable;
                ASSERT_GT(table.planeBytes, 0);
                // The pass without the dot (some layouts send a constant word in place of a dot).
                stream.BeginTransferPass(forward, 2, width, 1, 0);
                int blankEnd = 0;
                stream.FillLeadingBlank(buffer.data(), kBufferBytes, 2, &blankEnd);
                stream.FillDataColumns(buffer.data(), kBufferBytes, &table, width, &blankEnd, 0);
                stream.FillTrailingBlank(buffer.data(), kBufferBytes, 1, &blankEnd);
                const std::vector<uint8_t> blank(buffer.begin(), buffer.begin() + blankEnd);
                std::memset(buffer.data(), kUntouched, static_cast<size_t>(blankEnd));
                for (int probe = 0; probe < 6; ++probe) {
                    // A dot of the pass: channel, pass column, head slot, nozzle row (slot h lies at h x
                    // head column bytes of the column, row r at bit 7 - r % 8 of the slot's byte r / 8).
                    const int channel = static_cast<int>(random() % 8);
                    const int column = probe == 0   ? 0
                                       : probe == 1 ? width - 1
                                                    : static_cast<int>(random() % width);
                    const int slot = static_cast<int>(random() % CountOpenHeadGroups(c.mask));
                    const int row = static_cast<int>(random() % (8 * job_.headColumnBytes));
                    const int64_t at =
                        int64_t{column} * job_.columnBytes + int64_t{slot} * job_.headColumnBytes + row / 8;
                    ASSERT_LT(at, table.planeBytes);
                    uint8_t* byte = table.plane[channel] + at;
                    *byte = static_cast<uint8_t>(0x80 >> (row % 8));

                    // The expected stream: two blank columns, the data columns as the rules pack them
                    // (with the density row the pass position selects), one blank column.
                    const int block = stream.blockBytes();
                    const int columns = TransferHalvesDataColumns(c.type, c.bits) ? width / 2 : width;
                    const int passColumns = 2 + columns + 1;
                    reference::Planes planes;
                    for (int p = 0; p < 8; ++p)
                        planes.plane[p].assign(table.plane[p], table.plane[p] + table.planeBytes);
                    reference::Request request{
                        c.type, 2 * TransferHeadColumnBytes(c.type, c.bits), c.mask, hp, htl, {}};
                    std::vector<uint8_t> expected(static_cast<size_t>(2) * block, 0);
                    for (int i = 0; i < columns; ++i) {
                        const int col = 2 + i;
                        const int q = forward ? col : passColumns - col - 1;
                        const uint8_t* densityRow =
                            densityOff ? nullptr : stream.maskRow(q % stream.maskRowCount());
                        const int64_t offset = int64_t{CountOpenHeadGroups(c.mask)} * i *
                                               TransferHeadColumnBytes(c.type, c.bits);
                        reference::Column packed = reference::Pack(request, planes, offset, densityRow);
                        for (int w = 0; w < block / 4; ++w) {
                            const uint32_t v = packed.words[w].value_or(0);
                            for (int k = 0; k < 4; ++k)
                                expected.push_back(static_cast<uint8_t>(v >> (8 * k)));
                        }
                    }
                    expected.resize(expected.size() + block, 0);

                    stream.BeginTransferPass(forward, 2, width, 1, probe);
                    int position = 0;
                    ASSERT_EQ(stream.FillLeadingBlank(buffer.data(), kBufferBytes, 2, &position), 1);
                    ASSERT_EQ(
                        stream.FillDataColumns(buffer.data(), kBufferBytes, &table, width, &position, probe),
                        1);
                    ASSERT_EQ(stream.FillTrailingBlank(buffer.data(), kBufferBytes, 1, &position), 1);
                    ASSERT_EQ(position, static_cast<int>(expected.size()));
                    ASSERT_EQ(blank.size(), expected.size());
                    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()))
                        << "channel " << channel << " column " << column << " slot " << slot << " row "
                        << row;
                    ASSERT_EQ(
                        std::memcmp(buffer.data() + position, untouched.data(), kBufferBytes - position), 0);

                    // A lone dot lands once (twice in the two halves of a one-bit column of types 22 to
                    // 25, up to four times in the overlapping sub-columns of the general packer), or
                    // not at all when its channel or row is not sent.
                    int ones = 0;
                    for (size_t i = 0; i < expected.size(); ++i)
                        ones += __builtin_popcount(buffer[i] ^ blank[i]);
                    const int most = c.type < 22 ? 4 : c.type <= 25 && c.bits == 1 ? 2 : 1;
                    ASSERT_LE(ones, most);
                    dotsSent += ones > 0;
                    *byte = 0;
                    std::memset(buffer.data(), kUntouched, static_cast<size_t>(position));
                }
            }
            EXPECT_EQ(stream.unpackedColumns(), 0);
        }
    }
    EXPECT_GT(dotsSent, 100);
}

}  // namespace
