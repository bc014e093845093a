// Every return code of api_param_json, each from the full document mutated to trigger it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/pointer.h>

#include "template_fixture.h"

namespace {

using quarn_test::ParamResult;

// One change to the full document; a case applies its edits in list order. The json text is itself
// parsed, so a string needs its own inner quotes: "5" sets a number, "\"2\"" sets text.
struct Edit {
    const char* pointer;
    const char* json;  // value to set; null erases the member
};

// Raw: the text as given; WithBom: the edited document after a UTF-8 byte-order mark.
enum class Source { Edited, Raw, Missing, BareName, WithBom };

// edits count only for Edited and WithBom, raw only for Raw. The trailing members have defaults so
// that a row can stop after pages.
struct Case {
    const char* name;
    CARD_TYPE card;
    std::vector<Edit> edits;
    int code;
    size_t pages;  // pages appended before the reading ended
    std::map<int, int> typeMap = {};
    Source source = Source::Edited;
    std::string raw = {};
};

// Every question type of the full document mapped to itself, except the one left out.
std::map<int, int> identity_types_without(int left) {
    std::map<int, int> types;
    // An argument that is no listed type, such as -1, leaves nothing out: eight entries, against
    // seven for 6.
    for (int t : {0, 1, 2, 3, 4, 5, 6, 8})
        if (t != left) types[t] = t;
    return types;
}

// Valid JSON with two characters a level, [[[]]] for depth 3, so a failure comes from the nesting
// and not from the syntax.
std::string deeply_nested_array(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const CARD_TYPE kBadCard = static_cast<CARD_TYPE>(7);

// Pointers count pages from 0, so a row that breaks /pages/0 expects no pages and one that breaks
// /pages/1 expects the first page to be kept. The count also separates causes that share a code:
// -1 comes with 0 pages for a bad card type and with 1 for an optional question without ids on the
// second page.
std::vector<Case> cases() {
    // Rows that look alike differ in one point: an unmapped type gives -104 as a number but -105
    // as text, and deep nesting gives -100 when the root is an array but -101 inside "pages". A
    // code of 0 need not mean that the whole document was read: an answer area without ids ends
    // the reading after one page.
    return {
        {"Valid", CARD_RERUN_COLOUR, {}, 0, 2},
        {"ValidAfterAByteOrderMark", CARD_RERUN_COLOUR, {}, 0, 2, {}, Source::WithBom},
        {"ByteOrderMarkAlone", CARD_RERUN_COLOUR, {}, -100, 0, {}, Source::Raw, "\xEF\xBB\xBF"},
        {"ByteOrderMarkBeforeAnArray", CARD_RERUN_COLOUR, {}, -100, 0, {}, Source::Raw, "\xEF\xBB\xBF[]"},
        {"ValidAllSubjective", CARD_RERUN_COLOUR, {{"/isAllSubjectCard", "1"}}, 0, 2, identity_types_without(-1)},
        {"NoPagesArray", CARD_RERUN_COLOUR, {{"/pages", "{}"}}, 0, 0},
        {"AnswerAreaWithoutIdsEndsWithSuccess", CARD_RERUN_COLOUR, {{"/pages/1/questions/5", "{\"type\": 1}"}}, 0, 1},
        {"CardTypeSeven", kBadCard, {}, -1, 0},
        {"CardTypeZero", CARD_NONE, {}, -1, 0},
        {"BareFileNameWithFolderJoin", CARD_RERUN_GRAY, {}, -1, 0, {}, Source::BareName},
        {"OptionalQuestionWithoutIds", CARD_MARKS_COLOUR, {{"/pages/1/questions/0/id", nullptr}}, -1, 1},
        {"StrideWithoutTotal", CARD_MARKS_GRAY, {{"/pages/1/questions/2/total", nullptr}}, -1, 1},
        {"MissingFile", CARD_RERUN_COLOUR, {}, -100, 0, {}, Source::Missing},
        {"EmptyFile", CARD_RERUN_COLOUR, {}, -100, 0, {}, Source::Raw, ""},
        {"MalformedFile", CARD_RERUN_COLOUR, {}, -100, 0, {}, Source::Raw, "{\"pages\": [ {"},
        {"RootIsAnArray", CARD_MARKS_COLOUR, {}, -100, 0, {}, Source::Raw, "[{\"pages\": []}]"},
        {"DeeplyNested", CARD_MARKS_COLOUR, {}, -100, 0, {}, Source::Raw, deeply_nested_array(1000000)},
        {"DeeplyNestedPage", CARD_MARKS_COLOUR, {}, -101, 0, {}, Source::Raw,
         "{\"pages\": " + deeply_nested_array(1000000) + "}"},
        {"PageNotAnObject", CARD_RERUN_COLOUR, {{"/pages/1", "5"}}, -101, 1},
        {"PageNumberIsText", CARD_RERUN_COLOUR, {{"/pages/1/pageNo", "\"2\""}}, -102, 1},
        {"PageNumberMissing", CARD_RERUN_COLOUR, {{"/pages/0/pageNo", nullptr}}, -102, 0},
        {"PageNumberBeyondInt32", CARD_RERUN_COLOUR, {{"/pages/0/pageNo", "4294967296"}}, -102, 0},
        {"PageWithoutImage", CARD_RERUN_COLOUR, {{"/pages/1/imge", nullptr}}, -103, 1},
        {"UnmappedIntegerType", CARD_RERUN_COLOUR, {{"/isAllSubjectCard", "1"}}, -104, 1, identity_types_without(6)},
        {"UnmappedTextType", CARD_RERUN_COLOUR, {{"/isAllSubjectCard", "1"}, {"/pages/1/questions/5/type", "\"6\""}},
         -105, 1, identity_types_without(6)},
        {"TypeMissing", CARD_RERUN_COLOUR, {{"/pages/0/questions/3/type", nullptr}}, -106, 0},
        {"TypeIsFloating", CARD_RERUN_COLOUR, {{"/pages/1/questions/1/type", "2.5"}}, -106, 1},
        {"IdPieceNotDigits", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/id", "\"3,a\""}}, -107, 0},
        {"IdPieceSigned", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/id", "\"-3\""}}, -107, 0},
        {"IdPieceBeyondInt32", CARD_RERUN_COLOUR, {{"/pages/1/questions/4/id", "\"99999999999\""}}, -107, 1},
        {"ScoreBoxWithoutType", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/type", nullptr}}, -108, 0},
        {"ScoreBoxTypeNotANumber", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/type", "\"x\""}}, -108, 0},
        {"ScoreBoxTypeBeyondInt32", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/type", "\"9999999999\""}},
         -108, 0},
        {"MaxScoreNotANumber", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/maxscore", "\"x\""}}, -108, 0},
        {"MaxScoreBeyondDouble", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/maxscore", "\"1e999\""}}, -108, 0},
        {"MaxScoreNotANumberText", CARD_RERUN_COLOUR, {{"/pages/0/questions/2/scorebox/maxscore", "\"nan\""}}, -108, 0},
        {"MaxScoreInfinityText", CARD_RERUN_COLOUR, {{"/pages/1/questions/0/scorebox/maxscore", "\"inf\""}}, -108, 1},
        {"MaxScoreMinusInfinityText", CARD_RERUN_COLOUR,
         {{"/pages/0/questions/2/scorebox/maxscore", "\"-Infinity\""}}, -108, 0},
        {"ListedScoreNotANumber", CARD_RERUN_COLOUR, {{"/pages/0/questions/3/scorebox/Score/1", "\"x\""}}, -108, 0},
        {"HugeWholeScoreLimit", CARD_RERUN_COLOUR, {{"/pages/1/questions/0/scorebox/limit", "2147483647"}}, -108, 1},
        {"HugeTensAndUnitsLimit", CARD_MARKS_COLOUR, {{"/pages/0/questions/2/scorebox/limit", "2000000000"}}, -108, 0},
        {"AllSubjectiveWithoutTypeMap", CARD_RERUN_COLOUR, {{"/isAllSubjectCard", "1"}}, -200, 0},
    };
}

class ParamJsonCodes : public ::testing::TestWithParam<Case> {};

TEST_P(ParamJsonCodes, ReturnsTheDocumentsCode) {
    const Case& c = GetParam();
    quarn_test::TempFolder folder;
    std::string path;
    switch (c.source) {
        case Source::Missing: path = folder.path() + "/absent.json"; break;
        // No file is written under this name, yet the case expects -1 and not the -100 of a
        // missing file: its card type joins page names with the path's folder, and this path has
        // none.
        case Source::BareName: path = "sheet.json"; break;
        case Source::Raw: path = folder.write("sheet.json", c.raw); break;
        case Source::Edited:
        case Source::WithBom: {
            // The document is built anew for each case, so edits do not reach the next one.
            rapidjson::Document doc = quarn_test::full_document();
            ASSERT_FALSE(doc.HasParseError());
            for (const Edit& edit : c.edits) {
                const rapidjson::Pointer pointer(edit.pointer);
                if (edit.json == nullptr) {
                    // Erase returns false when the pointer finds nothing, so a misspelt path fails
                    // here instead of running the test on an unchanged document.
                    ASSERT_TRUE(pointer.Erase(doc)) << edit.pointer;
                } else {
                    rapidjson::Document value;
                    value.Parse(edit.json);
                    ASSERT_FALSE(value.HasParseError()) << edit.json;
                    // value and its allocator end with this block, so the document needs a deep
                    // copy made with its own allocator.
                    pointer.Set(doc, rapidjson::Value(value, doc.GetAllocator()));
                }
            }
            const std::string bom = c.source == Source::WithBom ? "\xEF\xBB\xBF" : "";
            path = folder.write("sheet.json", bom + quarn_test::to_text(doc));
            break;
        }
    }

    ParamResult r;
    ASSERT_NO_THROW(r = quarn_test::read_template(c.card, path, c.typeMap));
    EXPECT_EQ(r.code, c.code);
    // The count shows how far the reading got before it ended.
    EXPECT_EQ(r.pages.size(), c.pages);
}

// gtest uses this as the test's name, so Case::name must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParamJsonCodes, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ParamJson, NullPathIsUnreadable) {
    std::map<int, int> types;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo chi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    // A null path counts as an unreadable file for a card type without the folder join;
    // CARD_RERUN_GRAY, which joins, answers -1 as it does for a bare file name.
    EXPECT_EQ(api_param_json(CARD_MARKS_GRAY, nullptr, types, pages, chi, scoring, nullptr), -100);
    EXPECT_EQ(api_param_json(CARD_RERUN_GRAY, nullptr, types, pages, chi, scoring, nullptr), -1);
}

}  // namespace
