// The host program: loads libquarncore.so through quarncore.h only, reads a sheet template and
// either prints what the library understood (or an anchor file for it), runs a batch of scans
// through it, or reads one failed paper again.
#include <csignal>
#include <iostream>
#include <map>
#include <vector>

#include "host/batch_run.h"
#include "host/hand_anchors.h"
#include "host/host_options.h"
#include "host/reprocess_run.h"
#include "host/template_diagnosis.h"
#include "host/template_document.h"
#include "host/template_mistakes.h"
#include "host/template_report.h"
#include "quarncore.h"

namespace {

// What the document holds that the reader skipped; for a code where and what to fix; for a
// template it read, the mistakes a batch would fail on or drop data for. False when a batch would
// not take the template: a code, a box it refuses, no pages, a page image it cannot read.
bool explain_template(const std::string& path, const quarnhost::TemplateReading& reading,
                      const std::vector<preinfo::PaperTemplateInfo>& pages,
                      const std::map<int, preinfo::QtNumInfo>& qtNums) {
    const quarnhost::TemplateDocument doc = quarnhost::read_template_document(path);
    for (const std::string& line : quarnhost::key_warnings(doc)) std::cerr << path << ": " << line << "\n";
    if (reading.code != 0) {
        for (const std::string& line : quarnhost::explain_template_code(reading, doc)) std::cerr << "  " << line << "\n";
        return false;
    }
    const quarnhost::TemplateVerdict verdict = quarnhost::check_template(doc, reading.cardType, pages, qtNums);
    for (const std::string& line : verdict.warnings) std::cerr << path << ": " << line << "\n";
    return !verdict.batchRefuses;
}

}  // namespace

int main(int argc, char** argv) {
    // Under a file-size limit (ulimit -f) the kernel sends SIGXFSZ on the write that passes it, and
    // its default action ends the process before that write can fail: no paper of the batch came
    // back (exit 153) and a temporary file stayed behind. Ignored, the write fails as on a full
    // disk and the library gives each paper it could not write status 7.
    std::signal(SIGXFSZ, SIG_IGN);
    quarnhost::HostOptions options;
    const std::string error = quarnhost::parse_options(argc, argv, options);
    if (options.help) {
        std::cout << quarnhost::usage_text(argv[0]);
        return 0;
    }
    if (!error.empty()) {
        std::cerr << argv[0] << ": " << error << "\n" << quarnhost::usage_text(argv[0]);
        return 2;
    }
    // The library takes the folder of the template's path for its page images: a bare file name
    // has none, so it is read from the current folder.
    if (options.templatePath.find('/') == std::string::npos) options.templatePath = "./" + options.templatePath;

    std::map<int, int> typeMap;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    std::map<int, preinfo::QtNumInfo> qtNums;
    const int code = api_param_json(static_cast<CARD_TYPE>(options.cardType), options.templatePath.c_str(), typeMap,
                                    pages, subjChi, scoring, &qtNums);
    // In a batch, and for an anchor file, standard output carries the records or the file alone.
    std::ostream& report = options.wants_batch() || options.anchorSkeleton ? std::cerr : std::cout;
    report << "quarncore " << api_get_version() << ", template \"" << options.templatePath << "\", card type "
           << options.cardType << ": api_param_json returned " << code << "\n";
    const bool batchTakesIt =
        explain_template(options.templatePath, {code, options.cardType, pages.size(), qtNums.size()}, pages, qtNums);
    if (code != 0) {
        std::cerr << argv[0] << ": the template could not be read (code " << code << ")\n";
        return 1;
    }
    if (options.anchorSkeleton) {
        std::cout << quarnhost::anchor_skeleton(pages);
        return 0;
    }
    if (!options.wants_batch()) {
        quarnhost::print_template_report(std::cout, pages, subjChi, scoring, qtNums);
        return batchTakesIt ? 0 : quarnhost::kExitBatchRefusesTemplate;
    }

    quarnhost::BatchRun run;
    run.batchName = options.batchName;
    run.outDir = options.outDir;
    run.cardType = options.cardType;
    run.verbose = options.verbose;
    std::vector<quarnhost::SkippedEntry> notTaken;
    std::vector<quarnhost::SkippedEntry> skipped;
    const std::vector<std::string> scans = quarnhost::collect_scans(options.inputs, notTaken, skipped);
    if (!notTaken.empty()) {
        for (const quarnhost::SkippedEntry& r : notTaken) std::cerr << argv[0] << ": " << r.path << ": " << r.reason << "\n";
        return 2;
    }
    for (const quarnhost::SkippedEntry& s : skipped) std::cerr << argv[0] << ": skipped " << s.path << ": " << s.reason << "\n";
    std::cerr << scans.size() << " scan(s)" << (skipped.empty() ? "" : " (" + std::to_string(skipped.size()) + " skipped)")
              << ", " << pages.size() << " page(s) per paper\n";
    if (options.reprocess == "self") return quarnhost::run_reprocess_self(run, pages, subjChi, scans, std::cout, std::cerr);
    if (options.reprocess == "hand")
        return quarnhost::run_reprocess_hand(run, options.anchorsPath, pages, subjChi, scans, std::cout, std::cerr);
    return quarnhost::run_batch(run, pages, subjChi, scans, std::cout, std::cerr);
}
