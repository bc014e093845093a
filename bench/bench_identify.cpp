// Identification of generated scans, one core: for each sheet the scans identified right (template
// page and orientation), the time per scan of the default search and of the plain search (every
// page in every orientation to its end, CPageMatcher::exhaustiveSearch) and their ratio, by
// orientation code and in all; how far the default search's transform puts the template page's
// corners from where the truth puts them (mean and worst, template pixels, scans identified right); the set-up of a matcher (init) and of a copy for another thread;
// and the whole-page feature match at its working size of 1536 pixels.
//
// OpenCV's own threads are off (cv::setNumThreads(0)), as in the batch's workers; the text blocks
// of full mode are still described on the attempt's pool of ten threads, so its times are wall
// clock on a loaded machine.
//
// Usage: bench_identify [papers] [sheet]   (papers, default 16: 32 scans per sheet, 8 in each
//                                          orientation; full mode and the 300-dpi sheets a quarter
//                                          of that; sheet: only the sheets whose name holds it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using Clock = std::chrono::steady_clock;
using quarn::testing::GeneratedSheet;

constexpr int kFullPageLongSide = 1536;
constexpr int kCodes[] = {1, 2, 4, 8};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Sheet {
    const char* name;
    quarn::sheetgen::SheetLayout layout;
    quarn::sheetgen::ScanOptions options;
    bool full;
    int paperShare;  // of the papers asked for: 1 all, 4 a quarter
};

std::vector<Sheet> sheets() {
    quarn::sheetgen::SheetLayout points = quarn::sheetgen::standard_layout();
    points.anchorAreas = 0;
    points.crosses = false;
    quarn::sheetgen::SheetLayout high = quarn::sheetgen::standard_layout();
    high.dpi = 300;
    high.colour = false;
    quarn::sheetgen::SheetLayout areas = quarn::sheetgen::anchor_area_layout();
    areas.colour = false;
    quarn::sheetgen::SheetLayout document = quarn::sheetgen::document_layout();
    document.colour = false;
    quarn::sheetgen::ScanOptions gray;
    gray.colour = false;
    quarn::sheetgen::ScanOptions low = gray;  // 300-dpi template, scans of about 200 dpi
    low.minScale = 0.62;
    low.maxScale = 0.72;
    return {
        {"standard sheet, anchor points only", points, quarn::sheetgen::ScanOptions(), false, 1},
        {"standard sheet (points, 2 areas, 3 crosses)", quarn::sheetgen::standard_layout(),
         quarn::sheetgen::ScanOptions(), false, 1},
        {"standard sheet, full mode (text blocks)", quarn::sheetgen::standard_layout(),
         quarn::sheetgen::ScanOptions(), true, 4},
        {"four equal corner squares only", quarn::sheetgen::corner_mark_layout(false), gray, false, 1},
        {"standard sheet at 300 dpi, scans at 0.62-0.72", high, low, false, 4},
        {"four anchor areas only at 300 dpi, scans at 0.62-0.72", areas, low, false, 4},
        {"document sheet at 300 dpi, areas on its print, scans at 0.62-0.72", document, low, false, 4},
    };
}

struct Tally {
    int scans = 0;
    int right = 0;
    double fastMs = 0;
    double plainMs = 0;
    int differing = 0;  // records of the two searches that differ in page, orientation or counts
    double cornerSum = 0;  // of the scans identified right: worst page-corner error against the truth
    double cornerWorst = 0;
};

void print_row(const std::string& what, const Tally& t) {
    if (t.scans == 0) return;
    std::printf("  %-12s %5d %6d of %-5d %9.1f %9.1f %6.1fx %5d %7.2f %7.2f\n", what.c_str(), t.scans, t.right, t.scans,
                t.fastMs / t.scans, t.plainMs / t.scans, t.plainMs / std::max(t.fastMs, 1e-9), t.differing,
                t.cornerSum / std::max(t.right, 1), t.cornerWorst);
}

void run_sheet(const Sheet& sheet, int papers) {
    const GeneratedSheet generated(sheet.layout, "bench_identify");
    CPageMatcher prepared;
    Clock::time_point t0 = Clock::now();
    if (prepared.init(generated.pages, generated.gen.card_type()) != 0) {
        std::printf("%s: init failed\n", sheet.name);
        return;
    }
    const double initMs = ms_since(t0);
    t0 = Clock::now();
    constexpr int kCopies = 16;
    std::vector<CPageMatcher> copies(kCopies, prepared);
    const double copyMs = ms_since(t0) / kCopies;
    CPageMatcher fast(prepared);
    CPageMatcher plain(prepared);
    plain.exhaustiveSearch = true;

    Tally byCode[4];
    const int n = std::max(1, papers / sheet.paperShare);
    for (int p = 0; p < n; ++p) {
        const quarn::sheetgen::PaperFilling filling = generated.gen.plan_paper(7000 + p, p + 1);
        for (int page = 0; page < generated.gen.page_count(); ++page) {
            const int k = (2 * p + page) % 4;
            quarn::sheetgen::ScanOptions o = sheet.options;
            o.fixedOrientation = kCodes[k];
            const quarn::sheetgen::GeneratedScan s =
                generated.gen.scan_page(generated.gen.filled_page(filling, page), page, 8000 + 2 * p + page, o);
            analysis::MatchResult a, b;
            // Either search goes first every other scan, so that neither gains from the other's
            // work in the caches.
            for (int turn = 0; turn < 2; ++turn) {
                const bool fastNow = (turn == 0) == ((p + page) % 2 == 0);
                t0 = Clock::now();
                (fastNow ? fast : plain).thread_identify(s.image, fastNow ? a : b, sheet.full);
                (fastNow ? byCode[k].fastMs : byCode[k].plainMs) += ms_since(t0);
            }
            ++byCode[k].scans;
            const bool right = a.mathed && a.templateIndex == s.truth.templatePage && a.orientation == kCodes[k];
            byCode[k].right += right;
            if (right) {
                const preinfo::PaperTemplateInfo& tp = generated.pages[static_cast<size_t>(a.templateIndex)];
                const double error = quarn::testing::registration_error(
                    a, s.truth.templateToScan, quarn::testing::page_corners(tp.width, tp.height));
                byCode[k].cornerSum += error;
                byCode[k].cornerWorst = std::max(byCode[k].cornerWorst, error);
            }
            byCode[k].differing += a.mathed != b.mathed || a.templateIndex != b.templateIndex ||
                                   a.orientation != b.orientation || a.matched != b.matched;
        }
    }
    std::printf("%s: %d pages of %d x %d pixels; init %.0f ms, a copy %.3f ms\n", sheet.name, generated.gen.page_count(),
                generated.pages[0].width, generated.pages[0].height, initMs, copyMs);
    std::printf("  %-12s %5s %15s %9s %9s %7s %5s %7s %7s\n", "orientation", "scans", "right", "ms/scan", "plain ms",
                "ratio", "diff", "corner", "worst");
    Tally all;
    for (int k = 0; k < 4; ++k) {
        print_row("code " + std::to_string(kCodes[k]), byCode[k]);
        all.scans += byCode[k].scans;
        all.right += byCode[k].right;
        all.fastMs += byCode[k].fastMs;
        all.plainMs += byCode[k].plainMs;
        all.differing += byCode[k].differing;
        all.cornerSum += byCode[k].cornerSum;
        all.cornerWorst = std::max(all.cornerWorst, byCode[k].cornerWorst);
    }
    print_row("all", all);

    if (sheet.full || sheet.layout.anchorAreas == 0 || sheet.layout.dpi != 150) return;
    const quarn::sheetgen::GeneratedPaper paper = generated.gen.make_paper(99, 1, sheet.options, false);
    analysis::MatchResult out;
    t0 = Clock::now();
    const int rc = fast.template_full_feature_mathch(paper.scans[0].image, 0, out, kFullPageLongSide);
    std::printf("  whole-page feature match at %d pixels: %.0f ms (code %d)\n", kFullPageLongSide, ms_since(t0), rc);
}

}  // namespace

int main(int argc, char** argv) {
    const int papers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    cv::setNumThreads(0);
    std::printf("identification per scan, one core (OpenCV threads off); ms/scan: default search, plain ms: "
                "every attempt to its end; diff: records that differ; corner, worst: page-corner error of the "
                "default search against the truth, mean and worst, template pixels\n\n");
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Sheet& s : sheets()) {
        if (std::string(s.name).find(only) == std::string::npos) continue;
        run_sheet(s, papers);
        std::printf("\n");
    }
    return 0;
}
