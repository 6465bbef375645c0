// A test that needs a tool the machine may lack (strace, flock) skips
// without it, and says why; on CI (CI=true), whose set-up installs every
// such tool (scripts/ensure-tools), its lack is a failure instead, so that
// a test never quietly stops running there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vantrellis::testing {

inline bool on_ci()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace vantrellis::testing

// Ends the test: skipped for `why`, or failed on CI.
#define SKIP_FOR_LACK(why)                                                              \
    do {                                                                                \
        const std::string lacking_ = (why);                                             \
        if (::vantrellis::testing::on_ci())                                             \
            GTEST_FAIL() << lacking_ << " on CI, whose set-up installs it: not skipped"; \
        GTEST_SKIP() << lacking_;                                                       \
    } while (false)
