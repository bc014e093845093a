/*
 * Checks the path, file and small formatting helpers. The string helpers run on literal tables
 * that mix both separators, while the folder and file helpers work on real files below a temporary
 * folder that the FolderHelpers fixture names before each test and deletes afterwards.
 */
#include "common/path_util.h"

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;

TEST(JoinPath, PutsOneSeparatorBetween) {
    struct Case {
        std::string folder, name, joined;
    };
    const Case cases[] = {
        {"out", "a.jpg", "out/a.jpg"},
        {"out/", "a.jpg", "out/a.jpg"},
        {"out\\", "a.jpg", "out\\a.jpg"},
        {"", "a.jpg", "a.jpg"},  // stays relative, never under the root
        {"/", "a.jpg", "/a.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder;
}

TEST(ParentDir, AtEitherSeparator) {
    struct Case {
        std::string path, parent;
    };
    // The cut is at the last separator of either kind, and a doubled separator goes as a whole. A
    // path without a separator comes back unchanged, and the root stays the root instead of
    // becoming empty.
    const Case cases[] = {
        {"a/b/c.jpg", "a/b"}, {"a\\b\\c.jpg", "a\\b"}, {"a/b\\c.jpg", "a/b"}, {"a/b/", "a/b"},
        {"/a", "/"},          {"c.jpg", "c.jpg"},      {"a//c.jpg", "a"},     {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_parent_dir(c.path), c.parent) << c.path;
}

TEST(EndsWithSeparator, EitherSeparator) {
    EXPECT_TRUE(ends_with_separator("a/"));
    EXPECT_TRUE(ends_with_separator("a\\"));
    EXPECT_FALSE(ends_with_separator("a"));
    EXPECT_FALSE(ends_with_separator(""));
}

class FolderHelpers : public ::testing::Test {
protected:
    // Only a unique name is chosen here; the folder itself does not exist yet, so a test that
    // needs it creates it first.
    void SetUp() override {
        root = (fs::temp_directory_path() / fs::unique_path("quarn-path-%%%%-%%%%")).string();
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        boost::system::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string root;
};

TEST_F(FolderHelpers, CreatesMissingParentsOnce) {
    const std::string deep = join_path(root, "a/b/c");
    EXPECT_TRUE(create_dir_if_missing(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(create_dir_if_missing(deep));  // exists already
    EXPECT_FALSE(create_dir_if_missing(""));
}

TEST_F(FolderHelpers, FolderUnderAFileRaises) {
    ASSERT_TRUE(create_dir_if_missing(root));
    const std::string file = join_path(root, "file");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line uses it.
    std::ofstream(file) << "x";
    EXPECT_THROW(create_dir_if_missing(join_path(file, "sub")), fs::filesystem_error);
}

TEST_F(FolderHelpers, RemovesAndRenamesFilesThatExist) {
    ASSERT_TRUE(create_dir_if_missing(root));
    const std::string a = join_path(root, "a.txt");
    const std::string b = join_path(root, "b.txt");
    // A missing file counts as success for removal but as failure for renaming.
    EXPECT_TRUE(remove_file_if_exists(a));  // nothing to remove
    EXPECT_FALSE(rename_file_if_exists(a, b));
    std::ofstream(a) << "x";
    EXPECT_TRUE(rename_file_if_exists(a, b));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(remove_file_if_exists(b));
    EXPECT_FALSE(fs::exists(b));
}

TEST(Format05d, PadsToFiveDigits) {
    // Five is a minimum width: longer numbers are not cut.
    EXPECT_EQ(format_05d(7), "00007");
    EXPECT_EQ(format_05d(123456), "123456");
}

TEST(FlattenVector, ConcatenatesInOrder) {
    EXPECT_EQ(flatten_vector({{1, 2}, {}, {3}}), std::vector<int>({1, 2, 3}));
}

}  // namespace
