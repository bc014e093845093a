// An anchor area with much print (a title line, a block of text, the rows of a ruled table),
// found in its scan window by correlating patches of its print instead of by its features.
//
// Described with SIFT such an area costs what its print costs: a 300-dpi title line gives a
// thousand keypoints and more, each descriptor some 25 microseconds, and SIFT doubles its input
// for the first octave, so the window of a 200-dpi scan is searched at 400 dpi (some 100 ms a
// window). Even at half the scan's resolution with the 200 strongest keypoints a window took
// about 15 ms, and the rows of a ruled table needed that many to be told from themselves shifted
// by a cell. Patches cost what the window's size costs instead: up to 16 patches of the box,
// chosen at preparation where the print does not repeat around them, are rendered from the
// template as the scan should show them and searched at a quarter of the scan's resolution across
// the window's margin; a similarity is fitted to where most of them agree, and they are searched
// again at the scan's own resolution a few pixels about it. The area is taken where most patches
// agree there too, and its centre is where the second fit puts it: 2 to 4 ms a window, the centre
// within a few tenths of a pixel.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

class PrintedArea {
public:
    // The template window (8-bit grey) and the area's box in window coordinates.
    PrintedArea(const cv::Mat& window, const cv::Rect2d& box);
    PrintedArea(const PrintedArea&) = delete;
    PrintedArea& operator=(const PrintedArea&) = delete;

    const cv::Rect2d& box() const { return box_; }
    // Centres of the patches searched for, in window coordinates: points of the box whose
    // surroundings no nearby part of the print repeats (an empty cell of a ruled table is like the
    // cells beside and below it; a cell with print is not).
    const std::vector<cv::Point2d>& patch_points() const { return patchPoints_; }

    // Renders the template into `out` (size `size`, 8-bit) through `toOut`, a 2 x 3 CV_64F affine
    // from template-window pixels to out's pixels that reduces by about `reduction` (out pixels
    // per template pixel), from the level of the template's pyramid that is not coarser than out.
    void render(const cv::Mat& toOut, double reduction, const cv::Size& size, cv::Mat& out) const;

private:
    cv::Rect2d box_;
    std::vector<cv::Mat> levels_;  // the blurred window, then each pyrDown of the one before
    std::vector<cv::Point2d> patchPoints_;
};

// The printed area of a template window (8-bit grey) and the area's box in it, when the box is
// long enough to hold kMinPrintedPatches patches at half overlap (about 400 template pixels) and
// its print gives that many patches unlike their surroundings; null otherwise (marks, patterns,
// short labels, a ruled row of empty cells), for the area to keep its features.
std::shared_ptr<const PrintedArea> make_printed_area(const cv::Mat& window, const cv::Rect2d& box);

// Finds the area in a scan window: `predicted` (2 x 3 CV_64F) takes template-window pixels to
// where the scan window should show them, `scale` the scan pixels per template pixel. On success
// writes the fitted transform (template window to scan window pixels, a similarity) and the
// number of patches it rests on, and returns true; false when too few patches agree: on the first
// fit fewer than the rule of area_match_rules.h asks of the patches searched, on the second no
// more than half of them.
bool locate_printed_area(const cv::Mat& scanWindow, const PrintedArea& area, const cv::Mat& predicted, double scale,
                         cv::Mat& fitted, int& agreeing);

}  // namespace quarn
