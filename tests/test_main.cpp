// The main of every test program: a program started in a child mode runs that mode alone, before
// GoogleTest sees its arguments; otherwise it runs its tests.
#include <optional>

#include <gtest/gtest.h>

#include "tests/child_process.h"

int main(int argc, char** argv) {
    if (const std::optional<int> code = quarntest::run_child_mode(argc, argv)) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
