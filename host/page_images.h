// A template page image as a batch's set-up reads it: the page matcher decodes every page image
// of a card type registered by anchors (6, 10) before any scan, and a batch whose image cannot be
// decoded fails there. The host reads it the same way to say so before the batch.
#pragma once

#include <string>

namespace quarnhost {

struct PageImage {
    std::string fault;  // empty when it decodes; else why not: "there is no such file", ...
    int width = 0;
    int height = 0;
};

PageImage read_page_image(const std::string& path);

}  // namespace quarnhost
