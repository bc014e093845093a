// The host's list of the sheet template's keys stays the reader's: every key the reader looks up
// is on it and every key on it is looked up; every place and key is described in
// docs/template.md; and the committed and generated templates use no key the host warns of.
#include "host/template_keys.h"

#include <regex>
#include <set>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../source_files.h"
#include "../template/template_fixture.h"
#include "host/template_document.h"
#include "tools/sheetgen/batch_writer.h"

namespace fs = boost::filesystem;

namespace {

using quarn_test::read_file;
using quarn_test::read_source;
using quarn_test::source_path;

// The key names of the reader's look-ups: every key reaches the document through one of the typed
// look-ups of template/json_value.h (or the page-size reader that passes its name on), named as a
// literal.
std::set<std::string> reader_keys() {
    std::set<std::string> keys;
    const std::regex comment(R"(//[^\n]*)");
    const std::regex lookup(R"re(\b(json_\w+|read_dimension)\(\s*[^,()]+,\s*"([^"]+)")re");
    for (const fs::directory_entry& e : fs::directory_iterator(source_path("template"))) {
        if (e.path().extension() != ".cpp") continue;
        const std::string code = std::regex_replace(read_file(e.path().string()), comment, "");
        for (std::sregex_iterator it(code.begin(), code.end(), lookup), end; it != end; ++it) keys.insert((*it)[2]);
    }
    return keys;
}

std::set<std::string> host_keys() {
    std::set<std::string> keys;
    for (const quarnhost::TemplatePlace& place : quarnhost::template_places())
        keys.insert(place.keys.begin(), place.keys.end());
    return keys;
}

TEST(TemplateKeys, TheHostsListHoldsExactlyTheKeysTheReaderLooksUp) {
    const std::set<std::string> reader = reader_keys();
    ASSERT_GE(reader.size(), 30u);  // the look-ups were found at all
    for (const std::string& key : reader) EXPECT_EQ(host_keys().count(key), 1u) << "not on the host's list: " << key;
    for (const std::string& key : host_keys()) EXPECT_EQ(reader.count(key), 1u) << "not looked up by the reader: " << key;
}

// docs/template.md has a section "### `PLACE`" ("### The root" for the root) per place, in which
// each key of the place appears as `"key"`.
TEST(TemplateKeys, EveryPlaceAndKeyIsDescribedInTheTemplateDocument) {
    const std::string doc = read_source("docs/template.md");
    ASSERT_FALSE(doc.empty());
    for (const quarnhost::TemplatePlace& place : quarnhost::template_places()) {
        const std::string heading = place.path.empty() ? "\n### The root\n" : "\n### `" + place.path + "`\n";
        const size_t start = doc.find(heading);
        ASSERT_NE(start, std::string::npos) << "no section " << heading;
        const size_t end = doc.find("\n##", start + heading.size());
        const std::string section = doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const std::string& key : place.keys)
            EXPECT_NE(section.find("`\"" + key + "\"`"), std::string::npos) << key << " in " << heading;
    }
}

void expect_no_unknown_keys(const std::string& path) {
    const quarnhost::TemplateDocument doc = quarnhost::read_template_document(path);
    EXPECT_TRUE(doc.syntaxError.empty()) << path;
    for (const quarnhost::UnknownKey& k : doc.unknownKeys)
        ADD_FAILURE() << path << ": " << k.key << " at " << k.place << ", " << quarnhost::describe(k.at);
}

TEST(TemplateKeys, CommittedAndGeneratedTemplatesUseOnlyKnownKeys) {
    expect_no_unknown_keys(source_path("examples/template.json"));
    quarn_test::TempFolder folder;
    expect_no_unknown_keys(folder.write("full.json", quarn_test::to_text(quarn_test::full_document())));
    for (bool marks : {false, true}) {
        quarn::sheetgen::BatchOptions options;
        options.folder = folder.path() + (marks ? "/marks" : "/anchors");
        options.papers = 0;
        if (marks) options.layout = quarn::sheetgen::printed_mark_layout(false);
        quarn::sheetgen::BatchFiles files;
        std::string error;
        ASSERT_EQ(quarn::sheetgen::write_batch(options, &files, &error), 0) << error;
        expect_no_unknown_keys(files.templateJson);
    }
}

}  // namespace
