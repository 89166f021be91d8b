// What the tool tests share: the small size their clips are made and rendered at, and the
// names of the helpers that make clips, run the tools and read what they write.
#pragma once

#include "FolderTest.h"
#include "MediaFiles.h"
#include "ToolProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tooltest {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
inline const std::string kSize = "160x90";

} // namespace tooltest

using mediatest::DecodedClip;
using mediatest::DecodedSound;
using mediatest::MakePicture;
using mediatest::ReadClip;
using mediatest::ReadSound;
using mediatest::Rgba;
using mediatest::WriteClip;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tooltest::FilesIn;
using tooltest::kHeight;
using tooltest::kSize;
using tooltest::kWidth;
using tooltest::ReadBytes;
using tooltest::RunFfmpeg;
using tooltest::RunProgram;
using tooltest::RunProgramIn;
using tooltest::RunTool;
using tooltest::ToolResult;
