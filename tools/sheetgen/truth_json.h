// Ground truth of a batch as a JSON document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sheetgen/paper_truth.h"

namespace quarn::sheetgen {

struct BatchTruth {
    uint64_t seed = 0;
    int cardType = 0;
    std::string templateJson;  // path of the template document, relative to the batch folder
    std::vector<std::string> templateImages;
    std::vector<ScanTruth> scans;  // in batch order
    std::vector<PaperTruth> papers;
};

std::string truth_json(const BatchTruth& truth);

}  // namespace quarn::sheetgen
