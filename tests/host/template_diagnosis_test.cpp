// What the host says about a template: each code of api_param_json placed in the document where
// the Parts tie it to a page or a question, and every key the reader does not know warned of
// with the place it stands and the key it is close to.
#include "host/template_diagnosis.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../template/template_fixture.h"
#include "host/template_document.h"

namespace {

// Checks what the host explains about a template after the library's reader has ended with a code,
// and which unknown keys it warns of. Each case is written to a file and read by the real reader;
// the code and counts it returns, together with the document read a second time, go to
// explain_template_code. The answer must give the code's meaning, a "where:" line and a "fix: "
// line. The key warnings need no code and are worked out from the document alone.
struct Case {
    const char* what;
    std::string text;  // null-free document text; "MISSING" for no file at all
    int code;
    std::string where;  // expected in the "where:" line; empty: no such line
    CARD_TYPE card = CARD_MARKS_COLOUR;
    // Stays empty except where a case needs a map. An all-subjective sheet with an empty map gives
    // -200, while a map that lacks the question's type gives -104.
    std::map<int, int> typeMap = {};
};

// Ends each line with a line break, so a test can search for "\nwhere: " and be sure that the word
// opens a line.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Two pages; the first has one question, so that a question of the second page is counted on
// from it. Each case replaces one marker.
std::string two_pages(const std::string& page2Questions, const std::string& page2Head = "\"pageNo\": 2, \"imge\": {}") {
    return "{\"pages\": [\n"
           "  {\"pageNo\": 1, \"imge\": {},\n"
           "   \"questions\": [{\"type\": 0, \"id\": \"1\"}]},\n"
           "  {" + page2Head + ",\n"
           "   \"questions\": [\n" + page2Questions + "]}\n"
           "]}\n";
}

TEST(TemplateDiagnosis, EachCodeIsPlacedWhereTheReadingEnded) {
    const std::string q = "    \"not an object\",\n    {\"type\": 0, \"id\": \"2\"},\n";
    // In the syntax error case the error is the second comma: after two spaces, {"pageNo": 1 fills
    // columns 3 to 14, the first comma is column 15 and the second is column 16.
    const Case cases[] = {
        {"syntax error", "{\"pages\": [\n  {\"pageNo\": 1,, }\n]}", -100,
         "line 2, column 16: Missing a name for object member."},
        {"empty file", "", -100, "line 1, column 1: The document is empty."},
        {"root is a list", "[1, 2]", -100, "the document's root is not an object"},
        {"no file", "MISSING", -100, "the file cannot be read: No such file or directory"},
        {"page not an object", "{\"pages\": [\n  {\"pageNo\": 1, \"imge\": {}},\n  7\n]}", -101,
         "page 2 of \"pages\" (line 3, column 3)"},
        {"page without pageNo", two_pages("", "\"pageNo\": \"2\", \"imge\": {}"), -102,
         "page 2 of \"pages\" (line 4, column 3), \"pageNo\" at line 4, column 4"},
        {"page without imge", two_pages("", "\"pageNo\": 2"), -103, "page 2 of \"pages\" (line 4, column 3)"},
        {"question without type", two_pages(q + "    {\"id\": \"3\"}\n"), -106,
         "page 2 of \"pages\" (line 4, column 3), question 3 of its \"questions\" (line 8, column 5, \"id\" \"3\")"},
        {"id with a letter", two_pages(q + "    {\"type\": 1,\n     \"id\": \"3,x\"}\n"), -107,
         "page 2 of \"pages\" (line 4, column 3), question 3 of its \"questions\" (line 8, column 5, \"id\" \"3,x\"), "
         "\"id\" at line 9, column 6"},
        {"score box without a type", two_pages(q + "    {\"type\": 1, \"id\": \"3\", \"scorebox\": {\"typ\": 1}}\n"), -108,
         "page 2 of \"pages\" (line 4, column 3), question 3 of its \"questions\" (line 8, column 5, \"id\" \"3\"), "
         "\"scorebox\" at line 8, column 28"},
        {"optional question without numbers", two_pages(q + "    {\"type\": 2}\n"), -1,
         "page 2 of \"pages\" (line 4, column 3), question 3 of its \"questions\" (line 8, column 5)"},
        {"card type", "{\"pages\": []}", -1, "the card type 7 is not one of 5, 6, 9, 10", static_cast<CARD_TYPE>(7)},
        {"all-subjective sheet without a type map", "{\"isAllSubjectCard\": 1,\n \"pages\": []}", -200,
         "\"isAllSubjectCard\" at line 1, column 2"},
        {"type not in the type map", "{\"isAllSubjectCard\": 1,\n \"pages\": [{\"pageNo\": 1, \"imge\": {}, \"questions\": [{\"type\": 3}]}]}",
         -104, "page 1 of \"pages\" (line 2, column 12), question 1 of its \"questions\" (line 2, column 52), \"type\" at "
         "line 2, column 53",
         CARD_MARKS_COLOUR,
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        quarn_test::TempFolder folder;
        // A file that is not there and a file with no text both give -100, but with different
        // explanations, so the marker "MISSING" is kept apart from an empty text.
        const std::string path = c.text == "MISSING" ? folder.path() + "/none.json" : folder.write("t.json", c.text);
        const quarn_test::ParamResult r = quarn_test::read_template(c.card, path, c.typeMap);
        // Stops at a wrong code, because the explanation checked below is built from the code the
        // reader really returned.
        ASSERT_EQ(r.code, c.code) << c.what;
        // The reader hands over no position, just its code and how many pages and question numbers
        // it had collected. The host has to find the place from these and the document.
        const quarnhost::TemplateReading reading{r.code, static_cast<int>(c.card), r.pages.size(), r.qtNums.size()};
        const std::string said = joined(quarnhost::explain_template_code(reading, quarnhost::read_template_document(path)));
        EXPECT_NE(said.find("code " + std::to_string(c.code) + ": " + quarnhost::template_code_meaning(c.code)),
                  std::string::npos)
            << c.what << ":\n" << said;
        // The expected text must follow "where: " directly, but the line may go on after it.
        EXPECT_NE(said.find("\nwhere: " + c.where), std::string::npos) << c.what << ":\n" << said;
        EXPECT_NE(said.find("\nfix: "), std::string::npos) << c.what << ":\n" << said;
    }
}

TEST(TemplateDiagnosis, EveryCodeOfTheReaderHasAMeaningAndAFix) {
    // The list includes -105, which no case of the table above produces, so its texts are checked
    // here alone.
    for (int code : {-1, -100, -101, -102, -103, -104, -105, -106, -107, -108, -200}) {
        EXPECT_NE(std::string(quarnhost::template_code_meaning(code)), "unknown code") << code;
        EXPECT_FALSE(std::string(quarnhost::template_code_fix(code)).empty()) << code;
    }
}

TEST(TemplateDiagnosis, UnknownKeysAreWarnedOfWithTheirPlaceAndTheKeyTheyAreCloseTo) {
    quarn_test::TempFolder folder;
    // The value of "notes" nests 100000 lists. A walk that made one nested call for each bracket
    // could run out of stack, so this also checks that the value of an unknown key can be passed
    // over at any such depth.
    const std::string path = folder.write(
        "t.json",
        "{\"pages\": [{\"pageNo\": 1, \"imge\": {\"width\": 100, \"Height\": 100},\n"
        "  \"qustions\": [{\"type\": 1}],\n"
        "  \"questions\": [{\"type\": 1, \"id\": \"1\", \"cut\": {\"x\": 1, \"y\": 1, \"widht\": 5, \"height\": 5},\n"
        "                 \"scorebox\": {\"type\": 1, \"Score\": [\"1\"], \"colour\": \"red\"}}],\n"
        "  \"notes\": {\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}}],\n"
        " \"author\": \"me\"}");
    // Unknown keys do not make the reading fail: the code stays 0, and the warnings are the one
    // sign of a misspelt key.
    EXPECT_EQ(quarn_test::read_template(CARD_MARKS_COLOUR, path).code, 0);
    const std::string said = joined(quarnhost::key_warnings(quarnhost::read_template_document(path)));
    // The whole text is compared, which fixes the order of the warnings and rules out extra ones.
    // "Score" draws none, and neither does "deep", since the inside of an unknown key is not
    // searched. "Height" differs from a known key only in case and gets a suggestion, while
    // "colour" is close to none and goes without.
    EXPECT_EQ(said,
              "warning: line 1, column 49: \"Height\" is not a key of pages[].imge (the reader skips it); did you mean "
              "\"height\"?\n"
              "warning: line 2, column 3: \"qustions\" is not a key of pages[] (the reader skips it); did you mean "
              "\"questions\"?\n"
              "warning: line 3, column 64: \"widht\" is not a key of pages[].questions[].cut (the reader skips it); did "
              "you mean \"width\"?\n"
              "warning: line 4, column 58: \"colour\" is not a key of pages[].questions[].scorebox (the reader skips "
              "it)\n"
              "warning: line 5, column 3: \"notes\" is not a key of pages[] (the reader skips it)\n"
              "warning: line 6, column 2: \"author\" is not a key of the document's root (the reader skips it)\n");
}

}  // namespace
