// Defaults of the registration and paper records. Each record is built over memory filled with
// a pattern first, so a field left without a default shows up as the pattern instead of passing
// by the luck of zeroed memory.
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "common/eapi_records.h"
#include "common/paper_result.h"
#include "common/registration_records.h"

namespace {

// Holds one T built by placement new in a pattern-filled buffer inside the object, and gives
// read-only access to it. An int the record leaves unset reads as 0xABABABAB, which is neither 0
// nor -1, the usual defaults checked below.
template <typename T>
class OverDirtyMemory {
public:
    OverDirtyMemory() {
        std::memset(storage_, 0xAB, sizeof(storage_));
        // The missing parentheses matter: T() could zero the members first and so hide one that
        // has no default.
        obj_ = new (storage_) T;  // default-initialised: only the record's own defaults apply
    }
    // An object made by placement new is not destroyed by itself; the explicit call frees the
    // record's strings and vectors. The bytes belong to this object, so there is nothing to
    // delete.
    ~OverDirtyMemory() { obj_->~T(); }
    // obj_ points into this object's own storage_, so a member-wise copy would point at the other
    // object's record and destroy it a second time.
    OverDirtyMemory(const OverDirtyMemory&) = delete;
    OverDirtyMemory& operator=(const OverDirtyMemory&) = delete;
    const T& operator*() const { return *obj_; }
    const T* operator->() const { return obj_; }

private:
    // A plain byte array may start at any address; alignas makes it a valid place for a T.
    alignas(T) unsigned char storage_[sizeof(T)];
    T* obj_;
};

// Shared by the records that contain a box. An unset box has its centre at -1, outside any image,
// and no extent. A failure is reported at the lines here, not at the caller's.
void expect_default_box(const preinfo::CenterBox& box) {
    EXPECT_EQ(box.centerx, -1);
    EXPECT_EQ(box.centery, -1);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);
}

TEST(MatchResult, DefaultsAndCopy) {
    OverDirtyMemory<analysis::MatchResult> m;
    // mathed and matched are two separate fields, the first checked as a flag and the second as a
    // number.
    EXPECT_FALSE(m->mathed);
    EXPECT_EQ(m->status, 0);
    EXPECT_EQ(m->matched, 0);
    EXPECT_EQ(m->total, 0);
    EXPECT_EQ(m->templateIndex, -1);
    EXPECT_EQ(m->scale, -1.0);
    EXPECT_EQ(m->orientation, 0);
    EXPECT_FALSE(m->isPerspective);
    for (double v : m->affine) EXPECT_EQ(v, 0);
    for (double v : m->affineInv) EXPECT_EQ(v, 0);
    for (double v : m->perspective) EXPECT_EQ(v, 0);

    analysis::MatchResult a;
    a.location.vecLocationCrossPoint.resize(2);
    a.location.vecLocationCrossPoint[1].sign = 9;
    // Every slot gets its own value (1 to 6, 0 to -5, and 0 to 4 in steps of 0.5), so a copy that
    // skips, shifts or mixes up entries is noticed.
    for (int i = 0; i < 6; ++i) {
        a.affine[i] = i + 1;
        a.affineInv[i] = -i;
    }
    for (int i = 0; i < 9; ++i) a.perspective[i] = 0.5 * i;  // copied although isPerspective is false
    const analysis::MatchResult b = a;
    EXPECT_EQ(b.location.vecLocationCrossPoint[1].sign, 9);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.affine[i], i + 1);
        EXPECT_EQ(b.affineInv[i], -i);
    }
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.perspective[i], 0.5 * i);
}

TEST(PaperRecords, Defaults) {
    OverDirtyMemory<result::SinglePaperInfo> p;
    EXPECT_EQ(p->nPaperNo, -1);
    EXPECT_FALSE(p->bLast);
    EXPECT_EQ(p->nPageId, -1);
    EXPECT_EQ(p->nPageCount, 0);
    EXPECT_EQ(p->nReserved, 0);
    EXPECT_EQ(p->nStatus, 0);
    EXPECT_EQ(p->nAbsent, 0);
    EXPECT_TRUE(p->strBarCode.empty() && p->strQrCode.empty() && p->strStuNumber.empty() && p->strPaperPath.empty());
    EXPECT_TRUE(p->vecScanPaths.empty() && p->vecUrlAPath.empty() && p->vecQtfRes.empty() &&
                p->vecChoiceRes.empty() && p->vecSubjRes.empty() && p->vecSubjChiRes.empty() &&
                p->vecLocation.empty());
    // The three pointers start out null, so they need a check before use, unlike the vectors
    // above, which start empty.
    EXPECT_FALSE(p->spChoiceRes || p->spSubjRes || p->spSubjChiRes);

    OverDirtyMemory<result::SubjectiveResult> s;
    EXPECT_EQ(s->nId, -1);
    EXPECT_EQ(s->nQtNo, -1);
    EXPECT_FALSE(s->bCut);
    // nPart starts at 1, unlike the neighbouring fields, which start at 0, -1 or false;
    // eapi::ErBox uses the same default.
    EXPECT_EQ(s->nPart, 1);
    EXPECT_EQ(s->dReserved, 0.0);
    EXPECT_EQ(s->nKind, 0);
    EXPECT_EQ(s->nMarkType, 0);
    EXPECT_EQ(s->nReserved, -1);
    EXPECT_FALSE(s->ReservedScoreInfo.bFlag);
    EXPECT_EQ(s->ReservedScoreInfo.nValue1 + s->ReservedScoreInfo.nValue2 + s->ReservedScoreInfo.nValue3, 0);
    EXPECT_EQ(s->nWidth, 0);
    EXPECT_EQ(s->nHeight, 0);

    OverDirtyMemory<result::ChoiceResult> c;
    EXPECT_EQ(c->nId, -1);
    EXPECT_EQ(c->nQtNo, -1);
    EXPECT_EQ(c->nStatus, 0);
    EXPECT_EQ(c->nOptions, 0);
    EXPECT_EQ(c->nLastMarked, -1);
    // nKind starts at 7 here but at 0 in SubjectiveResult, so the default of one record cannot be
    // assumed for the other.
    EXPECT_EQ(c->nKind, 7);

    OverDirtyMemory<result::SubjChiRes> g;
    EXPECT_EQ(g->nTotal, 0);
    EXPECT_EQ(g->nSelect, 0);
    EXPECT_EQ(g->nCode, 0);
}

TEST(HandRecords, Defaults) {
    OverDirtyMemory<eapi::SingleErrorPaperInfo> e;
    EXPECT_EQ(e->nPageIndex, -1);
    EXPECT_EQ(e->nReserved2, 0);
    EXPECT_FALSE(e->erFillNumber.bValid);
    expect_default_box(e->erFillNumber.box);
    EXPECT_TRUE(e->vecCodes.empty() && e->erChoice.vecQuestions.empty() && e->vecErBoxes.empty());

    OverDirtyMemory<eapi::ErCode> code;
    EXPECT_EQ(code->nType, 5);
    expect_default_box(code->box);

    OverDirtyMemory<eapi::ErSmall> row;
    // In the eapi records nQtNo starts at 0, while the result records above start it at -1; a test
    // for an unset number has to use the value of its own record.
    EXPECT_EQ(row->nQtNo, 0);
    EXPECT_EQ(row->nId, -1);

    OverDirtyMemory<eapi::ErSingleBox> cell;
    EXPECT_FALSE(cell->bMarked);
    EXPECT_EQ(cell->nValue, 0);

    OverDirtyMemory<eapi::ErBox> box;
    EXPECT_EQ(box->nQtNo, 0);
    EXPECT_EQ(box->nId, -1);
    EXPECT_EQ(box->nCutFlag, 0);
    EXPECT_EQ(box->nPart, 1);
    EXPECT_EQ(box->nMarkType, 0);
    EXPECT_EQ(box->nKind, 0);
    expect_default_box(box->box);
    EXPECT_EQ(box->chooseBubbles.nId, -1);

    // The score box is a member of the ErBox built over the pattern, so its defaults are tested
    // under the same conditions. Its bValid starts true, whereas that of erFillNumber starts
    // false.
    const eapi::ErScoreBox& score = box->score;
    EXPECT_TRUE(score.bValid);
    EXPECT_EQ(score.nKind, 0);
    EXPECT_FALSE(score.bHalf);
    EXPECT_EQ(score.nLimit, -1);
    EXPECT_EQ(score.dMaxScore, -1.0);
    EXPECT_EQ(score.nCells, 0);
    expect_default_box(score.box);
}

}  // namespace
