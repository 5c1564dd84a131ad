// The frame of a save test on a committed volume: a folder of the test's own to save
// into (emptied before and removed after), the volume open, its manifest at hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "volume_helpers.h"

namespace nalo_testing {

class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        folder = std::filesystem::temp_directory_path() /
                 ("nalo-save-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void open(const std::string& image) {
        manifest = &fixtures::LoadManifest(image);
        ASSERT_EQ(volume.open(fixtures::ImagePath(image)), 0u);
    }

    const fixtures::Manifest* manifest = nullptr;
    testing_support::OpenVolume volume;
    std::filesystem::path folder;
};

}  // namespace nalo_testing
