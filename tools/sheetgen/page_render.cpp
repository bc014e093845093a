/*
 * Draws a sheet's printed page from its design into a white colour image and turns it gray at the
 * end if the layout asks for that. The page design holds positions in pixels, while line widths
 * and many font sizes come from millimetres through per_mm. Elements are painted one over another,
 * so the order of the loops in render_template_page decides which print lies on top. The helpers
 * outside the anonymous namespace also serve code that draws on finished pages, which may be gray,
 * so they pick colours by the image's channel count.
 */
#include "tools/sheetgen/page_render.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tools/sheetgen/bubble_letters.h"
#include "tools/sheetgen/rng.h"

namespace quarn::sheetgen {

namespace {

// put_text_centred measures and draws with this same font; measuring with another would shift the
// text off centre.
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;

// Pixels per millimetre of the design, for line widths and font sizes.
double per_mm(const SheetDesign& design) { return design.layout.dpi / 25.4; }

void draw_anchor_area(cv::Mat& img, const AnchorArea& area, double mm) {
    // A frame with shapes, a checker strip and letters placed from the area's own seed, so that
    // each area has features of its own that no other print on the page repeats.
    Rng rng(area.pattern);
    const cv::Rect r = to_rect(area.box);
    const cv::Scalar black = ink_colour(img, 0, 0, 0);
    cv::rectangle(img, r, black, std::max(1, static_cast<int>(mm * 0.4)));
    // At 200 dpi a millimetre is 7.87 pixels, so the frame is 3 pixels thick and a cell 9 wide;
    // the lower bounds keep both visible at low resolutions.
    const int cell = std::max(3, static_cast<int>(mm * 1.2));
    for (int i = 0; i < r.width / cell; ++i) {
        if (rng.chance(0.5)) cv::rectangle(img, cv::Rect(r.x + i * cell, r.y + r.height - cell - 2, cell, cell), black, cv::FILLED);
    }
    // Centres keep two cells from the left, right and top edges and three from the bottom, and a
    // radius is at most two cells, so shapes stay within the box. The ranges hold only for a box
    // at least four cells wide and five high.
    for (int i = 0; i < 5; ++i) {
        const cv::Point c(r.x + rng.uniform_int(cell * 2, r.width - cell * 2), r.y + rng.uniform_int(cell * 2, r.height - cell * 3));
        const int radius = rng.uniform_int(cell / 2 + 1, cell * 2);
        if (rng.chance(0.5)) {
            cv::circle(img, c, radius, black, rng.chance(0.5) ? cv::FILLED : 2, cv::LINE_8);
        } else {
            // The triangle's corners lie within one radius of the centre in x and y, so the limits
            // chosen for circles hold for it too.
            const cv::Point pts[3] = {c + cv::Point(-radius, radius), c + cv::Point(radius, radius), c + cv::Point(0, -radius)};
            cv::fillConvexPoly(img, pts, 3, black, cv::LINE_8);
        }
    }
    std::string letters;
    for (int i = 0; i < 4; ++i) letters += static_cast<char>('A' + rng.uniform_int(0, 25));
    cv::putText(img, letters, cv::Point(r.x + cell, r.y + r.height / 2), kFont, mm * 0.1, black, 1, cv::LINE_8);
}

// Row and column values are the top and left edges of the rules, in ascending order, with at least
// one of each. Bars run one rule width past the last edge to close the corner: from left 100 to
// right 500 with rule 3, a row bar is 403 wide and ends flush with the last column's rule.
void draw_table(cv::Mat& img, const RuledTable& t) {
    const cv::Scalar black = ink_colour(img, 0, 0, 0);
    const int rule = static_cast<int>(t.rule);
    const int left = static_cast<int>(t.columns.front());
    const int right = static_cast<int>(t.columns.back());
    const int top = static_cast<int>(t.rows.front());
    const int bottom = static_cast<int>(t.rows.back());
    for (double y : t.rows) cv::rectangle(img, cv::Rect(left, static_cast<int>(y), right - left + rule, rule), black, cv::FILLED);
    for (double x : t.columns) cv::rectangle(img, cv::Rect(static_cast<int>(x), top, rule, bottom - top + rule), black, cv::FILLED);
    const cv::Scalar ink = ink_colour(img, 30, 30, 30);
    for (size_t r = 0; r < t.cells.size(); ++r) {
        // Texts beyond the last column are dropped. Rows have no such check, so t.rows must hold
        // one entry more than t.cells.
        for (size_t c = 0; c < t.cells[r].size() && c + 1 < t.columns.size(); ++c) {
            const Box cell{t.columns[c], t.rows[r], t.columns[c + 1] - t.columns[c], t.rows[r + 1] - t.rows[r]};
            put_text_centred(img, cell, t.cells[r][c], t.textScale, ink, t.textThickness);
        }
    }
}

// The bits of sign choose the arms: 1 up, 2 down, 4 left, 8 right. Thus 15 gives a full cross and
// 10 a corner running down and right. Every arm includes the central stroke square, so any two
// join without a notch; arm is the length beyond that square.
void draw_cross(cv::Mat& img, const CrossMark& c) {
    const cv::Scalar black = ink_colour(img, 0, 0, 0);
    const int half = static_cast<int>(c.stroke / 2);
    const int s = static_cast<int>(c.stroke);
    const int x = static_cast<int>(c.cx) - half;
    const int y = static_cast<int>(c.cy) - half;
    const int arm = static_cast<int>(c.arm);
    if (c.sign & 1) cv::rectangle(img, cv::Rect(x, y - arm, s, arm + s), black, cv::FILLED);
    if (c.sign & 2) cv::rectangle(img, cv::Rect(x, y, s, arm + s), black, cv::FILLED);
    if (c.sign & 4) cv::rectangle(img, cv::Rect(x - arm, y, arm + s, s), black, cv::FILLED);
    if (c.sign & 8) cv::rectangle(img, cv::Rect(x, y, arm + s, s), black, cv::FILLED);
}

void draw_bubble(cv::Mat& img, const Bubble& b, double mm) {
    const cv::Scalar outline = ink_colour(img, 70, 70, 70);
    const cv::Point centre(static_cast<int>(b.box.cx()), static_cast<int>(b.box.cy()));
    const cv::Size axes(static_cast<int>(b.box.w / 2), static_cast<int>(b.box.h / 2));
    cv::ellipse(img, centre, axes, 0, 0, 360, outline, 1, cv::LINE_AA);
    // Labels of more than one character are drawn at 0.8 of the size to fit the same ellipse.
    put_text_centred(img, b.box, b.label, mm * 0.045 * (b.label.size() > 1 ? 0.8 : 1.0), ink_colour(img, 90, 90, 90));
}

void draw_score_box(cv::Mat& img, const ScoreBoxDesign& score, double mm) {
    const cv::Scalar black = ink_colour(img, 0, 0, 0);
    // The width stays fractional and each cell is placed from its index, so rounding does not add
    // up: a box at 0, 100 wide with three cells, has separators at 33 and 66. The design needs at
    // least one cell, and a text for each.
    const double cellW = score.box.w / static_cast<double>(score.cells.size());
    const int line = std::max(1, static_cast<int>(mm * 0.3));
    cv::rectangle(img, to_rect(score.box), black, line);
    for (size_t i = 0; i < score.cells.size(); ++i) {
        const Box cell{score.box.x + cellW * static_cast<double>(i), score.box.y, cellW, score.box.h};
        if (i > 0) {
            cv::line(img, cv::Point(static_cast<int>(cell.x), static_cast<int>(cell.y)),
                     cv::Point(static_cast<int>(cell.x), static_cast<int>(cell.bottom())), black, line);
        }
        // Candidate scores sit in the upper part of the cell, leaving room for the marker's tick.
        const Box label{cell.x, cell.y + 1, cell.w, cell.h * 0.45};
        put_text_centred(img, label, score.cellTexts[i], mm * 0.04, ink_colour(img, 60, 60, 60));
    }
}

void draw_answer_area(cv::Mat& img, const SubjectiveDesign& sub, double mm) {
    const cv::Scalar frame = ink_colour(img, 40, 40, 40);
    const cv::Rect r = to_rect(sub.area);
    cv::rectangle(img, r, frame, std::max(1, static_cast<int>(mm * 0.25)));
    std::string heading;
    // Numbers 21 and 22 give "21 / 22", which becomes "Choose 1 of 21 / 22:" for an optional area
    // with select 1.
    for (size_t i = 0; i < sub.numbers.size(); ++i) heading += (i ? " / " : "") + std::to_string(sub.numbers[i]);
    if (sub.type == kOptional) {
        heading = "Choose " + std::to_string(sub.select) + " of " + heading + ":";
    } else {
        heading += sub.type == kFillIn ? ". Complete the statement." : ". Show your working.";
    }
    cv::putText(img, heading, cv::Point(r.x + static_cast<int>(mm * 3), r.y + static_cast<int>(mm * 6)), kFont, mm * 0.07,
                frame, 1, cv::LINE_AA);
    // Light ruled lines for the answer, below the heading.
    const cv::Scalar rule = ink_colour(img, 200, 200, 200);
    // The first line leaves 22 mm for the heading and bubbles. An area 60 mm high gets lines at
    // 22, 30, 38, 46 and 54 mm; one of 26 mm or less gets none.
    for (double y = sub.area.y + mm * 22; y < sub.area.bottom() - mm * 4; y += mm * 8) {
        cv::line(img, cv::Point(r.x + static_cast<int>(mm * 3), static_cast<int>(y)),
                 cv::Point(r.x + r.width - static_cast<int>(mm * 3), static_cast<int>(y)), rule, 1);
    }
    for (const Bubble& b : sub.chooseBubbles) draw_bubble(img, b, mm);
    if (sub.score.present) draw_score_box(img, sub.score, mm);
}

}  // namespace

// The gray uses the weights of OpenCV's BGR to gray conversion, so ink drawn straight onto a gray
// page matches ink converted with it: (150, 70, 20) gives 64.
cv::Scalar ink_colour(const cv::Mat& image, int b, int g, int r) {
    if (image.channels() == 3) return cv::Scalar(b, g, r);
    return cv::Scalar(std::round(0.114 * b + 0.587 * g + 0.299 * r));
}

// Position and size are truncated separately, so the far edge can fall short by more than a pixel:
// x 10.6 with width 20.6 ends at 30, not 31.2.
cv::Rect to_rect(const Box& box) {
    return cv::Rect(static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.w), static_cast<int>(box.h));
}

void put_text_centred(cv::Mat& image, const Box& box, const std::string& text, double scale, const cv::Scalar& colour,
                      int thickness) {
    if (text.empty()) return;
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, scale, thickness, &baseline);
    // putText takes the left end of the baseline, and the measured height excludes descenders.
    // Text 20 by 10 around centre (50, 50) starts at (40, 55). Nothing shrinks or clips text
    // larger than the box.
    const cv::Point origin(static_cast<int>(box.cx() - size.width / 2.0), static_cast<int>(box.cy() + size.height / 2.0));
    cv::putText(image, text, origin, kFont, scale, colour, thickness, cv::LINE_AA);
}

// An index outside the design's pages, negative ones included, throws from at().
cv::Mat render_template_page(const SheetDesign& design, int pageIndex) {
    const PageDesign& page = design.pages.at(static_cast<size_t>(pageIndex));
    const double mm = per_mm(design);
    cv::Mat img(page.height, page.width, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Scalar black(0, 0, 0);
    // Squares cover the pixels x .. x + w inclusive, so that the box centre x + w / 2 of the
    // template document is the centre of the printed square in pixel coordinates.
    for (const Box& a : page.anchors) {
        const cv::Rect r = to_rect(a);
        cv::rectangle(img, cv::Rect(r.x, r.y, r.width + 1, r.height + 1), black, cv::FILLED);
    }
    for (const AnchorArea& a : page.anchorAreas) {
        if (a.patterned) draw_anchor_area(img, a, mm);
    }
    for (const CrossMark& c : page.crosses) draw_cross(img, c);
    for (const TextDesign& t : page.texts) {
        const cv::Scalar colour = t.accent ? cv::Scalar(150, 70, 20) : cv::Scalar(30, 30, 30);
        cv::putText(img, t.text, cv::Point(static_cast<int>(t.x), static_cast<int>(t.y)), text_font(t), t.scale, colour,
                    t.thickness, cv::LINE_AA);
    }
    for (const RuledTable& t : page.tables) draw_table(img, t);
    const cv::Scalar frame(110, 110, 110);
    // Only empty frames are printed here; draw_filled_page later draws each paper's codes into the
    // same boxes.
    if (page.hasBarcode) cv::rectangle(img, to_rect(page.barcode), frame, 1);
    if (page.hasQrcode) cv::rectangle(img, to_rect(page.qrcode), frame, 1);
    if (page.hasAbsence) cv::rectangle(img, to_rect(page.absence), cv::Scalar(60, 60, 60), 1);
    for (const auto& column : page.studentColumns) {
        for (const Bubble& b : column) draw_bubble(img, b, mm);
    }
    for (const ChoiceDesign& q : page.choices) {
        // A question must have at least one option, since its number is placed 7.5 mm left of the
        // first bubble.
        const Box& first = q.options.front().box;
        const std::string label = std::to_string(q.number) + (q.multi ? "*" : ".");
        cv::putText(img, label, cv::Point(static_cast<int>(first.x - mm * 7.5), static_cast<int>(first.bottom() - 1)), kFont,
                    mm * 0.06, cv::Scalar(30, 30, 30), 1, cv::LINE_AA);
        const BubbleLetters& letters = design.layout.optionLetters;
        // With severalAnswerOnly set, bold letters go only to questions marked multi and the
        // others keep the plain bubble; without it, bold applies to both kinds.
        const bool bold = letters.bold && (q.multi || !letters.severalAnswerOnly);
        for (const Bubble& b : q.options) {
            if (bold) draw_bold_letter_bubble(img, b, letters);
            else draw_bubble(img, b, mm);
        }
    }
    for (const SubjectiveDesign& sub : page.subjective) draw_answer_area(img, sub, mm);
    // Converting last lets all the drawing above use colour values; a gray sheet leaves with one
    // channel, which later drawing code checks for.
    if (design.layout.colour) return img;
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

}  // namespace quarn::sheetgen
