// The search over template pages and orientations. The plain search runs every attempt to its
// end. The default search runs attempts best first, cheapest anchor source first, and leaves an
// attempt off as soon as the anchors it can still match (those of sources not searched yet, and
// those already paired) could no longer make it the choice. Its choice is then the plain
// search's, at a fraction of the cost: on most scans one attempt pairs every anchor, and the
// cheap anchor points already rule the other attempts out.
#include <exception>
#include <limits>
#include <utility>

#include "common/logger.h"
#include "registration/identify_attempt.h"
#include "registration/identify_rules.h"
#include "registration/page_matcher.h"

namespace {

constexpr int kOrientations[] = {1, 2, 4, 8};

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// The successful attempts of one page so far, by candidate position.
using Wins = std::vector<std::pair<size_t, analysis::MatchResult>>;

void log_attempt_error(const std::exception* e) {
    if (e)
        QLOG(Trace) << "identifi_with_angle catch error :" << e->what();
    else
        QLOG(Trace) << "identifi_with_angle catch some error";
}

// Most matched among a page's wins, and the earliest candidate with that count (kNone for none).
std::pair<int, size_t> best_of(const Wins& wins) {
    int best = 0;
    size_t first = kNone;
    for (const auto& w : wins) {
        const int m = w.second.matched;
        if (m > best) {
            best = m;
            first = w.first;
        } else if (m == best && m > 0 && w.first < first) {
            first = w.first;
        }
    }
    return {best, first};
}

}  // namespace

std::vector<std::vector<analysis::MatchResult>> CPageMatcher::search(const cv::Mat& gray, const std::vector<int>& pages,
                                                                     bool full, bool pagesCompete) {
    // The default search's order of an attempt's sources: the anchor points cost least, the cross
    // marks less than the feature matching of the anchor areas and text blocks.
    static constexpr int kCheapestFirst[] = {Attempt::kPoints, Attempt::kCrosses, Attempt::kAreas, Attempt::kBlocks};
    static constexpr int kLabelOrder[] = {Attempt::kPoints, Attempt::kAreas, Attempt::kBlocks, Attempt::kCrosses};
    struct Candidate {
        Attempt attempt;
        size_t slot = 0;  // position of its page in the searched list
        bool open = true;
    };
    std::vector<Candidate> cands;
    for (size_t slot = 0; slot < pages.size(); ++slot) {
        for (int code : kOrientations) {
            Candidate c;
            c.slot = slot;
            try {
                if (begin_attempt(gray, pages[slot], code, full, c.attempt) != 0) continue;
            } catch (const std::exception& e) {
                log_attempt_error(&e);
                continue;
            } catch (...) {
                log_attempt_error(nullptr);
                continue;
            }
            cands.push_back(std::move(c));
        }
    }
    std::vector<Wins> wins(pages.size());
    const bool ties = can_break_ties();

    // Whether candidate i could still become the choice, judged by the most it can match.
    auto worth_running = [&](size_t i) {
        const Candidate& c = cands[i];
        const int bound = c.attempt.bound();
        if (bound == 0) return false;  // an attempt that matched nothing is never kept
        // Against the page's own wins: a tie is decided by the template image, or else by order.
        const std::pair<int, size_t> own = best_of(wins[c.slot]);
        if (bound < own.first) return false;
        if (bound == own.first && !ties && own.second < i) return false;
        if (!pagesCompete) return true;
        const int total = c.attempt.total();
        if (!quarn::page_acceptable(bound, total, full)) return false;
        // Against the other pages' acceptable best: equal scores likewise.
        const int score = quarn::page_score(bound, total);
        for (size_t s = 0; s < wins.size(); ++s) {
            if (s == c.slot) continue;
            const std::pair<int, size_t> other = best_of(wins[s]);
            if (other.second == kNone) continue;
            const int otherTotal = wins[s].front().second.total;
            if (!quarn::page_acceptable(other.first, otherTotal, full)) continue;
            const int otherScore = quarn::page_score(other.first, otherTotal);
            if (score < otherScore) return false;
            if (score == otherScore && !ties && s < c.slot) return false;
        }
        return true;
    };

    auto run_to = [&](size_t i, bool complete) {
        Candidate& c = cands[i];
        try {
            for (int source : exhaustiveSearch ? kLabelOrder : kCheapestFirst) {
                while (!c.attempt.done[source]) {
                    run_source(gray, c.attempt, source);
                    if (!complete) return;
                }
            }
            c.open = false;
            analysis::MatchResult r;
            if (finish_attempt(c.attempt, r) == 0) wins[c.slot].emplace_back(i, std::move(r));
        } catch (const std::exception& e) {
            log_attempt_error(&e);
            c.open = false;
        } catch (...) {
            log_attempt_error(nullptr);
            c.open = false;
        }
    };

    if (exhaustiveSearch) {
        for (size_t i = 0; i < cands.size(); ++i) run_to(i, true);
    } else {
        // Best first: the open attempt that can still match most takes its next step (the earliest
        // among equals), until every attempt has ended or been left off.
        for (;;) {
            size_t pick = kNone;
            int pickBound = -1;
            for (size_t i = 0; i < cands.size(); ++i) {
                if (!cands[i].open) continue;
                const int b = cands[i].attempt.bound();
                if (b > pickBound) {
                    pick = i;
                    pickBound = b;
                }
            }
            if (pick == kNone) break;
            if (!worth_running(pick)) {
                cands[pick].open = false;
                continue;
            }
            run_to(pick, false);
        }
    }

    std::vector<std::vector<analysis::MatchResult>> found(pages.size());
    for (size_t s = 0; s < pages.size(); ++s) {
        std::sort(wins[s].begin(), wins[s].end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& w : wins[s]) found[s].push_back(std::move(w.second));
    }
    return found;
}
