// The duplicated page under the re-run flag: paper 1 is read twice.
#include <gtest/gtest.h>

#include "duplicate_batch.h"

namespace {

TEST(EndToEndBatch, DuplicatedPageIsReRunOnceUnderFlag2) { batchtest::expect_duplicate_handling(CARD_RERUN_GRAY, 1, 6); }

}  // namespace
