// The conversion of a pass allocates nothing: every operator new of this test program is counted while a
// pass is built and streamed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "nexlio/passdata/send_data.h"
#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"
#include "pass_job_fixture.h"
#include "reference_pass.h"
#include "support/temp_dir.h"
#include "trans_test_support.h"

namespace {
// Constant-initialised, so it is ready for allocations made before main. The tests compare two
// readings and not the absolute value, because gtest and the set-up code allocate too.
std::atomic<long> g_allocations{0};
}

void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    // Forwarding to the scalar form counts an array allocation once; adding to the counter here as
    // well would count it twice.
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A failed malloc goes back to the caller as null, since this form is noexcept and must not
    // throw.
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// The replaced operator new takes its memory from malloc, so the delete forms have to be replaced
// with it and end in free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

TEST(TransDataAllocation, StreamingAPassAllocatesNothing) {
    testing_support::ScopedDataHome home;
    nexlio::ScopedPackSettings settings(nexlio::PackSettings{});
    for (int type : {22, 23, 24, 25, 26}) {
        trans_test::StreamConfig c;
        c.type = type;
        c.mask = type == 22 ? 3 : type == 24 ? 15 : 1;
        c.colorBits = type == 26 ? 2 : 1;
        c.densityOff = type == 22 ? 0 : 1;
        // Set-up has to allocate something. If the replaced operators were not in use, the count
        // would stay at zero and the zero expected after streaming would prove nothing.
        long setUp = g_allocations.load();
        auto t = trans_test::MakeStream(c);
        EXPECT_GT(g_allocations.load() - setUp, 0) << "the count works";
        const int hcb = nexlio::TransferHeadColumnBytes(type, c.colorBits);
        pack_test::TestPlanes p(static_cast<size_t>(hcb) * nexlio::CountOpenHeadGroups(c.mask) * 64);
        p.Randomise(1, 4);
        std::vector<uint8_t> buffer(5000);
        t->BeginTransferPass(1, 3, 64, 2, 0);
        long before = g_allocations.load();
        // States 6, 7 and 8 are the leading, data and trailing runs, and 9 is a finished pass. A
        // writer returns 1 when its run is complete, which moves the state on, and 0 when the
        // buffer is full, which keeps the state for the next buffer.
        int state = 6;
        // The guard limits the pass to 1000 buffers, so a writer that makes no progress ends in a
        // failed check on the state instead of an endless loop.
        for (int guard = 0; state < 9 && guard < 1000; ++guard) {
            int position = 0;
            while (state < 9) {
                int r = state == 6   ? t->FillLeadingBlank(buffer.data(), 5000, 3, &position)
                        : state == 7 ? t->FillDataColumns(buffer.data(), 5000, &p.table, 64, &position, 0)
                                     : t->FillTrailingBlank(buffer.data(), 5000, 2, &position);
                if (r == 0) break;
                ++state;
            }
        }
        // A stream that stalled would allocate nothing either, so the zero below counts only
        // together with a finished pass.
        EXPECT_EQ(state, 9) << type;
        EXPECT_EQ(g_allocations.load() - before, 0) << type;
    }
}

// The whole conversion of a pass, BuildPass and the stream, in both directions, for the current heads
// with the groups their packers serve, both pixel depths, at 180 and 720 dpi, with and without the
// pass-touch masks: nothing is allocated once the job is set up.
using namespace nexlio;

class ConversionAllocationTest : public passdata_test::PassJobTest {};

TEST_F(ConversionAllocationTest, BuildingAndStreamingAPassAllocatesNothing) {
    int passes = 0;
    for (int type : {0, 3, 6, 7, 14, 22, 23, 24, 25, 26}) {
        for (int bits : {1, 2}) {
            for (int subSampling : {1, 4}) {
                for (int masks : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " bits " << bits << " sub-sampling "
                                                    << subSampling << " masks " << masks);
                    const int mask = type == 22 || type == 3 || type == 7 ? 3
                                     : type == 24 || type == 14           ? 15
                                                                          : 1;
                    Set(K_Printer_type, type);
                    Set(K_group_heads_open, mask);
                    Set(K_is_clear_pass_touch, masks);
                    job_.SetBitsPerPixel(bits);
                    const int width = subSampling * 40;
                    if (Prepare(width, 1, subSampling) != 1) continue;  // one-bit type 26
                    const int bandLines = job_.passRows;
                    const int storeLines = bandLines + job_.overlapRows;
                    job_.SetBandLines(bandLines, storeLines);
                    passdata_test::TestBand band(storeLines, job_.lineBytes);
                    std::mt19937 random(static_cast<uint32_t>(type));
                    for (int l = 0; l < storeLines; ++l) {
                        band.SetPlanes(l, 8);
                        for (int c = 0; c < 8; ++c) {
                            // Two random bytes ANDed leave each bit set with a chance of one in
                            // four, so the planes are sparse but not empty.
                            for (int64_t b = 0; b < job_.lineBytes; ++b)
                                band.Plane(l, c)[b] = static_cast<uint8_t>(random() & random());
                        }
                    }
                    nexlio::CTransData stream;
                    ASSERT_EQ(stream.InitTransfer(type, param_, nullptr), 1);
                    stream.SetColumnMode(bits);
                    int gaps[8] = {};
                    ASSERT_EQ(stream.BeginTransferJob(0, 0, subSampling, subSampling, 1, 0, gaps, gaps, gaps,
                                                      gaps, bandLines, bandLines / job_.passNum),
                              1);
                    // With width 160 and sub-sampling 4, a head with sub-sampled columns gets 160
                    // / 4 = 40 columns in a pass, and other heads get all 160.
                    const int columns = FindHeadType(type)->subSampledColumns ? width / subSampling : width;
                    std::vector<uint8_t> buffer(5000);

                    // Read after the band, the stream and the buffer exist but before the first
                    // BuildPass, so work put off until first use is counted as well.
                    const long before = g_allocations.load();
                    for (int pass = 0; pass < 4; ++pass) {
                        const nexlio::PassPlaneTable* table =
                            job_.BuildPass(band.Slots(), width, pass % subSampling, 0, 0);
                        ASSERT_NE(table, nullptr);
                        stream.BeginTransferPass(pass % 2, 3, columns, 2, pass);
                        int state = 6;
                        for (int guard = 0; state < 9 && guard < 1000; ++guard) {
                            int position = 0;
                            while (state < 9) {
                                int r = state == 6
                                            ? stream.FillLeadingBlank(buffer.data(), 5000, 3, &position)
                                        : state == 7
                                            ? stream.FillDataColumns(buffer.data(), 5000, table, columns,
                                                                     &position, pass)
                                            : stream.FillTrailingBlank(buffer.data(), 5000, 2, &position);
                                if (r == 0) break;
                                ++state;
                            }
                        }
                        ASSERT_EQ(state, 9);
                        ++passes;
                    }
                    EXPECT_EQ(g_allocations.load() - before, 0);
                }
            }
        }
    }
    // There are 10 * 2 * 2 * 2 = 80 combinations of four passes each. The floor of 208 passes
    // needs 52 of them, so the test fails if Prepare turns down more than 28 and the loop skips
    // them.
    EXPECT_GE(passes, 4 * 52);
}

}  // namespace
