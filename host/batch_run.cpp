#include "host/batch_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

#include <boost/filesystem.hpp>

#include "host/paper_json.h"

namespace fs = boost::filesystem;

namespace quarnhost {
namespace {

bool is_image_name(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".tif" || ext == ".tiff" || ext == ".bmp";
}

struct Progress {
    std::ostream* json;
    std::ostream* messages;
    size_t pagesPerPaper;
    size_t papersTotal;
    size_t papersDone = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

int on_paper(result::SinglePaperInfo& paper, void* user) {
    Progress& p = *static_cast<Progress*>(user);
    *p.json << paper_to_json(paper) << '\n' << std::flush;
    ++p.papersDone;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
    char line[128];
    std::snprintf(line, sizeof line, "papers %zu/%zu, %.2f pages/s\n", p.papersDone, p.papersTotal,
                  s > 0 ? static_cast<double>(p.papersDone * p.pagesPerPaper) / s : 0.0);
    *p.messages << line << std::flush;
    return 0;
}

// The library writes its console log lines to standard output; while it runs they go to standard
// error (verbose) or nowhere, so that standard output carries the JSON lines alone.
class StdoutRedirect {
public:
    explicit StdoutRedirect(bool toStderr) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int target = toStderr ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && target >= 0) ::dup2(target, STDOUT_FILENO);
        if (target >= 0) ::close(target);
    }
    ~StdoutRedirect() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;
    int saved() const { return saved_; }

private:
    int saved_ = -1;
};

// Writes to a file descriptor (the saved standard output).
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        return ::write(fd_, &ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd_, s + done, static_cast<size_t>(n - done));
            if (w <= 0) break;
            done += w;
        }
        return done;
    }

private:
    int fd_;
};

// The log file the call wrote. The library keeps its batch's log file open after the call (its
// file sink stays installed until the next batch), so the file is the one this process holds open
// under log_dll beside this program. Looking for the newest file of the batch's name instead
// names another process's file when two batches of one name run at once.
std::string open_log_file() {
    char exe[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    const std::string logRoot = fs::path(std::string(exe, static_cast<size_t>(n))).parent_path().string() + "/log_dll/";
    boost::system::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        char target[4096] = {0};
        const ssize_t len = ::readlink(it->path().c_str(), target, sizeof target - 1);
        if (len <= 0) continue;
        const fs::path file(std::string(target, static_cast<size_t>(len)));
        if (file.string().compare(0, logRoot.size(), logRoot) == 0 && file.extension() == ".log") return file.string();
    }
    return {};
}

}  // namespace

std::vector<std::string> collect_scans(const std::vector<std::string>& inputs, std::vector<std::string>& missing) {
    std::vector<std::string> scans;
    for (const std::string& input : inputs) {
        boost::system::error_code ec;
        if (!fs::exists(input, ec)) {
            missing.push_back(input);
            continue;
        }
        if (!fs::is_directory(input, ec)) {
            scans.push_back(input);
            continue;
        }
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(input))
            if (fs::is_regular_file(e.path(), ec) && is_image_name(e.path())) files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        scans.insert(scans.end(), files.begin(), files.end());
    }
    return scans;
}

const char* processing_code_text(int code) {
    switch (code) {
        case 0: return "ok";
        case 2: return "empty batch name, or one holding \"/\", \"\\\" or \"..\", or the name \".\"";
        case 3: return "empty output folder";
        case 4: return "no template pages";
        case 5: return "no images";
        case 6: return "the number of images is not a multiple of the number of template pages";
        case 7: return "the batch folder under the output folder cannot be made";
        case 20: return "a template box outside its page or with a bad identifier, or an answer-area name holding "
                        "\"/\", \"\\\" or \"..\"";
        default: return "unknown code";
    }
}

int run_batch(const BatchRun& run, const std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj,
              const std::vector<std::string>& scans, std::ostream& json, std::ostream& messages) {
    Progress progress{nullptr, &messages, std::max<size_t>(1, pages.size()),
                      pages.empty() ? 0 : scans.size() / pages.size()};
    int code = 0;
    std::string failure;
    {
        StdoutRedirect redirect(run.verbose);
        FdBuf buf(redirect.saved() >= 0 ? redirect.saved() : STDOUT_FILENO);
        std::ostream out(&buf);
        progress.json = &json == &std::cout ? &out : &json;
        try {
            code = api_processing_images(run.batchName.c_str(), run.outDir.c_str(), pages, subj, scans, LOG_INFO, false,
                                         static_cast<CARD_TYPE>(run.cardType), &on_paper, &progress);
        } catch (const char* text) {
            failure = text;
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        out.flush();
    }
    const std::string logFile = open_log_file();
    if (!logFile.empty()) messages << "log: " << logFile << '\n';
    if (!failure.empty()) {
        messages << "api_processing_images failed after " << progress.papersDone << " paper(s): " << failure << '\n';
        return 4;
    }
    if (code != 0) {
        messages << "api_processing_images returned " << code << ": " << processing_code_text(code) << '\n';
        return 3;
    }
    messages << progress.papersDone << " paper(s) of " << scans.size() << " scan(s); output folders under "
             << run.outDir << '\n';
    return 0;
}

}  // namespace quarnhost
