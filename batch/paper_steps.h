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
#include "common/card_types.h"
#include "common/paper_result.h"
#include "registration/page_matcher.h"

// What the papers of one call share: the batch context and the scan list, which the paper steps
// only read, and the paper driver and the call's own page matcher, which they write (each paper
// its own slots of the driver's lists). Only a BatchRun that is not const gives write access.
class BatchRun {
public:
    BatchRun(BatchConfig& bc, CPaperParse& driver, const std::vector<std::string>& images, CARD_TYPE type)
        : bc_(bc), driver_(driver), images_(images), type_(type) {}

    const BatchConfig& config() const { return bc_; }
    const std::vector<std::string>& images() const { return images_; }
    CARD_TYPE type() const { return type_; }
    size_t pages_per_paper() const { return bc_.pagesPerPaper; }
    size_t paper_count() const { return bc_.pagesPerPaper == 0 ? 0 : images_.size() / bc_.pagesPerPaper; }

    const CPaperParse& driver() const { return driver_; }
    CPaperParse& driver() { return driver_; }
    // The call's prepared matcher: the one-by-one loop identifies on it, the workers copy it.
    const CPageMatcher& matcher() const { return bc_.pageMatcher; }
    CPageMatcher& matcher() { return bc_.pageMatcher; }

private:
    BatchConfig& bc_;
    CPaperParse& driver_;
    const std::vector<std::string>& images_;
    CARD_TYPE type_;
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
PaperIdentity identify_paper(BatchRun& run, CPageMatcher& matcher, size_t paper, bool duplicateIn);

// The paper's record, from its identified scans (on the calling thread's score reader).
result::SinglePaperInfo assemble_paper(BatchRun& run, size_t paper);

// The callback with the record, the paper's images released, then the paper's time line. No
// console line of the library is written while the callback runs (common/logger.h ConsoleHold).
void hand_paper_over(BatchRun& run, result::SinglePaperInfo& record, size_t paper, int64_t startTicks);
