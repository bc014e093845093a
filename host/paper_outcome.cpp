#include "host/paper_outcome.h"

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace quarnhost {
namespace {

// The folder under the batch folder that receives the scans of papers not read.
constexpr const char* kErrorFolder = "error";

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    return text;
}

}  // namespace

std::string paper_status_text(int status) {
    switch (status) {
        case analysis::kStatusRegistered:
            return "read";
        case analysis::kStatusMarksNotFound:
            return "the printed marks of a page were not found";
        case kStatusNotWritten:
            return "a paper folder or one of the paper's image files could not be written";
        case analysis::kStatusNotMatched:
            return "a page matched no template page, or two pages matched the same one";
        case analysis::kStatusEmptyImage:
            return "a scan could not be read";
        default:
            return "status " + std::to_string(status) + ", which this program does not know";
    }
}

PaperOutcome paper_outcome(const result::SinglePaperInfo& paper) {
    PaperOutcome o;
    o.paperNo = paper.nPaperNo;
    o.status = paper.nStatus;
    o.scans = paper.vecScanPaths;
    for (const std::string& url : paper.vecUrlAPath)
        if (!url.empty() && fs::path(url).parent_path().filename() == kErrorFolder) o.errorCopies.push_back(url);
    if (!paper.strPaperPath.empty()) {
        for (int page = 1; page <= paper.nPageCount; ++page) {
            boost::system::error_code ec;
            if (!fs::exists(fs::path(paper.strPaperPath) / ("img_" + std::to_string(page) + ".jpg"), ec))
                o.pagesWithoutScan.push_back(page);
        }
    }
    return o;
}

std::string describe_outcome(const PaperOutcome& o, const std::string& indent) {
    std::string text = "paper " + std::to_string(o.paperNo) + ": status " + std::to_string(o.status) + " (" +
                       paper_status_text(o.status) + ")\n";
    if (!o.pagesWithoutScan.empty()) {
        std::vector<std::string> pages;
        for (int page : o.pagesWithoutScan) pages.push_back(std::to_string(page));
        text += indent + "template pages without a registered scan: " + joined(pages) + "\n";
    }
    if (!o.scans.empty()) text += indent + "scans: " + joined(o.scans) + "\n";
    if (!o.errorCopies.empty()) text += indent + "copies in error/: " + joined(o.errorCopies) + "\n";
    return text;
}

void BatchSummary::add(const result::SinglePaperInfo& paper) {
    ++papers_;
    ++byStatus_[paper.nStatus];
    if (paper.nStatus != analysis::kStatusRegistered) failed_.push_back(paper_outcome(paper));
}

void BatchSummary::write(std::ostream& out) const {
    out << papers_ - failed_.size() << " paper(s) read, " << failed_.size() << " not read\n";
    for (const auto& [status, count] : byStatus_)
        out << "  status " << status << " (" << paper_status_text(status) << "): " << count << " paper(s)\n";
    for (const PaperOutcome& o : failed_) out << "  " << describe_outcome(o, "    ");
}

}  // namespace quarnhost
