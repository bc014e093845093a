/*
 * Tests the JSON line written for a paper by parsing it back with RapidJSON, so that names, values
 * and escaping are checked as a consumer would see them. One test fills a record and looks for its
 * members at each level; the other follows text bytes through the conversion to UTF-8.
 */
#include "host/paper_json.h"

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace {

// EXPECT rather than ASSERT, since GoogleTest's fatal checks need a function returning void.
rapidjson::Document parse(const std::string& line) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    EXPECT_FALSE(d.HasParseError()) << line;
    return d;
}

TEST(PaperJson, EveryFieldOfTheRecordIsWritten) {
    result::SinglePaperInfo p;
    p.nPaperNo = 3;
    p.vecScanPaths = {"a.jpg"};
    p.vecUrlAPath = {""};
    // Each list gets at least one element, because the members of its entries can only be looked
    // up in an entry that was written.
    p.vecQtfRes.resize(1);
    result::ChoiceResult c;
    c.vecLabels = {"A"};
    c.vecMarks = {true, false};
    p.vecChoiceRes.push_back(c);
    result::SubjectiveResult s;
    s.nId = 7;
    s.vecCellValues = {0, 45};
    s.mapPartScores[7] = {0, 45};
    p.vecSubjRes.push_back(s);
    p.vecSubjChiRes.resize(1);
    p.vecLocation.resize(1);
    p.vecLocation[0].vecLocationCrossPoint.resize(1);
    const rapidjson::Document d = parse(quarnhost::paper_to_json(p));

    for (const char* key : {"nPaperNo", "bLast", "nPageId", "nPageCount", "nReserved", "nStatus", "nAbsent", "strBarCode",
                            "strQrCode", "strStuNumber", "strPaperPath", "vecScanPaths", "vecUrlAPath", "vecQtfRes",
                            "vecChoiceRes", "spChoiceRes", "vecSubjRes", "spSubjRes", "vecSubjChiRes", "spSubjChiRes",
                            "vecLocation"})
        EXPECT_TRUE(d.HasMember(key)) << key;
    EXPECT_EQ(d["nPaperNo"].GetInt(), 3);
    // A pointer left unset is written as null, not left out.
    EXPECT_TRUE(d["spChoiceRes"].IsNull());
    const auto& choice = d["vecChoiceRes"][0];
    for (const char* key : {"nId", "nQtNo", "nStatus", "nOptions", "nLastMarked", "vecLabels", "nKind", "vecMarks",
                            "vecReserved"})
        EXPECT_TRUE(choice.HasMember(key)) << key;
    EXPECT_TRUE(choice["vecMarks"][0].GetBool());
    const auto& subj = d["vecSubjRes"][0];
    for (const char* key : {"nId", "vecPartIds", "nQtNo", "vecQtNos", "bCut", "nPart", "dReserved", "nKind", "nMarkType",
                            "nReserved", "ReservedScoreInfo", "vecCellValues", "mapPartScores", "strImgPath",
                            "strImgName", "nWidth", "nHeight"})
        EXPECT_TRUE(subj.HasMember(key)) << key;
    // JSON member names are strings, so the integer map key 7 is looked up as "7"; index 1 of {0,
    // 45} is 45.
    EXPECT_EQ(subj["mapPartScores"]["7"][1].GetInt(), 45);
    for (const char* key : {"vecQtNos", "nTotal", "nSelect", "nCode", "vecChosen"})
        EXPECT_TRUE(d["vecSubjChiRes"][0].HasMember(key)) << key;
    EXPECT_TRUE(d["vecLocation"][0]["vecLocationCrossPoint"][0].HasMember("sign"));
}

TEST(PaperJson, TextsComeOutAsUtf8) {
    result::SinglePaperInfo p;
    p.strQrCode = "\xd0\xd5\xc3\xfb";  // "姓名" in GB2312, as the code reader hands it over
    p.strStuNumber = "12\"3\\";
    p.strPaperPath = std::string("out/\xff\x01/\xe5\xa7\x93");  // a stray byte, a control byte, UTF-8 kept
    const rapidjson::Document d = parse(quarnhost::paper_to_json(p));
    // Two bytes become three for each character: d0 d5 turns into e5 a7 93, and c3 fb into e5 90
    // 8d.
    EXPECT_STREQ(d["strQrCode"].GetString(), "\xe5\xa7\x93\xe5\x90\x8d");
    EXPECT_STREQ(d["strStuNumber"].GetString(), "12\"3\\");
    // The stray ff comes out as U+00FF, in UTF-8 c3 bf, while the valid sequence after it is not
    // converted a second time. The control byte survives the round trip.
    EXPECT_EQ(std::string(d["strPaperPath"].GetString()), "out/\xc3\xbf\x01/\xe5\xa7\x93");
}

}  // namespace
