// The reader of sheet-template JSON documents: it appends the template pages, the optional-question
// groups, the score boxes and the question-number records of one document to the host's containers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/card_types.h"
#include "common/template_page.h"

class TemplateJsonParser {
public:
    explicit TemplateJsonParser(CARD_TYPE card) : cardType(card) {}

    // Reads the document at `path`, appending to the containers (nothing is cleared first).
    // `qtNums` may be null. `typeMap` maps the document's question types on all-subjective sheets.
    // Returns 0 (also for a document without a "pages" array, and when a subjective question
    // without question numbers ends the reading), or a code of template/template_codes.h:
    // -1, -100, -101 to -108, -200. Everything appended before a failing page stays; that page
    // is not appended.
    int parse(const std::string& path, std::vector<preinfo::PaperTemplateInfo>& pages,
              preinfo::SubjChiInfo& subjChi, const std::map<int, int>& typeMap,
              std::map<int, preinfo::SocringArea>& scoring, std::map<int, preinfo::QtNumInfo>* qtNums);

    // As parse, then joins the folder of `path` to the image name of every page this call
    // appended. Returns -1 without reading when the path has no folder part.
    int parse_in_folder(const std::string& path, std::vector<preinfo::PaperTemplateInfo>& pages,
                        preinfo::SubjChiInfo& subjChi, const std::map<int, int>& typeMap,
                        std::map<int, preinfo::SocringArea>& scoring, std::map<int, preinfo::QtNumInfo>* qtNums);

    CARD_TYPE cardType;  // only its flag 1 changes the reading
};
