// Checks of the processing entries' arguments and template pages, run before any image is read.
// They return the first failing code and do not log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/registration_records.h"
#include "common/template_page.h"

namespace tvk {

// Return codes of the processing entries.
constexpr int kInputOk = 0;
constexpr int kEmptyBatchName = 2;
constexpr int kEmptySavePath = 3;
constexpr int kNoTemplates = 4;
constexpr int kNoImages = 5;
constexpr int kImageCountMismatch = 6;  // batch: not a multiple of the pages; one paper: not equal
constexpr int kAnchorListSize = 9;      // hand entry: anchor lists not one entry per page
constexpr int kTooFewAnchors = 10;      // hand entry: an anchor entry with fewer than 3 anchors
constexpr int kTooFewQuadrants = 12;    // hand entry: anchor pairs cover fewer than 3 quadrants
constexpr int kBadTemplateBox = 20;

// An anchor entry needs this many anchors (points, areas and crosses together).
constexpr size_t kMinAnchorsPerPage = 3;

// Batch entry. Codes, first that applies: 2 empty (or null) batch name, 3 empty (or null) save
// path, 4 no template pages, 5 no images, 6 image count not a multiple of the page count,
// 20 check_template_boxes fails, 0 passed.
int check_input(const char* batch, const char* savePath, const std::vector<preinfo::PaperTemplateInfo>& templates,
                const std::vector<std::string>& images);

// Self re-processing entry: the images of exactly one paper, image i the scan of template page
// i. The codes of check_input, where 6 means the image count differs from the page count.
int check_input_eapi(const char* batch, const char* savePath,
                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                     const std::vector<std::string>& images);

// Hand re-processing entry: the codes of check_input_eapi; then 9 when the scan-side or the
// template-side anchor list does not hold one entry per template page; then 10 when, for the
// first index i that fails, scan-side entry i or (after it) template-side entry i holds fewer
// than 3 anchors; else 0.
int check_input_eapi_hand(const char* batch, const char* savePath,
                          const std::vector<preinfo::PaperTemplateInfo>& templates,
                          const std::vector<std::string>& images,
                          const std::vector<analysis::LocationResult>& scanAnchors,
                          const std::vector<analysis::LocationResult>& templateAnchors);

// 20 for the first box, page by page, that has no area, an edge outside its page (a left or top
// edge below 0, a right or bottom edge not inside the page's width or height; see
// common/template_box_rule.h), or (items that carry one) a non-positive identifier; else 0.
// Tested: answer areas, anchor points, anchor areas, code boxes, fill-in areas, optional-question
// areas, the bubbles of choice questions, of chosen-question marks and of student-number fields,
// and the valid score boxes of the three subjective lists (they carry no identifier).
int check_template_boxes(const std::vector<preinfo::PaperTemplateInfo>& templates);

}  // namespace tvk
