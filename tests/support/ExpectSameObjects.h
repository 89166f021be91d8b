// Test assertion that two scans of the live GL objects name the same objects.
#pragma once

#include "LiveGlObjects.h"

#include <gtest/gtest.h>

namespace testsupport {

inline void ExpectSameObjects(const LiveObjects& before, const LiveObjects& after)
{
    EXPECT_EQ(after.programs, before.programs) << "programs";
    EXPECT_EQ(after.shaders, before.shaders) << "shader objects";
    EXPECT_EQ(after.textures, before.textures) << "textures";
    EXPECT_EQ(after.framebuffers, before.framebuffers) << "framebuffers";
    EXPECT_EQ(after.vertexArrays, before.vertexArrays) << "vertex arrays";
    EXPECT_EQ(after.buffers, before.buffers) << "buffers";
    EXPECT_EQ(after.queries, before.queries) << "queries";
}

} // namespace testsupport
