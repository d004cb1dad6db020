// The review's six jobs (128 px x 96 lines of eight-plane noise on the sample machine) and its three that
// print exactly at 180 x 180, through SendALine and the host-stream exports: their figures are printed for
// the results of the table (heads that do not print all eight rows refuse the review's picture); at 180 x
// 180 the rows the heads print must print exactly. And, for finding a fault, one case of
// the table with the fit of each of its passes (MEDIA_CASE=<case name>).
#include <gtest/gtest.h>

#include <cstdlib>

#include "in_process_printer.h"
#include "table_cases.h"

namespace {

using namespace media_table;
using testing_support::MediaPicture;

struct ReviewJob {
    const char* name;
    int type, x, y, bits;
};

TEST(Calibration, ReviewJobs) {
    const ReviewJob jobs[] = {
        {"type 23, 720 x 720, one-bit", 23, 720, 720, 1}, {"type 25, 720 x 720, one-bit", 25, 720, 720, 1},
        {"type 22, 720 x 720, one-bit", 22, 720, 720, 1}, {"type 23, 720 x 720, two-bit", 23, 720, 720, 2},
        {"type 23, 360 x 360, one-bit", 23, 360, 360, 1}, {"type 0, 360 x 360, one-bit", 0, 360, 360, 1},
        {"type 23, 180 x 180, one-bit", 23, 180, 180, 1}, {"type 25, 180 x 180, one-bit", 25, 180, 180, 1},
        {"type 0, 180 x 180, one-bit", 0, 180, 180, 1}};
    for (const ReviewJob& job : jobs) {
        Settings s;
        s.type = job.type;
        s.groups = NaturalGroups(job.type);
        s.x = job.x, s.y = job.y, s.bits = job.bits;
        const unsigned carried = testing_support::CarriedPlanes(MediaJobOf(s));
        const MediaPicture review = testing_support::NoisePicture(128, 96, job.bits, 0xFF, 43);
        const MediaPicture own = testing_support::NoisePicture(128, 96, job.bits, carried, 43);
        for (Path path : {Path::SendALine, Path::HostStream}) {
            const char* pathName = path == Path::SendALine ? "SendALine" : "host stream";
            InProcessPrinter printer(s);
            const Printed printed = printer.Print(s, review, path, 8);
            if (carried != 0xFF) {
                // The review's picture fills all eight rows; ink for a row that no head prints is refused:
                // at the host stream's begin, at the plain export's first such line.
                if (path == Path::HostStream) {
                    std::printf("%s, %s: %s", job.name, pathName, printed.begun.said.c_str());
                    EXPECT_FALSE(printed.begun.started) << job.name;
                    EXPECT_NE(printed.begun.said.find("would not get all of the job's ink"), std::string::npos);
                } else {
                    std::printf("%s, %s: %d lines refused\n", job.name, pathName, printed.linesRefused);
                    EXPECT_GT(printed.linesRefused, 0) << job.name;
                    EXPECT_FALSE(printed.ended) << job.name;
                }
            } else {
                ASSERT_TRUE(printed.begun.started) << job.name << ": " << printed.begun.said;
                const auto report = testing_support::CheckMedia(MediaJobOf(s), review, printed.passes);
                std::printf("%s, %s: %s\n", job.name, pathName, report.Summary().c_str());
            }
            // The rows the heads print must print exactly at 180 x 180.
            if (job.x != 180 || path == Path::HostStream) continue;
            InProcessPrinter again(s);
            const Printed own_printed = again.Print(s, own, path, 8);
            ASSERT_TRUE(own_printed.begun.started) << job.name << ": " << own_printed.begun.said;
            std::vector<testing_support::PassFit> fits;
            const auto report = testing_support::CheckMedia(MediaJobOf(s), own, own_printed.passes, &fits);
            if (std::getenv("MEDIA_FITS")) std::printf("%s", testing_support::Describe(fits).c_str());
            EXPECT_TRUE(report.Exact()) << job.name << ": " << report.Summary();
        }
    }
}

// One case of the table, with each pass's fit.
TEST(Calibration, Detail) {
    const char* name = std::getenv("MEDIA_CASE");
    if (!name) GTEST_SKIP() << "MEDIA_CASE names no case";
    for (auto cases : {CrossCases(), SettingCases()}) {
        for (TableCase& c : cases) {
            if (CaseName(c) != name) continue;
            const MediaPicture picture = PictureOf(c);
            InProcessPrinter printer(c.s);
            const Printed printed = printer.Print(c.s, picture, c.path, c.colors);
            std::vector<testing_support::PassFit> fits;
            const auto report = testing_support::CheckMedia(MediaJobOf(c.s), picture, printed.passes, &fits);
            std::printf("%s\n%s", report.Summary().c_str(), testing_support::Describe(fits).c_str());
            for (int p = 0; p < 8; ++p)
                std::printf("plane %d: %lld of %lld in place\n", p,
                            static_cast<long long>(report.inPlaceOfPlane[p]),
                            static_cast<long long>(report.dotsOfPlane[p]));
        }
    }
}

}  // namespace
