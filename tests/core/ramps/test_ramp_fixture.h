// The ramp tests' fixture: a fresh registry with the core types (the ramp
// types among them), a clock that can be paused, frame services with a set
// frame delta, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/log/VnLog.h"
#include "core/ramps/VnDefRamp.h"
#include "core/ramps/VnDefRampMultiPoint.h"
#include "core/ramps/VnRampManager.h"
#include "core/ramps/VnSgRamp.h"
#include "core/seams/VnSeams.h"
#include "tests/core/test_sg_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vnramptest
{
class PausableClock : public vnsgtest::FakeTimeSource
{
public:
    bool IsPaused() const override { return m_bPaused; }
    bool m_bPaused = false;
};

using LogCapture = VnTestLogCapture;

class RampTest : public vnsgtest::SgNodeTest
{
protected:
    void SetUp() override
    {
        vnsgtest::SgNodeTest::SetUp();
        VnSeams::SetTime(&m_clock);
    }

    // A definition ramp of the class (not in any manager list); the fixture holds it.
    template <class T>
    VnTNodeRef<T> MakeRamp(const char* pcName = "Ramp")
    {
        VnTNodeRef<T> ramp(new T());
        ramp->SetName(pcName);
        m_defRoots.push_back(VnTNodeRef<VnDefNode>(ramp.Get()));
        return ramp;
    }

    // An instance of the ramp definition under the parent (a root when none).
    template <class T = VnSgRamp>
    VnTNodeRef<T> MakeInstance(VnDefRamp* pDefinition, VnSgNode* pParent = nullptr, const char* pcName = "RampI")
    {
        VnTNodeRef<VnSgNode> instance = Instantiate(pDefinition, pParent, pcName);
        T* pRamp = dynamic_cast<T*>(instance.Get());
        EXPECT_NE(nullptr, pRamp);
        return VnTNodeRef<T>(pRamp);
    }

    PausableClock m_clock;
};
} // namespace vnramptest
