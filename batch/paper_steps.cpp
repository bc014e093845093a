#include "batch/paper_steps.h"

#include <opencv2/core/utility.hpp>

#include "batch/batch_timing.h"
#include "batch/paper_groups.h"
#include "batch/scan_reader.h"
#include "common/logger.h"
#include "common/registration_records.h"

namespace {

// These lines belong to the batch entry's loop, whichever thread writes them.
constexpr const char* kEntry = "api_processing_images";

// Milliseconds of a stage, read and reset for the next one.
double stage_ms(cv::TickMeter& t) {
    t.stop();
    const double ms = t.getTimeMilli();
    t.reset();
    return ms;
}

bool has_duplicate(const std::vector<int>& pages) {
    for (size_t a = 0; a < pages.size(); ++a)
        for (size_t b = a + 1; b < pages.size(); ++b)
            if (pages[a] == pages[b]) return true;
    return false;
}

// One scan: read, stored in the driver's lists, identified; returns its template page index
// (-1 while no stage set one). consulted is set when the scan went on past the first stage.
int identify_scan(BatchRun& run, CPageMatcher& matcher, size_t i, bool duplicate, bool& consulted) {
    const std::string& path = run.images()[i];
    QLOG_AS(Info, kEntry) << "****************** this is splite line *******************";
    QLOG_AS(Info, kEntry) << path << " start process ";

    quarn::LoadedScan scan = quarn::load_scan(path, card_has(run.type(), CARD_COLOUR), kEntry);
    cv::Mat img = scan.gray;
    run.driver().store_scan(i, path, std::move(scan.image), scan.noColour);

    analysis::MatchResult& record = run.driver().vecMatchResults[i];
    analysis::LocationResult _lcRes;
    cv::TickMeter tStart;
    tStart.start();
    int res = run.config().get_page_id(matcher, img, record, _lcRes);
    QLOG_AS(Info, kEntry) << "first return " << res << "  res: " << record.templateIndex << " dir:"
                          << record.orientation << " time: " << stage_ms(tStart) << "ms";
    if (res != 0) consulted = true;
    if (!duplicate && res != 0) {
        QLOG_AS(Info, kEntry) << "second try start ";
        tStart.start();
        res = run.config().do_page_match(matcher, img, record);
        QLOG_AS(Info, kEntry) << "second return " << res << "  res: " << record.templateIndex
                              << " dir:" << record.orientation << " time: " << stage_ms(tStart) << "ms";
    }
    if (res != 0) {
        QLOG_AS(Info, kEntry) << "third try start ";
        tStart.start();
        res = run.config().do_page_full_match(matcher, img, record);
        QLOG_AS(Info, kEntry) << "third return " << res << "  res: " << record.templateIndex
                              << " dir:" << record.orientation << " time: " << stage_ms(tStart) << "ms";
    }
    return record.templateIndex;
}

}  // namespace

PaperIdentity identify_paper(BatchRun& run, CPageMatcher& matcher, size_t paper, bool duplicateIn) {
    const size_t n = run.pages_per_paper();
    const size_t first = paper * n;
    PaperIdentity out;
    bool duplicate = duplicateIn;
    bool rerun = false;
    for (;;) {
        std::vector<int> vecPageIndex;
        for (size_t i = first; i < first + n; ++i) {
            if (i == first && !rerun) out.startTicks = cv::getTickCount();
            // Only the first pass reads the flag of the paper before; a re-run reads the paper's own.
            bool consulted = false;
            vecPageIndex.push_back(identify_scan(run, matcher, i, duplicate, consulted));
            if (!rerun) out.flagConsulted = out.flagConsulted || consulted;
        }
        // The flag is cleared at the end of each pass, just before the paper's own check.
        duplicate = false;
        QLOG_AS(Info, kEntry) << "got one papers , start to process ...";
        duplicate = has_duplicate(vecPageIndex);
        if (card_has(run.type(), CARD_DUPLICATE_RERUN) && !rerun && duplicate) {
            // Once: the second pass starts with the flag set and keeps the first pass's records.
            rerun = true;
            QLOG_AS(Info, kEntry) << " !!! WARING  RETRY!!!";
            continue;
        }
        break;
    }
    out.duplicate = duplicate;
    return out;
}

result::SinglePaperInfo assemble_paper(BatchRun& run, size_t paper) {
    const size_t n = run.pages_per_paper();
    const int lastIndex = static_cast<int>((paper + 1) * n - 1);
    const int paperNo = static_cast<int>(paper + 1);
    const bool last = paper + 1 == run.paper_count();
    CPaperParse& d = run.driver();
    result::SinglePaperInfo record =
        d.assemble_paper(d.paper_indexes(lastIndex), paperNo, last, d.vecCombinInfo, d.vecSpliteTT, d.vecMergeTT);
    // Nothing reads the decoded scans once the record is made: they go now rather than when the
    // paper's turn for the callback comes, which may be papers later on other workers.
    for (int index : d.paper_indexes(lastIndex)) d.vecTotalImages[static_cast<size_t>(index)].release();
    return record;
}

void hand_paper_over(BatchRun& run, result::SinglePaperInfo& record, size_t paper, int64_t startTicks) {
    const size_t n = run.pages_per_paper();
    {
        // The workers go on reading while the host's callback runs; their console lines wait until
        // it has returned, so that none lands inside what the host prints meanwhile.
        const quarn::ConsoleHold hold;
        run.driver().hand_paper_over(record, run.driver().paper_indexes(static_cast<int>((paper + 1) * n - 1)));
    }
    const double ms = static_cast<double>(cv::getTickCount() - startTicks) * 1000.0 / cv::getTickFrequency();
    QLOG_AS(Info, kEntry) << "*****  time const : " << quarn::fixed6(ms) << " ms *****";
}
