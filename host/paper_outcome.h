// What the host program says about a paper that came back: its status in words, and for a paper
// that was not read, which template page got no scan, which scan could not be decoded, which file
// could not be written and where the copies of its scans lie.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// The paper status of a paper whose folder or one of whose image files could not be written
// (quarncore.h names it in words only).
constexpr int kStatusNotWritten = 7;

// The paper status (the nStatus of a paper record) in words; every status the library gives has
// its own words.
std::string paper_status_text(int status);

struct PaperOutcome {
    int paperNo = 0;
    int status = 0;
    // A page did not register: the template pages (from 1) whose page image is not in the paper
    // folder, and the scans that cannot be decoded, each with the reason ("x.jpg (an empty file)").
    std::vector<int> pagesWithoutScan;
    std::vector<std::string> unreadableScans;
    // Status 7 (every page registered): the paper folder when it is not there, and the files the
    // record names (page images, answer areas) that are not on disk.
    std::string folderNotMade;
    std::vector<std::string> filesNotWritten;
    std::vector<std::string> scans;        // the paper's scans, as listed
    std::vector<std::string> errorCopies;  // their copies in the batch's "error" folder
};

// Reads the record, the paper folder for the page images (img_N.jpg) that were written, and the
// first bytes of the scans of a paper whose pages did not all register.
PaperOutcome paper_outcome(const result::SinglePaperInfo& paper);

// "paper 2: status 8 (...)" and, on lines of their own that begin with `indent`, the template
// pages without a registered scan and the scans that cannot be decoded, or for status 7 the files
// not written; then the scans and their copies. Every line ends with a line break.
std::string describe_outcome(const PaperOutcome& outcome, const std::string& indent);

// The papers of a batch by status, and each paper that was not read.
class BatchSummary {
public:
    void add(const result::SinglePaperInfo& paper);
    size_t papers() const { return papers_; }
    size_t failed() const { return failed_.size(); }
    // "N read, M not read", one line per status that occurred, then one line per failed paper.
    void write(std::ostream& out) const;

private:
    size_t papers_ = 0;
    std::map<int, size_t> byStatus_;
    std::vector<PaperOutcome> failed_;
};

}  // namespace quarnhost
