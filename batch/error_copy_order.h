// The order in which papers read at the same time copy their scans into the batch's "error"
// folder. A scan goes in under its file name, or under the next free one while that name holds
// another file, so which of two papers with equally named scans copies first decides the names
// (and the paths in their records). A paper that copies waits until every earlier paper of the
// batch has passed its copy step, which gives the folder of a batch read one paper after another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class ErrorCopyOrder {
public:
    // Papers are numbered 1 to papers.
    explicit ErrorCopyOrder(size_t papers);

    // Waits until every paper before paperNo has passed its copy step, or until release_all.
    void wait_turn(int paperNo);
    // Paper paperNo has passed its copy step (whether it copied or not).
    void pass(int paperNo);
    // No paper waits any more: the batch is being stopped and some earlier paper may never pass.
    void release_all();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> passed_;
    size_t passedPrefix_ = 0;  // papers 1 .. passedPrefix_ have all passed
    bool released_ = false;
};
