#include "batch/paper_worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "batch/paper_parse.h"
#include "common/recycled_images.h"
#include "common/registration_records.h"
#include "marks/score_infer.h"
#include "registration/page_matcher.h"

namespace {

// Papers between their first scan and their callback, per worker: room for the papers that wait
// for their predecessors' identification or for the callback, while each worker has one at work.
constexpr size_t kPapersInFlightPerWorker = 2;
// Of those, papers whose scans are decoded and not yet let go by their assembly, beyond one per
// worker: a paper identified ahead while an earlier one is still being identified. The others
// wait with their records only. A 200-dpi colour scan is 8 to 12 MB.
constexpr size_t kSparePapersWithScans = 1;

unsigned core_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// OpenCV's own worker threads would compete with the paper workers for the same cores (and would
// make its results depend on how many of them were free); every worker runs OpenCV on its own
// thread. The setting is the process's: it is restored when the call ends.
class OpenCvThreadsOff {
public:
    OpenCvThreadsOff() : saved_(cv::getNumThreads()) { cv::setNumThreads(1); }
    ~OpenCvThreadsOff() { cv::setNumThreads(saved_); }
    OpenCvThreadsOff(const OpenCvThreadsOff&) = delete;
    OpenCvThreadsOff& operator=(const OpenCvThreadsOff&) = delete;

private:
    int saved_;
};

// The one-by-one loop: every paper on the calling thread with the call's own matcher and reader.
void read_papers_in_turn(BatchRun& run) {
    bool duplicate = false;
    for (size_t k = 0; k < run.paper_count(); ++k) {
        const PaperIdentity identity = identify_paper(run, run.matcher(), k, duplicate);
        duplicate = identity.duplicate;
        result::SinglePaperInfo record = assemble_paper(run, k);
        hand_paper_over(run, record, k, identity.startTicks);
    }
}

}  // namespace

unsigned paper_worker_count(int configured, size_t papers) {
    const size_t wanted = configured > 0 ? static_cast<size_t>(configured) : core_count();
    return static_cast<unsigned>(std::max<size_t>(1, std::min(wanted, papers)));
}

void read_papers(BatchRun& run, unsigned workers) {
    const OpenCvThreadsOff openCvThreads;
    // The papers' large images reuse each other's buffers for the length of the call.
    const quarn::RecycledImagesScope recycledImages;
    if (workers <= 1 || run.paper_count() <= 1) {
        read_papers_in_turn(run);
        return;
    }
    PaperWorkerPool pool(run, workers);
    pool.hand_over_all();
}

struct PaperWorkerPool::Worker {
    Worker(const CPageMatcher& prepared, const CScoreInfer& loaded, int nets)
        : matcher(prepared), scoreInfer(loaded, nets) {}
    CPageMatcher matcher;
    CScoreInfer scoreInfer;
};

PaperWorkerPool::PaperWorkerPool(BatchRun& run, unsigned workers)
    : run_(run),
      papers_(run.paper_count()),
      inFlight_(std::max<size_t>(1, workers) * kPapersInFlightPerWorker),
      withScansAtMost_(std::max<size_t>(1, workers) + kSparePapersWithScans),
      slots_(papers_),
      nameOrder_(run.images(), run.pages_per_paper()),
      failedAt_(papers_) {
    const int nets = static_cast<int>(run.pages_per_paper());
    for (unsigned w = 0; w < workers; ++w)
        workers_.push_back(std::make_unique<Worker>(std::as_const(run).matcher(), std::as_const(run).driver().scoreInfer, nets));
    run_.driver().sharedNameOrder = &nameOrder_;
    try {
        for (auto& worker : workers_) threads_.emplace_back([this, &worker] { work(*worker); });
    } catch (...) {
        stop_and_join();
        throw;
    }
}

PaperWorkerPool::~PaperWorkerPool() { stop_and_join(); }

void PaperWorkerPool::stop_and_join() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // A paper waiting for its turn at the scan-named files may wait for one that never comes now.
    nameOrder_.release_all();
    workChanged_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    run_.driver().sharedNameOrder = nullptr;
}

void PaperWorkerPool::hand_over_all() {
    try {
        for (size_t k = 0; k < papers_; ++k) {
            Paper& p = slots_[k];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                paperChanged_.wait(lock, [&] { return p.stage == Stage::Assembled || p.stage == Stage::Failed; });
            }
            if (p.stage == Stage::Failed) std::rethrow_exception(p.error);
            hand_paper_over(run_, p.record, k, p.identity.startTicks);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                p.stage = Stage::Done;
                p.record = result::SinglePaperInfo();
                ++handedOver_;
            }
            workChanged_.notify_all();
        }
    } catch (...) {
        stop_and_join();
        throw;
    }
    stop_and_join();
}

void PaperWorkerPool::work(Worker& worker) {
    const CPaperParse::ScoreReaderBinding reader(worker.scoreInfer);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Task task;
        workChanged_.wait(lock, [&] { return take_task(task); });
        if (task.kind == Task::None) return;
        lock.unlock();
        if (task.kind == Task::Identify) {
            identify(worker, task);
        } else {
            assemble(task);
        }
        lock.lock();
    }
}

bool PaperWorkerPool::take_task(Task& task) {
    if (stopping_) return true;  // Task::None
    // A paper identified on a wrong guess holds up every paper after it: it goes first.
    if (confirmed_ < papers_ && slots_[confirmed_].stage == Stage::Redo) {
        slots_[confirmed_].stage = Stage::Identifying;
        task = {Task::Identify, confirmed_, false, flag_before(confirmed_)};
        return true;
    }
    // Assembly before new papers: it brings the next callback nearer and frees memory sooner.
    if (!ready_.empty()) {
        task = {Task::Assemble, ready_.front(), false, false};
        ready_.pop_front();
        slots_[task.paper].stage = Stage::Assembling;
        return true;
    }
    if (nextNew_ < papers_ && nextNew_ <= failedAt_ && nextNew_ < handedOver_ + inFlight_ &&
        withScans_ < withScansAtMost_) {
        const size_t k = nextNew_++;
        ++withScans_;
        slots_[k].stage = Stage::Identifying;
        const bool known = k == confirmed_;
        task = {Task::Identify, k, !known, known && flag_before(k)};
        return true;
    }
    return false;
}

bool PaperWorkerPool::flag_before(size_t paper) const {
    return paper > 0 && slots_[paper - 1].identity.duplicate;
}

void PaperWorkerPool::identify(Worker& worker, const Task& task) {
    Paper& p = slots_[task.paper];
    PaperIdentity identity;
    std::exception_ptr error;
    {
        // A paper identified again starts from fresh records, as its first identification did.
        const size_t n = run_.pages_per_paper();
        for (size_t i = task.paper * n; i < (task.paper + 1) * n; ++i)
            run_.driver().vecMatchResults[i] = analysis::MatchResult();
        const quarn::LogCaptureScope hold(task.guess ? &p.held : nullptr);
        try {
            identity = identify_paper(run_, worker.matcher, task.paper, task.flagIn);
        } catch (...) {
            error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        p.identity = identity;
        p.error = error;
        p.guessed = task.guess;
        p.stage = Stage::Identified;
        confirm_identified();
    }
    workChanged_.notify_all();
    paperChanged_.notify_all();
}

void PaperWorkerPool::confirm_identified() {
    while (confirmed_ < papers_) {
        Paper& p = slots_[confirmed_];
        if (p.stage != Stage::Identified) return;
        if (p.guessed && flag_before(confirmed_) && p.identity.flagConsulted) {
            // The guess was wrong and it mattered: nothing of this identification is kept.
            p.held.discard();
            p.error = nullptr;
            p.stage = Stage::Redo;
            return;
        }
        p.held.write_out();
        if (p.error) {
            // The paper ends the batch here, as in the one-by-one loop: the papers after it are
            // neither confirmed nor started.
            fail(confirmed_);
            return;
        }
        p.stage = Stage::Ready;
        ready_.push_back(confirmed_);
        ++confirmed_;
    }
}

void PaperWorkerPool::fail(size_t paper) {
    slots_[paper].stage = Stage::Failed;
    failedAt_ = std::min(failedAt_, paper);
}

void PaperWorkerPool::assemble(const Task& task) {
    Paper& p = slots_[task.paper];
    result::SinglePaperInfo record;
    std::exception_ptr error;
    try {
        record = assemble_paper(run_, task.paper);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        p.record = std::move(record);
        p.error = error;
        --withScans_;
        if (error) {
            fail(task.paper);
        } else {
            p.stage = Stage::Assembled;
        }
    }
    workChanged_.notify_all();
    paperChanged_.notify_all();
}
