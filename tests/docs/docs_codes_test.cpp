// The documents stay in step with the code: the README is a short front door; every code that
// quarncore.h gives for an entry, every paper status and every choice state has a row in the
// document of its entry; and every document a document links to is there.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../source_files.h"

namespace fs = boost::filesystem;

namespace {

using quarn_test::read_file;
using quarn_test::read_source;
using quarn_test::source_path;

// A final newline adds no empty line, while blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". Callers rely on that for line positions and for seeing where a comment block
// ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Docs, ReadmeIsAShortFrontDoorThatStartsWithTheTwoCommands) {
    const std::vector<std::string> readme = lines_of(read_source("README.md"));
    EXPECT_LE(readme.size(), 150u);
    // The indexes 2 to 4 below need five lines, so a shorter README has to stop the test here.
    ASSERT_GE(readme.size(), 5u);
    EXPECT_EQ(readme[2], "```sh");
    // rfind with position 0 can match only at the start, which makes this a prefix test: arguments
    // or a remark may follow the script's name.
    EXPECT_EQ(readme[3].rfind("./scripts/run-example.sh", 0), 0u) << readme[3];
    EXPECT_EQ(readme[4].rfind("./scripts/test.sh", 0), 0u) << readme[4];
    EXPECT_NE(read_source(".ci/run").find("./scripts/test.sh"), std::string::npos);
}

// "2..5, 7, 20" gives 2, 3, 4, 5, 7, 20.
std::set<int> expand(const std::string& list) {
    std::set<int> codes;
    // The second group is set only for a range. Signs are read as part of the numbers, so "-3..-1"
    // gives -3, -2 and -1.
    const std::regex item(R"((-?\d+)(?:\.\.(-?\d+))?)");
    for (std::sregex_iterator it(list.begin(), list.end(), item), end; it != end; ++it) {
        const int from = std::stoi((*it)[1]);
        const int to = (*it)[2].matched ? std::stoi((*it)[2]) : from;
        for (int c = from; c <= to; ++c) codes.insert(c);
    }
    return codes;
}

// Per exported entry, the codes of the "Returns:" list in the comment above it.
std::map<std::string, std::set<int>> header_codes() {
    std::map<std::string, std::set<int>> codes;
    std::vector<std::string> comment;
    const std::regex entry(R"(QUARN_API [^(]*\b(api_\w+)\()");
    // Takes one to six spaces after the slashes, a list of codes, then at least two spaces before
    // the description. "//   2..5, 7  text" yields "2..5, 7", while a wrapped line of prose such
    // as "//   3 papers" does not match because a single space follows the number.
    const std::regex row(R"(^//\s{1,6}(-?\d+(?:\.\.-?\d+)?(?:, -?\d+(?:\.\.-?\d+)?)*)\s{2,}\S)");
    for (const std::string& line : lines_of(read_source("batch/quarncore.h"))) {
        std::smatch m;
        if (line.rfind("//", 0) == 0) {
            comment.push_back(line);
            continue;
        }
        if (std::regex_search(line, m, entry)) {
            bool inReturns = false;
            for (const std::string& c : comment) {
                std::smatch r;
                // Numbers count only after this exact line, so those in the text before it are not
                // taken for codes.
                if (c == "// Returns:") inReturns = true;
                else if (inReturns && std::regex_search(c, r, row)) {
                    // An entry gets its key in the map here, with its first code, so one without a
                    // list of codes is absent from the result.
                    for (int code : expand(r[1])) codes[m[1]].insert(code);
                }
            }
        }
        // Any line that is not a comment, a blank one included, drops what was collected. A
        // comment therefore belongs to an entry only when it stands directly above it.
        comment.clear();
    }
    return codes;
}

// Whether `doc` has a table row whose first cell is the code.
bool has_row(const std::string& doc, int code) {
    // The bars on both sides make the whole cell match, so code 1 is not found in a row for 12 or
    // -1.
    return doc.find("\n| " + std::to_string(code) + " |") != std::string::npos;
}

// Returns the heading and the text up to the next line that starts with "#", whatever its level,
// so subsections are left out. A missing heading gives an empty string, in which has_row finds
// nothing and the caller's checks fail.
std::string section(const std::string& doc, const std::string& heading) {
    const size_t start = doc.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const size_t end = doc.find("\n#", start + heading.size() + 2);
    return doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Docs, EveryCodeOfTheHeaderHasARowInTheDocumentOfItsEntry) {
    const std::map<std::string, std::string> documents = {
        {"api_param_json", "template.md"},
        {"api_processing_images", "records.md"},
        {"api_processing_error_images_self", "reprocessing.md"},
        {"api_processing_error_images_hand", "reprocessing.md"},
        {"api_boost_test", "development.md"},
    };
    const std::map<std::string, std::set<int>> codes = header_codes();
    // Equal sizes, together with the lookup of each entry in the loop, mean that both maps hold
    // the same entries. A new entry with codes needs a line in the table above.
    ASSERT_EQ(codes.size(), documents.size());
    for (const auto& [entry, list] : codes) {
        ASSERT_EQ(documents.count(entry), 1u) << entry << " has codes but no document here";
        const std::string doc = read_source("docs/" + documents.at(entry));
        EXPECT_GE(list.size(), 2u) << entry;
        for (int code : list) EXPECT_TRUE(has_row(doc, code)) << entry << " code " << code << " in " << documents.at(entry);
    }
}

// The prefix goes into the pattern as it is, and at least one more word character must follow it.
// Only plain decimal values written in this exact form are collected.
std::set<int> constants(const std::string& header, const std::string& prefix) {
    const std::string text = read_source(header);
    const std::regex constant("constexpr int32_t " + prefix + R"(\w+ = (\d+);)");
    std::set<int> values;
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) values.insert(std::stoi((*it)[1]));
    return values;
}

TEST(Docs, EveryPaperStatusAndChoiceStateHasARow) {
    const std::string records = read_source("docs/records.md");
    std::set<int> statuses = constants("common/registration_records.h", "kStatus");
    const std::string names = read_source("batch/output_names.h");
    ASSERT_NE(names.find("constexpr int kOutputFolderUnmakeable = 7;"), std::string::npos);
    // This status is declared as int in another header, so the pattern in constants() does not
    // pick it up. The ASSERT above ties the literal 7 to that declaration.
    statuses.insert(7);
    // A lower bound, here and for the states, keeps the loops from passing on an empty set if the
    // declarations change form.
    ASSERT_GE(statuses.size(), 5u);
    const std::string status = section(records, "## Paper status");
    for (int s : statuses) EXPECT_TRUE(has_row(status, s)) << "paper status " << s;
    const std::set<int> states = constants("common/paper_result.h", "kChoice");
    ASSERT_GE(states.size(), 3u);
    const std::string choices = section(records, "### Choice questions (`result::ChoiceResult`)");
    for (int s : states) EXPECT_TRUE(has_row(choices, s)) << "choice state " << s;
}

TEST(Docs, EveryLinkedDocumentIsThere) {
    std::vector<fs::path> documents = {source_path("README.md")};
    for (const fs::directory_entry& e : fs::directory_iterator(source_path("docs")))
        if (e.path().extension() == ".md") documents.push_back(e.path());
    // The target must end in ".md" right before the closing bracket, so links with a "#" part are
    // not collected.
    const std::regex link(R"(\]\(([^)#]+\.md)\))");
    // Targets are resolved from the folder of the document that holds the link: "docs/records.md"
    // in the README and "records.md" inside docs name the same file.
    for (const fs::path& doc : documents) {
        const std::string text = read_file(doc.string());
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it)
            EXPECT_TRUE(fs::exists(doc.parent_path() / (*it)[1].str())) << doc << " links to " << (*it)[1];
    }
}

}  // namespace
