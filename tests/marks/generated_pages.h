// Generated papers for the mark-reader tests and benches: scans from the sheet generator, warped
// back onto their template pages with the generator's own transform (as registration would).
#pragma once

#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/template_page.h"
#include "marks/choice_analysis.h"
#include "tools/sheetgen/rng.h"
#include "tools/sheetgen/sheet_generator.h"

namespace quarn::test {

// An item box as the paper driver cuts it: left, top, width and height truncated.
inline cv::Rect item_rect(const preinfo::CenterBox& box) {
    return cv::Rect(static_cast<int>(box.get_left()), static_cast<int>(box.get_top()), static_cast<int>(box.width),
                    static_cast<int>(box.height));
}

// Scanner distortions of an ordinary batch, upright (registration is not under test here).
inline sheetgen::ScanOptions mild_scans() {
    sheetgen::ScanOptions o;
    o.quarterTurns = false;
    o.fixedOrientation = 1;
    o.maxRotationDeg = 1.5;
    o.minScale = 0.9;
    o.maxScale = 1.1;
    o.maxBlurSigma = 0.8;
    o.maxNoiseSigma = 5;
    o.minJpegQuality = 60;
    return o;
}

// A one-page sheet of choice questions only (4 options; every multiEvery-th takes several
// answers). The pages are warped back with the generator's own transform: anchor areas and
// crosses, which would overlap a long choice block, are left out.
inline sheetgen::SheetLayout choice_sheet_layout(int questions, int multiEvery) {
    sheetgen::SheetLayout layout = sheetgen::standard_layout();
    layout.pages.resize(1);
    layout.anchorAreas = 0;
    layout.crosses = false;
    sheetgen::PageLayout& pl = layout.pages[0];
    pl.barcode = pl.qrcode = pl.studentNumber = pl.absence = false;
    pl.choiceCount = questions;
    pl.choiceOptions = 4;
    pl.multiEvery = multiEvery;
    pl.subjective.clear();
    pl.optional.clear();
    return layout;
}

inline cv::Mat warp_scan(const sheetgen::SheetGenerator& gen, const sheetgen::GeneratedScan& scan) {
    const cv::Mat toTemplate(3, 3, CV_64F, const_cast<double*>(scan.truth.scanToTemplate));
    cv::Mat warped;
    cv::warpPerspective(scan.image, warped, toTemplate, gen.template_image(scan.truth.templatePage).size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    return warped;
}

inline cv::Mat to_gray(const cv::Mat& img) {
    if (img.channels() == 1)
        return img;
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

struct WarpedPaper {
    sheetgen::PaperTruth truth;
    std::vector<cv::Mat> colour;  // by template page, as scanned (BGR for colour scans)
    std::vector<cv::Mat> gray;
};

// The generator draws every pencil mark with its own darkness (graphite 35 to 115). A student
// fills a paper with one pencil: onePencil gives all solid marks of the paper one darkness, drawn
// from the same range, each within +-8 of it.
inline void use_one_pencil(sheetgen::PaperFilling& filling, uint64_t seed) {
    sheetgen::Rng rng(sheetgen::mix_seed(seed, 0x9e11));
    const double pencil = rng.uniform(35, 115);
    for (sheetgen::PageFilling& page : filling.pages)
        for (sheetgen::PencilMark& mark : page.pencil)
            if (mark.state == sheetgen::kFilled)
                mark.gray = pencil + rng.uniform(-8, 8);
}

// The paper of `seed`, its first `pages` pages (0: all) scanned and warped back.
inline WarpedPaper warped_paper(const sheetgen::SheetGenerator& gen, uint64_t seed, int pages = 0,
                                bool onePencil = true, const sheetgen::FillOptions& fill = sheetgen::FillOptions(),
                                const sheetgen::ScanOptions& scans = mild_scans()) {
    sheetgen::PaperFilling filling = gen.plan_paper(seed, 1, fill);
    if (onePencil)
        use_one_pencil(filling, seed);
    WarpedPaper out;
    out.truth = filling.truth;
    for (int p = 0; p < (pages > 0 ? pages : gen.page_count()); ++p) {
        const cv::Mat page = gen.filled_page(filling, p);
        out.colour.push_back(warp_scan(gen, gen.scan_page(page, p, sheetgen::mix_seed(seed, p), scans)));
        out.gray.push_back(to_gray(out.colour.back()));
    }
    return out;
}

// The scan of template page `templatePage` of paper `number` (from 1) of the batch that
// `sheetgen --seed batchSeed` writes (its default scans; the paper's seed derived as the batch
// writer derives it), decoded from the file's bytes as a batch reads it and warped back with the
// generator's transform, in grey. `truth` gets the paper's truth.
inline cv::Mat batch_page(const sheetgen::SheetGenerator& gen, uint64_t batchSeed, int number, int templatePage,
                          sheetgen::PaperTruth* truth = nullptr) {
    const sheetgen::GeneratedPaper paper =
        gen.make_paper(sheetgen::mix_seed(batchSeed, static_cast<uint64_t>(number)), number, sheetgen::ScanOptions());
    if (truth)
        *truth = paper.truth;
    for (const sheetgen::GeneratedScan& scan : paper.scans) {
        if (scan.truth.templatePage != templatePage)
            continue;
        sheetgen::GeneratedScan decoded = scan;
        decoded.image = cv::imdecode(scan.bytes, cv::IMREAD_COLOR);
        return to_gray(warp_scan(gen, decoded));
    }
    return cv::Mat();
}

// One filled page image scanned and warped back, in grey.
inline cv::Mat warp_back(const sheetgen::SheetGenerator& gen, const cv::Mat& page, int templatePage, uint64_t seed,
                         const sheetgen::ScanOptions& scans = mild_scans()) {
    return to_gray(warp_scan(gen, gen.scan_page(page, templatePage, seed, scans)));
}

// The reader's input for the choice questions of a template page, as the paper driver builds it.
inline ChoiceNeedInfo choice_need_info(const preinfo::PaperTemplateInfo& tp, const cv::Mat& gray) {
    ChoiceNeedInfo info;
    info.imgGray = gray;
    for (const preinfo::_QuestionChoice& q : tp.vec_QuestionChoice) {
        info.vecQuestionRects.push_back(item_rect(q.box));
        std::vector<cv::Rect> options;
        for (const preinfo::TtItem& option : q.vecOptions)
            options.push_back(item_rect(option.box));
        info.vecOptionRects.push_back(options);
        info.vecMulti.push_back(q.boxType == preinfo::TT_XZT_MULTI);
        info.vecQtNums.push_back(q.vecIds.empty() ? 0 : q.vecIds.back());
    }
    return info;
}

// The student-number columns of a page design as one regular grid.
struct GridField {
    cv::Rect area;
    int columns = 0, rows = 0;
    cv::Size bubble;
};

inline GridField grid_of(const sheetgen::PageDesign& pd) {
    GridField g;
    const sheetgen::Box& first = pd.studentColumns.front().front().box;
    const sheetgen::Box& last = pd.studentColumns.back().back().box;
    g.area = cv::Rect(static_cast<int>(first.x), static_cast<int>(first.y), static_cast<int>(last.right() - first.x),
                      static_cast<int>(last.bottom() - first.y));
    g.columns = static_cast<int>(pd.studentColumns.size());
    g.rows = static_cast<int>(pd.studentColumns.front().size());
    g.bubble = cv::Size(static_cast<int>(first.w), static_cast<int>(first.h));
    return g;
}

}  // namespace quarn::test
