// The keys of the sheet-template document that the library's reader looks up, place by place.
// The host program warns of every other key (a typo such as "qustions" or "widht" is read as no
// key at all). tests/host/template_keys_test.cpp keeps this list equal to the reader's look-ups
// and to docs/template.md.
#pragma once

#include <string>
#include <vector>

namespace quarnhost {

struct TemplatePlace {
    // The place as a path from the document's root: "" the root, "pages[]" an element of "pages",
    // "pages[].imge" the object under a page's "imge".
    std::string path;
    std::vector<std::string> keys;
};

// Every place of the document that holds an object the reader looks into.
const std::vector<TemplatePlace>& template_places();

// The place of `path`, or null.
const TemplatePlace* find_template_place(const std::string& path);

}  // namespace quarnhost
