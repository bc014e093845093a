// The diagnostic exports: the platform lines, the code readers' self test without a display, and
// making a folder.
#include "quarncore.h"

#include <cstdlib>
#include <fstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "temp_folder.h"
#include "tools/sheetgen/code_drawing.h"

namespace fs = boost::filesystem;

namespace {

TEST(Diagnostics, SystemAndCompilerLinesNameThisPlatformsMacros) {
    // The capture has to be open before the call and is ended by GetCapturedStdout, so the text
    // holds this call's output and nothing printed earlier.
    testing::internal::CaptureStdout();
    api_cout_system_compiler();
    const std::string out = testing::internal::GetCapturedStdout();
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so __clang__ has to be tested first; the other way round a
    // clang build would expect the GNUC line.
    EXPECT_EQ(out, "system:__linux__\ncompiler:__clang__\n");
#else
    EXPECT_EQ(out, "system:__linux__\ncompiler:__GNUC__\n");
#endif
}

TEST(Diagnostics, MatTestWithoutADisplayStillReturns) {
    TempFolder dir;
    cv::Mat img(160, 160, CV_8UC1, cv::Scalar(255));
    quarn::sheetgen::draw_qrcode(img, quarn::sheetgen::Box{0, 0, 160, 160}, "quarn-diagnostic");
    const std::string path = dir / "qr.png";
    cv::imwrite(path, img);
    // With both variables unset no window can open, even when the tests run on a desktop. The
    // change lasts for the rest of the process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& p : {path, dir / "missing.png"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(api_mat_test(p), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        // rfind with position 0 can only match at the very start, so this is a prefix test: the
        // file line has to be printed first.
        EXPECT_EQ(out.rfind(" file: " + p + "\n", 0), 0u) << out;
        EXPECT_NE(out.find("catch error!"), std::string::npos) << out;  // the window, or the empty image
        // Both paths must return 0 and print the error line, but only the drawn code can be read
        // back; the missing file has nothing to decode.
        if (p == path) {
            EXPECT_NE(out.find("zbar code res is : quarn-diagnostic"), std::string::npos) << out;
        }
    }
}

// Before any processing call the logger writes to standard error.
TEST(Diagnostics, BoostTestMakesTheFolderAndLogsIt) {
    TempFolder dir;
    const std::string missing = dir / "a/b/c";
    testing::internal::CaptureStderr();
    EXPECT_EQ(api_boost_test(missing), 0);
    EXPECT_EQ(api_boost_test(missing), 0);  // already there: nothing to make
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(missing));
    // What follows the colon is left out of the match, so the check does not depend on it.
    EXPECT_NE(log.find("] [Info] [api_boost_test:"), std::string::npos) << log;
    EXPECT_NE(log.find("] " + missing + " crate succ\n"), std::string::npos) << log;
}

TEST(Diagnostics, BoostTestReportsAFolderThatCannotBeMade) {
    TempFolder dir;
    const std::string file = dir / "a-file";
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // the calls. Being a plain file, it cannot have a folder "below" made under it.
    std::ofstream(file) << "x";
    for (const std::string& p : {file + "/below", std::string()}) {
        testing::internal::CaptureStderr();
        int code = 0;
        // EXPECT_NO_THROW takes a statement, so the result leaves it through code, declared
        // outside.
        EXPECT_NO_THROW(code = api_boost_test(p)) << p;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, quarn::kBoostTestFolderMissing) << p;
        EXPECT_NE(log.find("] [Fatal] [api_boost_test:"), std::string::npos) << log;
        EXPECT_EQ(log.find("crate succ"), std::string::npos) << log;
    }
}

}  // namespace
