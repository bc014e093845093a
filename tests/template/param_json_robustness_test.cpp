// Every value of the full document replaced in turn by values of the wrong kind or size: the
// reader returns one of its documented codes and never throws, crashes or allocates without bound.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/pointer.h>

#include "template_fixture.h"

namespace {

// Walks the tree depth first and adds a JSON Pointer for each value, a container before its
// children, for example /pages, /pages/0, then /pages/0/pageNo. The root has an empty pointer and
// is left out, so the document itself is never replaced. Member names are joined unescaped, which
// holds as long as no key contains a slash or a tilde.
void collect_pointers(const rapidjson::Value& value, const std::string& at, std::vector<std::string>& out) {
    if (!at.empty()) out.push_back(at);
    if (value.IsObject()) {
        for (const auto& m : value.GetObject()) collect_pointers(m.value, at + "/" + m.name.GetString(), out);
    } else if (value.IsArray()) {
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            collect_pointers(value[i], at + "/" + std::to_string(i), out);
    }
}

TEST(ParamJsonRobustness, EveryValueReplacedByOddValues) {
    const char* oddValues[] = {"null", "\"x\"", "\"\"", "-1", "2147483647", "-2147483648", "1e308", "-1e308",
                               "9223372036854775807", "0.5", "[]", "{}", "[1]", "\"99999999999999999999\""};
    const std::set<int> documented = {0, -1, -100, -101, -102, -103, -104, -105, -106, -107, -108, -200};

    const rapidjson::Document original = quarn_test::full_document();
    std::vector<std::string> pointers;
    collect_pointers(original, "", pointers);
    // Guards against a vacuous pass: a document that failed to parse would give no pointers, and
    // the loops below would check nothing.
    ASSERT_GT(pointers.size(), 200u);

    quarn_test::TempFolder folder;
    for (const std::string& at : pointers) {
        for (const char* odd : oddValues) {
            rapidjson::Document doc;
            // Starting again from a deep copy means exactly one value differs from the full
            // document in each case.
            doc.CopyFrom(original, doc.GetAllocator());
            rapidjson::Document value;
            value.Parse(odd);
            // The odd value was parsed into its own allocator, so it is copied into the allocator
            // of the document that will hold it.
            rapidjson::Pointer(at.c_str()).Set(doc, rapidjson::Value(value, doc.GetAllocator()));
            const std::string path = folder.write("sheet.json", quarn_test::to_text(doc));
            for (CARD_TYPE card : {CARD_MARKS_COLOUR, CARD_RERUN_GRAY}) {
                quarn_test::ParamResult r;
                ASSERT_NO_THROW(r = quarn_test::read_template(card, path)) << at << " = " << odd;
                EXPECT_EQ(documented.count(r.code), 1u) << at << " = " << odd << " gave " << r.code;
                for (const auto& [id, box] : r.scoring) EXPECT_LE(box.cellCount, 1000 + 13) << at << " = " << odd;
            }
        }
    }
}

}  // namespace
