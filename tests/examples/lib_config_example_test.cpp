// examples/lib_config.ini holds every key the library reads, each at its default, and
// docs/configuration.md describes every one of them.
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "../source_files.h"
#include "batch/lib_config.h"

namespace {

using quarn_test::read_source;
using quarn_test::source_path;

using Key = std::pair<std::string, std::string>;  // section, key

// The section and key of every look-up of the configuration reader.
std::set<Key> reader_keys() {
    const std::string code = read_source("batch/lib_config.cpp");
    // Sees a look-up only when section and key are both string literals on the object called
    // `reader`, parted by a comma and one space. A look-up written otherwise is missed.
    const std::regex lookup(R"re(reader\.Get\w+\("(\w+)", "(\w+)")re");
    std::set<Key> keys;
    // The set folds a key looked up twice into one entry.
    for (std::sregex_iterator it(code.begin(), code.end(), lookup), end; it != end; ++it) keys.insert({(*it)[1], (*it)[2]});
    return keys;
}

std::set<Key> file_keys(const std::string& text) {
    std::set<Key> keys;
    std::string section;
    const std::regex heading(R"(^\[(\w+)\]$)");
    // Takes only `key = value` with a space on each side of the equals sign; a line that opens
    // with a comment sign yields no key.
    const std::regex entry(R"(^(\w+) = .*$)");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // The section holds until the next heading, so `[a]`, `b = 1`, `c = 2` give {a, b} and {a,
        // c}.
        if (std::regex_match(line, m, heading)) section = m[1];
        if (std::regex_match(line, m, entry)) keys.insert({section, m[1]});
    }
    return keys;
}

TEST(LibConfigExample, HoldsEveryKeyTheLibraryReads) {
    const std::set<Key> reader = reader_keys();
    // Two empty sets would compare equal below, so a pattern that no longer finds the look-ups has
    // to fail here.
    ASSERT_GE(reader.size(), 7u);
    // Fails in both directions: for a key the example lacks and for one the library does not read.
    EXPECT_EQ(file_keys(read_source("examples/lib_config.ini")), reader);
}

TEST(LibConfigExample, EveryValueIsTheDefault) {
    LibConfig config;
    // Each field is moved off its default first, so one that init leaves untouched fails its
    // comparison below.
    config.protocol = !config.protocol;
    config.saveTempImg = !config.saveTempImg;
    config.useThreadsCreateMb += 5;
    config.ver += 1;
    config.hor += 1;
    config.draw = !config.draw;
    config.workers += 3;
    ASSERT_EQ(config.init(source_path("examples/lib_config.ini")), 0);
    const LibConfig defaults;
    EXPECT_EQ(config.protocol, defaults.protocol);
    EXPECT_EQ(config.saveTempImg, defaults.saveTempImg);
    EXPECT_EQ(config.useThreadsCreateMb, defaults.useThreadsCreateMb);
    EXPECT_EQ(config.ver, defaults.ver);
    EXPECT_EQ(config.hor, defaults.hor);
    EXPECT_EQ(config.draw, defaults.draw);
    EXPECT_EQ(config.workers, defaults.workers);
}

// docs/configuration.md names each key as `[section] key`.
TEST(LibConfigExample, EveryKeyIsDescribed) {
    const std::string doc = read_source("docs/configuration.md");
    ASSERT_FALSE(doc.empty());
    for (const Key& k : reader_keys())
        EXPECT_NE(doc.find("`[" + k.first + "] " + k.second + "`"), std::string::npos) << k.first << " " << k.second;
}

}  // namespace
