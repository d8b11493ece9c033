#pragma once
// Fixture base of the store tests: a fresh temporary folder for each test, removed after it,
// with the store file where the program keeps it below its data folder.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvelta-store-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string storeFolder() const { return folder_ + "/orvandeks"; }
    std::string storePath() const { return storeFolder() + "/store.sqlite3"; }

    std::string folder_;
};
