// Working records of the optional-question groups and of the questions cut into several answer
// areas, built once per paper driver from the templates; every paper works on its own copies.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// One split group: parallel lists, one entry per member question found on a page.
struct SpliteTT {
    std::vector<int32_t> vecItemIds;
    std::vector<std::vector<int32_t>> vecQtLists;
    std::vector<cv::Rect> vecRects;
    std::vector<int32_t> vecPages;
    int32_t nTotal = 0;
    int32_t nSelect = 0;
    bool notFirst = false;
    std::vector<int32_t> vecFirstIds;
    std::vector<double> vecRatios;
};

// One merge group: parallel lists, one entry per matching chosen-question bubble row.
struct MergeTT {
    std::vector<int32_t> vecItemIds;
    std::vector<std::vector<int32_t>> vecQtLists;
    std::vector<int32_t> vecGroups;
    std::vector<cv::Rect> vecRects;
    std::vector<int32_t> vecPages;
    std::vector<cv::Size> vecOptSizes;
    int32_t nOptCount = 0;
    int32_t nTotal = 0;
    int32_t nSelect = 0;
    bool notFirst = false;
    std::vector<int32_t> vecFirstIds;
    std::vector<int32_t> vecChosen;
};

// One question cut into parts.
struct CombinInfo {
    std::vector<int32_t> vecQtNos;
    std::vector<int32_t> vecItemIds;
    std::vector<int32_t> vecParts;
    std::vector<int32_t> vecGroups;
};
