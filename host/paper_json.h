// One paper record as one line of JSON, every field of the record included.
#pragma once

#include <string>

#include "quarncore.h"

namespace quarnhost {

// Texts are written as UTF-8: the bar and QR code texts, which the library hands over in GB2312,
// are converted back; any other byte that is not UTF-8 is written as its own code point.
std::string paper_to_json(const result::SinglePaperInfo& paper);

}  // namespace quarnhost
