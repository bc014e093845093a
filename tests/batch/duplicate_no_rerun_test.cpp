// The duplicated page without the re-run flag: paper 1 is read once.
#include <gtest/gtest.h>

#include "duplicate_batch.h"

namespace {

TEST(EndToEndBatch, DuplicatedPageGoesOnAtOnceWithoutFlag2) { batchtest::expect_duplicate_handling(CARD_GRAY, 0, 4); }

}  // namespace
