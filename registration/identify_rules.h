// The rules by which thread_identify judges a page's best attempt, shared by the choice and by
// the search that leaves off attempts that cannot change it.
#pragma once

namespace quarn {

// Full mode: a page is acceptable when more than this share of its anchors matched.
constexpr double kFullModeMinShare = 0.2;
// Plain mode: a page is acceptable when it matched at least this many more anchors than it missed.
constexpr int kPlainModeMinScore = 1;

// Matched anchors minus missed ones.
inline int page_score(int matched, int total) { return 2 * matched - total; }

// Grows with matched for a given total, so an attempt that cannot reach it cannot be chosen.
inline bool page_acceptable(int matched, int total, bool full) {
    if (full) return matched > kFullModeMinShare * total;
    return page_score(matched, total) >= kPlainModeMinScore;
}

}  // namespace quarn
