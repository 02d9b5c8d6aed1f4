#pragma once

#include "Document/Codec/JsonCodec.h"
#include "Document/Project.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

// The project a bundle folder holds on disk now; a failure, and an empty project, when its
// file does not read.
inline Project projectOnDisk(const std::filesystem::path& bundle)
{
    Result<Project, CodecError> project = decodeDocument<Project>(readTextFile(bundle / "project.json"));
    EXPECT_TRUE(project) << "the project file of " << bundle << " does not read";
    return project ? *project : Project{};
}
