// The sheet-template JSON document of a design, in the format the template reader reads.
#pragma once

#include <string>
#include <vector>

#include "tools/sheetgen/sheet_design.h"

namespace quarn::sheetgen {

// Returns the document text. `pageNames` gives each page's "pageName" (missing entries become
// "page<N>.png"). Sheets read with printed marks (card types 5 and 9) are written at half scale,
// boxes after "location" relative to the anchor offset, as their reader expects.
std::string template_json(const SheetDesign& design, const std::vector<std::string>& pageNames = {});

}  // namespace quarn::sheetgen
