/*
 * Writes a plain-text summary of a template to a stream: the pages with the counts of what was
 * found on each, then the merged optional-question groups, the score boxes and the number of
 * question-number records. It reads the library's structures and changes none of them. Empty lists
 * still get their line with a 0, so a part that was not read shows up in the report.
 */
#include "host/template_report.h"

#include <string>

namespace quarnhost {

// The comma goes before each number but the first, so an empty list gives an empty text and there
// is no trailing comma.
std::string join_numbers(const std::vector<int32_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    return text;
}

namespace {

void print_page(std::ostream& out, const preinfo::PaperTemplateInfo& p) {
    out << "page " << p.index << ": " << p.width << " x " << p.height << ", image \"" << p.pageName << "\"\n"
        << "  anchor points " << p.vecLocationPoint.size() << ", anchor areas " << p.vecLocationArea.size()
        << ", cross marks " << p.vecLocationCrossPoint.size() << "\n"
        << "  codes " << p.vecCodeInfo.size() << ", number fields " << p.vec_FillStuNumber.size()
        << ", absence marks " << p.vecAbsenceMark.size() << "\n"
        << "  choice questions " << p.vec_QuestionChoice.size() << ", answer areas " << p.vecBoxInfo.size()
        << ", fill-in areas " << p.vecQuestionCompletion.size() << ", optional areas "
        << p.vecSubjectiveChooseField.size() << ", chosen-question bubbles " << p.vec_SubjectiveChooseTt.size()
        << "\n";
}

void print_groups(std::ostream& out, const char* side, const std::vector<preinfo::XX>& groups) {
    out << side << " optional-question groups: " << groups.size() << "\n";
    // A group that is a later column also names the question numbers of its first column, so that
    // the columns of one choice can be matched up.
    for (const preinfo::XX& g : groups)
        out << "  questions " << join_numbers(g.vecIds) << ": choose " << g.select << " of " << g.total
            << (g.notFirst ? " (later column of " + join_numbers(g.vecFirstIds) + ")" : std::string()) << "\n";
}

void print_score_box(std::ostream& out, int id, const preinfo::SocringArea& s) {
    out << "  item " << id << ": kind " << s.scoreType << ", " << s.cellCount << " cells";
    // A negative limit or full mark means there is none and is left out, while 0 is a value and is
    // printed.
    if (s.limit >= 0) out << ", limit " << s.limit;
    if (s.maxscore >= 0) out << ", full marks " << s.maxscore;
    if (s.halfPoint) out << ", half point";
    out << (s.valid ? "" : ", no box") << "\n";
}

}  // namespace

void print_template_report(std::ostream& out, const std::vector<preinfo::PaperTemplateInfo>& pages,
                           const preinfo::SubjChiInfo& subjChi, const std::map<int, preinfo::SocringArea>& scoring,
                           const std::map<int, preinfo::QtNumInfo>& qtNums) {
    out << "pages: " << pages.size() << "\n";
    for (const preinfo::PaperTemplateInfo& p : pages) print_page(out, p);
    print_groups(out, "merged", subjChi.vecMerge);
    out << "score boxes: " << scoring.size() << "\n";
    // The map is walked by key, so the items come out in ascending order of identifier.
    for (const auto& [id, box] : scoring) print_score_box(out, id, box);
    out << "question-number records: " << qtNums.size() << "\n";
}

}  // namespace quarnhost
