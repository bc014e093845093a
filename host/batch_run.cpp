/*
 * Turns input paths into an ordered list of scans, runs one processing call over that list and
 * reports while it runs. The order from collect_scans matters, because each run of as many scans
 * as the template has pages makes one paper. run_batch passes a Progress through the call's user
 * pointer; on_paper writes a JSON line and a progress line from it and adds the paper to its
 * summary. Once the call has ended, run_batch picks the exit status from the failure text, the
 * returned code and that Progress, in this order.
 */
#include "host/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include <boost/filesystem.hpp>

#include "host/console_capture.h"
#include "host/log_file.h"
#include "host/paper_json.h"
#include "host/paper_outcome.h"
#include "host/template_boxes.h"

namespace fs = boost::filesystem;

namespace quarnhost {
namespace {

bool is_image_name(const fs::path& p) {
    std::string ext = p.extension().string();
    // Lower-casing lets "A.JPG" match ".jpg". The unsigned char parameter matters: std::tolower is
    // undefined for the negative values that a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".tif" || ext == ".tiff" || ext == ".bmp";
}

// Why a folder entry is not a scan, or empty when it is one. Links are followed: a link to a scan
// is a scan.
std::string skip_reason(const fs::path& entry) {
    // With an error code a failed lookup does not throw; it shows up as the file type and so ends
    // in one of the reasons below.
    boost::system::error_code ec;
    const fs::file_status st = fs::status(entry, ec);
    switch (st.type()) {
        case fs::directory_file:
            return "a folder (folders inside a scan folder are not read)";
        case fs::regular_file:
            return is_image_name(entry) ? std::string()
                                        : "not an image file name (a scan folder gives its .jpg, .jpeg, .png, "
                                          ".tif, .tiff and .bmp files)";
        case fs::fifo_file:
            return "not a regular file (a named pipe)";
        case fs::socket_file:
            return "not a regular file (a socket)";
        case fs::block_file:
        case fs::character_file:
            return "not a regular file (a device)";
        case fs::file_not_found:
            return "not a regular file (a link to nothing)";
        default:
            return "not a regular file";
    }
}

struct Progress {
    // Null until run_batch's lambda sets it, because the stream to use is known only inside
    // call_captured.
    std::ostream* json;
    std::ostream* messages;
    size_t pagesPerPaper;
    size_t papersTotal;
    BatchSummary summary;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // The first paper whose JSON line did not reach standard output (a full disk or a file-size
    // limit where it is redirected), 0 while all did, and why.
    int linesLostFrom = 0;
    std::string linesLostWhy = std::string();

    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

int on_paper(result::SinglePaperInfo& paper, void* user) {
    Progress& p = *static_cast<Progress*>(user);
    // Cleared first so that an error left by earlier code is not reported as the reason this write
    // failed.
    errno = 0;
    *p.json << paper_to_json(paper) << '\n' << std::flush;
    // A failed stream stays failed and drops later output, so only the first paper is noted and
    // every later line counts as lost too.
    if (!*p.json && p.linesLostFrom == 0) {
        p.linesLostFrom = paper.nPaperNo;
        p.linesLostWhy = errno != 0 ? std::strerror(errno) : "a write failed";
    }
    p.summary.add(paper);
    const size_t done = p.summary.papers();
    const double s = p.seconds();
    // The papers left take as long each as the papers done so far.
    const double left = done < p.papersTotal ? s / static_cast<double>(done) * static_cast<double>(p.papersTotal - done) : 0;
    char line[128];
    // With 2 pages per paper, 4 papers done in 20 s give 4 * 2 / 20 = 0.40 pages/s.
    std::snprintf(line, sizeof line, "papers %zu/%zu, %.1f s, %.2f pages/s", done, p.papersTotal, s,
                  s > 0 ? static_cast<double>(done * p.pagesPerPaper) / s : 0.0);
    *p.messages << line;
    // 4 papers of 10 done in 20 s leave 20 / 4 * 6 = 30 s. The last paper gets no estimate.
    if (done < p.papersTotal) {
        std::snprintf(line, sizeof line, ", about %.0f s left", left);
        *p.messages << line;
    }
    if (paper.nStatus != 0) *p.messages << "; paper " << paper.nPaperNo << " not read (status " << paper.nStatus << ")";
    *p.messages << std::endl;
    return 0;
}

}  // namespace

std::vector<std::string> collect_scans(const std::vector<std::string>& inputs, std::vector<SkippedEntry>& refused,
                                       std::vector<SkippedEntry>& skipped) {
    std::vector<std::string> scans;
    for (const std::string& input : inputs) {
        boost::system::error_code ec;
        if (!fs::exists(input, ec)) {
            refused.push_back({input, "no such file or folder"});
            continue;
        }
        if (!fs::is_directory(input, ec)) {
            // A file named directly is taken whatever its extension; only folder entries go
            // through skip_reason.
            scans.push_back(input);
            continue;
        }
        // A folder that cannot be listed (no read right) is refused like one that is not there,
        // rather than read in part.
        std::vector<std::string> entries;
        // The error code is tested after the opening and after each step, and the names wait in a
        // local list, so a listing that breaks off halfway adds nothing to scans.
        for (fs::directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().string());
        if (ec) {
            refused.push_back({input, "a folder that cannot be listed (" + ec.message() + ")"});
            continue;
        }
        // Directory order is unspecified, so sorting makes the paper grouping repeatable. The
        // comparison is by bytes: "p10.png" comes before "p2.png", while "p02.png" comes before
        // "p10.png".
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) {
            const std::string reason = skip_reason(entry);
            if (reason.empty())
                scans.push_back(entry);
            else
                skipped.push_back({entry, reason});
        }
    }
    return scans;
}

const char* processing_code_text(int code) {
    switch (code) {
        case 0: return "ok";
        case 2: return "empty batch name, or one holding \"/\", \"\\\", \"..\" or a control character, or the name \".\"";
        case 3: return "empty output folder";
        case 4: return "no template pages";
        case 5: return "no images";
        case 6: return "the number of images is not a multiple of the number of template pages";
        case 7: return "the batch folder under the output folder cannot be made";
        case 20: return "a template box outside its page or with a bad identifier, or an answer-area name holding "
                        "\"/\", \"\\\", \"..\" or a control character";
        default: return "unknown code";
    }
}

int run_batch(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
              const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages) {
    // 6 scans on a 2-page template make 3 papers. An empty template gives 0 papers instead of a
    // division by zero.
    Progress progress{nullptr, &messages, std::max<size_t>(1, pages.size()),
                      pages.empty() ? 0 : scans.size() / pages.size(), BatchSummary()};
    std::string failure;
    // The stream handed to the lambda may live only inside call_captured, so progress.json must be
    // set before the call, for on_paper to use, and must not be used after it.
    const int code = call_captured(run.verbose, json, failure, [&](std::ostream& lines) {
        progress.json = &lines;
        return api_processing_images(run.batchName.c_str(), run.outDir.c_str(), pages, subj, scans, LOG_INFO, false,
                                     static_cast<CARD_TYPE>(run.cardType), &on_paper, &progress);
    });
    messages << log_line(run.batchName) << '\n';
    // Tested before the code, which is still 0 when the call threw. Papers called back before the
    // exception have already been passed to the JSON stream.
    if (!failure.empty()) {
        messages << "api_processing_images failed after " << progress.summary.papers() << " paper(s): " << failure << '\n';
        return 4;
    }
    if (code != 0) {
        messages << "api_processing_images returned " << code << ": " << processing_code_text(code) << '\n';
        write_refused_box(messages, code, pages);
        return 3;
    }
    char took[64];
    std::snprintf(took, sizeof took, "%.1f s", progress.seconds());
    messages << progress.summary.papers() << " paper(s) of " << scans.size() << " scan(s) in " << took
             << "; output folders under " << run.outDir << '\n';
    progress.summary.write(messages);
    // Lost lines outrank unread papers: a batch with both exits with kExitOutputLost.
    if (progress.linesLostFrom != 0) {
        messages << "standard output could not be written from paper " << progress.linesLostFrom << " on ("
                 << progress.linesLostWhy << "): the JSON lines of those papers are lost\n";
        return kExitOutputLost;
    }
    return progress.summary.failed() > 0 ? kExitPapersNotRead : 0;
}

}  // namespace quarnhost
