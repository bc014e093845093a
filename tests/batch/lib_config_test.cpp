/*
 * Checks how LibConfig::init turns ini text into fields and a return code. Each test writes its
 * input into its own temporary folder, then compares the code (0 for a file that was read, -1 for
 * one that was not) and the resulting fields.
 */
#include "batch/lib_config.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

struct Case {
    const char* what;
    const char* text;
    int code;
    bool draw;
};

const Case kCases[] = {
    {"draw on", "[DrawOut]\ndraw=true\n", 0, true},
    {"names ignore case, 1 is true", "[drawout]\nDraw=1\n", 0, true},
    {"draw off", "[DrawOut]\ndraw=false\n", 0, false},
    {"a syntax error does not stop the reading", "; one\n\nthis line is not ini\n[DrawOut]\ndraw=true\n", 0, true},
    {"unparsable value keeps the default", "[DrawOut]\ndraw=perhaps\n", 0, false},
    {"other sections are ignored", "[Other]\ndraw=true\n", 0, false},
};

TEST(LibConfig, ReadsDrawFromTheFile) {
    TempFolder dir;
    for (const Case& c : kCases) {
        const std::string path = dir / "lib_config.ini";
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before init opens the path.
        std::ofstream(path) << c.text;
        // A fresh object per case: a draw left true by an earlier row would break the rows
        // expecting the default.
        LibConfig config;
        EXPECT_EQ(config.init(path), c.code) << c.what;
        EXPECT_EQ(config.draw, c.draw) << c.what;
    }
}

TEST(LibConfig, KeepsEveryKeyItAccepts) {
    TempFolder dir;
    const std::string path = dir / "lib_config.ini";
    // Values differ from the defaults, so a skipped key shows: protocol starts true,
    // useThreadsCreateMb at -1.
    std::ofstream(path) << "[protocol]\nsetting=false\n[config]\nsaveTempImg=yes\nuseThreadsCreateMb=7\nworkers=3\n"
                           "[TK]\nver=1.5\nhor=-2.25\n[DrawOut]\ndraw=on\n";
    LibConfig config;
    ASSERT_EQ(config.init(path), 0);
    EXPECT_FALSE(config.protocol);
    EXPECT_TRUE(config.saveTempImg);
    EXPECT_EQ(config.useThreadsCreateMb, 7);
    EXPECT_EQ(config.workers, 3);
    EXPECT_DOUBLE_EQ(config.ver, 1.5);
    EXPECT_DOUBLE_EQ(config.hor, -2.25);
    EXPECT_TRUE(config.draw);
}

TEST(LibConfig, FileThatCannotBeReadIsNotReportedAsRead) {
    TempFolder dir;
    LibConfig config;
    EXPECT_EQ(config.init(dir / "missing.ini"), -1);
    // A folder opens like an empty file on this platform; it is still not a configuration file.
    boost::filesystem::create_directory(dir / "lib_config.ini");
    EXPECT_EQ(config.init(dir / "lib_config.ini"), -1);
    // Both failed calls used this one object, so neither may have changed a default.
    EXPECT_TRUE(config.protocol);
    EXPECT_FALSE(config.saveTempImg);
    EXPECT_EQ(config.useThreadsCreateMb, -1);
    EXPECT_FALSE(config.draw);
}

}  // namespace
