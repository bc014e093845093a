/*
 * Tracks which papers have passed and how long the unbroken run from paper 1 is, and wakes the
 * waiting papers to test their turn again.
 */
#include "batch/error_copy_order.h"

ErrorCopyOrder::ErrorCopyOrder(size_t papers) : passed_(papers, false) {}

void ErrorCopyOrder::wait_turn(int paperNo) {
    const size_t earlier = paperNo > 1 ? static_cast<size_t>(paperNo - 1) : 0;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return released_ || passedPrefix_ >= earlier; });
}

void ErrorCopyOrder::pass(int paperNo) {
    if (paperNo < 1 || static_cast<size_t>(paperNo) > passed_.size()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Papers may pass out of order: after 1 and 3 the run stays at 1, and 2 then takes it to
        // 3.
        passed_[static_cast<size_t>(paperNo - 1)] = true;
        while (passedPrefix_ < passed_.size() && passed_[passedPrefix_]) ++passedPrefix_;
    }
    changed_.notify_all();
}

void ErrorCopyOrder::release_all() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}
