/*
 * Table-driven checks of three string helpers: splitting on a character, replacing text in place,
 * and finding the name prefix that a set of paths shares. Each test loops over its own rows with
 * EXPECT, so a failing row does not hide the rows after it.
 */
#include "common/string_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, DropsEmptyPieces) {
    struct Case {
        std::string text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"12,,13,", {"12", "13"}}, {"", {}}, {"7", {"7"}}, {",,", {}}, {",4,5", {"4", "5"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tvk::split(c.text, ','), c.pieces) << c.text;
}

TEST(ReplaceAll, ResumesAfterTheReplacement) {
    struct Case {
        std::string text, search, replacement, result;
    };
    // In the first row each "a" is replaced once, giving six; searching the replacement again
    // would find a new "a" every time and not end.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"abcabc", "bc", "", "aa"},
        {"abc", "", "x", "abc"},  // an empty search text changes nothing and ends
        {"", "a", "b", ""},
    };
    for (Case c : cases) {
        const std::string original = c.text;
        tvk::replace_all(c.text, c.search, c.replacement);
        EXPECT_EQ(c.text, c.result) << original << " / " << c.search;
    }
}

TEST(CommonNamePrefix, PrefixBeforeTheFirstUnderscore) {
    struct Case {
        std::vector<std::string> paths;
        bool found;
        std::string prefix;
    };
    const Case cases[] = {
        {{"out/00012_1.jpg", "out\\00012_2_b.jpg"}, true, "00012"},
        {{"out/00012_1.jpg", "x.jpg"}, false, ""},
        {{"out/00012_1.jpg", "out/00013_1.jpg"}, false, ""},
        {{"out/", "a_1.jpg"}, true, "a"},  // a folder has no file name and is skipped
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        // The preset value shows that a failed search leaves the caller's string as it was, not
        // cleared.
        std::string prefix = "unchanged";
        EXPECT_EQ(tvk::get_common_name_prefix(c.paths, prefix), c.found);
        EXPECT_EQ(prefix, c.found ? c.prefix : "unchanged");
    }
}

}  // namespace
