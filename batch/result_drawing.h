// Result drawing: the template's items and what was read on a page, drawn onto the page's warped
// image for people checking the reading. Colours are (blue, green, red).
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "batch/paper_groups.h"
#include "common/paper_result.h"
#include "common/template_items.h"

// Outlines every item in red and labels it on its top edge (or at the image top) on a box of the
// label colour.
template <class Item>
void draw_items(const std::vector<Item>& items, cv::Mat& img, const std::string& label, const cv::Scalar& colour);

// Outlines the options of every question: red when the page's result for the question marks them,
// green otherwise.
template <class Question>
void draw_choice_marks(const std::vector<Question>& questions, cv::Mat& img, const result::SinglePaperInfo& page);

// Outlines every valid score box, and in red each cell with a non-zero value, labelled below with
// the value.
template <class Item>
void draw_score_cells(const std::vector<Item>& items, cv::Mat& img, const result::SinglePaperInfo& page);

// Outlines the bubbles of listed student-number fields (red the read digit of each column, green
// the others) and frames each field with the whole number as its label.
void draw_fill_number(const std::vector<preinfo::_FillStuNumber>& fields, cv::Mat& img, const std::string& number);

// Outlines the chosen-question bubbles of template page `page`: red when read as marked, green
// otherwise; a merge row is labelled with the question it chose.
void draw_split_merge(cv::Mat& img, int page, const std::vector<SpliteTT>& splite, const std::vector<MergeTT>& merge);
