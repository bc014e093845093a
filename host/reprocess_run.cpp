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

}  // namespace

const char* reprocessing_code_text(int code) {
    switch (code) {
        case 6: return "the number of images is not the number of template pages (one paper, its pages in order)";
        case 7: return "the batch folder under the output folder cannot be made, or (hand mode) a page image or "
                       "answer area of the paper could not be written";
        case 9: return "the anchor lists do not hold one entry per template page, or a page could not be registered";
        case 10: return "a page with fewer than 3 anchors, or fewer than 3 usable anchor pairs";
        case 12: return "the usable anchor pairs of a page cover fewer than 3 quarters of the page";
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
        [&] { return self.called ? describe_outcome(self.outcome, "  ") : std::string("no paper came back\n"); },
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
    size_t records = 0;
    return run_captured(
        run, "api_processing_error_images_hand", pages, json, messages,
        [&](std::ostream& lines) {
            std::vector<eapi::SingleErrorPaperInfo> out;
            const int code = api_processing_error_images_hand(
                run.batchName.c_str(), run.outDir.c_str(), pages, subj, scans, anchors.templateSide, anchors.scanSide,
                LOG_INFO, false, static_cast<CARD_TYPE>(run.cardType), out, nullptr);
            for (const eapi::SingleErrorPaperInfo& page : out) lines << error_page_to_json(page) << '\n';
            lines << std::flush;
            records = out.size();
            return code;
        },
        [&] { return "every page registered: " + std::to_string(records) + " page record(s)\n"; },
        [] { return true; });
}

}  // namespace quarnhost
