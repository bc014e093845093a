// A host of quarncore in one file: reads a sheet template, reads a batch of scans and prints one
// line per paper with its status, student number, choices and the points of every score box.
//
//   example_host TEMPLATE.json CARD_TYPE OUT_FOLDER BATCH_NAME SCAN...
//
// The CMake build makes it as build/bin/example_host. Against an installed library
// (docs/configuration.md, "Installing"), with a copy of its model folder beside the program:
//   c++ -std=c++17 host.cpp $(pkg-config --cflags --libs quarncore) -o host
//   cp -r "$(pkg-config --variable=modeldir quarncore)" .
// By hand from the repository root, after the build (one line):
//   g++ -std=c++17 examples/host.cpp -I. -Ibatch -Lbuild/bin -lquarncore -Wl,-rpath,"$PWD/build/bin"
//       -o build/bin/example_host
// The library finds "lib_config.ini", "model" and "log_dll" beside the running program, so the
// program lives in build/bin (or gets a copy of build/bin/model beside it).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "quarncore.h"

namespace {

// What the callback needs: where its lines go, and the score boxes of the template.
struct Host {
    FILE* out = nullptr;
    const std::map<int, preinfo::SocringArea>* scoring = nullptr;
    int papers = 0;
    int papersRead = 0;
};

enum class Score { Given, NoneMarked, NotRead };

// The points a marker gave in a score box, from the cells the library found marked (a value above
// 0) and the scores the template gives the cells (vecScore; -1 for a cell that is no score). In a
// box of tens and units (scoreType 2) the cells between the first two separators are the tens.
// A last cell worth 0.5 adds half a point. A box whose cells hold kScoreCellNotRead was not read
// (a scan without colour).
Score score_points(const preinfo::SocringArea& box, const std::vector<int32_t>& cells, double& points) {
    points = 0;
    if (!cells.empty() && cells[0] == result::kScoreCellNotRead) return Score::NotRead;
    bool marked = false;
    int separators = 0;
    for (size_t i = 0; i < cells.size() && i < box.vecScore.size(); ++i) {
        const double score = box.vecScore[i];
        if (score < 0) {
            ++separators;
            continue;
        }
        if (cells[i] <= 0) continue;
        marked = true;
        const bool tens = box.scoreType == 2 && separators == 1 && score != 0.5;
        points += tens ? score * 10 : score;
    }
    return marked ? Score::Given : Score::NoneMarked;
}

std::string choices_text(const std::vector<result::ChoiceResult>& choices) {
    std::string text;
    for (const result::ChoiceResult& c : choices) {
        std::string labels;
        for (const std::string& label : c.vecLabels) labels += label;
        text += " " + std::to_string(c.nQtNo) + ":" + (labels.empty() ? "-" : labels);
    }
    return text;
}

// One entry per score box: "24[100053]=2.5", the question numbers, the item of the box and its
// points ("-" when no cell is marked, "?" when the box was not read). A question cut into parts
// has a box per part.
std::string scores_text(const std::vector<result::SubjectiveResult>& answers,
                        const std::map<int, preinfo::SocringArea>& scoring) {
    std::string text;
    for (const result::SubjectiveResult& answer : answers) {
        std::string question;
        for (int32_t q : answer.vecQtNos) question += (question.empty() ? "" : "_") + std::to_string(q);
        for (int32_t part : answer.vecPartIds) {
            const auto cells = answer.mapPartScores.find(part);
            const auto box = scoring.find(part);
            if (cells == answer.mapPartScores.end() || box == scoring.end() || cells->second.empty()) continue;
            double points = 0;
            char value[32] = "-";
            const Score score = score_points(box->second, cells->second, points);
            if (score == Score::Given) std::snprintf(value, sizeof value, "%g", points);
            if (score == Score::NotRead) std::snprintf(value, sizeof value, "?");
            text += " " + question + "[" + std::to_string(part) + "]=" + value;
        }
    }
    return text;
}

int on_paper(result::SinglePaperInfo& paper, void* user) {
    Host& host = *static_cast<Host*>(user);
    ++host.papers;
    if (paper.nStatus == 0) ++host.papersRead;
    std::fprintf(host.out, "paper %d: status %d, student %s, choices%s, scores%s\n", paper.nPaperNo, paper.nStatus,
                 paper.strStuNumber.empty() ? "-" : paper.strStuNumber.c_str(), choices_text(paper.vecChoiceRes).c_str(),
                 scores_text(paper.vecSubjRes, *host.scoring).c_str());
    return 0;  // ignored
}

// While alive, standard output goes to /dev/null, where the library's console copy of its log
// lines lands; `out` writes to the real standard output. (The lines are also in the library's
// log file, log_dll/YYYYMMDD/BATCH.log beside the program.)
class ConsoleOff {
public:
    ConsoleOff() {
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
        if (null >= 0) ::close(null);
        out = saved >= 0 ? ::fdopen(saved, "w") : stderr;
    }
    ~ConsoleOff() {
        std::fflush(stdout);
        if (out == stderr) return;
        std::fflush(out);
        ::dup2(::fileno(out), STDOUT_FILENO);
        std::fclose(out);
    }
    ConsoleOff(const ConsoleOff&) = delete;
    ConsoleOff& operator=(const ConsoleOff&) = delete;

    FILE* out;
};

}  // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit (ulimit -f) raises SIGXFSZ, which ends the process by default
    // before any paper is called back. Ignored, the write fails as on a full disk and the papers
    // come back with status 7. The library leaves the process's signals to the host.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s TEMPLATE.json CARD_TYPE OUT_FOLDER BATCH_NAME SCAN...\n", argv[0]);
        return 2;
    }
    const CARD_TYPE cardType = static_cast<CARD_TYPE>(std::atoi(argv[2]));

    std::map<int, int> typeMap;  // only all-subjective sheets need one
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo groups{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    // The template's folder holds its page images (card types 6 and 10): give the path a folder.
    const std::string templatePath = std::string(argv[1]).find('/') == std::string::npos
                                         ? "./" + std::string(argv[1])
                                         : std::string(argv[1]);
    int rc = api_param_json(cardType, templatePath.c_str(), typeMap, pages, groups, scoring, nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "%s: api_param_json returned %d (docs/template.md says what it means)\n", argv[0], rc);
        return 1;
    }

    const std::vector<std::string> scans(argv + 5, argv + argc);  // each run of pages.size() is a paper
    Host host;
    host.scoring = &scoring;
    try {
        ConsoleOff console;
        host.out = console.out;
        rc = api_processing_images(argv[4], argv[3], pages, groups, scans, LOG_INFO, false, cardType, &on_paper, &host);
    } catch (const char* text) {  // a missing "model" folder, an unreadable template image
        std::fprintf(stderr, "%s: api_processing_images failed: %s\n", argv[0], text);
        return 4;
    }
    if (rc != 0) {
        std::fprintf(stderr, "%s: api_processing_images returned %d (docs/records.md)\n", argv[0], rc);
        return 3;
    }
    std::fprintf(stderr, "%d paper(s), %d read, %d not read\n", host.papers, host.papersRead,
                 host.papers - host.papersRead);
    return 0;
}
