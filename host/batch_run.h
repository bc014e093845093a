// The host program's batch run: the scan list, the call, one JSON line per paper and progress.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// An entry of a scan folder that is not taken as a scan, or an input that cannot be taken, and why.
struct SkippedEntry {
    std::string path;
    std::string reason;  // "a folder (...)", "not a regular file (...)", "not an image file name (...)"
};

// The scans of the inputs in batch order: a folder gives its image files (.jpg, .jpeg, .png,
// .tif, .tiff, .bmp) sorted by name, and its other entries, in name order, go to `skipped`; any
// other input is taken as a scan path as it stands. An input that does not exist (a mistyped
// folder or file, "no such file or folder") or a folder that cannot be listed goes to `refused`
// instead.
std::vector<std::string> collect_scans(const std::vector<std::string>& inputs, std::vector<SkippedEntry>& refused,
                                       std::vector<SkippedEntry>& skipped);

struct BatchRun {
    std::string batchName;
    std::string outDir;
    int cardType = 0;
    bool verbose = false;  // the library's console lines on stderr, else only in its log file
};

// The exit status of a call that ran to its end but gave back papers that were not read (a paper
// status other than 0): a batch that lost papers must not look like a clean one to a script.
constexpr int kExitPapersNotRead = 5;
// The exit status of a call whose papers did not all reach standard output as JSON lines: the
// records are lost to whatever reads them, as when the call fails.
constexpr int kExitOutputLost = 4;

// Runs api_processing_images and writes one JSON line per paper to `json`, progress and the
// outcome to `messages`. Returns the exit status: 0 every paper read, 3 when the call returned a
// code, 4 when it threw, kExitOutputLost when a JSON line could not be written, kExitPapersNotRead
// when some paper came back with a status other than 0.
int run_batch(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
              const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages);

// What a return code of the processing entry means.
const char* processing_code_text(int code);

}  // namespace quarnhost
