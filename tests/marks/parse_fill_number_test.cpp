// Bubble-field reader: grid and listed student-number fields, single mark boxes and the selection
// lists of chosen questions.
#include <gtest/gtest.h>

#include "marks/parse_fill_number.h"
#include "tests/marks/bubble_drawing.h"

namespace {

constexpr int kBubbleW = 20, kBubbleH = 14, kPitchX = 30, kPitchY = 22;

// A grid field at (20, 20) of `columns` x `rows` bubbles; digits[c] is the filled row of column c
// (-1 for none).
struct Grid {
    cv::Mat page;
    cv::Rect area;
};

Grid draw_grid(int columns, int rows, const std::vector<int>& digits, int gray = 70) {
    Grid g;
    g.page = quarn::test::white_page(columns * kPitchX + 60, rows * kPitchY + 60);
    g.area = cv::Rect(20, 20, (columns - 1) * kPitchX + kBubbleW, (rows - 1) * kPitchY + kBubbleH);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const cv::Rect box(20 + c * kPitchX, 20 + r * kPitchY, kBubbleW, kBubbleH);
            quarn::test::draw_outline(g.page, box);
            if (c < int(digits.size()) && digits[c] == r)
                quarn::test::draw_fill(g.page, box, gray, 0.9);
        }
    }
    return g;
}

std::string read_grid(const Grid& g, int columns, int rows) {
    CParseFillNumber reader(g.page, g.area.x, g.area.y, g.area.width, g.area.height, 1, columns, rows, kBubbleW,
                            kBubbleH, false, 0, 0);
    reader.parse_by_grid();
    return reader.get_result();
}

// The same layout as listed bubbles per column.
preinfo::_FillStuNumber listed_field(int columns, int rows) {
    preinfo::_FillStuNumber f;
    f.columnCount = columns;
    f.bubbleCount = rows;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            preinfo::TtItem item;
            item.box.width = kBubbleW;
            item.box.height = kBubbleH;
            item.box.centerx = 20 + c * kPitchX + kBubbleW / 2.0;
            item.box.centery = 20 + r * kPitchY + kBubbleH / 2.0;
            item.optName = std::to_string(r);
            f.columns[c].push_back(item);
        }
    }
    return f;
}

std::string read_listed(const cv::Mat& page, const preinfo::_FillStuNumber& field) {
    CParseFillNumber reader = create_parse_fill_number();
    EXPECT_EQ(reader.parse_by_items(page, field), 0);
    return reader.get_result();
}

}  // namespace

TEST(FillNumberGrid, DigitsAndEmptyColumns) {
    struct Case {
        std::vector<int> digits;
        std::string text;
    } cases[] = {
        {{4, 0, 9}, "409"},
        {{4, -1, 9}, "4 9"},
        {{-1, -1, -1}, "   "},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "0123456789"},
    };
    for (const Case& c : cases) {
        const Grid g = draw_grid(int(c.digits.size()), 10, c.digits);
        EXPECT_EQ(read_grid(g, int(c.digits.size()), 10), c.text);
    }
}

TEST(FillNumberGrid, RowsDirection) {
    // Rows read across: three rows of ten, transposed.
    cv::Mat page = quarn::test::white_page(10 * kPitchX + 60, 3 * kPitchY + 60);
    const int filled[3] = {7, 2, 5};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) {
            const cv::Rect box(20 + c * kPitchX, 20 + r * kPitchY, kBubbleW, kBubbleH);
            quarn::test::draw_outline(page, box);
            if (filled[r] == c)
                quarn::test::draw_fill(page, box, 70, 0.9);
        }
    CParseFillNumber reader(page, 20, 20, 9 * kPitchX + kBubbleW, 2 * kPitchY + kBubbleH, 0, 10, 3, kBubbleW, kBubbleH,
                            false, 0, 0);
    reader.parse_by_grid();
    EXPECT_EQ(reader.get_result(), "725");
}

// One strip has no other strips to take a baseline from; it must still read its digit.
TEST(FillNumberGrid, SingleStripIsRead) {
    EXPECT_EQ(read_grid(draw_grid(1, 10, {6}), 1, 10), "6");
    EXPECT_EQ(read_grid(draw_grid(1, 10, {-1}), 1, 10), " ");
}

TEST(FillNumberGrid, ColourPageFailsTheAssertion) {
    cv::Mat colour(40, 40, CV_8UC3, cv::Scalar::all(255));
    try {
        CParseFillNumber reader(colour, 0, 0, 40, 40, 1, 2, 2, 10, 10, false, 0, 0);
        FAIL() << "no assertion";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.err, "_img.channels() == 1");
        EXPECT_EQ(e.func, "CParseFillNumber::CParseFillNumber");
    }
}

// A grid whose last column and row sit on the page's right and bottom edges reads inside the page.
TEST(FillNumberGrid, GridAtThePageEdge) {
    Grid g = draw_grid(3, 10, {1, 8, 9});
    g.page = g.page(cv::Rect(0, 0, g.area.x + g.area.width - 4, g.area.y + g.area.height - 3)).clone();
    EXPECT_EQ(read_grid(g, 3, 10), "189");
}

TEST(FillNumberItems, DigitsAndEmptyColumns) {
    const Grid g = draw_grid(4, 10, {3, -1, 0, 9});
    EXPECT_EQ(read_listed(g.page, listed_field(4, 10)), "3 09");
}

TEST(FillNumberItems, TwoMarksTakeTheDarker) {
    Grid g = draw_grid(4, 10, {2, 5, 7, 1}, 40);
    quarn::test::draw_fill(g.page, cv::Rect(20 + kPitchX, 20 + 8 * kPitchY, kBubbleW, kBubbleH), 120, 0.9);
    EXPECT_EQ(read_listed(g.page, listed_field(4, 10)), "2571");
}

TEST(FillNumberItems, ADigitMarkedInEveryColumnOfAParity) {
    // Columns 0, 2 and 4 all hold a 4: the raised baseline is capped, so they still read.
    const Grid g = draw_grid(5, 10, {4, 1, 4, 6, 4});
    EXPECT_EQ(read_listed(g.page, listed_field(5, 10)), "41464");
}

// Fewer columns than the field declares: " " for each missing one. Columns of different lengths,
// or longer than the declared count, never index past their bubbles.
TEST(FillNumberItems, IrregularColumns) {
    const Grid g = draw_grid(4, 10, {3, 9, 5, 0});
    struct Case {
        const char* name;
        int columnCount, bubbleCount;
        std::vector<size_t> keep;  // bubbles kept per column
        std::string text;
    } cases[] = {
        {"two declared columns missing", 6, 10, {10, 10, 10, 10}, "3950  "},
        {"a short column", 4, 10, {10, 6, 10, 10}, "3 50"},
        {"more columns than declared", 2, 10, {10, 10, 10, 10}, "39"},
        {"more bubbles than declared", 4, 6, {10, 10, 10, 10}, "3 50"},
        {"an empty column", 4, 10, {10, 0, 10, 10}, "3 50"},
    };
    for (const Case& c : cases) {
        preinfo::_FillStuNumber f = listed_field(4, 10);
        f.columnCount = c.columnCount;
        f.bubbleCount = c.bubbleCount;
        for (int col = 0; col < 4; ++col)
            f.columns[col].resize(c.keep[col]);
        EXPECT_EQ(read_listed(g.page, f), c.text) << c.name;
    }
}

TEST(FillNumberItems, ZeroAreaBubblesAndBoxesOutsideThePage) {
    const Grid g = draw_grid(3, 10, {2, 4, 6});
    preinfo::_FillStuNumber f = listed_field(3, 10);
    f.columns[1][4].box = preinfo::CenterBox();  // no valid box: width and height 0
    f.columns[2][9].box.centerx = 5000;
    EXPECT_EQ(read_listed(g.page, f), "2 6");
}

TEST(MarkBoxes, FilledAndRatio) {
    cv::Mat page = quarn::test::white_page(100, 60);
    page(cv::Rect(10, 10, 20, 10)).setTo(50);
    page(cv::Rect(50, 10, 20, 10)).setTo(50);
    page(cv::Rect(60, 10, 10, 10)).setTo(250);
    CParseFillNumber reader;
    struct Case {
        cv::Rect box;
        double ratio;
        bool filled;
    } cases[] = {
        {{10, 10, 20, 10}, 1.0, true},
        {{50, 10, 20, 10}, 0.5, false},
        {{5, 10, 10, 10}, 0.5, false},
        {{90, 50, 20, 20}, 0.0, false},   // reaching past the right and bottom edges
        {{95, 5, 10, 10}, 0.0, false},
        {{10, 10, 0, 0}, 0.0, false},     // no area
        {{200, 200, 10, 10}, 0.0, false}, // wholly outside
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(reader.get_fill_ratio(page, c.box), c.ratio) << c.box;
        EXPECT_EQ(reader.is_filled(page, c.box), c.filled) << c.box;
    }
    // A dark corner of a box that reaches past the page: the share is of the whole box.
    cv::Mat corner = quarn::test::white_page(40, 40);
    corner(cv::Rect(30, 30, 10, 10)).setTo(0);
    EXPECT_DOUBLE_EQ(reader.get_fill_ratio(corner, cv::Rect(30, 30, 20, 20)), 0.25);
}

TEST(MarkBoxes, FilledIndexInARow) {
    cv::Mat page = quarn::test::white_page(200, 40);
    CParseFillNumber reader;
    // Five cells of 20 x 20 over a row of 180: pitch 40.
    page(cv::Rect(90, 10, 20, 20)).setTo(40);
    EXPECT_EQ(reader.get_filled_index(page, cv::Rect(10, 10, 180, 20), 5, cv::Size(20, 20), 0.4), 2);
    EXPECT_EQ(reader.get_filled_index(page, cv::Rect(10, 10, 180, 20), 1, cv::Size(20, 20), 0.4), -1);
    EXPECT_EQ(reader.get_filled_index(quarn::test::white_page(200, 40), cv::Rect(10, 10, 180, 20), 5,
                                      cv::Size(20, 20), 0.4),
              -1);
    EXPECT_EQ(reader.get_filled_index(page, cv::Rect(10, 10, 180, 20), 5, cv::Size(0, 0), 0.4), -1);
    // The row's last cells reach past the page.
    EXPECT_EQ(reader.get_filled_index(page, cv::Rect(90, 10, 180, 20), 5, cv::Size(20, 20), 0.4), 0);
}

TEST(SelectionLists, SelectFilledIndexes) {
    struct Case {
        std::vector<double> ratios;
        int expected;
        std::vector<int> out;
    } cases[] = {
        {{0.05, 0.6, 0.02}, 2, {1, 0}},
        {{0.05, 0.6, 0.7}, 2, {1, 2}},
        {{0.0, 0.0, 0.0}, 2, {0, 1}},
        // More marks than questions to choose: the strongest, in index order.
        {{0.5, 0.2, 0.9, 0.6}, 2, {2, 3}},
        {{0.5, 0.2, 0.9, 0.6}, 1, {2}},
        {{0.3, 0.3, 0.3}, 2, {0, 1}},
        {{0.5, 0.6}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> out = {7};  // appended to, not replaced
        CParseFillNumber::select_filled_indexes(c.ratios, c.expected, out);
        std::vector<int> expected = {7};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(SelectionLists, CompleteSelectedIndexes) {
    struct Case {
        const char* name;
        std::vector<int> picks;
        int total, expected;
        std::vector<int> result;
    } cases[] = {
        {"already complete", {1, 0}, 3, 2, {1, 0}},
        {"a repeat", {2, 2}, 4, 2, {2, 0}},
        {"a missing pick", {-1, 1}, 3, 2, {0, 1}},
        {"repeats and a missing pick", {1, 1, -1}, 4, 3, {1, 2, 0}},
        // No free index is left: the picks stay as far as they could be repaired.
        {"no free index for the missing pick", {0, 1, -1}, 2, 3, {0, 1, -1}},
        {"no free index for the repeat", {0, 0}, 1, 2, {0, 0}},
        {"one free index for two repeats", {1, 1, 1}, 2, 3, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> picks = c.picks;
        CParseFillNumber::complete_selected_indexes(picks, c.total, c.expected);
        EXPECT_EQ(picks, c.result) << c.name;
    }
}
