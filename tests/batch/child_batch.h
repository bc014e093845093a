// A generated batch read in a child process, so that a test can give the run what would harm the
// test program itself: a file-size limit (a disk that fills up), the rights of an unprivileged
// user, a kill. The child is the test program started afresh in its batch mode (see
// tests/child_process.h); it reads the template document and the scans the test generated and
// writes into the test's output folder. It hands the records it was called back with, and
// everything it wrote to standard output and standard error (the library's console lines among
// them), back through a pipe, which no file-size limit touches. Also: checks that output files are
// whole.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "batch/processing_entry.h"
#include "batch/scan_reader.h"
#include "common/date_util.h"
#include "common/module_dir.h"
#include "generated_batch.h"
#include "program_copy.h"
#include "tests/child_process.h"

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
    bool skipped = false;    // the child could not run as an unprivileged user
    std::string skipReason;  // why
    int code = -1;           // the entry's return code
    bool exited = false;     // the child ended by itself
    std::vector<ChildPaper> papers;
    std::string output;  // the child's standard output and standard error, record lines left out
};

// The sheets whose batches a child reads, by name. The child takes the template document from the
// test's files but rebuilds the lists a host gives beside it from the sheet's layout.
constexpr const char* kGrayStandardSheet = "gray-standard";

inline sg::SheetLayout child_sheet_layout(const std::string& name) {
    if (name != kGrayStandardSheet) throw std::invalid_argument("no child sheet " + name);
    sg::SheetLayout l = sg::standard_layout();
    l.colour = false;
    return l;
}

namespace childdetail {

constexpr uid_t kNobody = 65534;
constexpr const char* kRecordMark = "@@";
constexpr const char* kBatchMode = "read-batch";

// What the child is told, as "key=value" arguments.
struct BatchChildArgs {
    std::string sheet;
    std::string templateJson;
    std::string save;
    std::string batch;
    int cardType = 0;
    ChildLimits limits;
    std::vector<std::string> scans;

    quarntest::ChildArgs to_args() const {
        quarntest::ChildArgs args{"sheet=" + sheet,
                                  "template=" + templateJson,
                                  "save=" + save,
                                  "batch=" + batch,
                                  "card-type=" + std::to_string(cardType),
                                  "workers=" + std::to_string(limits.workers),
                                  "file-size=" + std::to_string(limits.fileSize),
                                  "limit-from-paper=" + std::to_string(limits.limitFromPaper),
                                  std::string("unprivileged=") + (limits.unprivileged ? "1" : "0")};
        for (const std::string& s : scans) args.push_back("scan=" + s);
        return args;
    }

    static BatchChildArgs parse(const quarntest::ChildArgs& args) {
        BatchChildArgs a;
        for (const std::string& arg : args) {
            const size_t eq = arg.find('=');
            const std::string key = arg.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
            if (key == "sheet") a.sheet = value;
            if (key == "template") a.templateJson = value;
            if (key == "save") a.save = value;
            if (key == "batch") a.batch = value;
            if (key == "card-type") a.cardType = std::stoi(value);
            if (key == "workers") a.limits.workers = static_cast<unsigned>(std::stoul(value));
            if (key == "file-size") a.limits.fileSize = static_cast<rlim_t>(std::stoull(value));
            if (key == "limit-from-paper") a.limits.limitFromPaper = std::stoi(value);
            if (key == "unprivileged") a.limits.unprivileged = value == "1";
            if (key == "scan") a.scans.push_back(value);
        }
        return a;
    }
};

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

// The first of the files the child reads that its user cannot read, or an empty text.
inline std::string unreadable_input(const BatchChildArgs& a) {
    std::vector<std::string> inputs{tvk::get_module_dir() + "model", a.templateJson};
    inputs.insert(inputs.end(), a.scans.begin(), a.scans.end());
    for (const std::string& path : inputs)
        if (::access(path.c_str(), R_OK) != 0) return path;
    return std::string();
}

// The child's batch mode: reads the batch under its limits and prints the records.
inline int read_batch(const quarntest::ChildArgs& args) {
    const BatchChildArgs a = BatchChildArgs::parse(args);
    std::signal(SIGXFSZ, SIG_IGN);
    if (a.limits.unprivileged) {
        std::string reason;
        if (!become_unprivileged()) {
            reason = "cannot become user " + std::to_string(kNobody);
        } else {
            const std::string unreadable = unreadable_input(a);
            if (!unreadable.empty()) reason = unreadable + " cannot be read by user " + std::to_string(::geteuid());
        }
        if (!reason.empty()) {
            write_all(STDOUT_FILENO, std::string(kRecordMark) + "skip " + reason + "\n");
            return 0;
        }
    }
    const sg::SheetGenerator gen(child_sheet_layout(a.sheet));
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    const int paramCode = read_generated_template(gen, a.templateJson, pages, subj);
    ChildState state{a.limits, {}};
    if (a.limits.limitFromPaper == 0) limit_file_size(a.limits.fileSize);
    int code = -1;
    try {
        if (paramCode == 0) {
            code = quarn::processing_images(a.batch.c_str(), a.save.c_str(), pages, subj, a.scans, LOG_INFO, false,
                                            static_cast<CARD_TYPE>(a.cardType), &keep_record, &state,
                                            a.limits.workers);
        } else {
            state.records += "template code " + std::to_string(paramCode) + "\n";
        }
    } catch (const std::exception& e) {
        state.records += std::string("exception: ") + e.what() + "\n";
    } catch (...) {
        state.records += "exception\n";
    }
    std::fflush(stdout);
    std::fflush(stderr);
    add_record(state.records, "code", std::to_string(code));
    write_all(STDOUT_FILENO, state.records);
    return 0;
}

inline const quarntest::ChildMode kReadBatchMode(kBatchMode, &read_batch);

inline void parse_line(const std::string& line, ChildBatch& run) {
    if (line.compare(0, 2, kRecordMark) != 0) {
        run.output += line + "\n";
        return;
    }
    const size_t space = line.find(' ');
    const std::string key = line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "skip") {
        run.skipped = true;
        run.skipReason = value;
    }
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

// Starts a child that reads the batch, of the named child sheet, under the given limits, with
// `program` (this test program when empty) in its batch mode.
inline quarntest::ChildProcess start_batch_child(GeneratedBatch& b, const std::string& sheet, const std::string& batch,
                                                 const ChildLimits& limits, quarntest::ChildOutput output,
                                                 const std::string& program = {}) {
    b.dateBefore = quarn::local_date_string();
    childdetail::BatchChildArgs a;
    a.sheet = sheet;
    a.templateJson = b.jsonPath;
    a.save = b.save();
    a.batch = batch;
    a.cardType = b.gen.card_type();
    a.limits = limits;
    a.scans = b.scans;
    return quarntest::ChildProcess(childdetail::kBatchMode, a.to_args(), output, program);
}

// Reads the batch in a child process under the given limits and returns what it reported.
inline ChildBatch run_batch_in_child(GeneratedBatch& b, const std::string& sheet, const std::string& batch,
                                     const ChildLimits& limits) {
    ChildBatch run;
    // An unprivileged child runs from a copy of this program that its user can reach.
    std::optional<ProgramCopy> copy;
    if (limits.unprivileged && ::geteuid() == 0) {
        copy.emplace(childdetail::kNobody, childdetail::kNobody);
        if (copy->program().empty()) {
            run.output = "cannot copy the test program for user " + std::to_string(childdetail::kNobody) + ": " +
                         copy->error();
            return run;
        }
    }
    quarntest::ChildProcess child = start_batch_child(b, sheet, batch, limits, quarntest::ChildOutput::kPipe,
                                                      copy ? copy->program() : std::string());
    if (!child.started()) {
        run.output = child.start_error();
        return run;
    }
    const std::string text = child.read_output();
    const int status = child.wait();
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
