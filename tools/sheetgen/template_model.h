// The template pages of a design as the sheet-template reader fills them from the written JSON:
// the same identifiers, boxes, cells and groups, without a round trip through the file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/template_page.h"
#include "tools/sheetgen/sheet_design.h"

namespace quarn::sheetgen {

struct TemplateModel {
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;  // keyed by the nID of each subjective item
};

// Adds to template pages read from the document what a host lists itself: the split groups of
// optional questions and their members' bubbles (vecSubjectiveChooseTt).
void add_host_lists(const TemplateModel& model, std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj);

// `pageNames` gives each page's "pageName" (missing entries become "page<N>.png").
TemplateModel build_template_model(const SheetDesign& design, const std::vector<std::string>& pageNames = {});

// The default image file name of template page `index` (from 0): "page1.png", "page2.png", ...
std::string default_page_name(int index);

// Entry `index` of `pageNames`, or default_page_name(index) where the list has none.
std::string page_name(const std::vector<std::string>& pageNames, int index);

// Question numbers joined with "_" (the name of an answer area).
std::string join_numbers(const std::vector<int>& numbers, const char* separator);

}  // namespace quarn::sheetgen
