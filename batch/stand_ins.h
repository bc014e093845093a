// Temporary stand-ins for shared helpers that the batch code calls and that have not been merged
// yet. Each block goes away when the real header lands; the names and behaviour follow the
// shared helpers' contracts so that the callers need no change.
#pragma once

#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <boost/filesystem.hpp>

#include "batch/stand_in_records.h"

namespace tvk {

// Folder of the running executable, ending with "/"; computed once.
inline std::string get_module_dir() {
    static const std::string dir = [] {
        char buf[PATH_MAX + 1] = {0};
        ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
        if (n <= 0) return std::string("./");
        std::string exe(buf, static_cast<size_t>(n));
        return exe.substr(0, exe.find_last_of('/') + 1);
    }();
    return dir;
}

}  // namespace tvk

inline bool ends_with_separator(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

inline std::string join_path(const std::string& folder, const std::string& name) {
    return ends_with_separator(folder) ? folder + name : folder + "/" + name;
}

inline std::string format_05d(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05d", n);
    return buf;
}

// ---- worker pool ----
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>

class ThreadPool {
public:
    explicit ThreadPool(unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            workers_.emplace_back([this] {
                for (;;) {
                    std::function<void()> task;
                    {
                        std::unique_lock<std::mutex> lock(m_);
                        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
                        if (stop_ && tasks_.empty()) return;
                        task = std::move(tasks_.front());
                        tasks_.pop();
                    }
                    task();
                }
            });
    }
    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& w : workers_) w.join();
    }
    template <class F, class... Args>
    auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
        using R = std::invoke_result_t<F, Args...>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::bind(std::forward<F>(f), std::forward<Args>(args)...));
        auto fut = task->get_future();
        {
            std::lock_guard<std::mutex> lock(m_);
            if (stop_) throw std::runtime_error("enqueue on stopped ThreadPool");
            tasks_.emplace([task] { (*task)(); });
        }
        cv_.notify_one();
        return fut;
    }

private:
    std::vector<std::thread> workers_;
    std::queue<std::function<void()>> tasks_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
};

// ---- page matcher (registers nothing) ----
#include <opencv2/core.hpp>

class CPageMatcher {
public:
    int init(const std::vector<preinfo::PaperTemplateInfo>& pages, int /*cardType*/) {
        vecTpPages = pages;
        return 0;
    }
    int thread_identify(cv::Mat& /*img*/, analysis::MatchResult& out, bool /*full*/) {
        out.status = analysis::kStatusNotMatched;
        return 6;
    }
    int olc_identify(cv::Mat& /*img*/, analysis::MatchResult& out, const std::vector<preinfo::LocationPoint>&) {
        out.status = analysis::kStatusMarksNotFound;
        return -2;
    }
    std::vector<preinfo::PaperTemplateInfo> vecTpPages;
};

// ---- mark readers (read nothing) ----
#include <map>

class CScoreInfer {
public:
    CScoreInfer(int /*nets*/, std::string /*modelDir*/) {}
    int infer_score_box(cv::Mat& /*page*/, cv::Rect /*box*/, unsigned /*net*/, int /*cells*/, int /*mode*/,
                        int /*batch*/, std::vector<int>& /*out*/) {
        return 0;
    }
};

struct ChoiceNeedInfo {
    std::vector<cv::Rect> vecQuestionRects;
    std::vector<std::vector<cv::Rect>> vecOptionRects;
    std::vector<bool> vecMulti;
    std::vector<int> vecQtNums;
    cv::Mat imgGray;
};

struct AnalyseResult {
    int nItems = 0;
    std::map<int, std::vector<int>> mapItemIds;
    std::map<int, std::vector<bool>> mapMarks;
    std::map<int, bool> mapMulti;
    int nRefGray = 0;
};

namespace newtry {
class ChoiceAnalysis {
public:
    AnalyseResult analyse(const ChoiceNeedInfo& /*needInfo*/) { return {}; }
};
}  // namespace newtry

class CParseFillNumber {
public:
    CParseFillNumber() = default;
    CParseFillNumber(const cv::Mat& /*img*/, int, int, int, int, int, int, int, int, int, bool, double, double) {}
    void parse_by_grid() {}
    int parse_by_items(const cv::Mat& /*img*/, const preinfo::_FillStuNumber& /*field*/) { return 0; }
    std::string get_result() const { return strResult; }
    bool is_filled(const cv::Mat& /*img*/, const cv::Rect& /*box*/) { return false; }

private:
    std::string strResult;
};

inline std::vector<std::string> read_codes(const cv::Mat& /*region*/, int /*symbology*/, int /*step*/, int /*tries*/) {
    return {};
}
inline std::string decode_by_zxing(const cv::Mat& /*region*/, int /*hint*/) { return ""; }
