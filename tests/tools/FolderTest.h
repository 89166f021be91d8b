// Fixture of the tool tests: each case works in a temporary folder of its own, removed
// after the case.
#pragma once

#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tooltest {

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override { mFolder = MakeTemporaryFolder(); }
    void TearDown() override { std::filesystem::remove_all(mFolder); }
    // `name` inside the case's folder.
    std::string Path(const std::string& name) const { return mFolder + "/" + name; }

private:
    std::string mFolder;
};

} // namespace tooltest
