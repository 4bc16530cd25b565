#pragma once
// The one fixture of the tests that touch settings, the state folder or the player's files: each test
// gets empty config, state and data folders of its own (XDG_CONFIG_HOME, XDG_STATE_HOME and
// XDG_DATA_HOME point there while it runs), so a test never reads, writes or deletes the user's real
// settings or profile, however the test executable is run.
#include "Platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class Fresh_Settings_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // A unique name from the temporary-file maker, turned into a folder.
        const std::string unique = plat_make_temp_file(nullptr, "tarnholt-settings-");
        ASSERT_FALSE(unique.empty());
        std::filesystem::remove(unique);
        root_ = unique;
        std::filesystem::create_directories(root_ / "config");
        std::filesystem::create_directories(root_ / "state");
        std::filesystem::create_directories(root_ / "data");
        point("XDG_CONFIG_HOME", (root_ / "config").string(), &saved_config_);
        point("XDG_STATE_HOME", (root_ / "state").string(), &saved_state_);
        point("XDG_DATA_HOME", (root_ / "data").string(), &saved_data_);
    }
    void TearDown() override {
        restore("XDG_CONFIG_HOME", saved_config_);
        restore("XDG_STATE_HOME", saved_state_);
        restore("XDG_DATA_HOME", saved_data_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The test's own config folder (the registry stores live in its "tarnholt" sub-folder).
    std::filesystem::path config_home() const { return root_ / "config"; }
    // The test's own data folder (the player's files live in its "tarnholt" sub-folder).
    std::filesystem::path data_home() const { return root_ / "data"; }

  private:
    static void point(const char* var, const std::string& value, std::optional<std::string>* saved) {
        if (const char* old = std::getenv(var)) *saved = old;
        ::setenv(var, value.c_str(), 1);
    }
    static void restore(const char* var, const std::optional<std::string>& saved) {
        if (saved)
            ::setenv(var, saved->c_str(), 1);
        else
            ::unsetenv(var);
    }

    std::filesystem::path root_;
    std::optional<std::string> saved_config_, saved_state_, saved_data_;
};
