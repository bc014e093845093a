/*
 * Turns the record of one page into JSON text in a single pass. error_page_to_json opens the outer
 * object and hands the same JsonOut to one helper per nested record, so each begin_object needs
 * its end_object before control returns to the caller.
 */
#include "host/error_paper_json.h"

#include "host/json_out.h"

namespace quarnhost {
namespace {

// Gives the integer fields one common type on their way to value, beside the bool, double and
// string ones.
long long n(int32_t v) { return static_cast<long long>(v); }

void single(JsonOut& j, const eapi::ErSingleBox& b) {
    j.begin_object();
    box(j, b.box);
    j.key("bMarked").value(b.bMarked).key("nValue").value(n(b.nValue));
    j.end_object();
}

void small(JsonOut& j, const eapi::ErSmall& s) {
    j.begin_object();
    array(j, "vecBubbles", s.vecBubbles, single);
    j.key("nQtNo").value(n(s.nQtNo)).key("nId").value(n(s.nId));
    j.end_object();
}

void code(JsonOut& j, const eapi::ErCode& c) {
    j.begin_object();
    // Code texts arrive in GB2312, so they are converted before they enter the UTF-8 output.
    j.key("nType").value(n(c.nType)).key("strText").value(gb2312_to_utf8(c.strText));
    box(j, c.box);
    j.end_object();
}

// Writes its own key, unlike single, small, code and er_box, so it must be called inside an open
// object with no key pending.
void score(JsonOut& j, const eapi::ErScoreBox& s) {
    j.key("score").begin_object();
    j.key("bValid").value(s.bValid).key("nKind").value(n(s.nKind)).key("bHalf").value(s.bHalf);
    j.key("nLimit").value(n(s.nLimit)).key("dMaxScore").value(s.dMaxScore).key("nCells").value(n(s.nCells));
    box(j, s.box);
    array(j, "vecCells", s.vecCells, single);
    array(j, "vecCandidates", s.vecCandidates, [](JsonOut& o, double v) { o.value(v); });
    j.end_object();
}

void er_box(JsonOut& j, const eapi::ErBox& b) {
    j.begin_object();
    j.key("nQtNo").value(n(b.nQtNo)).key("nId").value(n(b.nId)).key("nCutFlag").value(n(b.nCutFlag));
    j.key("nPart").value(n(b.nPart)).key("nMarkType").value(n(b.nMarkType));
    box(j, b.box);
    j.key("nKind").value(n(b.nKind));
    score(j, b.score);
    // small writes no key because it also serves as an array element writer, so the key has to be
    // written here first.
    j.key("chooseBubbles");
    small(j, b.chooseBubbles);
    j.end_object();
}

}  // namespace

std::string error_page_to_json(const eapi::SingleErrorPaperInfo& p) {
    JsonOut j;
    j.begin_object();
    j.key("nPageIndex").value(n(p.nPageIndex)).key("nReserved2").value(n(p.nReserved2));
    j.key("strImgPath").value(p.strImgPath);
    j.key("erFillNumber").begin_object();
    j.key("bValid").value(p.erFillNumber.bValid);
    box(j, p.erFillNumber.box);
    j.key("strNumber").value(p.erFillNumber.strNumber);
    array(j, "vecColumns", p.erFillNumber.vecColumns, small);
    j.end_object();
    array(j, "vecCodes", p.vecCodes, code);
    j.key("erChoice").begin_object();
    array(j, "vecQuestions", p.erChoice.vecQuestions, small);
    j.end_object();
    array(j, "vecErBoxes", p.vecErBoxes, er_box);
    j.end_object();
    return j.str();
}

}  // namespace quarnhost
