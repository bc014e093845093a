// The per-page records of the hand-anchored re-processing: the boxes of a template page with what
// was read in them, for a host to show and correct.
#pragma once

#include <vector>

#include "common/eapi_records.h"
#include "common/paper_result.h"
#include "common/template_items.h"

// Rows of the listed student-number fields: per column, walked with the characters of
// out.strNumber from the first (" " marks no bubble), its bubbles with the digit's one marked;
// out.box becomes the bounding box of the walked bubbles.
void fill_er_fill_number(const std::vector<preinfo::_FillStuNumber>& fields, eapi::ErFillNumber& out);

// One row per choice record of the page, with the options of its question (by nID) in
// `questions`, marked where the record has a mark; no bubbles when no question has its nID.
void fill_er_choice(const std::vector<preinfo::_QuestionChoice>& questions, const result::SinglePaperInfo& page,
                    eapi::ErChoice& out);

// One box per subjective item (answer areas, fill-in areas or optional-question areas), with the
// question number of its answer-area result and the cells of its score box, marked where the
// score reader gave a value above 0.
template <class Item>
void fill_er_boxes(const std::vector<Item>& items, const result::SinglePaperInfo& page,
                   std::vector<eapi::ErBox>& out);
