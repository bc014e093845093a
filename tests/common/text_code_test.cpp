/*
 * Pins down what code_convert promises between UTF-8 and GB2312: the result is the number of bytes
 * written, or -1 on failure, and no terminator is added. Where a test must show which bytes stayed
 * untouched, it fills the buffer with a guard value first.
 */
#include "common/text_code.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr char kGuard = 0x7f;

TEST(CodeConvert, Utf8ChineseToGb2312) {
    const std::string in = "中文";
    char out[16];
    std::memset(out, 0, sizeof out);
    const int n = tvk::code_convert("utf-8", "gb2312", in.data(), in.size(), out, sizeof out);
    // Two characters of two bytes each. This has to be an ASSERT, because a result of -1 would
    // turn into a huge length in the string built next.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(out, n), std::string("\xD6\xD0\xCE\xC4"));
}

TEST(CodeConvert, AsciiKeepsItsBytesAndLength) {
    const std::string in = "ZK2024-0017";
    char out[32];
    const int n = tvk::code_convert("utf-8", "gb2312", in.data(), in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), in);
}

TEST(CodeConvert, FailsCleanly) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::string in;
        size_t capacity;
    };
    // The third row needs 8 bytes and has 5, so the third character no longer fits.
    const Case cases[] = {
        {"character outside GB2312", "utf-8", "gb2312", "A\xF0\x9F\x98\x80", 8},
        {"truncated UTF-8 sequence", "utf-8", "gb2312", "\xE4\xB8", 8},
        {"output does not fit", "utf-8", "gb2312", "中文中文", 5},
        {"unknown charset", "utf-8", "no-such-charset", "abc", 8},
    };
    for (const Case& c : cases) {
        char out[16];
        std::memset(out, kGuard, sizeof out);
        EXPECT_EQ(tvk::code_convert(c.from, c.to, c.in.data(), c.in.size(), out, c.capacity), -1) << c.name;
        // Nothing written past the capacity.
        for (size_t i = c.capacity; i < sizeof out; ++i) EXPECT_EQ(out[i], kGuard) << c.name << " byte " << i;
    }
}

TEST(CodeConvert, ExactFitWritesNoTerminator) {
    const std::string in = "中文";
    char out[6];
    std::memset(out, kGuard, sizeof out);
    EXPECT_EQ(tvk::code_convert("utf-8", "gb2312", in.data(), in.size(), out, 4), 4);
    // Index 4 is the first byte past the capacity passed in.
    EXPECT_EQ(out[4], kGuard);
}

TEST(CodeConvert, EmptyInputGivesZeroBytes) {
    char out[4];
    EXPECT_EQ(tvk::code_convert("utf-8", "gb2312", "", 0, out, sizeof out), 0);
}

}  // namespace
