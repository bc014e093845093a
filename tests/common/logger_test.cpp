#include "common/logger.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void log_one_line_of_each_severity() {
    QLOG(Trace) << "t";
    QLOG(Debug) << "d";
    QLOG(Info) << "i " << 3;
    QLOG(Notice) << "n";
    QLOG(Warn) << "w";
    QLOG(Error) << "e";
    QLOG(Fatal) << "f";
}

// Runs first: the logger has its initial sink only until a test installs others.
TEST(Logger, BeforeAnySinksAreInstalledLinesGoToStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QLOG(Info) << "before the first batch";
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("] before the first batch\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("before the first batch"), std::string::npos) << out;
}

TEST(Logger, WritesTheLineFormatWithSeverityNamesAndFunctionLine) {
    const std::string path = "logger_test.log";
    std::remove(path.c_str());
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    log_one_line_of_each_severity();
    quarn::install_log_sinks({quarn::make_console_sink()});

    const std::string text = read_all(path);
    const char* names[] = {"Trace", "Debug", "Info", "Notice", "Warn", "Error", "Fatal"};
    for (const char* name : names) {
        std::regex line(std::string(R"(\[\d{2}:\d{2}:\d{2}\.\d{3} \d+\] \[)") + name +
                        R"(\] \[log_one_line_of_each_severity:\d+\] )");
        EXPECT_TRUE(std::regex_search(text, line)) << name << " in:\n" << text;
    }
    EXPECT_NE(text.find("] i 3\n"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
