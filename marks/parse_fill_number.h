// Reader of filled bubbles that are not objective-question options: the student-number field
// (a regular grid or listed bubbles per column) and single mark boxes (absence, chosen question).
// A bubble is judged by its count of pixels darker than a grey threshold, against the same count
// on the other bubbles of the field.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/template_items.h"

class CParseFillNumber {
public:
    CParseFillNumber() = default;

    // Grid field: the area (x, y, width, height), the direction (not 0: each column gives one
    // digit, 0: each row), the bubble counts across and down, the bubble size and, when
    // stepsGiven, the pitches. The page must have one channel (OpenCV's assertion error otherwise).
    CParseFillNumber(cv::Mat _img, int x, int y, int width, int height, int direction, int countX, int countY,
                     int optionWidth, int optionHeight, bool stepsGiven, double stepX, double stepY);

    // Reads the grid given to the constructor; appends one digit (or " ") per strip.
    void parse_by_grid();

    // Reads a listed-bubble field; appends one digit (or " ") per column. Returns 0.
    int parse_by_items(const cv::Mat& imgGray, const preinfo::_FillStuNumber& field);

    std::string get_result() const { return strResult; }

    // More than half of the box darker than 200 (absence marks).
    bool is_filled(const cv::Mat& imgGray, const cv::Rect& box);

    // Share of the box darker than 200; 0 for a box without area.
    double get_fill_ratio(const cv::Mat& imgGray, const cv::Rect& box);

    // Index of the darkest of count cells spread evenly over row when its dark count exceeds the
    // cell area x fraction; -1 when none does or count is below 2.
    int get_filled_index(const cv::Mat& imgGray, const cv::Rect& row, int count, cv::Size cell, double fraction);

    // Appends to out the indexes of the marks whose ratio exceeds 0.1, completed or cut to expected
    // (the strongest are kept when more pass).
    static void select_filled_indexes(const std::vector<double>& ratios, int expected, std::vector<int>& out);

    // Replaces -1 picks (when fewer than expected are valid) and repeated picks by indexes of
    // 0..total-1 not yet picked, while such indexes are left.
    static void complete_selected_indexes(std::vector<int>& picks, int total, int expected);

    // Pixels of the box (clipped to the page) strictly below threshold; mean gets the box's mean
    // grey, 255 when the clipped box has no pixel.
    static int count_dark_pixels(const cv::Mat& imgGray, const cv::Rect& box, int& mean, int threshold);

    cv::Mat img;
    cv::Rect rcArea;
    cv::Size szOption;
    int nDirection = 0;
    int nCountX = 0;
    int nCountY = 0;
    int nStrips = 0;
    int nPerStrip = 0;
    double dStepX = 0;
    double dStepY = 0;
    std::string strResult;
};

CParseFillNumber create_parse_fill_number();
