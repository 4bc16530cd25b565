/*
 * Pins the save name limit: the expected values follow 246 minus the folder length, held between 1
 * and 80, so 200 leaves 46.
 */
#include "Game/screens/load_save_screens.h"

#include <gtest/gtest.h>

namespace save_screens_tests {

TEST(SaveNameLimit, FolderLengthLeavesOneToEightyCharacters) {
    const struct {
        size_t folder;
        int limit;
    } cases[] = {{0, 80}, {166, 80}, {167, 79}, {200, 46}, {245, 1}, {246, 1}, {4000, 1}};
    for (const auto& c : cases) EXPECT_EQ(morak_save_name_limit(c.folder), c.limit) << c.folder;
}

} // namespace save_screens_tests
