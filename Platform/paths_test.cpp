#include "Platform/paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Paths, BackslashesCaseAndDriveRoot) {
    mkdir("Paths_Data", 0755);
    std::ofstream("Paths_Data/Shadow.COL") << "x";
    EXPECT_EQ(plat_path("paths_data\\shadow.col"), "Paths_Data/Shadow.COL");
    // A missing last component keeps its spelling so that it can be created.
    EXPECT_EQ(plat_path("PATHS_DATA\\new.txt"), "Paths_Data/new.txt");
    EXPECT_EQ(plat_path("C:\\error.txt"), plat_state_dir() + "/error.txt");
    EXPECT_EQ(plat_path("/tmp"), "/tmp");
}
