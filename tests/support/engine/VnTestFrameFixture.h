// A test with its own frame services (VnTestFrameServices), installed for the test; every seam is reset after it.
#pragma once

#include <gtest/gtest.h>

#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestFrameServices.h"

struct VnTestFrameFixture : ::testing::Test
{
    VnTestFrameServices m_frame;
    void SetUp() override { VnSeams::SetFrame(&m_frame); }
    void TearDown() override { VnSeams::ResetAll(); }
};
