// What one reading of a sheet template shares across its pages and questions: the host's
// containers, the identifier counter, the anchor offsets and the question-level state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/card_types.h"
#include "common/template_page.h"

namespace quarn {

struct TemplateReadState {
    TemplateReadState(CARD_TYPE card, const std::map<int, int>& types, preinfo::SubjChiInfo& chi,
                      std::map<int, preinfo::SocringArea>& scores, std::map<int, preinfo::QtNumInfo>* nums)
        : cardType(card), typeMap(types), subjChi(chi), scoring(scores), qtNums(nums) {}

    // Hands out the next item identifier.
    int32_t take_id() { return uuid++; }
    bool doubled() const { return card_has(cardType, CARD_PRINTED_MARKS); }

    CARD_TYPE cardType;
    const std::map<int, int>& typeMap;
    preinfo::SubjChiInfo& subjChi;
    std::map<int, preinfo::SocringArea>& scoring;
    std::map<int, preinfo::QtNumInfo>* qtNums;  // null when the host wants no records

    bool allSubjective = false;
    int32_t uuid = 100000;
    // Anchor offsets of the current page, added to every box read after "location".
    double dx = 0;
    double dy = 0;

    // Question-level state; it runs on across pages.
    int32_t cutCounter = 0;
    std::vector<int32_t> myvecIds;     // question numbers of the last cut sequence
    std::vector<int32_t> temp_all_id;  // question numbers of the last strided optional question
    int32_t indexSelcetTemp = 0;       // column of the current strided optional question
    std::unordered_map<std::string, int32_t> tempeditorId;
    std::unordered_map<std::string, std::unordered_map<std::string, int32_t>> mapDxdIdx;
};

}  // namespace quarn
