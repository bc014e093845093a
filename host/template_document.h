// The host program's own reading of a sheet-template document: where each page and question
// begins, the keys the library's reader does not know, and where a syntax error lies. The text is
// parsed as the library parses it (iteratively, a UTF-8 byte-order mark in front skipped), so that
// a document the library cannot parse is one this reading cannot parse either, and the other way
// round; the values themselves are left to the library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/text_position.h"

namespace quarnhost {

// An element of "pages" or of a page's "questions".
struct OutlinedElement {
    TextPosition at;
    bool isObject = false;
    std::map<std::string, TextPosition> keys;  // where each key first appears
};

struct QuestionOutline : OutlinedElement {
    bool hasId = false;
    std::string id;           // the "id" text
    bool idIsNumber = false;  // "id" is a number, in which the reader finds no question numbers
    bool hasType = false;     // "type" is an integer or a text
    int32_t type = 0;         // as the reader takes it: the integer, or the text's leading number (0 for none)
    std::string typeWritten;  // as the document writes it: 7 or "7"
    bool optIsList = false;   // "opt" is a list
};

struct PageOutline : OutlinedElement {
    std::vector<QuestionOutline> questions;  // the first "questions" list, when it is one
};

struct UnknownKey {
    std::string key;
    std::string place;  // as in template_keys.h
    TextPosition at;
    std::string suggestion;  // a key of that place the name is close to, or empty
};

struct TemplateDocument {
    std::string openError;  // not empty: the file could not be read, and why
    std::string syntaxError;  // not empty: the text is not JSON (the parser's words)
    TextPosition syntaxErrorAt;
    bool rootIsObject = false;
    std::map<std::string, TextPosition> rootKeys;
    std::vector<PageOutline> pages;  // the first "pages" list, when it is one
    std::vector<UnknownKey> unknownKeys;  // in document order
};

TemplateDocument read_template_document(const std::string& path);

}  // namespace quarnhost
