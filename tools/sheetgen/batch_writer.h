// Writes a batch to a folder: template images and document, scans, the scan list and the truth.
//
//   <folder>/template.json, page1.png, page2.png, ...  (page names relative to the folder)
//   <folder>/scans/00001_1.jpg, 00001_2.jpg, ...   (paper number, position in the paper; the
//                                                   names sort in batch order)
//   <folder>/scans.txt                             (scan paths relative to the folder, in order)
//   <folder>/truth.json
//   <folder>/anchors/PPPPP.json                    (damaged papers only: hand-marked anchors)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sheetgen/paper_fill.h"
#include "tools/sheetgen/sheet_generator.h"
#include "tools/sheetgen/scan_distort.h"
#include "tools/sheetgen/sheet_layout.h"

namespace quarn::sheetgen {

struct BatchOptions {
    std::string folder;
    int papers = 3;
    uint64_t seed = 1;
    SheetLayout layout = standard_layout();
    ScanOptions scan;
    FillOptions fill;
    bool shufflePages = true;
    // Adds four papers with one bad page each: a blank page, a page of another sheet, a JPEG cut
    // short and a zero-byte file.
    bool badCases = false;
    // Adds three papers that the batch entry cannot register (sheetgen's damaged_scans.h: marks
    // hidden, a heavy tilt, corners cut off), their scans in template-page order, and for each the
    // anchors a person would mark on its scans, as the host program's anchor file
    // anchors/PPPPP.json.
    bool damagedCases = false;
};

struct BatchFiles {
    std::string templateJson;            // full path
    std::vector<std::string> templateImages;
    std::vector<std::string> scans;      // full paths, in batch order
    std::string truthJson;
};

struct TemplateFiles {
    std::string json;                    // full path of template.json
    std::vector<std::string> images;     // full paths of the page images
    std::vector<std::string> pageNames;  // the names the document gives them
};

// Writes only the template document and page images into `folder` (created when missing), for
// tests that hand a template to the library without any scans. Returns 0, or -1 with `error` set.
int write_template_files(const SheetGenerator& gen, const std::string& folder, TemplateFiles* files, std::string* error);

// Returns 0, or -1 with `error` set when a folder or file cannot be written.
int write_batch(const BatchOptions& options, BatchFiles* files, std::string* error);

}  // namespace quarn::sheetgen
