// The order in which papers read at the same time take the steps that write files named after
// their scans: the copies into the batch's "error" folder (under the scan's file name, or the
// next free one while that name holds another file) and the result drawings in "analysis" (under
// the scan's file name, a later one replacing an earlier one). Papers whose scans share a file
// name would otherwise decide those names and contents by which finishes first. Such a paper
// waits until every earlier paper sharing one of its scan names has passed these steps, which
// gives the files of a batch read one paper after another; papers with names of their own (the
// usual batch) never wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class SharedNameOrder {
public:
    // The batch's scan paths; papers are runs of pagesPerPaper consecutive scans, numbered from 1.
    SharedNameOrder(const std::vector<std::string>& scans, size_t pagesPerPaper);

    // Held by a paper across those steps: waits on construction, passes on destruction (also when
    // the steps throw, so that no later paper waits for ever).
    class Turn {
    public:
        Turn(SharedNameOrder* order, int paperNo);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        SharedNameOrder* order_;
        size_t paper_;
    };

    // No paper waits any more: the batch is being stopped and some earlier paper may never pass.
    void release_all();

private:
    void wait_for_earlier(size_t paper);
    void pass(size_t paper);

    // Per paper: for each of its scan names, the paper before it that last had that name. Each of
    // those waited for its own predecessors, so waiting for them is waiting for all.
    std::vector<std::vector<size_t>> earlier_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> passed_;
    bool released_ = false;
};
