/*
 * Checks which print jobs PrepareJob accepts and which it refuses, and that LastRefusal gives the
 * expected reason. The tests write settings into the fixture's param_, set the bits per pixel on
 * job_ itself, and then prepare the job, so both must be in place before the call. GoogleTest
 * builds a new fixture for each test, but inside a test param_ and job_ carry over from one case
 * to the next. A case must therefore set or restore whatever an earlier one changed. The first
 * test covers bad settings and sizes, the later ones accepted set-ups, jobs no packer serves, and
 * sub-sampling.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nexlio/passdata/pack_settings.h"
#include "pass_job_fixture.h"

namespace {

using namespace nexlio;
using passdata_test::PassJobTest;
using R = PassJobRefusal;

// One job that must be refused. setUp changes param_ first; width, interleave and subSampling are
// then passed to PrepareJob directly, while bitsPerPixel goes through SetBitsPerPixel.
struct RefusalCase {
    const char* name;
    std::function<void(PassJobTest&)> setUp;
    int width, interleave, subSampling, bitsPerPixel;
    R refusal;
};

// Set is protected in the fixture, and C++ does not let a derived class call it through a
// PassJobTest reference. Key makes it public, so the lambdas stored in the case table can reach
// it.
class JobCheckTest : public PassJobTest {
  public:
    void Key(int key, int value) { Set(key, value); }
};

TEST_F(JobCheckTest, EveryRefusalReturnsZeroAndAllocatesNothing) {
    // Turns a list of key and value pairs into a setUp function that applies them in order. An
    // empty list gives a function that changes nothing, for cases whose fault is in the arguments.
    auto keys = [](std::initializer_list<std::pair<int, int>> list) {
        // The pairs are copied into a vector because the array behind an initializer_list is gone
        // by the time the loop calls the function.
        return [values = std::vector<std::pair<int, int>>(list)](PassJobTest& test) {
            // The cast is valid because the loop passes *this, and the class TEST_F generates
            // derives from JobCheckTest.
            for (auto [key, value] : values) static_cast<JobCheckTest&>(test).Key(key, value);
        };
    };
    const int bigDistance = 1 << 28;
    // Rows that set no printer type use the default, type 23 with one group. The group setting is
    // a bit mask: 5 is binary 101, groups 0 and 2 without group 1, and is refused as if no group
    // were open, while 3, 7 and 15 open two, three and four groups.
    const RefusalCase cases[] = {
        {"type 15", keys({{K_Printer_type, 15}}), 64, 1, 1, 1, R::UnknownHeadType},
        {"type 16", keys({{K_Printer_type, 16}}), 64, 1, 1, 1, R::UnknownHeadType},
        {"type -1", keys({{K_Printer_type, -1}}), 64, 1, 1, 1, R::UnknownHeadType},
        {"type 28", keys({{K_Printer_type, 28}}), 64, 1, 1, 1, R::UnknownHeadType},
        {"groups 0 and 2", keys({{K_group_heads_open, 5}}), 64, 1, 1, 1, R::NoOpenGroups},
        {"no group", keys({{K_group_heads_open, 0}}), 64, 1, 1, 1, R::NoOpenGroups},
        {"type 23 two groups", keys({{K_group_heads_open, 3}}), 64, 1, 1, 1, R::TooManyGroups},
        {"type 22 three groups", keys({{K_Printer_type, 22}, {K_group_heads_open, 7}}), 64, 1, 1, 1,
         R::TooManyGroups},
        {"type 4 four groups", keys({{K_Printer_type, 4}, {K_group_heads_open, 15}}), 64, 1, 1, 1,
         R::TooManyGroups},
        {"pass_num 0", keys({{K_pass_num, 0}}), 64, 1, 1, 1, R::PassNumNotPositive},
        {"pass_num -2", keys({{K_pass_num, -2}}), 64, 1, 1, 1, R::PassNumNotPositive},
        {"interleave 0", keys({}), 64, 0, 1, 1, R::InterleaveNotPositive},
        {"interleave -3", keys({}), 64, -3, 1, 1, R::InterleaveNotPositive},
        {"sub-sampling 0", keys({}), 64, 1, 0, 1, R::SubSamplingNotPositive},
        {"3 bits", keys({}), 64, 1, 1, 3, R::BitsPerPixelUnsupported},
        {"width 0", keys({}), 0, 1, 1, 1, R::WidthNotPositive},
        {"begin -10", keys({{K_Printer_type, 3}, {K_printhead_begin_not_use, -10}}), 64, 1, 1, 1,
         R::NegativeRows},
        {"end -1", keys({{K_Printer_type, 3}, {K_printhead_end_not_use, -1}}), 64, 1, 1, 1, R::NegativeRows},
        {"group overlap -5",
         keys({{K_Printer_type, 3}, {K_group_heads_open, 3}, {K_group_heads_overlap, -5}}), 64, 1, 1, 1,
         R::NegativeRows},
        {"overlap rows -3", keys({{K_Printer_type, 3}, {K_is_clear_pass_touch, 1}, {K_clear_pass_touch, -3}}),
         64, 1, 1, 1, R::NegativeRows},
        {"level -1", keys({{K_is_clear_pass_touch, -1}}), 64, 1, 1, 1, R::PassTouchSettings},
        {"touch rows 0",
         keys({{K_Printer_type, 3}, {K_is_clear_pass_touch, 1}, {K_clear_pass_touch_height, 0}}), 64, 1, 1, 1,
         R::PassTouchSettings},
        {"type 10 one group", keys({{K_Printer_type, 10}, {K_group_heads_open, 1}}), 64, 1, 1, 1,
         R::TooFewGroups},
        {"type 14 one pair", keys({{K_Printer_type, 14}, {K_group_heads_open, 3}}), 64, 1, 1, 1,
         R::TooFewGroups},
        {"touch rows -4",
         keys({{K_Printer_type, 3}, {K_is_clear_pass_touch, 1}, {K_clear_pass_touch_height, -4}}), 64, 1, 1,
         1, R::PassTouchSettings},
        {"touch width", keys({{K_is_clear_pass_touch, 1}, {K_clear_pass_touch_width, 1 << 20}}), 64, 1, 1, 1,
         R::PassTouchSettings},
        {"begin 600", keys({{K_Printer_type, 3}, {K_printhead_begin_not_use, 600}}), 64, 1, 1, 1,
         R::PassRowsNotPositive},
        {"overlap wider than the head",
         keys({{K_Printer_type, 3}, {K_is_clear_pass_touch, 1}, {K_clear_pass_touch, 600}}), 64, 1, 1, 1,
         R::PassRowsNotPositive},
        {"type 0 more passes than rows", keys({{K_Printer_type, 0}, {K_pass_num, 200}}), 64, 1, 1, 1,
         R::StepRowsNotPositive},
        {"type 23 no media step", keys({{K_pass_num, 91}}), 64, 1, 1, 1, R::StepRowsNotPositive},
        {"vertical test, more passes than rows", keys({{K_pass_num, 46}}), 64, 4, 1, 1,
         R::StepRowsNotPositive},
        {"wide line", keys({{K_Printer_type, 3}, {K_group_heads_open, 15}}), 1 << 30, 1, 1, 1,
         R::BufferTooLarge},
        {"wide colour block",
         keys({{K_Printer_type, 3},
               {K_group_heads_open, 15},
               {K_paint_color_block, 1},
               {K_paint_color_block_width, -1}}),
         64, 1, 1, 1, R::BufferTooLarge},
        {"far head", keys({{K_distance_color_0_color_1, bigDistance}}), 64, 1, 1, 1, R::BufferTooLarge},
        {"large masks",
         keys({{K_Printer_type, 3},
               {K_is_clear_pass_touch, 1},
               {K_clear_pass_touch_height, 5000},
               {K_clear_pass_touch_width, 65536}}),
         64, 1, 1, 2, R::MaskTooLarge},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults, so a refusal comes from that row's settings and not
        // from those of the row before.
        CPrintParam saved = param_;
        // Without this the null checks below could pass on a refusal that leaves old buffers in
        // place. It also shows that a job is accepted again after the previous refusal.
        ASSERT_EQ(Prepare(), 1);  // a job that held buffers before
        c.setUp(*this);
        job_.SetBitsPerPixel(c.bitsPerPixel);
        // The fifth argument is the vertical test flag, so only the row with interleave 4 runs as
        // a vertical test.
        EXPECT_EQ(job_.PrepareJob(param_, c.width, c.interleave, 0, c.interleave == 4, 0, c.subSampling), 0);
        EXPECT_EQ(job_.LastRefusal(), c.refusal) << PassJobRefusalText(job_.LastRefusal());
        EXPECT_EQ(job_.passBuffer, nullptr);
        EXPECT_EQ(job_.passTouchMaskA, nullptr);
        EXPECT_EQ(job_.passTouchMaskB, nullptr);
        // After a refusal there is no buffer to build into, so BuildPass has to give null.
        EXPECT_EQ(job_.BuildPass(nullptr, 64, 0, 0, 0), nullptr);
        param_ = saved;
        // The bit depth is kept in job_, so restoring param_ does not reset it; the 3-bit row
        // would otherwise spoil the Prepare of the next one.
        job_.SetBitsPerPixel(1);
    }
}

TEST_F(JobCheckTest, ThePartsWorkedConfigurationsStayAccepted) {
    ASSERT_EQ(Prepare(), 1);  // the defaults: type 23, one group
    EXPECT_EQ(job_.LastRefusal(), R::None);
    struct Case {
        // groups is the bit mask, not a count: 1, 3, 7 and 15 open one, two, three and four
        // groups.
        int type, groups;
    };
    // Several rows sit just inside limits tested above: type 4 is accepted with mask 7 and refused
    // with 15, type 10 accepted with 3 and refused with 1.
    for (Case c :
         {Case{7, 3}, Case{10, 3}, Case{11, 3}, Case{13, 3}, Case{21, 3}, Case{22, 3}, Case{24, 15},
          Case{14, 15}, Case{0, 15}, Case{4, 7}, Case{6, 1}, Case{12, 1}, Case{17, 15}, Case{19, 7}}) {
        Set(K_Printer_type, c.type);
        Set(K_group_heads_open, c.groups);
        Set(K_is_clear_pass_touch, 1);
        EXPECT_EQ(Prepare(), 1) << c.type << " " << PassJobRefusalText(job_.LastRefusal());
    }
    // A staggered pair takes a mask row per overlap row, as the single heads do: one row serves.
    Set(K_Printer_type, 7);
    Set(K_group_heads_open, 3);
    // The smallest height that can pass, as 0 is refused in the table above. The pass touch
    // setting is still on from the loop.
    Set(K_clear_pass_touch_height, 1);
    EXPECT_EQ(Prepare(), 1) << PassJobRefusalText(job_.LastRefusal());
}

TEST_F(JobCheckTest, JobsWhosePackerSendsNothingAreRefused) {
    // The builders lay these out, but every transfer column would go out blank.
    struct Case {
        int type, groups, bitsPerPixel;
    };
    // Mask 6 opens the neighbouring groups 1 and 2, so type 2 gets past the open group check that
    // stops mask 5 and fails only for want of a packer.
    for (Case c :
         {Case{22, 1, 1}, Case{27, 1, 2}, Case{27, 3, 1}, Case{26, 1, 1}, Case{2, 6, 1}, Case{24, 3, 1}}) {
        Set(K_Printer_type, c.type);
        Set(K_group_heads_open, c.groups);
        job_.SetBitsPerPixel(c.bitsPerPixel);
        EXPECT_EQ(Prepare(), 0) << c.type;
        EXPECT_EQ(job_.LastRefusal(), R::NotPacked) << c.type;
        EXPECT_EQ(job_.passBuffer, nullptr) << c.type;
    }
    // Type 22 packs only with a pack shift of 0 to 2.
    Set(K_Printer_type, 22);
    Set(K_group_heads_open, 3);
    job_.SetBitsPerPixel(1);
    {
        // The third field is the pack shift. The settings last as long as this object, hence the
        // inner block.
        ScopedPackSettings shift3(PackSettings{0, 0, 3, 0});
        EXPECT_EQ(Prepare(), 0);
        EXPECT_EQ(job_.LastRefusal(), R::NotPacked);
    }
    // The same job is accepted once the shift is back, so the shift alone caused the refusal.
    EXPECT_EQ(Prepare(), 1);
}

TEST_F(JobCheckTest, SubSamplingIsRefusedWhereTheBuilderWritesEveryColumn) {
    // The stream sends width / sub-sampling columns of a pass. A plain head type's builder writes all
    // width columns whatever the sub-sampling, so at 720 dpi (sub-sampling 4) every pass would send the
    // first quarter of the line (the resolution set-up never sub-samples them); the heads of types 13
    // and 22 to 27 build one sub-sampled block per pass.
    struct Case {
        int type, groups, subSampling;
        R refusal;
    };
    for (Case c : {Case{24, 15, 4, R::None}, Case{24, 15, 2, R::None}, Case{3, 1, 2, R::NotSubSampled},
                   Case{10, 3, 4, R::NotSubSampled}, Case{24, 15, 1, R::None}, Case{22, 3, 4, R::None},
                   Case{23, 1, 4, R::None}, Case{26, 1, 2, R::None}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sub-sampling " << c.subSampling);
        Set(K_Printer_type, c.type);
        Set(K_group_heads_open, c.groups);
        // Type 26 packs only two-bit columns; with one bit it would be refused as NotPacked,
        // whatever the sub-sampling.
        job_.SetBitsPerPixel(c.type == 26 ? 2 : 1);
        EXPECT_EQ(Prepare(64, 1, c.subSampling), c.refusal == R::None ? 1 : 0);
        EXPECT_EQ(job_.LastRefusal(), c.refusal);
    }
    // A pass that is only built (no stream) may take it.
    job_.packingCheck = false;
    // The loop ends on type 26 with two bits, so type, groups and depth are all set again.
    Set(K_Printer_type, 3);
    Set(K_group_heads_open, 1);
    job_.SetBitsPerPixel(1);
    // With packingCheck on, this head type was refused above at sub-sampling 2.
    EXPECT_EQ(Prepare(64, 1, 4), 1);
}

}  // namespace
