// A generated batch read in a child process, so that a test can give the run what would harm the
// test program itself: a file-size limit (a disk that fills up), the rights of an unprivileged
// user, a kill. The child hands the records it was called back with, and everything it wrote to
// standard output and standard error (the library's console lines among them), back through a
// pipe, which no file-size limit touches. Also: checks that output files are whole.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "batch/processing_entry.h"
#include "batch/scan_reader.h"
#include "generated_batch.h"

namespace batchtest {

// What the child saw of one paper.
struct ChildPaper {
    int number = 0;
    int status = -1;
    std::string folder;
    std::string barcode;
    std::string studentNumber;
    std::vector<std::string> pageImages;  // vecUrlAPath
    std::vector<std::string> areas;       // strImgPath of vecSubjRes
    std::vector<std::string> scans;
};

struct ChildLimits {
    unsigned workers = 1;
    // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past
    // it fails as on a full disk; RLIM_INFINITY for none.
    rlim_t fileSize = RLIM_INFINITY;
    // 0: the limit holds from the start; k: from the callback of paper k on (with one worker, the
    // papers after k are then read under it).
    int limitFromPaper = 0;
    // Runs the batch as an unprivileged user, for whom folder rights hold: as "nobody" when the
    // test runs as root.
    bool unprivileged = false;
};

struct ChildBatch {
    bool skipped = false;  // the child could not become an unprivileged user
    int code = -1;         // the entry's return code
    bool exited = false;   // the child ended by itself
    std::vector<ChildPaper> papers;
    std::string output;  // the child's standard output and standard error, record lines left out
};

namespace childdetail {

constexpr uid_t kNobody = 65534;
constexpr const char* kRecordMark = "@@";

struct ChildState {
    ChildLimits limits;
    std::string records;
};

inline void limit_file_size(rlim_t size) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = size;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline void add_record(std::string& out, const char* key, const std::string& value) {
    out += std::string(kRecordMark) + key + " " + value + "\n";
}

inline int keep_record(result::SinglePaperInfo& paper, void* user) {
    ChildState& state = *static_cast<ChildState*>(user);
    std::string& out = state.records;
    add_record(out, "paper", std::to_string(paper.nPaperNo) + " " + std::to_string(paper.nStatus));
    add_record(out, "folder", paper.strPaperPath);
    add_record(out, "bar", paper.strBarCode);
    add_record(out, "stu", paper.strStuNumber);
    for (const std::string& p : paper.vecUrlAPath) add_record(out, "url", p);
    for (const result::SubjectiveResult& s : paper.vecSubjRes) add_record(out, "area", s.strImgPath);
    for (const std::string& p : paper.vecScanPaths) add_record(out, "scan", p);
    if (state.limits.limitFromPaper == paper.nPaperNo) limit_file_size(state.limits.fileSize);
    return 0;
}

inline void write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

inline bool become_unprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

[[noreturn]] inline void child_main(GeneratedBatch& b, const std::string& batch, const ChildLimits& limits, int out) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::close(out);
    std::signal(SIGXFSZ, SIG_IGN);
    if (limits.unprivileged && !become_unprivileged()) {
        write_all(STDOUT_FILENO, std::string(kRecordMark) + "skip\n");
        ::_exit(0);
    }
    ChildState state{limits, {}};
    if (limits.limitFromPaper == 0) limit_file_size(limits.fileSize);
    int code = -1;
    try {
        code = quarn::processing_images(batch.c_str(), b.save().c_str(), b.pages, b.subj, b.scans, LOG_INFO, false,
                                        static_cast<CARD_TYPE>(b.gen.card_type()), &keep_record, &state,
                                        limits.workers);
    } catch (const std::exception& e) {
        state.records += std::string("exception: ") + e.what() + "\n";
    } catch (...) {
        state.records += "exception\n";
    }
    std::fflush(stdout);
    std::fflush(stderr);
    add_record(state.records, "code", std::to_string(code));
    write_all(STDOUT_FILENO, state.records);
    ::_exit(0);
}

inline void parse_line(const std::string& line, ChildBatch& run) {
    if (line.compare(0, 2, kRecordMark) != 0) {
        run.output += line + "\n";
        return;
    }
    const size_t space = line.find(' ');
    const std::string key = line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "skip") run.skipped = true;
    if (key == "code") run.code = std::stoi(value);
    if (key == "paper") {
        run.papers.emplace_back();
        std::istringstream(value) >> run.papers.back().number >> run.papers.back().status;
    }
    if (run.papers.empty()) return;
    ChildPaper& p = run.papers.back();
    if (key == "folder") p.folder = value;
    if (key == "bar") p.barcode = value;
    if (key == "stu") p.studentNumber = value;
    if (key == "url") p.pageImages.push_back(value);
    if (key == "area") p.areas.push_back(value);
    if (key == "scan") p.scans.push_back(value);
}

}  // namespace childdetail

// Reads the batch in a child process under the given limits and returns what it reported.
inline ChildBatch run_batch_in_child(GeneratedBatch& b, const std::string& batch, const ChildLimits& limits) {
    b.dateBefore = quarn::local_date_string();
    ChildBatch run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        ::close(fds[0]);
        childdetail::child_main(b, batch, limits, fds[1]);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) childdetail::parse_line(line, run);
    return run;
}

// An empty text when the file at path is a whole image; otherwise what is wrong with it.
inline std::string image_problem(const std::string& path) {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "no file";
    if (fs::file_size(path, ec) == 0) return "0 bytes";
    const std::string jpeg = quarn::jpeg_data_problem(path);
    if (!jpeg.empty()) return jpeg;
    if (cv::imread(path, cv::IMREAD_UNCHANGED).empty()) return "does not decode";
    return std::string();
}

// Whether a file name is a temporary name of the output files (".<name>.<pid>-<n>.part").
inline bool is_temporary_name(const std::string& name) {
    return name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
}

// Every file under folder (at any depth) with a final name, and the temporary ones apart.
inline void list_output_files(const std::string& folder, std::vector<std::string>& finals,
                              std::vector<std::string>* temporaries = nullptr) {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!fs::is_regular_file(it->path(), ec)) continue;
        if (is_temporary_name(it->path().filename().string())) {
            if (temporaries) temporaries->push_back(it->path().string());
        } else {
            finals.push_back(it->path().string());
        }
    }
}

}  // namespace batchtest
