// Small image helpers shared by page registration, mark reading and the batch context: grey
// thresholds, contrast stretch, rectangle clamping, pixel counts, connected components,
// intersection over union, point rotation, morphological closing and projections.
//
// Unless a function says otherwise, images are 8-bit single-channel cv::Mat (a mask holds only 0
// and 255) and may be a region of a larger image. None of the helpers keeps state, logs or
// throws of its own, and none reads outside its image: rectangles are clipped to the image
// first, and an image of a type a helper does not read gives that helper's empty result.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// Grey threshold from the image's 256-bin histogram by the isodata iteration over all bins.
// A single-channel image bins its pixel values; a three-channel image (B, G, R) bins
// trunc(B * 0.114 + G * 0.587 + R * 0.299). Returns 0 for an empty image or one that is not
// 8-bit with one or three channels, and 125 when the iteration ends at 0.
int get_gray_threshold(const cv::Mat& img);

// Isodata threshold over histogram bins [start, end): starts from the mean bin and repeats
// T = trunc((mean of bins start..T + mean of the other counts) / 2) until T stays. Returns 0 when
// the bins hold no counts or the range is empty.
int iterative_threshold(const int* histogram, int start, int end);

// Piecewise-linear contrast stretch through (x1, y1) and (x2, y2), with (0, 0) and (255, 255) as
// the end points; every value is truncated toward zero and saturated to 0..255. dst is
// (re)allocated to src's size and type when it does not already have them; any 8-bit image is
// accepted, each channel stretched alike. Requires 0 < x1 < x2 < 255; otherwise dst is left as it
// was.
void piecewise_linear_stretch(const cv::Mat& src, cv::Mat& dst, double x1, double y1, double x2, double y2);

// Clamps rect into a frame of the given width and height, in this order: x into [0, width - 1]
// and y into [0, height - 1]; a negative width or height becomes 1 (a zero one stays 0); the
// width and height are cut so the rectangle ends at the frame's edge. A rectangle wholly to the
// right of or below the frame therefore keeps a one-pixel strip on the frame's last column or
// row. A frame without pixels (width or height 0 or less) gives the empty rectangle (0, 0, 0, 0).
void clamp_rect(cv::Rect& rect, int width, int height);

// clamp_rect with the image's columns and rows as the frame; returns the clamped rectangle.
cv::Rect clamp_rect_to_mat(const cv::Mat& img, cv::Rect& rect);

// Pixels different from 0 inside rect, clipped to the image; 0 for an empty image, an empty or
// wholly outside rectangle, or an image that is not 8-bit single-channel.
int count_nonzero_in_rect(const cv::Mat& img, const cv::Rect& rect);

// Pixels equal to 255 over the whole image; 0 for an image that is not 8-bit single-channel.
int count_white(const cv::Mat& img);

// Sum of all pixel values, in 64 bits (a 300 dpi A4 page of white pixels sums to about 2.2e9,
// past a 32-bit int). 0 for an image that is not 8-bit single-channel.
int64_t sum_gray(const cv::Mat& img);

// sum_gray divided by rows * columns, integer division; 0 for an empty image.
int mean_gray(const cv::Mat& img);

// Bounding boxes (left, top, width, height) of the 8-connected components of the mask's non-zero
// pixels, in label order, background skipped. Empty for an empty mask or one that is not 8-bit
// single-channel.
std::vector<cv::Rect> connected_rects(const cv::Mat& mask);

// Intersection over union; 0.0 when the rectangles do not overlap (touching edges included).
double rect_iou(const cv::Rect& a, const cv::Rect& b);

// Maps point p of a width x height image into the image turned clockwise by angle degrees (the
// callers pass 90, 180 and 270): the offset from the centre is turned and rounded to whole pixels
// (halves away from zero); for 90 and 270 the result is measured from the turned image's centre.
// For 90, (x, y) comes out at about (height - y, x); for 180 at (width - x, height - y); for 270
// at (y, width - x).
cv::Point2f rotate_point(const cv::Point2f& p, int width, int height, double angle);

// Morphological closing of src into dst with a rectangular kernel whose sides are the requested
// sides rounded to odd multiples of 3 (close_kernel_size). An empty src gives an empty dst.
void morph_close(const cv::Mat& src, cv::Mat& dst, cv::Size kernel);

// The pixel value at column x, row y; -1 when the image is not 8-bit with exactly one channel or
// (x, y) lies outside it.
int gray_pixel_at(const cv::Mat& img, int x, int y);

// For each row of the rectangle (x, y, w, h), top to bottom, appends to out the number of its
// pixels equal to 255, or 0 when that number is below minCount. out is cleared first and receives
// h entries (none for h <= 0); pixels outside the image count as not white. An empty image, or one
// that is not 8-bit single-channel, returns at once and leaves out as it was.
void row_projection(const cv::Mat& mask, int x, int y, int w, int h, int minCount, std::vector<int>& out);

// The same as row_projection for each column of the rectangle, left to right (w entries).
void column_projection(const cv::Mat& mask, int x, int y, int w, int h, int minCount, std::vector<int>& out);

// Appends (first index, last index) of every maximal run of non-zero values of the projection, in
// order. segments is not cleared first.
void projection_segments(std::vector<int> projection, std::vector<cv::Point>& segments);

namespace quarn {

// The kernel morph_close uses for a requested size: each side cut to a multiple of 3, plus 3 when
// that is even (0 to 5 give 3, 6 to 11 give 9, 12 to 17 give 15); negative sides count as 0.
cv::Size close_kernel_size(cv::Size requested);

}  // namespace quarn
