#include "common/module_dir.h"

#include <ctime>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "common/date_util.h"

namespace {

// The tests run from the programs' folder, which the build fills with a copy of "model".
TEST(ModuleDir, IsTheProgramsFolderWithTrailingSlash) {
    const std::string dir = tvk::get_module_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(boost::filesystem::exists(dir + "common_module_dir_test"));
    EXPECT_TRUE(boost::filesystem::is_directory(dir + "model"));
    EXPECT_EQ(tvk::get_module_dir(), dir);
}

TEST(LocalDate, EightDigitsOfToday) {
    auto today = [] {
        const std::time_t now = std::time(nullptr);
        char text[16];
        std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
        return std::string(text);
    };
    // Taken on both sides of the call, so that a run across midnight accepts either day.
    const std::string before = today();
    const std::string date = quarn::local_date_string();
    const std::string after = today();
    EXPECT_TRUE(date == before || date == after) << date;
    EXPECT_EQ(date.size(), 8u);
}

}  // namespace
