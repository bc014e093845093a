// libFuzzer target of the sheet-template reader. Every input is a template document, read through
// api_param_json as a host reads it: with the doubled coordinates of printed-mark sheets and with
// the folder join of the other card types, each with and without a question-type map (which only
// all-subjective sheets consult). A crash, a sanitizer report or a code that the reader does not
// document is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quarncore.h"

namespace {

// The input lives in an in-memory file, so that the reader opens a path as it does for a host.
int input_file() {
    static const int fd = memfd_create("sheet.json", 0);
    return fd;
}

bool write_input(const uint8_t* data, size_t size) {
    const int fd = input_file();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::map<int, int> identity_type_map() {
    std::map<int, int> types;
    for (int t = 0; t <= 8; ++t) types[t] = t;
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<int> documented = {0, -1, -100, -101, -102, -103, -104, -105, -106, -107, -108, -200};
    if (!write_input(data, size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(input_file());
    for (CARD_TYPE card : {CARD_MARKS_COLOUR, CARD_RERUN_GRAY}) {
        for (bool mapped : {false, true}) {
            std::map<int, int> typeMap = mapped ? identity_type_map() : std::map<int, int>();
            std::vector<preinfo::PaperTemplateInfo> pages;
            preinfo::SubjChiInfo subjChi{false, false, {}, {}};
            std::map<int, preinfo::SocringArea> scoring;
            std::map<int, preinfo::QtNumInfo> qtNums;
            const int code = api_param_json(card, path.c_str(), typeMap, pages, subjChi, scoring, &qtNums);
            if (documented.count(code) == 0) std::abort();
        }
    }
    return 0;
}
