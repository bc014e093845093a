// Question numbers of a sheet-template question: the "id" list, names built from it and the
// columns of a strided optional question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "template/json_value.h"

namespace quarn {

// Appends the numbers of the question's "id" text (separated by ","; empty pieces dropped) to
// `ids`. Returns 0, or -107 when a piece is not all digits or beyond the int32 range. Without an
// "id" text nothing is appended.
int read_question_ids(const JsonValue& question, std::vector<int32_t>& ids);

// The numbers joined with "_": 3, 4, 5 give "3_4_5".
std::string getName(const std::vector<int32_t>& ids);

// The numbers concatenated without separator: 1, 2, 3 give "123".
std::string join_ids(const std::vector<int32_t>& ids);

// Column k of rows of `total` numbers: the entries at k, k + total, k + 2 total, ... go to
// `realID`, those at 0, total, 2 total, ... to `firstRealID`. A stride that is not positive selects
// nothing.
void split_ids_by_stride(const std::vector<int32_t>& all, int32_t total, int32_t k, std::vector<int32_t>& realID,
                         std::vector<int32_t>& firstRealID);

}  // namespace quarn
