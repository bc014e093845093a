// The host program's re-processing of one failed paper: its scans, one per template page in
// template-page order, read again against their pages (self) or from anchors marked by hand.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/batch_run.h"
#include "quarncore.h"

namespace quarnhost {

// Runs api_processing_error_images_self and writes the paper's record as one JSON line to `json`,
// the outcome to `messages`. Returns the exit status: 0 the paper was read, 3 when the call
// returned a code, 4 when it threw, kExitPapersNotRead when the paper came back with a status
// other than 0 (or did not come back).
int run_reprocess_self(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages,
                       preinfo::SubjChiInfo& subj, const std::vector<std::string>& scans, std::ostream& json,
                       std::ostream& messages);

// Reads the anchor file (host/hand_anchors.h), runs api_processing_error_images_hand and writes
// one JSON line per page record to `json`. Returns the exit status: 0; 2 when the anchor file
// cannot be read; 3 when the call returned a code; 4 when it threw.
int run_reprocess_hand(const BatchRun& run, const std::string& anchorsPath,
                       const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
                       const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages);

// What a return code of a re-processing entry means.
const char* reprocessing_code_text(int code);

}  // namespace quarnhost
