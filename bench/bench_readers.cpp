// Accuracy and speed of the mark readers on generated scans.
//
// Pages of 60 choice questions (4 options, every fifth question takes several answers) are filled
// with pencil marks of known darkness and coverage, faint stray marks and erasures, scanned with
// ordinary distortions and warped back onto the template page. Every bubble's reading is compared
// with what was drawn, split by case, once with one pencil per page (how a student fills a paper)
// and once with every mark of its own darkness. The time of one page's option reading is measured
// on the warped page; the student number, absence mark and code boxes of the standard sheet are
// timed apart, the code boxes also counted right, wrong and unread, on mild scans and on the
// scans of the batch `sheetgen --seed 11` writes.
//
// Two further modes print the option letters bold and dark inside the bubbles (several-answer
// questions left blank or with one or two bubbles filled) and count the blank bubbles read as
// marked: with the letters in the several-answer questions only, and in every bubble. Every page
// is read with its template page image, as the paper driver reads sheets that have one.
//
//   bench_readers [pages per mode, default 50] [pages with letters in every bubble, default 60;
//                 twice as many with letters in the several-answer questions only]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
// Bold option letters: print darkness (grey level) and stroke width (pixels) of the sheets the
// pages take turns over, and the pages read with letters in every bubble (about 180 blank
// lettered bubbles each, so that the false marks are counted on more than 10,000; half as many
// per page with letters in every second question, which reads twice the pages).
constexpr int kLetterGrays[] = {25, 60, 95};
constexpr int kLetterStrokes[] = {2, 3};
constexpr int kLetterPages = 60;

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

std::string coverage_bin(double coverage) {
    const int c = bin_of(coverage, kCoverageBins, 4);
    char name[32];
    std::snprintf(name, sizeof(name), "%.2f-%.2f", kCoverageBins[c], kCoverageBins[c + 1]);
    return name;
}

struct Bubble {
    int state = sg::kEmpty;
    std::string kase;
};

// What was drawn on one page: per question and option, and the kind of each question (the rows
// of "questions read exactly right").
struct DrawnPage {
    std::vector<std::vector<Bubble>> bubbles;
    std::vector<std::string> questionKinds;
};

// `count` distinct options of n, drawn at random.
std::vector<bool> pick_filled(sg::Rng& rng, int n, int count) {
    std::vector<bool> filled(n, false);
    while (count > 0) {
        const int o = rng.uniform_int(0, n - 1);
        if (!filled[o]) {
            filled[o] = true;
            --count;
        }
    }
    return filled;
}

// Draws the marks of one page and returns what was drawn per question and option.
DrawnPage fill_page(const sg::PageDesign& pd, cv::Mat& page, uint64_t seed, bool onePencil, int pageNo) {
    sg::Rng rng(seed);
    // One pencil per page: the darkness bins take turns over the pages.
    const int bin = pageNo % 4;
    const double pencil = rng.uniform(kGrayBins[bin], kGrayBins[bin + 1]);
    DrawnPage drawn;
    for (const sg::ChoiceDesign& q : pd.choices) {
        const int n = static_cast<int>(q.options.size());
        const std::vector<bool> filled =
            pick_filled(rng, n, q.multi ? rng.uniform_int(1, 3) : (rng.chance(kBlankSingleRate) ? 0 : 1));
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
        drawn.bubbles.push_back(row);
        drawn.questionKinds.push_back("all questions");
    }
    return drawn;
}

// Several-answer questions with the option letters printed bold in the bubbles: a third of them
// left blank, a third with one bubble filled, a third with two, with one pencil per page and
// nothing else in the bubbles, so that what the letters do shows alone. Single-answer questions
// (plain bubbles) get one mark each.
DrawnPage fill_lettered_page(const sg::PageDesign& pd, cv::Mat& page, uint64_t seed, int pageNo) {
    static const char* const kKinds[] = {"blank question", "one filled", "two filled"};
    sg::Rng rng(seed);
    const int bin = pageNo % 4;
    const double pencil = rng.uniform(kGrayBins[bin], kGrayBins[bin + 1]);
    DrawnPage drawn;
    for (const sg::ChoiceDesign& q : pd.choices) {
        const int n = static_cast<int>(q.options.size());
        const int kind = q.multi ? rng.uniform_int(0, 2) : 1;
        const std::string rowName = q.multi ? std::string("letters, ") + kKinds[kind] : "plain single-answer question";
        const std::vector<bool> filled = pick_filled(rng, n, kind);
        std::vector<Bubble> row(n);
        for (int o = 0; o < n; ++o) {
            sg::PencilMark m;
            m.box = q.options[o].box;
            m.seed = rng.fork();
            if (filled[o]) {
                m.state = sg::kFilled;
                m.gray = std::clamp(pencil + rng.uniform(-8, 8), 35.0, 150.0);
                m.coverage = rng.uniform(0.35, 1.1);
            }
            row[o].state = m.state;
            row[o].kase = rowName + (filled[o] ? ", filled, coverage " + coverage_bin(m.coverage) : ", blank bubble");
            sg::draw_pencil_mark(page, m);
        }
        drawn.bubbles.push_back(row);
        drawn.questionKinds.push_back(rowName);
    }
    return drawn;
}

struct ModeResult {
    std::map<std::string, Tally> cases;
    std::map<std::string, Tally> questions;  // questions read exactly right, by kind
    double seconds = 0;
    int pages = 0;
};

using PageFiller = std::function<DrawnPage(const sg::PageDesign&, cv::Mat&, uint64_t seed, int pageNo)>;

// Page p is drawn on the sheet of generator gens[p % gens.size()].
ModeResult run_mode(const std::vector<const sg::SheetGenerator*>& gens, int pages, uint64_t seedBase,
                    const PageFiller& fill) {
    ModeResult res;
    std::vector<sg::TemplateModel> models;
    std::vector<cv::Mat> templates;
    for (const sg::SheetGenerator* gen : gens) {
        models.push_back(gen->template_model());
        templates.push_back(quarn::test::to_gray(gen->template_image(0)));
    }
    for (int p = 0; p < pages; ++p) {
        const size_t g = static_cast<size_t>(p) % gens.size();
        const sg::SheetGenerator& gen = *gens[g];
        const uint64_t seed = sg::mix_seed(seedBase, p);
        cv::Mat page = gen.template_image(0).clone();
        const DrawnPage drawn = fill(gen.design().pages[0], page, seed, p);
        const cv::Mat gray = quarn::test::warp_back(gen, page, 0, seed);
        ChoiceNeedInfo info = quarn::test::choice_need_info(models[g].pages[0], gray);
        // As the paper driver reads sheets registered against their template images.
        info.imgTemplate = templates[g];

        const auto start = Clock::now();
        newtry::ChoiceAnalysis reader;
        const AnalyseResult r = reader.analyse(info);
        res.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++res.pages;

        for (size_t q = 0; q < drawn.bubbles.size(); ++q) {
            const std::vector<bool>& marks = r.vecQtMarks[q];
            const std::vector<Bubble>& row = drawn.bubbles[q];
            bool allRight = marks.size() == row.size();
            for (size_t o = 0; o < row.size() && o < marks.size(); ++o) {
                const bool right = marks[o] == (row[o].state == sg::kFilled);
                Tally& t = res.cases[row[o].kase];
                ++t.bubbles;
                t.correct += right;
                allRight = allRight && right;
            }
            Tally& t = res.questions[drawn.questionKinds[q]];
            ++t.bubbles;
            t.correct += allRight;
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
    for (const auto& [kind, t] : res.questions) {
        const std::string name = "questions read exactly right" + (res.questions.size() > 1 ? ", " + kind : "");
        std::printf("  %-52s %8d %8d %8.2f%%\n", name.c_str(), t.bubbles, t.correct, 100.0 * t.correct / t.bubbles);
    }
    std::printf("  option reading of one page of %d questions: %.2f ms (mean of %d pages)\n", kQuestions,
                1000.0 * res.seconds / res.pages, res.pages);
}

// The figure the letters must keep at zero: blank bubbles with their letter printed read as marked.
void print_letter_false_marks(const ModeResult& res) {
    int blank = 0, wrong = 0;
    for (const auto& [name, t] : res.cases) {
        if (name.rfind("letters, ", 0) != 0 || name.find("blank bubble") == std::string::npos) continue;
        blank += t.bubbles;
        wrong += t.bubbles - t.correct;
    }
    std::printf("  false marks on blank bubbles with printed letters: %d of %d\n", wrong, blank);
}

// Code boxes of one kind read against the truth: a read text is right or wrong (a wrong text comes
// back with status 0, the worst outcome), or nothing is read.
struct CodeTally {
    int boxes = 0, right = 0, wrong = 0, byZbar = 0;
    double seconds = 0;
};

// Reads the code boxes of a warped first page into the tallies (bar code, QR code).
void read_code_boxes(const preinfo::PaperTemplateInfo& tp, const cv::Mat& gray, const sg::PaperTruth& truth,
                     CodeTally& bar, CodeTally& qr) {
    for (const preinfo::CodeInfo& code : tp.vecCodeInfo) {
        const bool isBar = code.boxType == preinfo::STU_BARCODE;
        CodeTally& t = isBar ? bar : qr;
        std::string expected = truth.barcode;
        if (!isBar && !quarn::code_text_to_gb2312(truth.qrcode.data(), truth.qrcode.size(), expected)) continue;
        const cv::Mat region = gray(quarn::test::item_rect(code.box));
        const auto start = Clock::now();
        const std::string text = quarn::read_code_box(region, code.boxType);
        t.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++t.boxes;
        t.right += text == expected;
        t.wrong += !text.empty() && text != expected;
        const std::vector<std::string> zbar = read_codes(region, isBar ? kZbarCode128 : kZbarQrCode, 5, 10);
        t.byZbar += !zbar.empty() && zbar.front() == expected;
    }
}

void print_code_row(const char* name, const CodeTally& t) {
    std::printf("  %-44s %6d %6d %6d %7d %8d %8.2f\n", name, t.boxes, t.right, t.wrong, t.boxes - t.right - t.wrong,
                t.byZbar, t.boxes ? 1000 * t.seconds / t.boxes : 0.0);
}

// Student number, absence mark and codes of the standard sheet's first page; the codes also on the
// scans of the batch `sheetgen --seed 11` writes (its paper 6 holds a bar code that zbar once read
// wrong on a single scan line).
void time_other_readers(int papers) {
    const sg::SheetGenerator gen;
    const sg::TemplateModel model = gen.template_model();
    const preinfo::PaperTemplateInfo& tp = model.pages[0];
    double number = 0, absence = 0;
    int numbersRight = 0;
    CodeTally mildBar, mildQr, batchBar, batchQr;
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

        read_code_boxes(tp, paper.gray[0], paper.truth, mildBar, mildQr);

        sg::PaperTruth truth;
        const cv::Mat page = quarn::test::batch_page(gen, 11, i + 1, 0, &truth);
        read_code_boxes(tp, page, truth, batchBar, batchQr);
    }
    std::printf("\nstandard sheet, page 1 (%d papers)\n", papers);
    std::printf("  student number (listed, 8 columns): %.3f ms, %d of %d right\n", 1000 * number / papers, numbersRight,
                papers);
    std::printf("  absence mark: %.4f ms\n", 1000 * absence / papers);
    std::printf("  %-44s %6s %6s %6s %7s %8s %8s\n", "code boxes", "boxes", "right", "wrong", "unread", "by zbar",
                "ms/box");
    print_code_row("bar code, mild scans", mildBar);
    print_code_row("QR code, mild scans", mildQr);
    print_code_row("bar code, sheetgen --seed 11 scans", batchBar);
    print_code_row("QR code, sheetgen --seed 11 scans", batchQr);
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int letterPages = argc > 2 ? std::max(1, std::atoi(argv[2])) : kLetterPages;
    const sg::SheetGenerator gen(quarn::test::choice_sheet_layout(kQuestions, 5));

    std::printf("mark readers on generated scans: %d pages of %d questions per mode\n", pages, kQuestions);
    print_mode("one pencil per page",
               run_mode({&gen}, pages, 1000, [](const sg::PageDesign& pd, cv::Mat& page, uint64_t seed, int p) {
                   return fill_page(pd, page, seed, true, p);
               }));
    print_mode("every mark of its own darkness",
               run_mode({&gen}, pages, 2000, [](const sg::PageDesign& pd, cv::Mat& page, uint64_t seed, int p) {
                   return fill_page(pd, page, seed, false, p);
               }));

    // Bold letters, first in the several-answer questions only (every second question), beside
    // plain single-answer ones, then in every bubble of a page of several-answer questions. The
    // pages take turns over the letters' print darkness and stroke width.
    const auto run_letters = [&](int multiEvery, bool severalAnswerOnly, int letterPages, uint64_t seedBase) {
        sg::SheetLayout layout = quarn::test::choice_sheet_layout(kQuestions, multiEvery);
        std::vector<sg::SheetGenerator> sheets;
        for (int gray : kLetterGrays)
            for (int stroke : kLetterStrokes) {
                layout.optionLetters = {true, gray, stroke, severalAnswerOnly};
                sheets.emplace_back(layout);
            }
        std::vector<const sg::SheetGenerator*> gens;
        for (const sg::SheetGenerator& g : sheets) gens.push_back(&g);
        return run_mode(gens, letterPages, seedBase, fill_lettered_page);
    };
    const ModeResult someLettered = run_letters(2, true, letterPages * 2, 3000);
    print_mode("bold letters in the several-answer questions (every second question)", someLettered);
    print_letter_false_marks(someLettered);
    const ModeResult allLettered = run_letters(1, false, letterPages, 4000);
    print_mode("bold letters in every bubble, every question takes several answers", allLettered);
    print_letter_false_marks(allLettered);
    time_other_readers(std::min(pages, 20));
    return 0;
}
