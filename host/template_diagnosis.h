// What the host program says about a sheet template the library read: a warning for every key
// its reader does not know, and for a code of api_param_json what it means, where in the document
// it arose and what to fix (docs/template.md says the same).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/template_document.h"

namespace quarnhost {

// "warning: line L, column C: "qustions" is not a key of pages[] (the reader skips it); did you
// mean "questions"?", one per unknown key.
std::vector<std::string> key_warnings(const TemplateDocument& doc);

// What the library left behind when its reading ended: the pages it appended and the
// question-number records it wrote (one per question read, from an empty map).
struct TemplateReading {
    int code = 0;
    int cardType = 0;
    size_t pagesRead = 0;
    size_t questionRecords = 0;
};

// A text in double quotes, as the explanations and warnings write keys and values.
std::string quoted(const std::string& text);

// Places in the document, as the explanations and warnings name them.
// "page 2 of "pages" (line 4, column 3)".
std::string page_place(const TemplateDocument& doc, size_t page);
// The page's place, then "question 3 of its "questions" (line 8, column 5, "id" "3")"; `question`
// counts every element of the page's "questions".
std::string question_place(const TemplateDocument& doc, size_t page, size_t question);
// ", "key" at line L, column C", or empty when the element has no such key.
std::string at_key(const OutlinedElement& e, const char* key);

// The meaning of a code of api_param_json, and what to do about it; "unknown code" for others.
const char* template_code_meaning(int code);
const char* template_code_fix(int code);

// For a code other than 0: the meaning, the place ("where: page 2 (line 40, column 5), question 3
// ...") when the code is tied to one, and the fix, one line each.
std::vector<std::string> explain_template_code(const TemplateReading& reading, const TemplateDocument& doc);

}  // namespace quarnhost
