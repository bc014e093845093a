// The host program's batch run: the scan list, the call, one JSON line per paper and progress.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// The scans of the inputs in batch order: a folder gives its image files (.jpg, .jpeg, .png,
// .tif, .tiff, .bmp) sorted by name; any other input is taken as a scan path as it stands. An
// input that does not exist (a mistyped folder or file) goes to `missing` instead.
std::vector<std::string> collect_scans(const std::vector<std::string>& inputs, std::vector<std::string>& missing);

struct BatchRun {
    std::string batchName;
    std::string outDir;
    int cardType = 0;
    bool verbose = false;  // the library's console lines on stderr, else only in its log file
};

// The exit status of a call that ran to its end but gave back papers that were not read (a paper
// status other than 0): a batch that lost papers must not look like a clean one to a script.
constexpr int kExitPapersNotRead = 5;

// Runs api_processing_images and writes one JSON line per paper to `json`, progress and the
// outcome to `messages`. Returns the exit status: 0 every paper read, 3 when the call returned a
// code, 4 when it threw, kExitPapersNotRead when some paper came back with a status other than 0.
int run_batch(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
              const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages);

// What a return code of the processing entry means.
const char* processing_code_text(int code);

}  // namespace quarnhost
