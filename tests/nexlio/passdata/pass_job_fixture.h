// A parameter record with the defaults (no "config.ini" in a fresh data folder) and a pass builder to
// prepare jobs from it.
#pragma once

#include <gtest/gtest.h>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/send_data.h"
#include "support/head_distances.h"
#include "support/temp_dir.h"

namespace passdata_test {

class PassJobTest : public ::testing::Test {
  protected:
    testing_support::ScopedDataHome home_;
    nexlio::CPrintParam param_;
    nexlio::CSendData job_;

    PassJobTest() {
        job_.SetMaskSeed(7);
        // No head gaps or colour distances unless a test sets them.
        testing_support::ZeroHeadDistances(param_);
    }

    void Set(int key, int value) { param_.SetParamByIndex(key, value); }

    int Prepare(int width = 64, int interleave = 1, int subSampling = 1, int vertTest = 0, int mirror = 0) {
        return job_.PrepareJob(param_, width, interleave, 0, vertTest, mirror, subSampling);
    }
};

}  // namespace passdata_test
