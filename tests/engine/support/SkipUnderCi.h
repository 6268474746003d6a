// A test that cannot run here (no rights to mount, say) is skipped with the reason; under CI a
// skipped test would hide a regression, so there it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define SKIP_OR_FAIL_UNDER_CI(why)                        \
  do {                                                    \
    const char *ci = std::getenv("CI");                   \
    if (ci && std::string(ci) == "true") FAIL() << (why); \
    GTEST_SKIP() << (why);                                \
  } while (false)
