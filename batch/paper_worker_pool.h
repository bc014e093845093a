// Reading the papers of a batch call on several threads with the results, files and log lines of
// reading them one after another.
//
// Each worker thread has its own page matcher (a copy of the call's prepared one) and its own
// score reader (its own network object over the call's colour model and network file). A paper is
// read in two tasks: identification of its scans, then assembly of its record (warp, files, marks).
// The host's callback runs on the calling thread, once per paper, in paper order.
//
// The one thing a paper takes from the paper before it is the duplicate flag: when the paper
// before showed a template page twice, no scan of this paper runs the anchor-only stage. A paper
// whose predecessor is not identified yet is identified on the guess that the flag is clear, with
// its log lines held back. When the predecessor is known (papers are confirmed in batch order)
// the guess is checked: right, or the flag decided nothing for this paper, and the held lines are
// written and the paper goes on to assembly; wrong, and the lines are dropped and the paper is
// identified again with the true flag. So every paper is identified exactly as in the one-by-one
// loop and no line is written twice; only the papers after a duplicate pay a second
// identification.
//
// Memory: at most a few papers per worker are between their first scan and their callback; each
// holds its scans until the callback releases them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/paper_steps.h"
#include "batch/shared_name_order.h"
#include "common/logger.h"
#include "common/paper_result.h"

// Worker threads for a batch: 0 one per core; never more than the papers. 1 (or a batch of one
// paper) means the calling thread reads every paper itself.
unsigned paper_worker_count(int configured, size_t papers);

// Reads every paper of the batch on `workers` threads (1: on the calling thread alone), with
// OpenCV's own threads off for the call (restored after it). Returns when every paper has been
// handed over and every worker has ended. The first exception of a paper (or of the callback)
// leaves the call after the papers before it have been handed over and the workers have ended.
void read_papers(BatchRun& run, unsigned workers);

class PaperWorkerPool {
public:
    // Starts the workers. Throws when a worker's readers cannot be made or a thread cannot start
    // (the workers already started are ended first).
    PaperWorkerPool(BatchRun& run, unsigned workers);
    // Ends and joins every worker.
    ~PaperWorkerPool();
    PaperWorkerPool(const PaperWorkerPool&) = delete;
    PaperWorkerPool& operator=(const PaperWorkerPool&) = delete;

    // On the calling thread: hands every paper over in order as it is assembled, then ends the
    // workers. Raises a paper's exception (or the callback's) once the workers have ended.
    void hand_over_all();

private:
    enum class Stage { Waiting, Identifying, Identified, Redo, Ready, Assembling, Assembled, Failed, Done };

    struct Paper {
        Stage stage = Stage::Waiting;
        bool guessed = false;  // identified on a guessed clear flag; its lines are held
        PaperIdentity identity;
        quarn::LogCapture held;
        result::SinglePaperInfo record;
        std::exception_ptr error;
    };

    struct Worker;

    struct Task {
        enum Kind { None, Identify, Assemble } kind = None;
        size_t paper = 0;
        bool guess = false;   // identify on a guessed clear flag
        bool flagIn = false;  // the duplicate flag to identify with
    };

    void work(Worker& worker);
    bool take_task(Task& task);  // under the lock; false when there is nothing to do yet
    void identify(Worker& worker, const Task& task);
    void assemble(const Task& task);
    void confirm_identified();          // under the lock
    bool flag_before(size_t paper) const;  // under the lock; the paper before is confirmed
    void fail(size_t paper);               // under the lock
    void stop_and_join();

    BatchRun& run_;
    const size_t papers_;
    const size_t inFlight_;  // papers between their first scan and their callback, at most
    const size_t withScansAtMost_;  // papers between their first scan and the end of their assembly
    std::vector<Paper> slots_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
    SharedNameOrder nameOrder_;

    std::mutex mutex_;
    std::condition_variable workChanged_;   // workers wait on it
    std::condition_variable paperChanged_;  // the calling thread waits on it
    size_t nextNew_ = 0;            // first paper not started
    size_t confirmed_ = 0;          // papers before it are identified with their true flag
    std::deque<size_t> ready_;      // confirmed papers waiting for assembly, in batch order
    size_t handedOver_ = 0;         // papers before it have been handed over
    size_t withScans_ = 0;          // papers started and not yet assembled: they hold their scans
    size_t failedAt_;               // no paper after it is started (papers_ while none failed)
    bool stopping_ = false;
};
