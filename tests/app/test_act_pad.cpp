// A game pad in act 1 as a player meets it: SDL's virtual joystick stands in for a pad that SDL knows as a game
// controller, plugged in while the act plays (its axes in SDL's order: the left stick, the right stick, the left and
// right triggers). At rest its sticks are centred and its triggers let go (their axes at the bottom of their
// range).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/Halvix_Application.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestActWalk.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestVirtualPad.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

// The walks into act 1: the shared opening (VnTestActWalk).
class ActPad : public VnTestActWalk
{};

namespace act_pad
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// The drawn camera's view: its level yaw and its pitch (degrees, up positive).
VnVector4 CameraView()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    VnSgCameraNode* p = pWindow ? pWindow->GetActiveCamera() : nullptr;
    if (!p) return VnVector4(0, 0, 0, 0);
    const VnMatrix44 m = p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    return VnVector4(std::atan2(m.vRowZ.x, m.vRowZ.z) * 57.29578f,
                     std::asin(std::clamp(m.vRowZ.y, -1.0f, 1.0f)) * 57.29578f, 0, 0);
}
float CameraYaw() { return CameraView().x; }

float Turned(float fFrom, float fTo)
{
    float f = fTo - fFrom;
    if (f > 180.0f) f -= 360.0f;
    if (f < -180.0f) f += 360.0f;
    return f;
}

using VirtualPad = VnTestVirtualPad;
} // namespace act_pad

// The pad is plugged in once the act plays; Tamsin stands in the open yard at (0, 0, 6) looking north with the
// camera behind her. At rest for two seconds the pad moves nothing: the camera keeps its bearing and she stands.
// The left stick pushed forward for two seconds walks her away from the camera (north, more than 2 m); the right
// stick pushed right for a second turns the camera.
TEST_F(ActPad, AtRestThePadMovesNothingItsLeftStickWalksHerAndItsRightStickTurnsTheCamera)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(act_pad::kWidth, act_pad::kHeight, VnTestSteadyAct{1});
    ASSERT_TRUE(play.IsReady());
    std::unique_ptr<act_pad::VirtualPad> pPad;
    int iFrame = 0;
    float fYawStart = 0.0f, fPitchStart = 0.0f, fRestTurn = 0.0f, fRestTilt = 0.0f, fStickTurn = 0.0f;
    VnVector4 atStart, atRest, walked;
    WalkInto(
        1,
        [&](Halvix_Application& app) {
            if (!PlaceHero(app, Facing(0.0f, 6.0f, 0.0f, 1.0f))) return false;
            app.GetGameManager().Camera().Reset(1);
            pPad = std::make_unique<act_pad::VirtualPad>();
            EXPECT_TRUE(pPad->IsReady()) << SDL_GetError();
            return pPad->IsReady();
        },
        [&](Halvix_Application& app) {
            ++iFrame;
            if (iFrame <= 10) app.GetGameManager().Camera().Reset(1);
            const VnVector4 at = Place(app, "HeroBody:0");
            if (iFrame == 15) {
                fYawStart = act_pad::CameraYaw();
                fPitchStart = act_pad::CameraView().y;
                atStart = at;
            }
            // Two seconds at rest.
            if (iFrame == 75) {
                fRestTurn = act_pad::Turned(fYawStart, act_pad::CameraYaw());
                fRestTilt = act_pad::CameraView().y - fPitchStart;
                atRest = at;
                pPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN); // the left stick forward
            }
            if (iFrame == 135) {
                pPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
                walked = at;
                app.GetGameManager().Camera().Reset(1);
            }
            if (iFrame == 150) {
                fYawStart = act_pad::CameraYaw();
                pPad->SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MAX); // the right stick right
            }
            if (iFrame == 180) pPad->SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
            if (iFrame < 210) return false;
            fStickTurn = act_pad::Turned(fYawStart, act_pad::CameraYaw());
            return true;
        });
    pPad.reset();
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    EXPECT_NEAR(fRestTurn, 0.0f, 0.5f) << "the pad at rest turned the camera";
    EXPECT_NEAR(fRestTilt, 0.0f, 0.5f) << "the pad at rest tilted the camera";
    EXPECT_LT(LevelDistance(atRest, atStart), 0.05f) << "the pad at rest walked her";
    EXPECT_GT(walked.z - atRest.z, 2.0f) << "from (" << atRest.x << ", " << atRest.z << ") to (" << walked.x << ", "
                                         << walked.z << ")";
    EXPECT_LT(std::fabs(walked.x - atRest.x), 0.5f * (walked.z - atRest.z));
    EXPECT_GT(std::fabs(fStickTurn), 20.0f);
}
