// Accuracy and speed of the mark readers on generated scans.
//
// Pages of 60 choice questions (4 options, every fifth question takes several answers) are filled
// with pencil marks of known darkness and coverage, faint stray marks and erasures, scanned with
// ordinary distortions and warped back onto the template page. Every bubble's reading is compared
// with what was drawn, split by case, once with one pencil per page (how a student fills a paper)
// and once with every mark of its own darkness. The time of one page's option reading is measured
// on the warped page; the student number, absence mark and code boxes of the standard sheet are
// timed apart.
//
//   bench_readers [pages per mode, default 50]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "marks/choice_analysis.h"
#include "marks/code_reader.h"
#include "marks/parse_fill_number.h"
#include "tests/marks/generated_pages.h"
#include "tools/sheetgen/pencil_marks.h"
#include "tools/sheetgen/rng.h"

namespace sg = quarn::sheetgen;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQuestions = 60;
constexpr double kGrayBins[] = {35, 60, 85, 115, 150};
constexpr double kCoverageBins[] = {0.35, 0.6, 0.8, 1.1};
constexpr double kFaintRate = 0.1;
constexpr double kEraseRate = 0.1;
constexpr double kBlankSingleRate = 0.05;

struct Tally {
    int bubbles = 0;
    int correct = 0;
};

int bin_of(double v, const double* edges, int count) {
    for (int i = 0; i + 1 < count; ++i)
        if (v < edges[i + 1])
            return i;
    return count - 2;
}

std::string filled_case(double gray, double coverage) {
    const int g = bin_of(gray, kGrayBins, 5), c = bin_of(coverage, kCoverageBins, 4);
    char name[96];
    std::snprintf(name, sizeof(name), "filled, graphite %3.0f-%3.0f, coverage %.2f-%.2f", kGrayBins[g], kGrayBins[g + 1],
                  kCoverageBins[c], kCoverageBins[c + 1]);
    return name;
}

struct Bubble {
    int state = sg::kEmpty;
    std::string kase;
};

// Draws the marks of one page and returns what was drawn per question and option.
std::vector<std::vector<Bubble>> fill_page(const sg::PageDesign& pd, cv::Mat& page, uint64_t seed, bool onePencil,
                                           int pageNo) {
    sg::Rng rng(seed);
    // One pencil per page: the darkness bins take turns over the pages.
    const int bin = pageNo % 4;
    const double pencil = rng.uniform(kGrayBins[bin], kGrayBins[bin + 1]);
    std::vector<std::vector<Bubble>> drawn;
    for (const sg::ChoiceDesign& q : pd.choices) {
        const int n = static_cast<int>(q.options.size());
        std::vector<bool> filled(n, false);
        int count = q.multi ? rng.uniform_int(1, 3) : (rng.chance(kBlankSingleRate) ? 0 : 1);
        while (count > 0) {
            const int o = rng.uniform_int(0, n - 1);
            if (!filled[o]) {
                filled[o] = true;
                --count;
            }
        }
        std::vector<Bubble> row(n);
        for (int o = 0; o < n; ++o) {
            sg::PencilMark m;
            m.box = q.options[o].box;
            m.seed = rng.fork();
            if (filled[o]) {
                m.state = sg::kFilled;
                m.gray = onePencil ? std::clamp(pencil + rng.uniform(-8, 8), 35.0, 150.0) : rng.uniform(35, 150);
                m.coverage = rng.uniform(0.35, 1.1);
                row[o].kase = filled_case(m.gray, m.coverage);
            } else if (rng.chance(kFaintRate)) {
                m.state = sg::kFaint;
                m.gray = rng.uniform(175, 205);
                m.coverage = rng.uniform(0.25, 0.6);
                row[o].kase = "faint stray mark";
            } else if (rng.chance(kEraseRate)) {
                m.state = sg::kErased;
                m.gray = rng.uniform(205, 228);
                m.coverage = rng.uniform(0.8, 1.0);
                row[o].kase = "erased mark";
            } else {
                row[o].kase = "empty";
            }
            row[o].state = m.state;
            sg::draw_pencil_mark(page, m);
        }
        drawn.push_back(row);
    }
    return drawn;
}

struct ModeResult {
    std::map<std::string, Tally> cases;
    Tally questions;  // questions read exactly right
    double seconds = 0;
    int pages = 0;
};

ModeResult run_mode(const sg::SheetGenerator& gen, int pages, bool onePencil) {
    ModeResult res;
    const sg::TemplateModel model = gen.template_model();
    const sg::PageDesign& pd = gen.design().pages[0];
    for (int p = 0; p < pages; ++p) {
        const uint64_t seed = sg::mix_seed(onePencil ? 1000 : 2000, p);
        cv::Mat page = gen.template_image(0).clone();
        const auto drawn = fill_page(pd, page, seed, onePencil, p);
        const cv::Mat gray = quarn::test::warp_back(gen, page, 0, seed);
        const ChoiceNeedInfo info = quarn::test::choice_need_info(model.pages[0], gray);

        const auto start = Clock::now();
        newtry::ChoiceAnalysis reader;
        const AnalyseResult r = reader.analyse(info);
        res.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++res.pages;

        for (size_t q = 0; q < drawn.size(); ++q) {
            const std::vector<bool>& marks = r.vecQtMarks[q];
            bool allRight = marks.size() == drawn[q].size();
            for (size_t o = 0; o < drawn[q].size() && o < marks.size(); ++o) {
                const bool right = marks[o] == (drawn[q][o].state == sg::kFilled);
                Tally& t = res.cases[drawn[q][o].kase];
                ++t.bubbles;
                t.correct += right;
                allRight = allRight && right;
            }
            ++res.questions.bubbles;
            res.questions.correct += allRight;
        }
    }
    return res;
}

void print_mode(const char* title, const ModeResult& res) {
    std::printf("\n%s\n", title);
    std::printf("  %-52s %8s %8s %9s\n", "case", "bubbles", "correct", "accuracy");
    Tally all;
    for (const auto& [name, t] : res.cases) {
        std::printf("  %-52s %8d %8d %8.2f%%\n", name.c_str(), t.bubbles, t.correct, 100.0 * t.correct / t.bubbles);
        all.bubbles += t.bubbles;
        all.correct += t.correct;
    }
    std::printf("  %-52s %8d %8d %8.2f%%\n", "all bubbles", all.bubbles, all.correct, 100.0 * all.correct / all.bubbles);
    std::printf("  %-52s %8d %8d %8.2f%%\n", "questions read exactly right", res.questions.bubbles,
                res.questions.correct, 100.0 * res.questions.correct / res.questions.bubbles);
    std::printf("  option reading of one page of %d questions: %.2f ms (mean of %d pages)\n", kQuestions,
                1000.0 * res.seconds / res.pages, res.pages);
}

// Student number, absence mark and codes of the standard sheet's first page.
void time_other_readers(int papers) {
    const sg::SheetGenerator gen;
    const sg::TemplateModel model = gen.template_model();
    const preinfo::PaperTemplateInfo& tp = model.pages[0];
    double number = 0, absence = 0, codes = 0;
    int codesRead = 0, codeBoxes = 0, numbersRight = 0, byZbar = 0;
    for (int i = 0; i < papers; ++i) {
        const quarn::test::WarpedPaper paper = quarn::test::warped_paper(gen, 500 + i, 1);
        auto start = Clock::now();
        CParseFillNumber reader;
        reader.parse_by_items(paper.gray[0], tp.vec_FillStuNumber[0]);
        number += std::chrono::duration<double>(Clock::now() - start).count();
        numbersRight += reader.get_result() == paper.truth.studentNumber;

        start = Clock::now();
        CParseFillNumber().is_filled(paper.gray[0], quarn::test::item_rect(tp.vecAbsenceMark[0].box));
        absence += std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        for (const preinfo::CodeInfo& code : tp.vecCodeInfo) {
            ++codeBoxes;
            codesRead += !quarn::read_code_box(paper.gray[0](quarn::test::item_rect(code.box)), code.boxType).empty();
        }
        codes += std::chrono::duration<double>(Clock::now() - start).count();
        for (const preinfo::CodeInfo& code : tp.vecCodeInfo) {
            const int symbology = code.boxType == preinfo::STU_BARCODE ? kZbarCode128 : kZbarQrCode;
            byZbar += !read_codes(paper.gray[0](quarn::test::item_rect(code.box)), symbology, 5, 10).empty();
        }
    }
    std::printf("\nstandard sheet, page 1 (%d papers)\n", papers);
    std::printf("  student number (listed, 8 columns): %.3f ms, %d of %d right\n", 1000 * number / papers, numbersRight,
                papers);
    std::printf("  absence mark: %.4f ms\n", 1000 * absence / papers);
    std::printf("  bar code and QR code boxes: %.2f ms per page, %d of %d read (%d by zbar)\n", 1000 * codes / papers,
                codesRead, codeBoxes, byZbar);
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    sg::SheetLayout layout = sg::standard_layout();
    layout.pages.resize(1);
    // The page is warped back with the generator's own transform; the patterned anchor areas would
    // overlap a choice block this long.
    layout.anchorAreas = 0;
    layout.crosses = false;
    sg::PageLayout& pl = layout.pages[0];
    pl.barcode = pl.qrcode = pl.studentNumber = pl.absence = false;
    pl.choiceCount = kQuestions;
    pl.choiceOptions = 4;
    pl.multiEvery = 5;
    pl.subjective.clear();
    pl.optional.clear();
    const sg::SheetGenerator gen(layout);

    std::printf("mark readers on generated scans: %d pages of %d questions per mode\n", pages, kQuestions);
    print_mode("one pencil per page", run_mode(gen, pages, true));
    print_mode("every mark of its own darkness", run_mode(gen, pages, false));
    time_other_readers(std::min(pages, 20));
    return 0;
}
