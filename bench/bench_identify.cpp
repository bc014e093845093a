// Identification time per scan of a two-page generated sheet (anchor points only; with anchor
// areas and cross marks; with self-found text blocks as well), the matcher's set-up cost, and
// whole-page feature matching at its working size of 1536 pixels. Wall-clock times: the text
// blocks are matched on a pool of worker threads.
#include <sys/resource.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "registration/page_matcher.h"
#include "tests/registration/generated_sheet.h"

namespace {

using quarn::testing::GeneratedSheet;

constexpr int kFullPageLongSide = 1536;

quarn::sheetgen::SheetLayout points_only_layout() {
    quarn::sheetgen::SheetLayout layout = quarn::sheetgen::standard_layout();
    layout.anchorAreas = 0;
    layout.crosses = false;
    return layout;
}

struct Bench {
    std::unique_ptr<GeneratedSheet> sheet;
    CPageMatcher matcher;
    std::vector<cv::Mat> scans;

    Bench(const quarn::sheetgen::SheetLayout& layout, const char* tag) {
        sheet = std::make_unique<GeneratedSheet>(layout, tag);
        matcher.init(sheet->pages, sheet->gen.card_type());
        const quarn::sheetgen::GeneratedPaper paper =
            sheet->gen.make_paper(2024, 1, quarn::sheetgen::ScanOptions(), false);
        for (const auto& s : paper.scans) scans.push_back(s.image);
    }
};

Bench& points_only() {
    static Bench b(points_only_layout(), "bench_points");
    return b;
}

Bench& standard() {
    static Bench b(quarn::sheetgen::standard_layout(), "bench_standard");
    return b;
}

void peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void identify(benchmark::State& state, Bench& b, bool full) {
    size_t i = 0;
    int failures = 0;
    for (auto _ : state) {
        analysis::MatchResult out;
        failures += b.matcher.thread_identify(b.scans[i++ % b.scans.size()], out, full) != 0;
    }
    state.counters["scans_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    state.counters["failed"] = failures;
    peak_memory(state);
}

void BM_IdentifyAnchorPoints(benchmark::State& state) { identify(state, points_only(), false); }
void BM_IdentifyWithAreas(benchmark::State& state) { identify(state, standard(), false); }
void BM_IdentifyWithTextBlocks(benchmark::State& state) { identify(state, standard(), true); }

// Reading both template images and describing their anchor areas and text blocks.
void BM_MatcherInit(benchmark::State& state) {
    Bench& b = standard();
    for (auto _ : state) {
        CPageMatcher matcher;
        benchmark::DoNotOptimize(matcher.init(b.sheet->pages, b.sheet->gen.card_type()));
    }
    peak_memory(state);
}

void BM_FullPageMatch(benchmark::State& state) {
    Bench& b = standard();
    int failures = 0;
    for (auto _ : state) {
        analysis::MatchResult out;
        failures += b.matcher.template_full_feature_mathch(b.scans[0], 0, out, kFullPageLongSide) != 0;
    }
    state.counters["failed"] = failures;
    peak_memory(state);
}

BENCHMARK(BM_IdentifyAnchorPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdentifyWithAreas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdentifyWithTextBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatcherInit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullPageMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
