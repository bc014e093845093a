// Questions cut into several answer areas, possibly on different pages and in different item
// lists: the groups of parts found from the templates and the stacking of the parts' images into
// one image per question.
#pragma once

#include <cstdint>
#include <vector>

#include "batch/paper_groups.h"
#include "common/paper_result.h"

// Adds the cut items of one list to `combin`: parts with the same question numbers (and, for
// optional-question areas, the same group index) form one entry, and an entry meets the existing
// entries of other lists and pages with the same question numbers.
template <class Item>
void collect_combin_info(const std::vector<Item>& items, std::vector<CombinInfo>& combin);

// Codes of stack_part_images.
constexpr int kStackWritten = 0;
constexpr int kNothingStacked = -1;
constexpr int kStackNotWritten = -2;

// Stacks the images of the results with the given identifiers (over the page records in order)
// into one image below one another, writes it beside the first part under a name that no file
// holds yet and appends its result to `out`; then deletes the part files unless their mark type
// keeps them. A stack that cannot be written is logged at Error; the part files are kept and
// nothing is appended.
// Returns kStackWritten; kNothingStacked when there is nothing to stack (no identifier, no
// readable part image); kStackNotWritten when the stacked image could not be written.
int stack_part_images(std::vector<int32_t> ids, const std::vector<result::SinglePaperInfo>& pages,
                      std::vector<result::SubjectiveResult>& out);
