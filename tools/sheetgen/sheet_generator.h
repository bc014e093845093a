// The sheet generator's entry point for tests and tools: one sheet layout, its template pages
// (images, JSON document, in-memory records) and, from seeds, filled papers and their scans with
// ground truth. Everything is deterministic: the same layout and seed give the same bytes.
//
//   quarn::sheetgen::SheetGenerator gen;                       // two-page A4 sheet, 150 dpi, colour
//   cv::Mat page0 = gen.template_image(0);
//   std::string json = gen.template_json();                    // pageName "page1.png", ...
//   auto model = gen.template_model();                         // what api_param_json yields
//   auto paper = gen.make_paper(42, 1, ScanOptions());         // filled pages + distorted scans
//   paper.scans[0].image, paper.scans[0].truth.scanToTemplate, paper.truth.studentNumber
//
// The const members keep no state, so one generator may serve several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/sheetgen/paper_fill.h"
#include "tools/sheetgen/paper_truth.h"
#include "tools/sheetgen/scan_distort.h"
#include "tools/sheetgen/sheet_design.h"
#include "tools/sheetgen/sheet_layout.h"
#include "tools/sheetgen/template_model.h"

namespace quarn::sheetgen {

struct GeneratedScan {
    ScanTruth truth;
    std::vector<uchar> bytes;  // the file's bytes (may be truncated or empty for bad cases)
    cv::Mat image;             // decoded scan; empty for a truncated or empty file
};

struct GeneratedPaper {
    PaperTruth truth;
    std::vector<cv::Mat> filledPages;   // by template page, undistorted
    std::vector<GeneratedScan> scans;   // in batch order (pages shuffled when asked)
};

class SheetGenerator {
public:
    explicit SheetGenerator(const SheetLayout& layout = standard_layout());

    const SheetDesign& design() const { return design_; }
    int card_type() const { return design_.cardType; }
    int page_count() const { return static_cast<int>(design_.pages.size()); }

    // Template page image (BGR for colour sheets, gray otherwise), rendered once.
    const cv::Mat& template_image(int page) const { return templates_.at(static_cast<size_t>(page)); }
    // PNG bytes of a template page image.
    std::vector<uchar> template_png(int page) const;

    TemplateModel template_model(const std::vector<std::string>& pageNames = {}) const;
    std::string template_json(const std::vector<std::string>& pageNames = {}) const;

    PaperFilling plan_paper(uint64_t seed, int paperNumber, const FillOptions& options = FillOptions()) const;
    cv::Mat filled_page(const PaperFilling& filling, int page) const;

    // Scans one page image. `templatePage` goes into the truth (-1 for none).
    GeneratedScan scan_page(const cv::Mat& page, int templatePage, uint64_t seed, const ScanOptions& options) const;
    // The same with every distortion value given.
    GeneratedScan scan_page_with(const cv::Mat& page, int templatePage, const ScanParams& params) const;

    // A whole paper: filling, filled pages and one scan per page, in shuffled order when asked.
    GeneratedPaper make_paper(uint64_t seed, int paperNumber, const ScanOptions& options, bool shufflePages = true,
                              const FillOptions& fill = FillOptions()) const;

    // A scan that shows no page of this sheet, or a broken file: blank paper, a page of another
    // sheet, a JPEG cut short, or a zero-byte file.
    GeneratedScan bad_scan(ScanCase kind, uint64_t seed, const ScanOptions& options) const;

private:
    SheetDesign design_;
    TemplateModel model_;
    std::vector<cv::Mat> templates_;
};

}  // namespace quarn::sheetgen
