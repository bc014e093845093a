// One page record of the hand re-processing as one line of JSON, every field of the record
// included.
#pragma once

#include <string>

#include "quarncore.h"

namespace quarnhost {

// Code texts are written as UTF-8, as in paper_to_json.
std::string error_page_to_json(const eapi::SingleErrorPaperInfo& page);

}  // namespace quarnhost
