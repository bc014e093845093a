// Optional-question groups, questions cut into parts and result drawing of the paper driver.
// The group reading and the stacking of parts are not built yet: the groups stay empty, and every
// answer-area result of a registered paper is taken over as it was cut.
#include "batch/paper_parse.h"

void CPaperParse::init_combin_info() {}
void CPaperParse::init_splite_tt() {}
void CPaperParse::init_merge_tt() {}

int CPaperParse::parse_choose_marks(const cv::Mat& /*gray*/, const std::string& /*folder*/,
                                    const preinfo::PaperTemplateInfo& /*page*/, std::vector<SpliteTT>* /*splite*/,
                                    std::vector<MergeTT>* /*merge*/, int /*pageIndex*/) {
    return 0;
}

int CPaperParse::share_choose_marks(std::vector<SpliteTT>* /*splite*/, std::vector<MergeTT>* /*merge*/) { return 0; }

int CPaperParse::draw_paper_result(result::SinglePaperInfo& /*page*/, std::vector<SpliteTT>* /*splite*/,
                                   std::vector<MergeTT>* /*merge*/) {
    return 0;
}

void CPaperParse::set_subj_chi_res(result::SinglePaperInfo& /*paper*/, std::vector<result::SinglePaperInfo>& /*pages*/,
                                   std::vector<SpliteTT>& /*splite*/, std::vector<MergeTT>& /*merge*/) {}

void CPaperParse::combin_subjective(result::SinglePaperInfo& paper, std::vector<result::SinglePaperInfo>& pages,
                                    std::vector<CombinInfo> /*combin*/) {
    if (paper.nStatus != 0) return;
    for (result::SinglePaperInfo& page : pages) {
        for (result::SubjectiveResult& res : page.vecSubjRes) {
            res.vecPartIds.push_back(res.nId);
            res.mapPartScores.emplace(res.nId, res.vecCellValues);
            paper.vecSubjRes.push_back(std::move(res));
        }
        page.vecSubjRes.clear();
    }
}
