// Identification time per scan of a two-page printed-mark sheet (card type 9): scans straight
// from the generator (found by the first search), scans with a bottom mark covered (searched by
// the fall-back after all six strip attempts fail; "failed" counts the scans it gives up on), and
// the darkest-window search on one bottom region.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "registration/page_matcher.h"
#include "tools/sheetgen/sheet_generator.h"

namespace {

using quarn::sheetgen::SheetGenerator;

struct Bench {
    SheetGenerator gen{quarn::sheetgen::printed_mark_layout(false)};
    CPageMatcher matcher;
    std::vector<cv::Mat> scans;

    explicit Bench(bool hideBottomMark) {
        // Two log lines a scan would otherwise go to the console and be timed with it.
        quarn::install_log_sinks({});
        const auto model = gen.template_model();
        matcher.init(model.pages, gen.card_type());
        const auto filling = gen.plan_paper(2024, 1);
        for (int page = 0; page < gen.page_count(); ++page) {
            cv::Mat printed = gen.filled_page(filling, page).clone();
            if (hideBottomMark) {
                const preinfo::CenterBox& b = model.pages[static_cast<size_t>(page)].vecLocationPoint.at(4).box;
                cv::rectangle(printed, cv::Rect(static_cast<int>(b.get_left()), static_cast<int>(b.get_top()),
                                                static_cast<int>(b.width), static_cast<int>(b.height)),
                              cv::Scalar(255), cv::FILLED);
            }
            quarn::sheetgen::ScanOptions options;
            options.colour = false;
            // Each page in the four orientations.
            for (uint64_t seed = 0; seed < 4; ++seed) {
                quarn::sheetgen::Rng rng(seed * 7 + static_cast<uint64_t>(page));
                quarn::sheetgen::ScanParams params = quarn::sheetgen::draw_scan_params(rng, options);
                params.orientation = 1 << seed;
                scans.push_back(gen.scan_page_with(printed, page, params).image);
            }
        }
    }
};

Bench& plain() {
    static Bench b(false);
    return b;
}

Bench& hidden() {
    static Bench b(true);
    return b;
}

void peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void identify(benchmark::State& state, Bench& b) {
    size_t i = 0;
    int failures = 0;
    for (auto _ : state) {
        analysis::MatchResult out;
        if (b.matcher.olc_identify(b.scans[i % b.scans.size()], out, {}) != 0) ++failures;
        ++i;
    }
    state.counters["scans_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = failures;
    peak_memory(state);
}

void BM_OlcIdentify(benchmark::State& state) { identify(state, plain()); }
void BM_OlcIdentifyFallback(benchmark::State& state) { identify(state, hidden()); }

// A blank bottom region of a 200 dpi scan: no component, so the whole region is slid over.
void BM_SlideWindowMax(benchmark::State& state) {
    const cv::Mat inverted(387, 426, CV_8UC1, cv::Scalar(10));
    for (auto _ : state) {
        std::vector<cv::Rect> best;
        benchmark::DoNotOptimize(slide_window_max(inverted, 47, 24, best));
    }
}

}  // namespace

BENCHMARK(BM_OlcIdentify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlcIdentifyFallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideWindowMax)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
