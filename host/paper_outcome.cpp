#include "host/paper_outcome.h"

#include <boost/filesystem.hpp>

#include "host/scan_signature.h"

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

namespace {

bool on_disk(const std::string& path) {
    boost::system::error_code ec;
    return fs::exists(path, ec);
}

// Status 7 comes only to a paper whose pages all registered, each to a page of its own: what is
// missing is the paper folder or files the library could not write, and the record still names
// the page images it meant to write. An answer area that failed is not in the record (a paper of
// a status other than 0 gets none); the log names it.
void find_files_not_written(const result::SinglePaperInfo& paper, PaperOutcome& o) {
    boost::system::error_code ec;
    if (!paper.strPaperPath.empty() && !fs::is_directory(paper.strPaperPath, ec)) o.folderNotMade = paper.strPaperPath;
    for (const std::string& url : paper.vecUrlAPath)
        if (!url.empty() && !on_disk(url)) o.filesNotWritten.push_back(url);
    for (const result::SubjectiveResult& area : paper.vecSubjRes)
        if (!area.strImgPath.empty() && !on_disk(area.strImgPath)) o.filesNotWritten.push_back(area.strImgPath);
}

// A page did not register. The page images (img_N.jpg, N the template page) that were written
// tell which template pages got a scan, since the record's image paths point at the scans' copies
// in error/ by now. A scan the library could not decode fails its page as one that matched no
// template page (card types 6 and 10), so the scan file itself is looked at.
void find_pages_not_registered(const result::SinglePaperInfo& paper, PaperOutcome& o) {
    if (!paper.strPaperPath.empty())
        for (int page = 1; page <= paper.nPageCount; ++page)
            if (!on_disk((fs::path(paper.strPaperPath) / ("img_" + std::to_string(page) + ".jpg")).string()))
                o.pagesWithoutScan.push_back(page);
    for (const std::string& scan : paper.vecScanPaths) {
        const std::string reason = undecodable_scan_reason(scan);
        if (!reason.empty()) o.unreadableScans.push_back(scan + " (" + reason + ")");
    }
}

}  // namespace

PaperOutcome paper_outcome(const result::SinglePaperInfo& paper) {
    PaperOutcome o;
    o.paperNo = paper.nPaperNo;
    o.status = paper.nStatus;
    o.scans = paper.vecScanPaths;
    for (const std::string& url : paper.vecUrlAPath)
        if (!url.empty() && fs::path(url).parent_path().filename() == kErrorFolder) o.errorCopies.push_back(url);
    if (o.status == kStatusNotWritten)
        find_files_not_written(paper, o);
    else if (o.status != analysis::kStatusRegistered)
        find_pages_not_registered(paper, o);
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
    if (!o.unreadableScans.empty()) text += indent + "unreadable scans: " + joined(o.unreadableScans) + "\n";
    if (!o.folderNotMade.empty()) text += indent + "paper folder not made: " + o.folderNotMade + "\n";
    if (!o.filesNotWritten.empty()) text += indent + "files not written: " + joined(o.filesNotWritten) + "\n";
    if (o.status == kStatusNotWritten && o.folderNotMade.empty() && o.filesNotWritten.empty())
        text += indent + "files not written: none the record names (an answer area or a stack; the log's \"not "
                         "written\" lines name it)\n";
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
