#include "tools/sheetgen/sheet_design.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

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

// The document sheet's print, in millimetres: its title's cap height, the header block's lines,
// the examiner's table of three rows (head, marks, total) below the page's last answer area.
constexpr double kDocTitleCapMm = 5.0;
constexpr double kDocTitleStrokeMm = 0.35;
constexpr double kDocSmallCapMm = 2.0;
constexpr double kDocSmallStrokeMm = 0.15;
constexpr double kDocHeaderFirstMm = 22.8;  // baseline of the header block's first line
constexpr double kDocHeaderPitchMm = 3.3;
constexpr double kDocLeftMm = 20.0;
constexpr double kDocTableRowMm = 6.0;
constexpr double kDocTableGapMm = 6.0;  // between the last answer area and the table
constexpr double kDocRuleMm = 0.25;
constexpr double kDocBoxPadMm = 1.0;  // an anchor area's box around its print

// Only anchor-registered sheets carry their anchor areas on their print.
bool prints_document(const SheetLayout& layout) {
    return layout.documentPrint && layout.registration == Registration::Anchors;
}

void place_header(const SheetLayout& layout, const PageLayout& pl, const Scaler& s, PageDesign& page) {
    const double titleScale = 0.9 * s.scale() / (150 / 25.4);
    // The document sheet's title is part of its print (see place_document_print).
    if (!prints_document(layout)) page.texts.push_back(TextDesign{s.px(20), s.px(17), pl.title, titleScale, 2, true});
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

// The Hershey scale that gives a text this cap height in pixels.
double scale_for_cap(int font, double capPx) {
    int baseline = 0;
    return capPx / cv::getTextSize("H", font, 1.0, 1, &baseline).height;
}

// The box around a text's ink, widened by pad.
Box text_box(const TextDesign& t, double pad) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(t.text, text_font(t), t.scale, t.thickness, &baseline);
    return Box{t.x - pad, t.y - size.height - pad, size.width + 2 * pad, size.height + baseline + 2 * pad};
}

Box union_box(const Box& a, const Box& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return Box{x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// The examiner's table of a page: column widths in millimetres and the texts of its head, marks
// and total rows. The pages' tables differ in their columns, so that no page's rows match another's.
RuledTable examiner_table(int pageIndex, const Scaler& s, double top, double textScale, int textThickness) {
    struct Columns {
        std::vector<double> widthsMm;
        std::vector<std::vector<std::string>> cells;
    };
    static const Columns kFirst{{30, 20, 20, 20, 20, 20, 20, 20},
                                {{"Question", "1-20", "21", "22", "23", "24", "25/26", "Total"},
                                 {"Marks", "", "", "", "", "", "", ""},
                                 {"Total score", "", "", "", "Examiner", "", "", "/ 100"}}};
    static const Columns kSecond{{40, 32.5, 32.5, 32.5, 32.5},
                                 {{"Page 2 question", "23", "24", "25/26", "Total"},
                                  {"Marks", "", "", "", ""},
                                  {"Total page 2", "", "", "Checked", "/ 52"}}};
    const Columns& c = pageIndex % 2 == 0 ? kFirst : kSecond;
    RuledTable table;
    double x = kDocLeftMm;
    table.columns.push_back(s.px(x));
    for (double w : c.widthsMm) table.columns.push_back(s.px(x += w));
    for (size_t r = 0; r <= c.cells.size(); ++r) table.rows.push_back(s.px(top + kDocTableRowMm * static_cast<double>(r)));
    table.cells = c.cells;
    table.rule = std::max(1.0, s.px(kDocRuleMm));
    table.textScale = textScale;
    table.textThickness = textThickness;
    return table;
}

// The title line, the header block and the examiner's table, and the page's four anchor areas
// around them (as many as the layout asks for, in that order).
void place_document_print(const SheetLayout& layout, const PageLayout& pl, const Scaler& s, PageDesign& page,
                          double tableTop) {
    static const char* const kHeaders[2][3] = {
        {"Course: MATH 1201 Linear Algebra and Geometry      Semester: Spring 2024",
         "Examiner: Dr. R. Hallam      Duration: 120 minutes      Room: B-204",
         "Answer every question in the space given. Calculators are not allowed."},
        {"Answer booklet, page 2 of 2: questions 23 to 26",
         "Write your student number on the first page only.",
         "Questions 25 and 26: answer one of them and mark which one you chose."},
    };
    const int serif = cv::FONT_HERSHEY_TRIPLEX;
    const int plain = cv::FONT_HERSHEY_SIMPLEX;
    const double pad = s.px(kDocBoxPadMm);
    const int smallStroke = static_cast<int>(std::max(1.0, s.px(kDocSmallStrokeMm)));
    const double smallScale = scale_for_cap(plain, s.px(kDocSmallCapMm));

    TextDesign title{s.px(kDocLeftMm), s.px(17), pl.title, scale_for_cap(serif, s.px(kDocTitleCapMm)),
                     static_cast<int>(std::max(1.0, s.px(kDocTitleStrokeMm))), false, true};
    page.texts.push_back(title);
    std::vector<Box> areas = {text_box(title, pad)};

    Box header;
    for (int i = 0; i < 3; ++i) {
        const TextDesign line{s.px(kDocLeftMm), s.px(kDocHeaderFirstMm + kDocHeaderPitchMm * i),
                              kHeaders[page.index % 2][i], smallScale, smallStroke, false, false};
        page.texts.push_back(line);
        header = i == 0 ? text_box(line, pad) : union_box(header, text_box(line, pad));
    }
    areas.push_back(header);

    const RuledTable table = examiner_table(page.index, s, tableTop, smallScale, smallStroke);
    for (size_t row : {size_t{0}, table.rows.size() - 2}) {
        const Box b = table.row_box(row);
        areas.push_back(Box{b.x - table.rule, b.y - table.rule, b.w + 2 * table.rule, b.h + 2 * table.rule});
    }
    page.tables.push_back(table);

    for (int i = 0; i < layout.anchorAreas && i < static_cast<int>(areas.size()); ++i) {
        page.anchorAreas.push_back(AnchorArea{areas[static_cast<size_t>(i)], 0, false});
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

// Returns the bottom of the last area, in millimetres (top when there is none).
double place_answer_areas(const PageLayout& pl, const Scaler& s, PageDesign& page, double top) {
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
    return y > top ? y - kAreaGapMm : top;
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

int text_font(const TextDesign& text) { return text.serif ? cv::FONT_HERSHEY_TRIPLEX : cv::FONT_HERSHEY_SIMPLEX; }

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
            if (!layout.documentPrint) place_anchor_areas(layout, s, page, printSeed);
        }
        place_header(layout, pl, s, page);
        const bool header = pl.barcode || pl.qrcode || pl.studentNumber || pl.absence;
        const double choiceTop = header ? 92.0 : 40.0;
        place_text_lines(pl, s, page, header ? 70.0 : 26.0, header ? 84.0 : 40.0);
        place_choices(pl, s, page, choiceTop);
        const int rows = (pl.choiceCount + 3) / 4;
        const double areasTop = pl.choiceCount > 0 ? choiceTop + rows * kChoiceRowMm + 6.0 : choiceTop;
        const double areasBottom = place_answer_areas(pl, s, page, areasTop);
        if (prints_document(layout)) place_document_print(layout, pl, s, page, areasBottom + kDocTableGapMm);
        design.pages.push_back(page);
    }
    return design;
}

}  // namespace quarn::sheetgen
