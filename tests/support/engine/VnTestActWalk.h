// The opening the act walks share: the program played as a player meets it, from the menus into an act, with
// steady frames on a data folder of its own (VnTestActPlay), its settings and data made ready before the play.
//
//   class ActTwoPlay : public VnTestActWalk {};
//   TEST_F(ActTwoPlay, ...)
//   {
//       VnTestLogCapture capture;
//       VnTestActPlay& play = OpenAct(640, 360, VnTestSteadyAct{2});
//       ASSERT_TRUE(play.IsReady());
//       WalkInto(2, inAct, untilDone);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/Halvix_Application.h"
#include "tests/support/engine/VnTestActPlay.h"

class VnTestActWalk : public ::testing::Test
{
protected:
    // The act's play at the window's size; made only by the tests that play an act (the others in the suite start
    // the program their own way).
    VnTestActPlay& OpenAct(uint32_t uiWidth, uint32_t uiHeight, VnTestSteadyAct act)
    {
        m_pPlay = std::make_unique<VnTestActPlay>(uiWidth, uiHeight, act);
        return *m_pPlay;
    }
    // From the menus into act iAct on the play's own data: inAct once the act is in (false stops the program), then
    // untilDone each frame until it answers true (VnTestActPlay::Run).
    void WalkInto(int iAct, const std::function<bool(Halvix_Application&)>& inAct,
                  const std::function<bool(Halvix_Application&)>& untilDone)
    {
        m_pPlay->Run(m_pPlay->Data().Path(), iAct, inAct, untilDone);
    }

private:
    std::unique_ptr<VnTestActPlay> m_pPlay;
};
