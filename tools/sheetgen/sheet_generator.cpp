/*
 * Turns one sheet layout into its design, template model and page images, all built once in the
 * constructor and only read afterwards. A paper then runs from plan_paper to filled_page to
 * scan_page, where a seed is drawn into scan parameters and scan_page_with distorts the page and
 * records the truth. make_paper chains these steps for every page. bad_scan reuses the same scan
 * path for pages that match no template.
 */
#include "tools/sheetgen/sheet_generator.h"

#include <opencv2/imgcodecs.hpp>

#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/rng.h"
#include "tools/sheetgen/template_json.h"

namespace quarn::sheetgen {

namespace {

constexpr double kTruncatedShare = 0.55;  // of the JPEG bytes kept in a truncated file

void copy_matrix(const cv::Matx33d& m, double* out) {
    for (int i = 0; i < 9; ++i) out[i] = m.val[i];
}

}  // namespace

// design_ must be complete first: the model, page_count() and the rendering loop all read it.
// Pages are appended in index order, so a position in templates_ is the template page number.
SheetGenerator::SheetGenerator(const SheetLayout& layout) : design_(build_design(layout)) {
    model_ = build_template_model(design_);
    for (int p = 0; p < page_count(); ++p) templates_.push_back(render_template_page(design_, p));
}

std::vector<uchar> SheetGenerator::template_png(int page) const {
    std::vector<uchar> png;
    cv::imencode(".png", template_image(page), png, {cv::IMWRITE_PNG_COMPRESSION, 6});
    return png;
}

TemplateModel SheetGenerator::template_model(const std::vector<std::string>& pageNames) const {
    return build_template_model(design_, pageNames);
}

std::string SheetGenerator::template_json(const std::vector<std::string>& pageNames) const {
    // The qualified name is needed because the member of the same name hides the namespace
    // function.
    return quarn::sheetgen::template_json(design_, pageNames);
}

PaperFilling SheetGenerator::plan_paper(uint64_t seed, int paperNumber, const FillOptions& options) const {
    return plan_filling(design_, model_, seed, paperNumber, options);
}

cv::Mat SheetGenerator::filled_page(const PaperFilling& filling, int page) const {
    return draw_filled_page(design_, template_image(page), page, filling);
}

GeneratedScan SheetGenerator::scan_page(const cv::Mat& page, int templatePage, uint64_t seed, const ScanOptions& options) const {
    Rng rng(seed);
    return scan_page_with(page, templatePage, draw_scan_params(rng, options));
}

GeneratedScan SheetGenerator::scan_page_with(const cv::Mat& page, int templatePage, const ScanParams& params) const {
    ScanImage scan = make_scan(page, params);
    GeneratedScan out;
    out.bytes = std::move(scan.jpeg);
    out.image = scan.image;
    ScanTruth& t = out.truth;
    t.templatePage = templatePage;
    // A page that belongs to no template has no upright reference, so its orientation is recorded
    // as 0 whatever was drawn; the remaining values are still copied.
    t.orientation = templatePage >= 0 ? params.orientation : 0;
    copy_matrix(scan.scanToTemplate, t.scanToTemplate);
    copy_matrix(scan.templateToScan, t.templateToScan);
    t.rotationDeg = params.rotationDeg;
    t.scale = params.scale;
    t.blurSigma = params.blurSigma;
    t.noiseSigma = params.noiseSigma;
    t.jpegQuality = params.jpegQuality;
    return out;
}

GeneratedPaper SheetGenerator::make_paper(uint64_t seed, int paperNumber, const ScanOptions& options, bool shufflePages,
                                          const FillOptions& fill) const {
    GeneratedPaper paper;
    // Filling, page order and scans use separate seeds (1, 2 and 10 + page), so switching
    // shufflePages changes neither the marks nor the distortions.
    const PaperFilling filling = plan_paper(mix_seed(seed, 1), paperNumber, fill);
    paper.truth = filling.truth;
    std::vector<int> order;
    for (int p = 0; p < page_count(); ++p) {
        paper.filledPages.push_back(filled_page(filling, p));
        order.push_back(p);
    }
    Rng rng(mix_seed(seed, 2));
    if (shufflePages) rng.shuffle(order);
    // The scan seed follows the template page, not the batch position. With order {1, 0}, scans[0]
    // shows page 1 and uses 11, while filledPages stays in template order.
    for (int p : order) {
        GeneratedScan scan = scan_page(paper.filledPages[static_cast<size_t>(p)], p, mix_seed(seed, 10 + p), options);
        scan.truth.paper = paperNumber;
        paper.scans.push_back(std::move(scan));
    }
    return paper;
}

GeneratedScan SheetGenerator::bad_scan(ScanCase kind, uint64_t seed, const ScanOptions& options) const {
    GeneratedScan out;
    if (kind == ScanCase::Empty) {
        out.truth.kind = kind;
        return out;
    }
    cv::Mat page;
    if (kind == ScanCase::OtherSheet) {
        SheetLayout otherLayout = other_sheet_layout();
        otherLayout.dpi = design_.layout.dpi;
        otherLayout.colour = design_.layout.colour;
        const SheetDesign other = build_design(otherLayout);
        page = render_template_page(other, 0);
    } else {
        page = cv::Mat(template_image(0).size(), template_image(0).type(), cv::Scalar::all(255));
    }
    out = scan_page(page, -1, seed, options);
    // scan_page replaced the whole of out, so the kind has to be set after it.
    out.truth.kind = kind;
    if (kind == ScanCase::Truncated) {
        // The cast drops the fraction: 1001 bytes leave 550. The truth still describes the full
        // scan.
        out.bytes.resize(static_cast<size_t>(static_cast<double>(out.bytes.size()) * kTruncatedShare));
        out.image = cv::Mat();
    }
    return out;
}

}  // namespace quarn::sheetgen
