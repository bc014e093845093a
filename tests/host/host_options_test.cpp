/*
 * Tests the host program's option parser through the message it returns and the options it fills
 * in. An empty message means that the arguments were taken; otherwise the exact wording is
 * compared.
 */
#include "host/host_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quarnhost::HostOptions;

// The program name goes in first, as in main's argv. Unlike there, no null pointer follows the
// last argument, so the count alone bounds the array.
std::string parse(std::vector<const char*> args, HostOptions& options) {
    args.insert(args.begin(), "quarnhost");
    return quarnhost::parse_options(static_cast<int>(args.size()), args.data(), options);
}

TEST(HostOptions, TemplateCardTypeAndBatchArguments) {
    HostOptions o;
    EXPECT_EQ(parse({"--template", "s.json", "--card-type", "6", "--out", "o", "--batch", "b", "scans", "x.jpg"}, o),
              "");
    EXPECT_EQ(o.templatePath, "s.json");
    EXPECT_EQ(o.cardType, 6);
    EXPECT_EQ(o.outDir, "o");
    EXPECT_EQ(o.batchName, "b");
    EXPECT_EQ(o.inputs, std::vector<std::string>({"scans", "x.jpg"}));
}

TEST(HostOptions, ReportsWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // A lone `--template` also lacks a card type, yet the missing value is what gets reported.
    const Case cases[] = {
        {{"--card-type", "6"}, "--template is required"},
        {{"--template", "s.json"}, "--card-type is required"},
        {{"--template", "s.json", "--card-type", "six"}, "--card-type needs an integer, not \"six\""},
        {{"--template"}, "--template needs a value"},
        {{"--template", "s.json", "--card-type", "6", "--fast"}, "unknown option --fast"},
    };
    for (const Case& c : cases) {
        HostOptions o;
        EXPECT_EQ(parse(c.args, o), c.error);
    }
}

TEST(HostOptions, HelpWins) {
    HostOptions o;
    // The card type is no integer and the template is missing, yet a later `--help` still gives no
    // error.
    EXPECT_EQ(parse({"--card-type", "x", "--help"}, o), "");
    EXPECT_TRUE(o.help);
}

}  // namespace
