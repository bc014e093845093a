/*
 * Pins the exact text that api_get_version returns to its callers.
 */
#include "quarncore.h"

#include <string>

#include <gtest/gtest.h>

TEST(Version, IsOneZeroOne) { EXPECT_EQ(std::string(api_get_version()), "1.0.1"); }
