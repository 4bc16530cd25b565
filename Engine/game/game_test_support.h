#pragma once
// Shared by the tests of this folder: a fresh folder to run in (the program folder is the current
// directory), and fresh settings and state folders: empty registry stores and no error file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Engine/game/settings.h"
#include "Platform/fresh_settings_test.h"
#include "Platform/language.h"
#include "Platform/paths.h"
#include "Platform/registry.h"

class Game_Folder_Test : public Fresh_Settings_Test {
  protected:
    void SetUp() override {
        Fresh_Settings_Test::SetUp();
        home_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = home_ / "runs" / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        vok_process_settings = VOK_Process_Settings();
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        Fresh_Settings_Test::TearDown();
    }

    static std::string error_file() { return plat_path("C:\\error.txt"); }

    static void write_tables(const std::map<uint32_t, std::string>& game,
                             const std::map<uint32_t, std::string>& engine) {
        ASSERT_TRUE(plat_write_language("language_x1.dll", game));
        ASSERT_TRUE(plat_write_language("language.dll", engine));
    }

    std::filesystem::path home_, folder_;
};
