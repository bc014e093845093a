/*
 * Turns a code from the template reader into lines that tell what it means, where it arose and how
 * to mend it. explain_template_code takes the wording from the kCodes table and the place from
 * where(), which matches the counts in TemplateReading against the outline in TemplateDocument.
 * The outline comes from a separate pass over the document, so page and question indexes are
 * checked against it, and the place is shortened or left out when the two do not agree.
 * key_warnings needs no code: it words the unknown keys that the outline collected.
 */
#include "host/template_diagnosis.h"

namespace quarnhost {
namespace {

// where() treats these in groups: -101 to -103 point at a page and -104 to -108 at a question,
// while -1 can have causes that lie outside the document.
constexpr int kBadArgument = -1;
constexpr int kUnreadable = -100;
constexpr int kPageNotObject = -101;
constexpr int kPageNoNumber = -102;
constexpr int kPageNoImage = -103;
constexpr int kTypeIntUnmapped = -104;
constexpr int kTypeTextUnmapped = -105;
constexpr int kTypeMissing = -106;
constexpr int kBadIds = -107;
constexpr int kBadScoreBox = -108;
constexpr int kNoTypeMap = -200;

// Both texts are string literals, so the pointers that template_code_meaning and template_code_fix
// hand out stay valid for the whole run.
struct CodeText {
    int code;
    const char* meaning;
    const char* fix;
};

// A new code needs a row here as well as a constant, or it is reported as "unknown code" without a
// fix. The order of the rows is free, but each code may have only one, since the first match wins.
const CodeText kCodes[] = {
    {kBadArgument,
     "a card type other than 5, 6, 9 and 10; card type 6 or 10 with a template path without a folder; or an "
     "optional question (type 2 or 4) that stands for no question numbers",
     "give the card type of the sheet; give the optional question an \"id\" with its question numbers (a strided "
     "one, type 4, also a positive \"total\" and as many entries as columns)"},
    {kUnreadable, "the file cannot be opened or read, or it is not JSON with an object at its root",
     "mend the JSON at the place named; the document is one object {\"pages\": [...]}"},
    {kPageNotObject, "an element of \"pages\" is not an object", "every element of \"pages\" is an object {...}"},
    {kPageNoNumber, "a page without an integer \"pageNo\"", "give the page \"pageNo\": 1 for the first page, 2 for the second, ..."},
    {kPageNoImage, "a page without an \"imge\" object",
     "give the page \"imge\": {\"width\": W, \"height\": H}, the size of its template image in pixels"},
    {kTypeIntUnmapped, "an all-subjective sheet whose question \"type\" (an integer) is not in the host's type map",
     "add the type to the type map the host passes, or correct the \"type\""},
    {kTypeTextUnmapped, "an all-subjective sheet whose question \"type\" (a text) is not in the host's type map",
     "add the type to the type map the host passes, or correct the \"type\""},
    {kTypeMissing, "a question whose \"type\" is missing or neither an integer nor a text",
     "give the question \"type\": 0 single choice, 5 or 8 several answers, 1 answer area, 3 fill-in, 2 optional, "
     "4 strided optional"},
    {kBadIds, "a piece of a question's \"id\" that is not all digits or is beyond 2147483647",
     "write \"id\" as question numbers of digits only, separated by commas: \"21\" or \"25,26\""},
    {kBadScoreBox,
     "a \"scorebox\" without an integer or text \"type\", with a \"maxscore\" or \"Score\" text that is no number, or "
     "with a \"limit\" above 1000 for whole scores or tens and units",
     "give the score box \"type\" 1, 2 or 3, \"maxscore\" as a number, \"Score\" as texts of whole numbers (\"\" for "
     "a cell that is no score) and \"limit\" at most 1000"},
    {kNoTypeMap, "\"isAllSubjectCard\" is 1 but the host passed no type map",
     "leave \"isAllSubjectCard\" out or set it to 0 (quarnhost passes no type map), or pass a type map from a host "
     "of your own"},
};

// Null stands for a code without a row; the callers turn that into their own default text.
const CodeText* find_code(int code) {
    for (const CodeText& c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}


// The question the reader was reading: the `index`-th object question of the document, which must
// lie on the page the reading ended in. False when the outline does not agree.
bool find_question(const TemplateDocument& doc, size_t page, size_t index, size_t& question) {
    // `seen` counts object questions across the pages, while `question` receives a position among
    // all elements of one page. With two object questions on the first page and object, number,
    // object on the second, index 3 is the last element of the second page, so `question` becomes
    // 2.
    size_t seen = 0;
    for (size_t p = 0; p < doc.pages.size() && p <= page; ++p) {
        if (!doc.pages[p].isObject) continue;
        const std::vector<QuestionOutline>& questions = doc.pages[p].questions;
        for (size_t q = 0; q < questions.size(); ++q) {
            if (!questions[q].isObject) continue;
            if (seen++ == index) {
                question = q;
                // A match on an earlier page means that the outline and the reading disagree: the
                // result is false even though `question` has been set.
                return p == page;
            }
        }
    }
    return false;
}

bool is_card_type(int cardType) { return cardType == 5 || cardType == 6 || cardType == 9 || cardType == 10; }

// "where: ..." for the codes tied to a place; empty when the outline has no such place.
std::string where(const TemplateReading& r, const TemplateDocument& doc) {
    // The number of pages appended before the failure is also the index of the failing page: after
    // 1 appended page it is pages[1], shown as page 2.
    const size_t page = r.pagesRead;
    switch (r.code) {
        case kUnreadable:
            // The earliest obstacle is tried first, because a file that did not open has no syntax
            // to judge. When the outline met no obstacle itself, no place is given.
            if (!doc.openError.empty()) return "the file cannot be read: " + doc.openError;
            if (!doc.syntaxError.empty()) return describe(doc.syntaxErrorAt) + ": " + doc.syntaxError;
            if (!doc.rootIsObject) return "the document's root is not an object";
            return {};
        case kNoTypeMap: {
            const auto it = doc.rootKeys.find("isAllSubjectCard");
            return it == doc.rootKeys.end() ? std::string() : "\"isAllSubjectCard\" at " + describe(it->second);
        }
        case kPageNotObject:
        case kPageNoNumber:
        case kPageNoImage:
            if (page >= doc.pages.size()) return {};
            // A missing key adds nothing to the page's place; a position follows only when the key
            // is there but its value was not accepted.
            return page_place(doc, page) +
                   (r.code == kPageNoNumber ? at_key(doc.pages[page], "pageNo")
                                            : r.code == kPageNoImage ? at_key(doc.pages[page], "imge") : std::string());
        default:
            break;
    }
    // Code -1 has several causes. The card type is tested first, since it can be judged without
    // looking at the document.
    if (r.code == kBadArgument && !is_card_type(r.cardType))
        return "the card type " + std::to_string(r.cardType) + " is not one of 5, 6, 9, 10";
    // The failing question wrote no question-number record, except for an optional question
    // without numbers (-1), which wrote its record first.
    if (r.code == kBadArgument && r.questionRecords == 0) return {};
    // With 3 records, code -107 leads to index 3, the fourth object question, and code -1 to index
    // 2, the third. The return for zero records also keeps this unsigned subtraction from wrapping
    // round.
    const size_t index = r.code == kBadArgument ? r.questionRecords - 1 : r.questionRecords;
    size_t q = 0;
    if (page >= doc.pages.size()) return {};
    // When the question cannot be matched, the page alone is still a useful place, so `q` is not
    // used.
    if (!find_question(doc, page, index, q)) return page_place(doc, page);
    std::string text = question_place(doc, page, q);
    // Codes -104 to -106 all concern "type", which is therefore the fallback. Code -1 names the
    // question without a key.
    const char* key = r.code == kBadIds ? "id" : r.code == kBadScoreBox ? "scorebox" : "type";
    if (r.code != kBadArgument) text += at_key(doc.pages[page].questions[q], key);
    return text;
}

}  // namespace

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The text starts with a comma so that it can be appended straight to a page's or question's
// place.
std::string at_key(const OutlinedElement& e, const char* key) {
    const auto it = e.keys.find(key);
    return it == e.keys.end() ? std::string() : ", " + quoted(key) + " at " + describe(it->second);
}

// `page` counts from 0 and must lie within doc.pages; where() tests that before it calls.
std::string page_place(const TemplateDocument& doc, size_t page) {
    return "page " + std::to_string(page + 1) + " of \"pages\" (" + describe(doc.pages[page].at) + ")";
}

// Both indexes count from 0 and must exist in the outline. The "id" is shown only when it was
// written as a text, since only then is hasId set.
std::string question_place(const TemplateDocument& doc, size_t page, size_t question) {
    const QuestionOutline& q = doc.pages[page].questions[question];
    return page_place(doc, page) + ", question " + std::to_string(question + 1) + " of its \"questions\" (" +
           describe(q.at) + (q.hasId ? ", \"id\" " + quoted(q.id) : std::string()) + ")";
}

// The lines follow the order in which the keys were met in the document. An empty place stands for
// the root, and the suggestion is added only when a known key was close enough.
std::vector<std::string> key_warnings(const TemplateDocument& doc) {
    std::vector<std::string> lines;
    for (const UnknownKey& k : doc.unknownKeys) {
        std::string line = "warning: " + describe(k.at) + ": " + quoted(k.key) + " is not a key of " +
                           (k.place.empty() ? std::string("the document's root") : k.place) + " (the reader skips it)";
        if (!k.suggestion.empty()) line += "; did you mean " + quoted(k.suggestion) + "?";
        lines.push_back(line);
    }
    return lines;
}

const char* template_code_meaning(int code) {
    const CodeText* c = find_code(code);
    return c ? c->meaning : "unknown code";
}

// An unknown code gives an empty text, not null, so the result can be put into a string directly.
const char* template_code_fix(int code) {
    const CodeText* c = find_code(code);
    return c ? c->fix : "";
}

// Gives one to three lines: the meaning is always there, the place only when where() finds one,
// and the fix only for a code in the table.
std::vector<std::string> explain_template_code(const TemplateReading& reading, const TemplateDocument& doc) {
    std::vector<std::string> lines;
    lines.push_back("code " + std::to_string(reading.code) + ": " + template_code_meaning(reading.code));
    const std::string place = where(reading, doc);
    if (!place.empty()) lines.push_back("where: " + place);
    if (find_code(reading.code) != nullptr) lines.push_back(std::string("fix: ") + template_code_fix(reading.code));
    return lines;
}

}  // namespace quarnhost
