/*
 * Makes papers that share a scan file name take turns. The constructor works out, per paper, which
 * earlier papers it must wait for; a Turn then blocks in wait_for_earlier until those have passed,
 * and its destructor calls pass to wake the others. passed_ and released_ change under mutex_,
 * while earlier_ stays fixed after construction.
 */
#include "batch/shared_name_order.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The file name as the copies and the drawings take it, split at either separator: a coarser
// relation than either of theirs only adds waits.
std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SharedNameOrder::SharedNameOrder(const std::vector<std::string>& scans, size_t pagesPerPaper) {
    // Leftover scans form no paper: 7 scans at 2 pages give 3 papers.
    const size_t papers = pagesPerPaper == 0 ? 0 : scans.size() / pagesPerPaper;
    earlier_.resize(papers);
    passed_.assign(papers, false);
    std::unordered_map<std::string, size_t> lastPaperOf;
    for (size_t p = 0; p < papers; ++p) {
        for (size_t i = p * pagesPerPaper; i < (p + 1) * pagesPerPaper; ++i) {
            // emplace keeps an existing entry, so it->second is the last paper with this name.
            // With two pages and scans a, b, c, a, a, d, paper 1 waits for 0 and paper 2 only for
            // 1.
            const auto [it, isNew] = lastPaperOf.emplace(file_name(scans[i]), p);
            if (isNew || it->second == p) continue;
            if (std::find(earlier_[p].begin(), earlier_[p].end(), it->second) == earlier_[p].end())
                earlier_[p].push_back(it->second);
            it->second = p;
        }
    }
}

SharedNameOrder::Turn::Turn(SharedNameOrder* order, int paperNo)
    : order_(order), paper_(paperNo > 0 ? static_cast<size_t>(paperNo - 1) : 0) {
    if (order_ && paper_ >= order_->passed_.size()) order_ = nullptr;  // not a paper of this batch
    if (order_) order_->wait_for_earlier(paper_);
}

SharedNameOrder::Turn::~Turn() {
    if (order_) order_->pass(paper_);
}

void SharedNameOrder::wait_for_earlier(size_t paper) {
    if (earlier_[paper].empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return released_ || std::all_of(earlier_[paper].begin(), earlier_[paper].end(),
                                        [&](size_t p) { return static_cast<bool>(passed_[p]); });
    });
}

void SharedNameOrder::pass(size_t paper) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Neighbouring vector<bool> elements share storage, so even writes for different papers
        // need the lock.
        passed_[paper] = true;
    }
    changed_.notify_all();
}

void SharedNameOrder::release_all() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}
