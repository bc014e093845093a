// What a batch would make of a sheet template that api_param_json read without a code. The
// reader takes some mistakes without a word, and a batch then fails or drops data: each is warned
// of with its place in the document, and the verdict says whether a batch would take the template
// at all. docs/template.md lists them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/template_document.h"
#include "quarncore.h"

namespace quarnhost {

// The exit status of --template without a batch when a batch would refuse the template (a box
// it refuses with code 20, or no pages: code 4) or fail at its set-up (a page image it cannot
// decode), so that a script can tell before the scans.
constexpr int kExitBatchRefusesTemplate = 6;

struct TemplateVerdict {
    std::vector<std::string> warnings;  // "warning: <place>: <what>; <what a batch does>", one line each
    bool batchRefuses = false;          // a batch would refuse the template or fail at its set-up
};

// The template as api_param_json read it with `cardType` (code 0) into `pages` and, from an empty
// map, `qtNums`; `doc` is the same document's outline. Warns, in this order, of: a box a batch
// refuses (code 20); per page, for the card types that read page images (6, 10), a page image
// that cannot be decoded and an "imge" size other than the image's, for the card types registered
// by anchors a page without anchors, and an absence box outside its page; per question, a
// question the reader drops (a choice question without "opt", a "type" it does not know), a
// choice question without question numbers (an "id" that is a number), and a question that ends
// the reading early; for the gray card types (9, 10), the score boxes; no pages (code 4).
TemplateVerdict check_template(const TemplateDocument& doc, int cardType,
                               const std::vector<preinfo::PaperTemplateInfo>& pages,
                               const std::map<int, preinfo::QtNumInfo>& qtNums);

}  // namespace quarnhost
