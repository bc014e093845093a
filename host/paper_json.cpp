/*
 * Turns one paper record into a single JSON object, writing the members in a fixed order under
 * keys spelled like the fields they come from. The public function owns the writer and passes it
 * by reference through the helpers, which append to the same text, so the order of calls is the
 * order of the output. Each helper that opens an object closes it before returning; a missed close
 * would nest the following keys one level too deep. Nothing in the record is changed.
 */
#include "host/paper_json.h"

#include <map>
#include <memory>
#include <type_traits>

#include "host/json_out.h"

namespace quarnhost {
namespace {

// Serves the three location lists with one body, so their entries differ only where the type is
// tested below.
template <class Item>
void item(JsonOut& j, const Item& it) {
    j.begin_object();
    box(j, it.box);
    j.key("nID").value(static_cast<long long>(it.nID));
    ints(j, "vecIds", it.vecIds);
    j.key("boxType").value(static_cast<long long>(it.boxType));
    // The test is made at compile time, so the other item types need no sign member for this
    // template to compile.
    if constexpr (std::is_same_v<Item, preinfo::LocationCrossPoint>) j.key("sign").value(static_cast<long long>(it.sign));
    j.end_object();
}

void choice(JsonOut& j, const result::ChoiceResult& c) {
    j.begin_object();
    j.key("nId").value(static_cast<long long>(c.nId)).key("nQtNo").value(static_cast<long long>(c.nQtNo));
    j.key("nStatus").value(static_cast<long long>(c.nStatus)).key("nOptions").value(static_cast<long long>(c.nOptions));
    j.key("nLastMarked").value(static_cast<long long>(c.nLastMarked));
    array(j, "vecLabels", c.vecLabels, [](JsonOut& o, const std::string& s) { o.value(s); });
    j.key("nKind").value(static_cast<long long>(c.nKind));
    j.key("vecMarks").begin_array();
    // Naming bool hands value() a real bool even where the container yields proxy objects, as
    // std::vector<bool> does.
    for (bool m : c.vecMarks) j.value(m);
    j.end_array();
    ints(j, "vecReserved", c.vecReserved);
    j.end_object();
}

void subjective(JsonOut& j, const result::SubjectiveResult& s) {
    j.begin_object();
    j.key("nId").value(static_cast<long long>(s.nId));
    ints(j, "vecPartIds", s.vecPartIds);
    j.key("nQtNo").value(static_cast<long long>(s.nQtNo));
    ints(j, "vecQtNos", s.vecQtNos);
    j.key("bCut").value(s.bCut).key("nPart").value(static_cast<long long>(s.nPart));
    j.key("dReserved").value(s.dReserved).key("nKind").value(static_cast<long long>(s.nKind));
    j.key("nMarkType").value(static_cast<long long>(s.nMarkType)).key("nReserved").value(static_cast<long long>(s.nReserved));
    // This nested object has to end before vecCellValues is written, or the remaining fields would
    // become members of it.
    j.key("ReservedScoreInfo").begin_object();
    ints(j, "vecValues", s.ReservedScoreInfo.vecValues);
    j.key("bFlag").value(s.ReservedScoreInfo.bFlag);
    j.key("nValue1").value(static_cast<long long>(s.ReservedScoreInfo.nValue1));
    j.key("nValue2").value(static_cast<long long>(s.ReservedScoreInfo.nValue2));
    j.key("nValue3").value(static_cast<long long>(s.ReservedScoreInfo.nValue3));
    j.end_object();
    ints(j, "vecCellValues", s.vecCellValues);
    // Keyed by item nID; JSON keys are texts.
    j.key("mapPartScores").begin_object();
    // Copying into a std::map fixes the key order whatever order the source iterates in. The sort
    // is on the integers, before they become text: ids 10 and 2 come out as "2", "10", where
    // sorting the texts would put "10" first.
    std::map<int32_t, std::vector<int32_t>> ordered(s.mapPartScores.begin(), s.mapPartScores.end());
    for (const auto& [id, cells] : ordered) ints(j, std::to_string(id).c_str(), cells);
    j.end_object();
    j.key("strImgPath").value(s.strImgPath).key("strImgName").value(s.strImgName);
    j.key("nWidth").value(static_cast<long long>(s.nWidth)).key("nHeight").value(static_cast<long long>(s.nHeight));
    j.end_object();
}

void subj_chi(JsonOut& j, const result::SubjChiRes& r) {
    j.begin_object();
    ints(j, "vecQtNos", r.vecQtNos);
    j.key("nTotal").value(static_cast<long long>(r.nTotal)).key("nSelect").value(static_cast<long long>(r.nSelect));
    j.key("nCode").value(static_cast<long long>(r.nCode));
    ints(j, "vecChosen", r.vecChosen);
    j.end_object();
}

// Keeps an absent list apart from an empty one: a null pointer gives the key with the value null,
// while a pointer to an empty vector still goes through array(). The key is present either way.
template <class T, class F>
void shared_list(JsonOut& j, const char* name, const std::shared_ptr<std::vector<T>>& sp, F each) {
    if (!sp) {
        j.key(name).null();
        return;
    }
    array(j, name, *sp, each);
}

}  // namespace

std::string paper_to_json(const result::SinglePaperInfo& p) {
    JsonOut j;
    j.begin_object();
    j.key("nPaperNo").value(static_cast<long long>(p.nPaperNo)).key("bLast").value(p.bLast);
    j.key("nPageId").value(static_cast<long long>(p.nPageId)).key("nPageCount").value(static_cast<long long>(p.nPageCount));
    j.key("nReserved").value(static_cast<long long>(p.nReserved)).key("nStatus").value(static_cast<long long>(p.nStatus));
    j.key("nAbsent").value(static_cast<long long>(p.nAbsent));
    j.key("strBarCode").value(gb2312_to_utf8(p.strBarCode)).key("strQrCode").value(gb2312_to_utf8(p.strQrCode));
    j.key("strStuNumber").value(p.strStuNumber).key("strPaperPath").value(p.strPaperPath);
    auto text = [](JsonOut& o, const std::string& s) { o.value(s); };
    array(j, "vecScanPaths", p.vecScanPaths, text);
    array(j, "vecUrlAPath", p.vecUrlAPath, text);
    // Each entry becomes an empty object, so only the number of entries shows: three entries give
    // three {}.
    array(j, "vecQtfRes", p.vecQtfRes, [](JsonOut& o, const result::QTFRes&) { o.begin_object().end_object(); });
    array(j, "vecChoiceRes", p.vecChoiceRes, choice);
    // The vec and sp lists are written independently, with no merging or check for duplicates;
    // sharing one element writer keeps their entries in the same form.
    shared_list(j, "spChoiceRes", p.spChoiceRes, choice);
    array(j, "vecSubjRes", p.vecSubjRes, subjective);
    shared_list(j, "spSubjRes", p.spSubjRes, subjective);
    array(j, "vecSubjChiRes", p.vecSubjChiRes, subj_chi);
    shared_list(j, "spSubjChiRes", p.spSubjChiRes, subj_chi);
    array(j, "vecLocation", p.vecLocation, [](JsonOut& o, const analysis::LocationResult& l) {
        o.begin_object();
        // The template argument has to be spelled out, since the bare name of a function template
        // gives array() no type to deduce.
        array(o, "vecLocationPoint", l.vecLocationPoint, item<preinfo::LocationPoint>);
        array(o, "vecLocationArea", l.vecLocationArea, item<preinfo::LocationArea>);
        array(o, "vecLocationCrossPoint", l.vecLocationCrossPoint, item<preinfo::LocationCrossPoint>);
        o.end_object();
    });
    j.end_object();
    return j.str();
}

}  // namespace quarnhost
