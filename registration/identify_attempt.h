// One identification attempt (a template page in one orientation) taken step by step: the pairs
// and found marks of each anchor source are kept apart, so the sources may be searched in any
// order, and an attempt may be left off, while the estimation still takes the pairs in the order
// anchor points, anchor areas, text blocks, cross marks.
#pragma once

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "common/registration_records.h"
#include "registration/page_matcher.h"

struct CPageMatcher::Attempt {
    // The anchor sources, in the order of their labels and of the estimation's pairs.
    enum Source { kPoints = 0, kAreas, kBlocks, kCrosses, kSources };

    struct Pairs {
        std::vector<cv::Point2d> key;    // template side
        std::vector<cv::Point2d> value;  // scan side
        std::vector<int> label;
    };

    int page = 0;  // position in vecTpPages
    int code = 1;
    bool full = false;
    double scale = 0;
    int anchors[kSources] = {};  // anchors of each source; text blocks count only in full mode
    bool done[kSources] = {};
    int areasSearched = 0;  // anchor areas searched so far, in their order
    Pairs pairs[kSources];
    analysis::LocationResult found[kSources];  // what each source found on the scan

    int total() const {
        int n = 0;
        for (int a : anchors) n += a;
        return n;
    }
    // First label of a source: the labels run over the sources in their order.
    int base(int source) const {
        int b = 0;
        for (int s = 0; s < source; ++s) b += anchors[s];
        return b;
    }
    // The most anchors this attempt can still match: every anchor of a source not searched yet,
    // and those of searched sources that got at least one pair.
    int bound() const {
        int n = 0;
        for (int s = 0; s < kSources; ++s) {
            if (!done[s]) {
                // Areas are searched one window at a time: those not searched yet still count whole.
                n += s == kAreas ? anchors[s] - areasSearched : anchors[s];
                if (s != kAreas || areasSearched == 0) continue;
            }
            std::vector<int> labels = pairs[s].label;
            std::sort(labels.begin(), labels.end());
            n += static_cast<int>(std::unique(labels.begin(), labels.end()) - labels.begin());
        }
        return n;
    }
    bool complete() const {
        for (bool d : done)
            if (!d) return false;
        return true;
    }
};
