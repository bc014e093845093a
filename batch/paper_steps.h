// The steps of one paper of a batch call, in the order the batch loop runs them: reading and
// identifying its scans (with the re-run of a paper that shows a template page twice), assembling
// its record, and handing the record to the host. The loop that runs them one paper after another
// and the pool that runs several papers at once (batch/paper_worker_pool.h) share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_config.h"
#include "batch/paper_parse.h"

// What the papers of one call share: the batch context, the paper driver and the scan list.
struct BatchRun {
    BatchConfig& bc;
    CPaperParse& driver;
    const std::vector<std::string>& images;
    CARD_TYPE type;

    size_t pages_per_paper() const { return bc.pagesPerPaper; }
    size_t paper_count() const { return bc.pagesPerPaper == 0 ? 0 : images.size() / bc.pagesPerPaper; }
};

struct PaperIdentity {
    // The duplicate flag the paper leaves: two of its scans landed on one template page.
    bool duplicate = false;
    // Whether the flag the paper started with decided anything: some scan of its first pass went
    // on past the first stage, where a set flag skips the anchor-only stage. When it did not, the
    // paper's identification is the same whatever that flag was.
    bool flagConsulted = false;
    int64_t startTicks = 0;  // tick count at the paper's first scan
};

// Reads the scans of paper `paper` (0-based) into the driver's lists and identifies them with the
// stages on `matcher`, starting from duplicateIn, the duplicate flag that the paper before left
// (while it is set no scan runs the anchor-only stage). With flag 2 a paper that shows a page
// twice is identified once more, its records kept. Writes the batch loop's lines; lets through
// what the stages and the image library raise.
PaperIdentity identify_paper(const BatchRun& run, CPageMatcher& matcher, size_t paper, bool duplicateIn);

// The paper's record, from its identified scans (on the calling thread's score reader).
result::SinglePaperInfo assemble_paper(const BatchRun& run, size_t paper);

// The callback with the record, the paper's images released, then the paper's time line. No
// console line of the library is written while the callback runs (common/logger.h ConsoleHold).
void hand_paper_over(const BatchRun& run, result::SinglePaperInfo& record, size_t paper, int64_t startTicks);
