#include "tools/sheetgen/sheet_design.h"

#include <cmath>
#include <string>

#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

namespace {

// Item sizes in millimetres.
constexpr double kAnchorMm = 4.0;
constexpr double kMarkWidthMm = 6.0;  // printed marks: wide, flat rectangles
constexpr double kMarkHeightMm = 3.0;
constexpr double kCrossArmMm = 6.0;  // arms must stay longer than the detector's 20 pixels at scale 0.8
constexpr double kCrossStrokeMm = 0.5;
constexpr double kBubbleWMm = 5.0;
constexpr double kBubbleHMm = 3.5;
constexpr double kOptionPitchMm = 7.0;
constexpr double kChoiceRowMm = 6.0;
constexpr double kChoiceColumnMm = 45.0;
constexpr double kDigitPitchXMm = 7.0;
constexpr double kDigitPitchYMm = 5.0;
constexpr double kScoreCellWMm = 6.0;
constexpr double kScoreCellHMm = 7.0;
constexpr double kAreaLeftMm = 20.0;
constexpr double kAreaRightMm = 190.0;
constexpr double kAreaGapMm = 4.0;

// Millimetres to pixels. Half-scale sheets keep every coordinate even, so that their document
// holds whole numbers.
class Scaler {
public:
    Scaler(int dpi, bool even) : perMm_(dpi / 25.4), step_(even ? 2 : 1) {}
    double px(double mm) const { return std::round(mm * perMm_ / step_) * step_; }
    Box box(double x, double y, double w, double h) const { return Box{px(x), px(y), px(w), px(h)}; }
    double scale() const { return perMm_; }

private:
    double perMm_;
    double step_;
};

std::string score_text(double v) {
    if (v == 0.5) return ".5";
    return std::to_string(static_cast<int>(v));
}

void place_anchor_squares(const SheetLayout& layout, const Scaler& s, PageDesign& page) {
    const double inset = layout.variant == 0 ? 10.0 : 18.0;
    const double right = layout.pageWidthMm - inset - kAnchorMm;
    const double bottom = layout.pageHeightMm - 14.0 - kAnchorMm;
    const double top = inset;
    // Three corners and one square along the bottom edge that no half turn maps onto another
    // square, so an upside-down scan cannot match the upright layout.
    if (page.index % 2 == 0) {
        page.anchors = {s.box(inset, top, kAnchorMm, kAnchorMm), s.box(right, top, kAnchorMm, kAnchorMm),
                        s.box(inset, bottom, kAnchorMm, kAnchorMm), s.box(140, bottom, kAnchorMm, kAnchorMm)};
    } else {
        page.anchors = {s.box(inset, top, kAnchorMm, kAnchorMm), s.box(right, top, kAnchorMm, kAnchorMm),
                        s.box(right, bottom, kAnchorMm, kAnchorMm), s.box(60, bottom, kAnchorMm, kAnchorMm)};
    }
}

// Four equal squares, each the point image of another under a half turn of the page (the
// renderer covers x .. x + w inclusive, so the square centred at c maps onto the one centred at
// width - 1 - c).
void place_corner_squares(const Scaler& s, PageDesign& page) {
    const double inset = s.px(10.0);
    const double side = s.px(kAnchorMm);
    const double right = page.width - 1 - side - inset;
    const double bottom = page.height - 1 - side - inset;
    page.anchors = {Box{inset, inset, side, side}, Box{right, inset, side, side}, Box{inset, bottom, side, side},
                    Box{right, bottom, side, side}};
}

// Three marks along the top (the middle one nearer the left mark on the first page, nearer the
// right mark on the others) and two along the bottom.
void place_printed_marks(const SheetLayout& layout, const Scaler& s, PageDesign& page) {
    const double left = 10.0;
    const double right = layout.pageWidthMm - 10.0 - kMarkWidthMm;
    const double top = 8.0;
    const double bottom = layout.pageHeightMm - 8.0 - kMarkHeightMm;
    const double middle = page.index == 0 ? 70.0 : layout.pageWidthMm - 70.0 - kMarkWidthMm;
    page.anchors = {s.box(left, top, kMarkWidthMm, kMarkHeightMm), s.box(middle, top, kMarkWidthMm, kMarkHeightMm),
                    s.box(right, top, kMarkWidthMm, kMarkHeightMm), s.box(left, bottom, kMarkWidthMm, kMarkHeightMm),
                    s.box(right, bottom, kMarkWidthMm, kMarkHeightMm)};
}

void place_crosses(const SheetLayout& layout, const Scaler& s, PageDesign& page) {
    const double arm = s.px(kCrossArmMm);
    // An odd stroke width centres the strokes on the cross's pixel.
    const double stroke = 2 * std::floor(std::max(3.0, s.px(kCrossStrokeMm)) / 2) + 1;
    const double w = layout.pageWidthMm;
    auto at = [&](double x, double y, int sign) { return CrossMark{s.px(x), s.px(y), sign, arm, stroke}; };
    if (page.index % 2 == 0) {
        page.crosses = {at(188, 30, 15), at(10, 150, 2 | 8), at(105, layout.pageHeightMm - 8, 1 | 4 | 8)};
    } else {
        page.crosses = {at(25, 32, 15), at(w - 10, 150, 1 | 4), at(120, layout.pageHeightMm - 8, 1 | 4 | 8)};
    }
}

void place_anchor_areas(const SheetLayout& layout, const Scaler& s, PageDesign& page, uint64_t seed) {
    std::vector<Box> places;
    // The third and fourth stand upright in the side margins, clear of the crosses there.
    if (page.index % 2 == 0) {
        places = {s.box(150, 9, 30, 12), s.box(15, 66, 30, 12), s.box(3, 100, 12, 30), s.box(195, 200, 12, 30)};
    } else {
        places = {s.box(120, 9, 30, 12), s.box(150, 266, 30, 12), s.box(3, 200, 12, 30), s.box(195, 100, 12, 30)};
    }
    for (int i = 0; i < layout.anchorAreas && i < static_cast<int>(places.size()); ++i) {
        page.anchorAreas.push_back(AnchorArea{places[i], mix_seed(seed, static_cast<uint64_t>(page.index * 16 + i))});
    }
}

void place_header(const PageLayout& pl, const Scaler& s, PageDesign& page) {
    const double titleScale = 0.9 * s.scale() / (150 / 25.4);
    page.texts.push_back(TextDesign{s.px(20), s.px(17), pl.title, titleScale, 2, true});
    if (pl.barcode) {
        page.hasBarcode = true;
        page.barcode = s.box(15, 34, 70, 16);
    }
    if (pl.qrcode) {
        page.hasQrcode = true;
        page.qrcode = s.box(92, 32, 24, 24);
    }
    if (pl.absence) {
        page.hasAbsence = true;
        page.absence = s.box(15, 55, 10, 6);
        page.texts.push_back(TextDesign{s.px(27), s.px(60), "Absent", 0.45 * titleScale / 0.9, 1, false});
    }
    if (pl.studentNumber) {
        const double x0 = 125;
        const double y0 = 36;
        page.texts.push_back(TextDesign{s.px(x0), s.px(y0 - 2), "Student number", 0.45 * titleScale / 0.9, 1, false});
        for (int c = 0; c < pl.studentDigits; ++c) {
            std::vector<Bubble> column;
            for (int d = 0; d < 10; ++d) {
                column.push_back(Bubble{s.box(x0 + c * kDigitPitchXMm, y0 + d * kDigitPitchYMm, kBubbleWMm, kBubbleHMm),
                                        std::to_string(d)});
            }
            page.studentColumns.push_back(column);
        }
    }
}

void place_choices(const PageLayout& pl, const Scaler& s, PageDesign& page, double top) {
    const int rows = (pl.choiceCount + 3) / 4;
    for (int q = 0; q < pl.choiceCount; ++q) {
        const double x = 15 + (q / rows) * kChoiceColumnMm;
        const double y = top + (q % rows) * kChoiceRowMm;
        ChoiceDesign choice;
        choice.number = pl.choiceFirst + q;
        choice.multi = pl.multiEvery > 0 && (q + 1) % pl.multiEvery == 0;
        for (int o = 0; o < pl.choiceOptions; ++o) {
            choice.options.push_back(Bubble{s.box(x + 8 + o * kOptionPitchMm, y, kBubbleWMm, kBubbleHMm),
                                            std::string(1, static_cast<char>('A' + o))});
        }
        page.choices.push_back(choice);
    }
}

ScoreBoxDesign make_score_box(const ScoreLayout& sl, const Scaler& s, const Box& area) {
    ScoreBoxDesign score;
    score.present = true;
    score.scoreType = sl.scoreType;
    score.limit = sl.limit;
    score.halfPoint = sl.halfPoint;
    score.maxscore = sl.maxscore;
    score.listed = sl.listed;
    fill_score_cells(score);
    const double cellW = s.px(kScoreCellWMm);
    const double width = cellW * static_cast<double>(score.cells.size());
    score.box = Box{area.right() - s.px(3) - width, area.y + s.px(2), width, s.px(kScoreCellHMm)};
    return score;
}

// The bubbles of an optional group's row (one per question), near the top left of its area.
std::vector<Bubble> choose_row(const Scaler& s, const std::vector<int>& labels, size_t count, double y) {
    std::vector<Bubble> row;
    for (size_t i = 0; i < count; ++i) {
        const std::string label = i < labels.size() ? std::to_string(labels[i]) : std::string();
        row.push_back(Bubble{s.box(kAreaLeftMm + 40 + 10 * static_cast<double>(i), y + 10, 7, 4), label});
    }
    return row;
}

// Column k of a strided question: its k-th number of every row of `stride` numbers.
std::vector<int> stride_column(const std::vector<int>& numbers, int stride, int k) {
    std::vector<int> column;
    for (size_t i = static_cast<size_t>(k); i < numbers.size(); i += static_cast<size_t>(stride)) column.push_back(numbers[i]);
    return column;
}

// The answer areas of one optional group: one per area of the group or column of a strided
// question, each cut into its parts.
void place_optional(const OptionalLayout& opt, const Scaler& s, PageDesign& page, double& y) {
    const bool strided = opt.stride > 0;
    const int areas = strided ? opt.stride : std::max(1, opt.areas);
    const int parts = std::max(1, opt.parts);
    const std::vector<int> first = strided ? stride_column(opt.numbers, opt.stride, 0) : opt.numbers;
    for (int a = 0; a < areas; ++a) {
        const std::vector<int> numbers = strided ? stride_column(opt.numbers, opt.stride, a) : opt.numbers;
        for (int part = 0; part < parts; ++part) {
            SubjectiveDesign d;
            d.type = kOptional;
            d.numbers = numbers;
            d.select = opt.select;
            d.editor = a == 0 ? opt.editor : opt.editor + "_" + std::to_string(a + 1);
            d.multiPart = parts > 1;
            const double height = opt.heightMm / parts;
            d.area = s.box(kAreaLeftMm, y, kAreaRightMm - kAreaLeftMm, height);
            d.score = make_score_box(opt.score, s, d.area);
            d.marking = opt.marking;
            d.groupArea = a;
            d.groupAreas = areas;
            if (strided) {
                d.strided = true;
                d.total = opt.stride;
                d.documentIds = opt.numbers;
                d.firstNumbers = first;
            }
            // Bubbles in the first part of every area; of a strided question, in its first column.
            if (part == 0 && (!strided || a == 0)) {
                const size_t count = strided ? static_cast<size_t>(opt.stride) : opt.numbers.size();
                d.chooseBubbles = choose_row(s, strided ? std::vector<int>() : opt.numbers, count, y);
            }
            page.subjective.push_back(d);
            y += height + kAreaGapMm;
        }
    }
}

void place_split(const SplitLayout& split, const Scaler& s, PageDesign& page, double& y) {
    SplitGroupDesign group;
    group.numbers = split.numbers;
    group.select = split.select;
    for (int number : split.numbers) {
        SubjectiveDesign d;
        d.type = kAnswerArea;
        d.numbers = {number};
        d.area = s.box(kAreaLeftMm, y, kAreaRightMm - kAreaLeftMm, split.heightMm);
        d.score = make_score_box(split.score, s, d.area);
        d.chooseBubbles = choose_row(s, {number}, 1, y);
        d.splitGroup = static_cast<int>(page.splitGroups.size());
        group.members.push_back(page.subjective.size());
        page.subjective.push_back(d);
        y += split.heightMm + kAreaGapMm;
    }
    page.splitGroups.push_back(group);
}

void place_answer_areas(const PageLayout& pl, const Scaler& s, PageDesign& page, double top) {
    double y = top;
    for (const SubjectiveLayout& sub : pl.subjective) {
        SubjectiveDesign d;
        d.type = sub.type;
        d.numbers = sub.numbers;
        d.multiPart = sub.multiPart;
        d.marktype = sub.marktype;
        const double width = sub.widthMm > 0 ? sub.widthMm : kAreaRightMm - kAreaLeftMm;
        d.area = s.box(kAreaLeftMm, y, width, sub.heightMm);
        if (sub.scoreBox) d.score = make_score_box(sub.score, s, d.area);
        page.subjective.push_back(d);
        y += sub.heightMm + kAreaGapMm;
    }
    for (const SplitLayout& split : pl.split) place_split(split, s, page, y);
    for (const OptionalLayout& opt : pl.optional) place_optional(opt, s, page, y);
}

void place_text_lines(const PageLayout& pl, const Scaler& s, PageDesign& page, double top, double bottomLimit) {
    static const char* const kLines[] = {
        "Use a soft pencil and fill each bubble completely.",
        "Write inside the boxes; work outside is not marked.",
        "Do not fold this sheet or write on the marks.",
        "Check that your student number is filled in.",
    };
    const double textScale = 0.42 * s.scale() / (150 / 25.4);
    for (int i = 0; i < pl.textLines && i < 4; ++i) {
        const double y = top + 6.0 * i;
        if (y > bottomLimit) break;
        page.texts.push_back(TextDesign{s.px(50), s.px(y), kLines[(i + page.index) % 4], textScale, 1, false});
    }
}

}  // namespace

void fill_score_cells(ScoreBoxDesign& score) {
    score.cells.clear();
    score.cellTexts.clear();
    auto add = [&](double v, const std::string& text) {
        score.cells.push_back(v);
        score.cellTexts.push_back(text);
    };
    if (score.scoreType == 1) {
        for (int v = 0; v <= score.limit; ++v) add(v, score_text(v));
    } else if (score.scoreType == 2) {
        add(-1, "T");
        for (int v = 1; v <= score.limit / 10; ++v) add(v, score_text(v * 10));
        add(-1, "U");
        for (int v = 0; v <= 9; ++v) add(v, score_text(v));
    } else {
        for (const std::string& t : score.listed) add(t.empty() ? -1 : std::stoi(t), t);
    }
    if (score.halfPoint) add(0.5, score_text(0.5));
}

SheetDesign build_design(const SheetLayout& layout) {
    SheetDesign design;
    design.layout = layout;
    design.cardType = layout.card_type();
    const Scaler s(layout.dpi, layout.registration == Registration::PrintedMarks);
    const uint64_t printSeed = mix_seed(0x5EEDu, static_cast<uint64_t>(layout.variant));
    for (size_t p = 0; p < layout.pages.size(); ++p) {
        const PageLayout& pl = layout.pages[p];
        PageDesign page;
        page.index = static_cast<int>(p);
        page.width = static_cast<int>(s.px(layout.pageWidthMm));
        page.height = static_cast<int>(s.px(layout.pageHeightMm));
        if (layout.registration == Registration::PrintedMarks) {
            // Half-scale coordinates must double back to the page size.
            page.width -= page.width % 2;
            page.height -= page.height % 2;
            place_printed_marks(layout, s, page);
        } else if (layout.registration == Registration::CornerSquares) {
            place_corner_squares(s, page);
        } else {
            if (layout.anchorSquares) place_anchor_squares(layout, s, page);
            if (layout.crosses) place_crosses(layout, s, page);
            place_anchor_areas(layout, s, page, printSeed);
        }
        place_header(pl, s, page);
        const bool header = pl.barcode || pl.qrcode || pl.studentNumber || pl.absence;
        const double choiceTop = header ? 92.0 : 40.0;
        place_text_lines(pl, s, page, header ? 70.0 : 26.0, header ? 84.0 : 40.0);
        place_choices(pl, s, page, choiceTop);
        const int rows = (pl.choiceCount + 3) / 4;
        const double areasTop = pl.choiceCount > 0 ? choiceTop + rows * kChoiceRowMm + 6.0 : choiceTop;
        place_answer_areas(pl, s, page, areasTop);
        design.pages.push_back(page);
    }
    return design;
}

}  // namespace quarn::sheetgen
