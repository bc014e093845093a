#include "host/reprocess_run.h"

#include <exception>
#include <iostream>

#include "host/console_capture.h"
#include "host/error_paper_json.h"
#include "host/hand_anchors.h"
#include "host/log_file.h"
#include "host/paper_json.h"
#include "host/paper_outcome.h"
#include "host/template_boxes.h"

namespace quarnhost {
namespace {

// What the self entry's callback receives: where the record goes, and what is said about it.
struct SelfPaper {
    std::ostream* json = nullptr;
    bool called = false;
    PaperOutcome outcome;
};

int print_paper(result::SinglePaperInfo& paper, void* user) {
    SelfPaper& self = *static_cast<SelfPaper*>(user);
    *self.json << paper_to_json(paper) << '\n' << std::flush;
    self.called = true;
    self.outcome = paper_outcome(paper);
    return 0;
}

// Runs the call with the library's console lines kept off standard output and reports the
// outcome; `done` says, in lines, what came of a call that returned 0, and `read` whether that
// call read its paper. Returns the exit status.
template <class Call, class Done, class Read>
int run_captured(const BatchRun& run, const char* entry, const std::vector<preinfo::PaperTemplateInfo>& pages,
                 std::ostream& json, std::ostream& messages, Call call, Done done, Read read) {
    std::string failure;
    const int code = call_captured(run.verbose, json, failure, call);
    messages << log_line(run.batchName) << '\n';
    if (!failure.empty()) {
        messages << entry << " failed: " << failure << '\n';
        return 4;
    }
    if (code != 0) {
        messages << entry << " returned " << code << ": " << reprocessing_code_text(code) << '\n';
        write_refused_box(messages, code, pages);
        return 3;
    }
    messages << entry << " returned 0; output folders under " << run.outDir << "\n" << done();
    return read() ? 0 : kExitPapersNotRead;
}

// The self mode registers each page from its print alone; a page it leaves unregistered is read
// from anchors a person marks on its scan.
std::string hand_mode_pointer(const PaperOutcome& outcome) {
    if (outcome.status != analysis::kStatusNotMatched && outcome.status != analysis::kStatusMarksNotFound) return {};
    return "  a page stays unregistered: mark its anchors on the scan and read the paper with --reprocess hand "
           "(--anchor-skeleton writes the anchor file to edit; docs/reprocessing.md)\n";
}

// Codes of the hand entry that concern one page's anchors.
constexpr int kCodeTooFewPairs = 10;     // also the input check's code for too few anchors
constexpr int kCodeTooFewQuarters = 12;
// The anchors each side of a page's entry needs, below which the input check returns 10.
constexpr size_t kMinAnchorsPerSide = 3;

size_t anchor_count(const analysis::LocationResult& side) {
    return side.vecLocationPoint.size() + side.vecLocationArea.size() + side.vecLocationCrossPoint.size();
}

// Which page ended the hand entry with kCodeTooFewPairs or kCodeTooFewQuarters, and why; empty
// when neither the log nor the anchors tell. The entry stops at the first scan it cannot
// register, so the number of scans it began to read names the page. None begun: the input check
// refused the call, for the first page with fewer than kMinAnchorsPerSide anchors on a side (for
// printed-mark sheets the template side is the page's own anchor points).
std::string failed_hand_page(int code, size_t begun, const HandAnchorFile& anchors,
                             const std::vector<preinfo::PaperTemplateInfo>& pages, const std::vector<std::string>& scans,
                             int cardType) {
    if (begun > 0 && begun <= scans.size()) {
        const std::string page = "  page " + std::to_string(begun) + " (" + scans[begun - 1] + "): ";
        if (code == kCodeTooFewQuarters)
            return page + "its anchor pairs cover fewer than 3 quarters of the page: mark anchors spread over the "
                          "page, on a scan turned upright\n";
        return page + "fewer than 3 anchor pairs. Anchors pair as the scan lies, a scan anchor with the template "
                      "anchor within 300 pixels of it: mark at least 3, and turn a scan that lies on its side, upside "
                      "down or much tilted upright first\n";
    }
    if (code != kCodeTooFewPairs || begun > 0) return {};
    for (size_t i = 0; i < anchors.scanSide.size() && i < anchors.templateSide.size(); ++i) {
        const size_t scan = anchor_count(anchors.scanSide[i]);
        const size_t tp = (cardType & CARD_PRINTED_MARKS) && i < pages.size() ? pages[i].vecLocationPoint.size()
                                                                             : anchor_count(anchors.templateSide[i]);
        if (scan < kMinAnchorsPerSide || tp < kMinAnchorsPerSide)
            return "  page " + std::to_string(i + 1) + ": " + std::to_string(scan) + " anchor(s) on the scan side and " +
                   std::to_string(tp) + " on the template side; each side needs " + std::to_string(kMinAnchorsPerSide) +
                   "\n";
    }
    return {};
}

}  // namespace

const char* reprocessing_code_text(int code) {
    switch (code) {
        case 6: return "the number of images is not the number of template pages (one paper, its pages in order)";
        case 7: return "the batch folder under the output folder cannot be made, or (hand mode) a page image or "
                       "answer area of the paper could not be written";
        case 9: return "the anchor lists do not hold one entry per template page, or a page could not be registered";
        case kCodeTooFewPairs: return "a page with fewer than 3 anchors, or fewer than 3 usable anchor pairs";
        case kCodeTooFewQuarters: return "the usable anchor pairs of a page cover fewer than 3 quarters of the page";
        default: return processing_code_text(code);
    }
}

int run_reprocess_self(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages,
                       preinfo::SubjChiInfo& subj, const std::vector<std::string>& scans, std::ostream& json,
                       std::ostream& messages) {
    SelfPaper self;
    return run_captured(
        run, "api_processing_error_images_self", pages, json, messages,
        [&](std::ostream& lines) {
            self.json = &lines;
            return api_processing_error_images_self(run.batchName.c_str(), run.outDir.c_str(), pages, subj, scans,
                                                    LOG_INFO, false, static_cast<CARD_TYPE>(run.cardType), &print_paper,
                                                    &self);
        },
        [&] {
            return self.called ? describe_outcome(self.outcome, "  ") + hand_mode_pointer(self.outcome)
                               : std::string("no paper came back\n");
        },
        [&] { return self.called && self.outcome.status == 0; });
}

int run_reprocess_hand(const BatchRun& run, const std::string& anchorsPath,
                       const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
                       const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages) {
    HandAnchorFile anchors;
    const std::string error = read_hand_anchors(anchorsPath, pages, anchors);
    if (!error.empty()) {
        messages << error << '\n';
        return 2;
    }
    constexpr const char* kEntry = "api_processing_error_images_hand";
    // The entry empties the template-side list it is given.
    const HandAnchorFile given = anchors;
    size_t records = 0;
    int code = 0;
    const int status = run_captured(
        run, kEntry, pages, json, messages,
        [&](std::ostream& lines) {
            std::vector<eapi::SingleErrorPaperInfo> out;
            code = api_processing_error_images_hand(run.batchName.c_str(), run.outDir.c_str(), pages, subj, scans,
                                                    anchors.templateSide, anchors.scanSide, LOG_INFO, false,
                                                    static_cast<CARD_TYPE>(run.cardType), out, nullptr);
            for (const eapi::SingleErrorPaperInfo& page : out) lines << error_page_to_json(page) << '\n';
            lines << std::flush;
            records = out.size();
            return code;
        },
        [&] { return "every page registered: " + std::to_string(records) + " page record(s)\n"; },
        [] { return true; });
    if (code == kCodeTooFewPairs || code == kCodeTooFewQuarters)
        messages << failed_hand_page(code, scans_begun(open_log_file(), kEntry), given, pages, scans, run.cardType);
    return status;
}

}  // namespace quarnhost
