#include "tools/sheetgen/paper_fill.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "tools/ink_marks/ink_marks.h"
#include "tools/sheetgen/code_drawing.h"
#include "tools/sheetgen/page_render.h"
#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

namespace {

static_assert(static_cast<int>(quarn::ink::MarkKind::RedTick) == kRedTick &&
                  static_cast<int>(quarn::ink::MarkKind::RedCircle) == kRedCircle &&
                  static_cast<int>(quarn::ink::MarkKind::BlueInk) == kBlueInk &&
                  static_cast<int>(quarn::ink::MarkKind::Smudge) == kSmudge,
              "ink kinds of the truth follow the ink-mark library");

constexpr int kInkInset = 2;  // pixels between a cell's border and the ink drawn into it

// Names for the QR text; all have GB2312 forms, which the code reader converts to.
const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏"};

// One student uses one pencil: its graphite level is drawn once per paper and each mark varies
// a little around it.
constexpr double kPencilVariation = 10;
constexpr double kDarkestPencil = 45;
constexpr double kLightestPencil = 105;

PencilMark solid_mark(Rng& rng, const Box& box, double pencil) {
    PencilMark m;
    m.box = box;
    m.state = kFilled;
    m.gray = pencil + rng.uniform(-kPencilVariation, kPencilVariation);
    m.coverage = rng.uniform(0.7, 1.1);
    m.seed = rng.fork();
    return m;
}

PencilMark stray_mark(Rng& rng, const Box& box, MarkState state) {
    PencilMark m;
    m.box = box;
    m.state = state;
    m.gray = state == kFaint ? rng.uniform(175, 205) : rng.uniform(205, 228);
    m.coverage = state == kFaint ? rng.uniform(0.25, 0.6) : rng.uniform(0.8, 1.0);
    m.seed = rng.fork();
    return m;
}

// Fills the options given by `filled` and sometimes leaves faint or erased marks in the others.
// A question left blank gets no stray mark: a lone faint mark is what the reader takes for the
// answer of an otherwise empty question, so its truth would be ambiguous.
std::vector<int> mark_bubbles(Rng& rng, const std::vector<Bubble>& bubbles, const std::vector<bool>& filled,
                              double pencil, const FillOptions& options, PageFilling& page) {
    std::vector<int> states(bubbles.size(), kEmpty);
    const bool answered = std::find(filled.begin(), filled.end(), true) != filled.end();
    for (size_t i = 0; i < bubbles.size(); ++i) {
        if (filled[i]) {
            states[i] = kFilled;
            page.pencil.push_back(solid_mark(rng, bubbles[i].box, pencil));
        } else if (!answered) {
            continue;
        } else if (rng.chance(options.faintRate)) {
            states[i] = kFaint;
            page.pencil.push_back(stray_mark(rng, bubbles[i].box, kFaint));
        } else if (rng.chance(options.eraseRate)) {
            states[i] = kErased;
            page.pencil.push_back(stray_mark(rng, bubbles[i].box, kErased));
        }
    }
    return states;
}

std::vector<bool> pick(Rng& rng, size_t n, int count) {
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    rng.shuffle(order);
    std::vector<bool> chosen(n, false);
    for (int i = 0; i < count && i < static_cast<int>(n); ++i) chosen[static_cast<size_t>(order[static_cast<size_t>(i)])] = true;
    return chosen;
}

void fill_student_number(Rng& rng, const PageDesign& pd, double pencil, const FillOptions& options, PaperTruth& truth,
                         PageFilling& page) {
    for (const auto& column : pd.studentColumns) {
        if (rng.chance(options.blankColumnRate)) {
            truth.studentNumber += ' ';
            continue;
        }
        const int digit = rng.uniform_int(0, static_cast<int>(column.size()) - 1);
        truth.studentNumber += column[static_cast<size_t>(digit)].label;
        page.pencil.push_back(solid_mark(rng, column[static_cast<size_t>(digit)].box, pencil));
    }
}

std::vector<InkMark> other_ink(Rng& rng, const ScoreBoxDesign& s, const std::vector<int>& marked, ScoreTruth& t) {
    std::vector<InkMark> ink;
    const double cellW = s.box.w / static_cast<double>(s.cells.size());
    const int cell = rng.uniform_int(0, static_cast<int>(s.cells.size()) - 1);
    if (std::find(marked.begin(), marked.end(), cell) != marked.end()) return ink;
    const int kinds[] = {kBlueInk, kBlackInk, kSmudge};
    const int kind = kinds[rng.uniform_int(0, 2)];
    t.otherInkCells.push_back(cell);
    t.otherInkKinds.push_back(kind);
    ink.push_back(InkMark{Box{s.box.x + cellW * cell, s.box.y, cellW, s.box.h}, kind, -1, rng.fork()});
    return ink;
}

// Chooses the score the marker gives and the red marks that show it.
ScoreTruth mark_score(Rng& rng, const ScoreBoxDesign& s, const FillOptions& options, PageFilling& page) {
    ScoreTruth t;
    const double cellW = s.box.w / static_cast<double>(s.cells.size());
    auto red = [&](int cell) {
        t.markedCells.push_back(cell);
        const int kind = rng.uniform_int(kRedTick, kRedCircle);
        const double value = s.cells[static_cast<size_t>(cell)];
        const int digit = value >= 0 && value == static_cast<int>(value) ? static_cast<int>(value) % 10 : -1;
        page.ink.push_back(InkMark{Box{s.box.x + cellW * cell, s.box.y, cellW, s.box.h}, kind, digit, rng.fork()});
    };
    if (!rng.chance(options.unscoredRate)) {
        if (s.scoreType == 2) {
            // Tens row: cells 1 .. limit/10 after the first separator; units row after the second.
            // The score stays within the limit: at the limit's tens the units go up to its units
            // only (a box of limit 20 once got 21). The units take one draw whatever their range,
            // so that the marks drawn after them, and every batch whose scores stayed within
            // the limit, keep their bytes; the modulo leans a little to the low units.
            const int tensCount = s.limit / 10;
            const int tens = rng.uniform_int(0, tensCount);
            const int highestUnits = std::min(9, s.limit - tens * 10);
            const int units = rng.uniform_int(0, 9) % (highestUnits + 1);
            if (tens > 0) red(tens);
            red(tensCount + 2 + units);
            t.score = tens * 10 + units;
        } else {
            std::vector<int> scored;
            for (size_t i = 0; i < s.cells.size(); ++i) {
                if (s.cells[i] >= 0 && s.cells[i] != 0.5) scored.push_back(static_cast<int>(i));
            }
            if (scored.empty()) return t;
            const int cell = scored[static_cast<size_t>(rng.uniform_int(0, static_cast<int>(scored.size()) - 1))];
            red(cell);
            t.score = s.cells[static_cast<size_t>(cell)];
        }
        if (s.halfPoint && t.score >= 0 && t.score + 0.5 <= s.maxscore && rng.chance(0.25)) {
            red(static_cast<int>(s.cells.size()) - 1);
            t.score += 0.5;
        }
        std::sort(t.markedCells.begin(), t.markedCells.end());
    }
    if (rng.chance(options.otherInkRate)) {
        for (InkMark& m : other_ink(rng, s, t.markedCells, t)) page.ink.push_back(m);
    }
    return t;
}

std::string random_digits(Rng& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.uniform_int(0, 9));
    return s;
}

// The answers of the page's choice questions: one option, none at the blank rate, or one to
// three on a several-answer question.
void fill_choices(Rng& rng, const PageDesign& pd, const preinfo::PaperTemplateInfo& tp, double pencil,
                  const FillOptions& options, PaperTruth& truth, PageFilling& page) {
    for (size_t q = 0; q < pd.choices.size(); ++q) {
        const ChoiceDesign& cd = pd.choices[q];
        ChoiceTruth ct;
        ct.page = pd.index;
        ct.nID = tp.vec_QuestionChoice.at(q).nID;
        ct.number = cd.number;
        ct.multi = cd.multi;
        int count = 1;
        if (cd.multi) {
            count = rng.uniform_int(1, std::min(3, static_cast<int>(cd.options.size())));
        } else if (rng.chance(options.blankChoiceRate)) {
            count = 0;
        }
        const std::vector<bool> filled = pick(rng, cd.options.size(), count);
        ct.states = mark_bubbles(rng, cd.options, filled, pencil, options, page);
        for (size_t o = 0; o < filled.size(); ++o) {
            if (filled[o]) ct.marked += cd.options[o].label;
        }
        truth.choices.push_back(ct);
    }
}

// Which bubbles of an optional area's row the student fills. The areas of a group answer distinct
// questions, one per area, in an order drawn at the group's first area.
std::vector<bool> choose_filled(Rng& rng, const SubjectiveDesign& sub, std::vector<int>& areaOrder) {
    const size_t n = sub.chooseBubbles.size();
    if (sub.marking == ChooseMarking::Blank) return std::vector<bool>(n, false);
    std::vector<bool> filled;
    if (sub.groupAreas > 1 && !sub.strided) {
        if (sub.groupArea == 0) {
            areaOrder.resize(n);
            for (size_t i = 0; i < n; ++i) areaOrder[i] = static_cast<int>(i);
            rng.shuffle(areaOrder);
        }
        filled.assign(n, false);
        const size_t a = static_cast<size_t>(sub.groupArea);
        if (a < areaOrder.size() && static_cast<size_t>(areaOrder[a]) < n) filled[static_cast<size_t>(areaOrder[a])] = true;
    } else {
        filled = pick(rng, n, sub.marking == ChooseMarking::Double ? 2 : sub.select);
    }
    if (sub.marking == ChooseMarking::Double && std::count(filled.begin(), filled.end(), true) < 2) {
        std::vector<int> others;
        for (size_t i = 0; i < n; ++i)
            if (!filled[i]) others.push_back(static_cast<int>(i));
        if (!others.empty()) filled[static_cast<size_t>(others[static_cast<size_t>(rng.uniform_int(0, static_cast<int>(others.size()) - 1))])] = true;
    }
    return filled;
}

// The chosen-question bubble of every member of the page's split groups.
void fill_split_groups(Rng& rng, const PageDesign& pd, const preinfo::PaperTemplateInfo& tp, double pencil,
                       const FillOptions& options, PaperTruth& truth, PageFilling& page) {
    for (const SplitGroupDesign& g : pd.splitGroups) {
        OptionalTruth ot;
        ot.page = pd.index;
        ot.split = true;
        ot.numbers = g.numbers;
        const std::vector<bool> chosen = pick(rng, g.members.size(), g.select);
        for (size_t i = 0; i < g.members.size(); ++i) {
            const SubjectiveDesign& member = pd.subjective.at(g.members[i]);
            size_t boxIdx = 0;
            for (size_t k = 0; k < g.members[i]; ++k) boxIdx += pd.subjective[k].type == kAnswerArea ? 1 : 0;
            ot.memberIds.push_back(tp.vecBoxInfo.at(boxIdx).nID);
            const std::vector<int> states = mark_bubbles(rng, member.chooseBubbles, {chosen[i]}, pencil, options, page);
            ot.states.push_back(states.front());
            if (chosen[i]) ot.chosen.push_back(static_cast<int>(i));
        }
        truth.optional.push_back(ot);
    }
}

// The chosen questions of the page's optional groups and the marker's score of every score box.
void fill_subjective(Rng& rng, const PageDesign& pd, const preinfo::PaperTemplateInfo& tp, double pencil,
                     const FillOptions& options, PaperTruth& truth, PageFilling& page) {
    size_t boxIdx = 0, completionIdx = 0, optionalIdx = 0;
    std::vector<int> areaOrder;      // of the current optional group's areas
    std::vector<int> stridedChosen;  // read in the first column of the current strided question
    for (const SubjectiveDesign& sub : pd.subjective) {
        int nID = -1;
        if (sub.type == kAnswerArea) nID = tp.vecBoxInfo.at(boxIdx++).nID;
        if (sub.type == kFillIn) nID = tp.vecQuestionCompletion.at(completionIdx++).nID;
        if (sub.type == kOptional) {
            nID = tp.vecSubjectiveChooseField.at(optionalIdx++).nID;
            OptionalTruth ot;
            ot.page = pd.index;
            ot.nID = nID;
            ot.numbers = sub.numbers;
            ot.groupArea = sub.groupArea;
            if (!sub.chooseBubbles.empty()) {
                const std::vector<bool> chosen = choose_filled(rng, sub, areaOrder);
                ot.states = mark_bubbles(rng, sub.chooseBubbles, chosen, pencil, options, page);
                for (size_t i = 0; i < chosen.size(); ++i) {
                    if (chosen[i]) ot.chosen.push_back(static_cast<int>(i));
                }
                if (sub.strided) stridedChosen = ot.chosen;
                truth.optional.push_back(ot);
            } else if (sub.strided) {
                ot.chosen = stridedChosen;  // a later column follows the first column's bubbles
                truth.optional.push_back(ot);
            }
        }
        if (!sub.score.present) continue;
        ScoreTruth st = mark_score(rng, sub.score, options, page);
        st.page = pd.index;
        st.nID = nID;
        st.numbers = sub.numbers;
        truth.scores.push_back(st);
    }
    fill_split_groups(rng, pd, tp, pencil, options, truth, page);
}

}  // namespace

PaperFilling plan_filling(const SheetDesign& design, const TemplateModel& model, uint64_t seed, int paperNumber,
                          const FillOptions& options) {
    Rng rng(seed);
    PaperFilling filling;
    PaperTruth& truth = filling.truth;
    truth.paper = paperNumber;
    truth.seed = seed;
    truth.scoreInkDrawn = options.drawScoreInk;
    const double pencil = rng.uniform(kDarkestPencil, kLightestPencil);
    for (const PageDesign& pd : design.pages) {
        PageFilling page;
        const preinfo::PaperTemplateInfo& tp = model.pages.at(static_cast<size_t>(pd.index));
        if (!pd.studentColumns.empty()) fill_student_number(rng, pd, pencil, options, truth, page);
        if (pd.hasAbsence) {
            truth.absent = rng.chance(options.absentRate);
            if (truth.absent) {
                PencilMark m = solid_mark(rng, pd.absence, pencil);
                m.rectangular = true;
                m.coverage = rng.uniform(0.75, 0.95);
                page.pencil.push_back(m);
            }
        }
        if (pd.hasBarcode) {
            page.hasBarcode = true;
            truth.barcode = "QN" + random_digits(rng, 10);
        }
        if (pd.hasQrcode) {
            page.hasQrcode = true;
            const std::string number = truth.studentNumber.empty() ? random_digits(rng, 8) : truth.studentNumber;
            truth.qrcode = "考号:" + number + ";姓名:" + kNames[rng.uniform_int(0, 7)] + ";paper " + std::to_string(paperNumber);
        }
        fill_choices(rng, pd, tp, pencil, options, truth, page);
        fill_subjective(rng, pd, tp, pencil, options, truth, page);
        if (!options.drawScoreInk) page.ink.clear();
        filling.pages.push_back(page);
    }
    return filling;
}

cv::Mat draw_filled_page(const SheetDesign& design, const cv::Mat& templatePage, int pageIndex, const PaperFilling& filling) {
    cv::Mat img = templatePage.clone();
    const PageDesign& pd = design.pages.at(static_cast<size_t>(pageIndex));
    const PageFilling& page = filling.pages.at(static_cast<size_t>(pageIndex));
    if (page.hasBarcode) draw_code128(img, pd.barcode, filling.truth.barcode);
    if (page.hasQrcode) draw_qrcode(img, pd.qrcode, filling.truth.qrcode);
    for (const PencilMark& m : page.pencil) draw_pencil_mark(img, m);
    if (!page.ink.empty()) {
        // The ink drawing works on colour; a gray sheet gets the gray of the ink.
        cv::Mat colour = img;
        if (img.channels() == 1) cv::cvtColor(img, colour, cv::COLOR_GRAY2BGR);
        for (const InkMark& m : page.ink) {
            const cv::Rect cell = to_rect(m.cell);
            // Keep the ink off the cell's printed borders.
            const cv::Rect inner(cell.x + kInkInset, cell.y + kInkInset, cell.width - 2 * kInkInset, cell.height - 2 * kInkInset);
            if (inner.width <= 4 || inner.height <= 4) continue;
            if (m.kind == kRedDigit && m.digit >= 0) {
                quarn::ink::DigitParams digit;
                digit.pen = quarn::ink::vary_pen(quarn::ink::red_pen(), m.seed);
                digit.digit = m.digit;
                quarn::ink::draw_digit(colour, inner, m.seed, digit);
            } else {
                quarn::ink::draw_mark(colour, inner, static_cast<quarn::ink::MarkKind>(m.kind), m.seed);
            }
        }
        if (img.channels() == 1) cv::cvtColor(colour, img, cv::COLOR_BGR2GRAY);
    }
    return img;
}

}  // namespace quarn::sheetgen
