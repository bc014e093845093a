// Set-up and correspondence cost of the page matcher on the generator's standard two-page sheet:
//   - init: reading both template images, describing their anchor areas and text blocks;
//   - one page's correspondences: anchor points, anchor areas, text blocks (ten workers) and
//     cross marks of one scan in its true orientation;
// and the share of feature extraction (blur + detection + description) in each.
// Usage: bench_registration [repetitions]   (default 5; prints the median of each figure)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "registration/feature_detector.h"
#include "registration/page_matcher.h"
#include "tools/sheetgen/sheet_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes its vector by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: four figures give index 2. The vector must not be
// empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Describes every window the way the matcher does, without matching.
double describe_windows(const cv::Mat& gray, const std::vector<cv::Rect>& windows)
{
    // The clock starts before the detector is created, so its construction counts as feature
    // extraction. Keypoints and descriptors are dropped, as only the time matters. Windows must
    // lie inside the image, or taking the sub-image throws.
    const auto t0 = Clock::now();
    const cv::Ptr<cv::Feature2D> det = quarn::create_feature_detector();
    for (const cv::Rect& w : windows) {
        cv::Mat blurred, desc;
        std::vector<cv::KeyPoint> kps;
        quarn::blur_for_features(gray(w), blurred);
        det->detectAndCompute(blurred, cv::noArray(), kps, desc);
    }
    return ms_since(t0);
}

// Widens a template box by 50 pixels per side and clamps it to the image. Right and bottom edges
// are inclusive, hence the + 1: centre 100 and width 60 give columns 20 to 180, a width of 161.
cv::Rect template_window(const preinfo::CenterBox& b, const cv::Mat& img)
{
    const int l = std::max(0, static_cast<int>(std::lround(b.centerx - b.width / 2 - 50)));
    const int t = std::max(0, static_cast<int>(std::lround(b.centery - b.height / 2 - 50)));
    const int r = std::min(img.cols - 1, static_cast<int>(std::lround(b.centerx + b.width / 2 + 50)));
    const int d = std::min(img.rows - 1, static_cast<int>(std::lround(b.centery + b.height / 2 + 50)));
    return {l, t, r - l + 1, d - t + 1};
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 and is raised to 1, so the medians below have at least
    // one value.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    quarn::sheetgen::SheetGenerator gen;
    std::vector<std::string> names;
    for (int p = 0; p < gen.page_count(); ++p) {
        // The pages go to the current folder under these names, because the matcher is given file
        // names in the template model, not images.
        names.push_back("bench_registration_page" + std::to_string(p + 1) + ".png");
        cv::imwrite(names.back(), gen.template_image(p));
    }
    const std::vector<preinfo::PaperTemplateInfo> pages = gen.template_model(names).pages;

    // Set-up.
    std::vector<double> initMs, initFeatureMs;
    CPageMatcher matcher;
    for (int r = 0; r < reps; ++r) {
        // A fresh matcher per repetition, so that no run finds templates or features left by an
        // earlier one.
        CPageMatcher m;
        const auto t0 = Clock::now();
        if (m.init(pages, gen.card_type()) != 0) {
            std::fprintf(stderr, "init failed\n");
            return 1;
        }
        // Taken before the feature work below, which repeats part of the set-up just to time it
        // and must not add to the figure.
        initMs.push_back(ms_since(t0));
        double feat = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            const cv::Mat gray = cv::imread(pages[p].pageName, cv::IMREAD_GRAYSCALE);
            std::vector<preinfo::LocationArea> blocks;
            m.find_text_blocks(gray, pages[p], blocks);
            std::vector<cv::Rect> windows;
            for (const auto& a : pages[p].vecLocationArea) windows.push_back(template_window(a.box, gray));
            for (const auto& b : blocks) windows.push_back(template_window(b.box, gray));
            // Reading the image and finding the blocks stay outside this sum, since
            // describe_windows times itself.
            feat += describe_windows(gray, windows);
        }
        initFeatureMs.push_back(feat);
        // Fills the matcher that outlives the loop and serves the second half, outside the timed
        // span.
        if (r == 0) matcher.init(pages, gen.card_type());
    }

    // One page's correspondences.
    quarn::sheetgen::ScanOptions options;
    // Must agree with the orientation 2 passed to expected_scan_point and to the four matching
    // calls.
    options.fixedOrientation = 2;
    const quarn::sheetgen::GeneratedScan scan = gen.scan_page(gen.filled_page(gen.plan_paper(7, 1), 0), 0, 7, options);
    cv::Mat gray;
    cv::cvtColor(scan.image, gray, cv::COLOR_BGR2GRAY);
    const preinfo::PaperTemplateInfo& tp = matcher.vecTpPages[0];
    // A ratio of diagonals does not change when a turned scan swaps width and height: a 300x400
    // template and an 800x600 scan give 1000 / 500 = 2.
    const double s = std::hypot(gray.cols, gray.rows) / std::hypot(tp.width, tp.height);
    struct Step {
        const char* name;
        std::vector<double> ms, featureMs;
        size_t pairs = 0;
    };
    Step steps[4] = {{"anchor points", {}, {}}, {"anchor areas", {}, {}}, {"text blocks (10 workers)", {}, {}},
                     {"cross marks", {}, {}}};
    auto windows_of = [&](const std::vector<LocationAreaFeatures>& list) {
        std::vector<cv::Rect> windows;
        for (const LocationAreaFeatures& rec : list) {
            const preinfo::CenterBox& b = rec.lcArea.box;
            const cv::Point2d p = quarn::expected_scan_point(b.centerx, b.centery, tp.width, tp.height, s, 2);
            // Windows grow with a larger scan but do not shrink with a smaller one. A box height
            // of 40 gives a half size of 70 at scale 0.8 and 105 at 1.5.
            const double g = std::max(1.0, s);
            cv::Rect w = quarn::window_around(p.x, p.y, (b.height + 100) / 2 * g, (b.width + 100) / 2 * g, gray.cols,
                                              gray.rows);
            // Clips to the scan and drops windows that fall wholly outside, which describe_windows
            // relies on.
            w &= cv::Rect(0, 0, gray.cols, gray.rows);
            if (w.area() > 0) windows.push_back(w);
        }
        return windows;
    };
    const std::vector<cv::Rect> areaWindows = windows_of(matcher.vecAreaFeatures[0]);
    const std::vector<cv::Rect> blockWindows = windows_of(matcher.vecBlockFeatures[0]);
    for (int r = 0; r < reps; ++r) {
        // The four steps append to the same lists, so a step's pairs are the growth since the
        // previous one: 4 entries, then 10, means 6 for the areas.
        std::vector<cv::Point2d> key, value;
        std::vector<int> label;
        analysis::LocationResult found;
        auto t0 = Clock::now();
        matcher.match_lc_points(gray, tp, s, 2, key, value, label, found.vecLocationPoint, 0);
        steps[0].ms.push_back(ms_since(t0));
        // The zero keeps the median defined for a step without windows and suppresses its feature
        // text in the report.
        steps[0].featureMs.push_back(0);
        size_t n = key.size();
        steps[0].pairs = n;
        t0 = Clock::now();
        matcher.match_lc_areas(gray, tp, matcher.vecAreaFeatures, s, 2, key, value, label, found.vecLocationArea, 10);
        steps[1].ms.push_back(ms_since(t0));
        steps[1].featureMs.push_back(describe_windows(gray, areaWindows));
        steps[1].pairs = key.size() - n;
        n = key.size();
        t0 = Clock::now();
        matcher.match_text_blocks(gray, tp, matcher.vecBlockFeatures, s, 2, key, value, label, found.vecLocationArea, 20);
        steps[2].ms.push_back(ms_since(t0));
        // Runs on one thread after the step's own time is taken, so its share of a step that uses
        // several workers can exceed 100 %.
        steps[2].featureMs.push_back(describe_windows(gray, blockWindows));
        steps[2].pairs = key.size() - n;
        n = key.size();
        t0 = Clock::now();
        matcher.match_location_crosses(gray, tp, s, 2, key, value, label, found.vecLocationCrossPoint, 200);
        steps[3].ms.push_back(ms_since(t0));
        steps[3].featureMs.push_back(0);
        steps[3].pairs = key.size() - n;
    }

    const double init = median(initMs), initFeat = median(initFeatureMs);
    std::printf("template: %d pages, %zu + %zu anchor areas, %zu + %zu text blocks\n", gen.page_count(),
                matcher.vecAreaFeatures[0].size(), matcher.vecAreaFeatures[1].size(), matcher.vecBlockFeatures[0].size(),
                matcher.vecBlockFeatures[1].size());
    std::printf("init (two pages): %8.1f ms; feature extraction %8.1f ms (%.0f %%)\n", init, initFeat,
                100.0 * initFeat / init);
    // Sum of the four medians, which need not equal the median of whole runs.
    double total = 0;
    for (const Step& st : steps) total += median(st.ms);
    std::printf("one page's correspondences (scan %dx%d, scale %.3f): %8.1f ms\n", gray.cols, gray.rows, s, total);
    for (const Step& st : steps) {
        const double ms = median(st.ms), feat = median(st.featureMs);
        std::printf("  %-26s %8.1f ms, %3zu pairs", st.name, ms, st.pairs);
        if (feat > 0) std::printf("; window description %8.1f ms on one thread (%.0f %% of the step's time)", feat, 100.0 * feat / ms);
        std::printf("\n");
    }
    return 0;
}
