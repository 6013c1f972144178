// The player's camera in act 1 as a player meets it, through SDL events: Tamsin
// walks into the yard's south-west corner (W held) and the mouse turns the
// camera round her; the camera stays in front of both walls (the level's walls
// carry the camera's surface bit, so its pull-in and near-plane rays stop at
// them) with her in view, and close to the walls it comes in to the
// close-quarters distance. With her back to a wall the mouse turns the camera
// by the whole turn it asks for, and her head, over which the wall brings the
// camera, fades out of the view. And an actor whose debug rendering is switched on
// draws its sight cones, facing and read-out panels in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "app/Halvix_Application.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace vn_test_act;

namespace act_camera
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr double kPlaySeconds = 90.0;

VnVector4 WorldPlace(VnSgTransformNode* p)
{
    return p ? p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4(0, -100, 0, 1);
}

// The camera the window draws the act through.
VnSgCameraNode* DrawnCamera()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    return pWindow ? pWindow->GetActiveCamera() : nullptr;
}

// Tamsin stood as the matrix places her, the camera put behind her and the mouse at the sensitivity bar's middle
// step (600 pixels turn the camera 86 degrees); false when the act has no hero.
bool StandAt(Halvix_Application& app, const VnMatrix44& at)
{
    if (!PlaceHero(app, at)) return false;
    app.GetGameManager().GetOptions().SetMouseSensitivity(2);
    app.GetGameManager().Camera().Reset(1);
    return true;
}

// The level bearing (degrees) of the way from a to b.
float Bearing(const VnVector4& a, const VnVector4& b) { return std::atan2(b.x - a.x, b.z - a.z) * 57.29578f; }
} // namespace act_camera

// Every test here plays act 1 from the run tree's data at the camera tests' size, with steady frames and the log
// captured.
class ActCamera : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.IsReady());
        ASSERT_TRUE(play.m_bHomeReady);
        play.m_bSteadyFrames = true;
    }

    VnTestDataFolder data{VN_TEST_RUN_TREE, {"Common", "Episode_1"}};
    VnTestLogCapture capture;
    VnTestActPlay play{act_camera::kWidth, act_camera::kHeight, act_camera::kPlaySeconds};
};

// The yard's south wall has its face at z -4 and its west wall at x -8. Tamsin walks (W held, one second) south
// into the yard's south-west corner, stopping about 1.15 m from both walls; the camera, put behind her, stands north
// of her in the open. Then the mouse moves to the right over two seconds: the camera swings round her to the west,
// where at its close-quarters distance of 1.25 m it would stand in the west wall were it not pulled in front of it.
TEST_F(ActCamera, InTheYardsCornerTheMouseTurnsTheCameraInFrontOfTheWalls)
{
    int iFrame = 0, iMouseX = 20;
    // The frame the camera closes in at the walls follows her proximity ring's step.
    play.m_uiInActFrameMultiple = 8;
    float fWestmost = 1e9f, fSouthmost = 1e9f, fNearest = 1e9f;
    float fStartBearing = 0.0f, fEndBearing = 0.0f, fDistance = 0.0f, fAlpha = 0.0f;
    VnVector4 hero, camera;
    VnTestImage picture;
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) { return act_camera::StandAt(app, Facing(-6.85f, -1.9f, 0.0f, -1.0f)); },
        [&](Halvix_Application& app) {
            ++iFrame;
            VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
            if (iFrame <= 3) app.GetGameManager().Camera().Reset(1);
            if (iFrame <= 30) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
            if (iFrame == 31) PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
            hero = act_camera::WorldPlace(VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0")));
            camera = act_camera::WorldPlace(act_camera::DrawnCamera());
            if (iFrame == 40) fStartBearing = act_camera::Bearing(hero, camera);
            // The mouse to the right, 10 pixels a frame for 60 frames, from the window's left edge (put there first).
            if (iFrame == 32) player.MoveTo(iMouseX, static_cast<int>(act_camera::kHeight / 2));
            if (iFrame > 40 && iFrame <= 100) {
                iMouseX += 10;
                player.MoveTo(iMouseX, static_cast<int>(act_camera::kHeight / 2));
            }
            if (iFrame > 5) {
                fWestmost = std::min(fWestmost, camera.x);
                fSouthmost = std::min(fSouthmost, camera.z);
                const float dx = camera.x - hero.x, dz = camera.z - hero.z;
                fNearest = std::min(fNearest, std::sqrt(dx * dx + dz * dz));
            }
            // The picture at the end: the second before it is drawn.
            if (iFrame == 100) play.DrawScene(true);
            if (iFrame < 130) return false;
            fEndBearing = act_camera::Bearing(hero, camera);
            if (VnSgAdventureGame_CameraController* p = app.GetGameManager().Camera().GetController())
                fDistance = p->TargetDistance;
            if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")))
                fAlpha = pHero->GetEntity()->m_Colours.ColourMul.w;
            picture = Screen(act_camera::kWidth, act_camera::kHeight);
            return true;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    // She walked into the corner: within 1.5 m of both walls (her head's ring meets them), short of touching them.
    EXPECT_LT(hero.x, -6.5f) << hero.x << " " << hero.z;
    EXPECT_LT(hero.z, -2.5f) << hero.x << " " << hero.z;
    EXPECT_GT(hero.z, -3.4f) << hero.x << " " << hero.z;
    // The mouse turned the camera round her from the north toward the west wall (by more than 45 degrees).
    float fTurn = std::fabs(fEndBearing - fStartBearing);
    if (fTurn > 180.0f) fTurn = 360.0f - fTurn;
    EXPECT_GT(fTurn, 45.0f) << fStartBearing << " to " << fEndBearing;
    EXPECT_LT(fEndBearing, -45.0f) << fStartBearing << " to " << fEndBearing;
    // At every frame the camera stood in front of both walls' faces, never in the stone or behind it; and it kept
    // out of her, so she is drawn whole (not faded).
    EXPECT_GT(fWestmost, -7.95f);
    EXPECT_GT(fSouthmost, -3.95f);
    EXPECT_GT(fNearest, 0.6f);
    EXPECT_FLOAT_EQ(fAlpha, 1.0f);
    // With walls within 1.5 m of her head the camera keeps the close-quarters distance.
    EXPECT_FLOAT_EQ(fDistance, 1.25f);
    ASSERT_NE(picture.m_uiWidth, 0u);
    CheckReference("act1_camera_against_wall", picture);
}

// Steering as the camera controller's rules make it: D walks Tamsin across the view, and the camera carries only
// her motion along the view, so it stays where it stands and turns to follow her; held, D walks her round the
// camera at its distance (the mouse is what turns her way). She starts at (0, 0, 6) facing up the yard with the
// camera put 3 m behind her; D (toward the yard's open west side, away from the mill) is held for three seconds.
TEST_F(ActCamera, AHeldSidewaysKeyWalksTamsinRoundTheCamera)
{
    int iFrame = 0;
    VnVector4 hero, camera, cameraStart, heroStart;
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) {
            if (!PlaceHero(app, Facing(0.0f, 6.0f, 0.0f, 1.0f))) return false;
            app.GetGameManager().Camera().Reset(1);
            return true;
        },
        [&](Halvix_Application& app) {
            ++iFrame;
            if (iFrame <= 3) app.GetGameManager().Camera().Reset(1);
            hero = act_camera::WorldPlace(VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0")));
            camera = act_camera::WorldPlace(act_camera::DrawnCamera());
            if (iFrame == 5) {
                heroStart = hero;
                cameraStart = camera;
            }
            if (iFrame > 5 && iFrame <= 95) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_D);
            if (iFrame == 96) PressKey(app, SDL_KEYUP, SDL_SCANCODE_D);
            return iFrame >= 96;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    const float fWalked = LevelDistance(hero, heroStart);
    // She walked several metres, but stays about the camera's distance from it ...
    EXPECT_GT(fWalked, 3.0f) << hero.x << " " << hero.z;
    EXPECT_NEAR(LevelDistance(hero, camera), LevelDistance(heroStart, cameraStart), 0.75f)
        << hero.x << " " << hero.z << " / " << camera.x << " " << camera.z;
    // ... because she went round it: the camera's own place moved far less than she did, and her bearing seen from
    // the camera turned by more than 45 degrees (a camera swung behind her would have come along her path).
    EXPECT_LT(LevelDistance(camera, cameraStart), 0.5f * fWalked) << camera.x << " " << camera.z;
    float fTurn = std::fabs(act_camera::Bearing(camera, hero) - act_camera::Bearing(cameraStart, heroStart));
    if (fTurn > 180.0f) fTurn = 360.0f - fTurn;
    EXPECT_GT(fTurn, 45.0f);
}

// Tamsin's debug rendering switched on, with her sight sensors and the read-out chosen: the render walk reaches her
// debug view, which draws the cones before her, her facing and the two panels beside her head.
TEST_F(ActCamera, AnActorWhoseDebugRenderingIsOnDrawsItsConesFacingAndReadOut)
{
    int iFrame = 0;
    float fPanelHeight = 0.0f;
    uint32_t uiChanged = 0;
    VnTestImage before, after;
    // The act's frames are drawn; the front end's walk to it is not.
    const auto drawTheAct = [&](Halvix_Application&) {
        play.DrawScene(true);
        return true;
    };
    play.Run(data.Path(), 1, drawTheAct, [&](Halvix_Application& app) {
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        if (!pHero) return true;
        ++iFrame;
        if (iFrame <= 3) app.GetGameManager().Camera().Reset(1);
        if (iFrame == 10) {
            before = Screen(act_camera::kWidth, act_camera::kHeight);
            pHero->m_uiDebugFlags = (1u << 0) | (1u << 1) | ACTOR_DEBUG_STATE;
            pHero->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
        }
        if (iFrame < 20) return false;
        after = Screen(act_camera::kWidth, act_camera::kHeight);
        fPanelHeight = pHero->m_fDebugPanelHeight;
        pHero->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    ASSERT_NE(before.m_uiWidth, 0u);
    ASSERT_NE(after.m_uiWidth, 0u);
    // The read-out ran (its panel took the height of the text written, not the 400 it starts at) and the
    // window shows more than a few lines' worth of change.
    EXPECT_NE(fPanelHeight, 400.0f);
    EXPECT_GT(fPanelHeight, 10.0f);
    uiChanged = VnTestCountChangedPixels(before, after, 0, 0, act_camera::kWidth, act_camera::kHeight);
    EXPECT_GT(uiChanged, 2000u);
    // The read-out's height and the change above tell that the drawing is there at all; the picture, what it shows.
    CheckReference("act1_actor_debug_drawing", after);
}

// How far the mouse turns the camera, as a player meets it: the pointer moved 100 pixels to the right in one frame,
// Tamsin standing still in the open yard. The turn is the move times the input's mouse factor (0.05), the options'
// sensitivity factor (1 + 0.25 x (setting - 2)) and the camera's input factor (0.05), in radians, summed over the
// frames its bearing spring takes: 100 x 0.05 x 0.05 = 0.25 rad = 14.3 degrees at setting 2, 0.125 rad = 7.2
// degrees at 0 and 0.4375 rad = 25.1 degrees at 5. A new profile starts at 2, which the control screen changes.
TEST_F(ActCamera, AMouseMoveTurnsTheCameraByItsPixelsTimesTheFactors)
{
    // Each round: the setting (-1: the new profile's own), and the turn measured.
    struct Round
    {
        int iSetting;
        float fTurn;
    } aRounds[] = {{-1, 0.0f}, {0, 0.0f}, {5, 0.0f}};
    int iFrame = 0, iRound = 0, iDefaultSetting = -1;
    float fYawBefore = 0.0f;
    auto yaw = []() {
        VnSgCameraNode* p = act_camera::DrawnCamera();
        if (!p) return 0.0f;
        const VnMatrix44 m = p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        return std::atan2(m.vRowZ.x, m.vRowZ.z) * 57.29578f;
    };
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) {
            if (!PlaceHero(app, Facing(0.0f, 6.0f, 0.0f, 1.0f))) return false;
            iDefaultSetting = app.GetGameManager().GetOptions().GetMouseSensitivity();
            return true;
        },
        [&](Halvix_Application& app) {
            // 60 frames a round: the pointer put in place and the camera behind her, the yaw read, the move, and
            // 40 frames (1.3 s) for the turn to end.
            const int iAt = iFrame++ % 60;
            VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
            if (iAt == 0) {
                if (aRounds[iRound].iSetting >= 0)
                    app.GetGameManager().GetOptions().SetMouseSensitivity(aRounds[iRound].iSetting);
                player.MoveTo(200, static_cast<int>(act_camera::kHeight / 2));
            }
            if (iAt < 15) app.GetGameManager().Camera().Reset(1);
            if (iAt == 18) fYawBefore = yaw();
            if (iAt == 19) player.MoveTo(300, static_cast<int>(act_camera::kHeight / 2));
            if (iAt < 59) return false;
            float fTurn = yaw() - fYawBefore;
            if (fTurn > 180.0f) fTurn -= 360.0f;
            if (fTurn < -180.0f) fTurn += 360.0f;
            aRounds[iRound].fTurn = std::fabs(fTurn);
            return ++iRound == 3;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    EXPECT_EQ(iDefaultSetting, 2);
    EXPECT_NEAR(aRounds[0].fTurn, 14.3f, 0.7f);
    EXPECT_NEAR(aRounds[1].fTurn, 7.2f, 0.5f);
    EXPECT_NEAR(aRounds[2].fTurn, 25.1f, 1.2f);
}

// With her back to a wall the camera cannot stand behind her: it comes in front of the wall, between the wall and
// her head. Tamsin stands 2 m east of the yard's west wall (its face at x -8) facing east, the camera put behind her
// and pulled in front of the wall; S walks her back towards it for two seconds, until she stands at the wall. Then
// the pointer moves 600 pixels to the right, 10 a frame: at the sensitivity bar's middle step that turns the camera
// 600 x 0.05 x 0.05 = 1.5 rad = 85.9 degrees round her. The camera keeps in front of the wall's face, never inside
// her head; and her head, within a metre of the camera, fades out of the way, so the view shows the yard.
TEST_F(ActCamera, WithHerBackToAWallTheMouseTurnsTheCameraAndHerHeadFadesOutOfTheView)
{
    int iFrame = 0, iMouseX = 20;
    float fWestmost = 1e9f, fNearest = 1e9f, fStartBearing = 0.0f, fEndBearing = 0.0f, fStartDistance = 0.0f;
    float fAlpha = 1.0f, fEndAlpha = 0.0f;
    VnVector4 look, camera;
    play.Run(
        data.Path(), 1,
        [&](Halvix_Application& app) { return act_camera::StandAt(app, Facing(-6.0f, 0.0f, 1.0f, 0.0f)); },
        [&](Halvix_Application& app) {
            ++iFrame;
            VnTestPlayer player(app.GetHWnd()->GetSdlWindow());
            if (iFrame <= 3) app.GetGameManager().Camera().Reset(1);
            if (iFrame >= 5 && iFrame <= 64) PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_S);
            if (iFrame == 65) PressKey(app, SDL_KEYUP, SDL_SCANCODE_S);
            VnSgAdventureGame_CameraController* pCamera = app.GetGameManager().Camera().GetController();
            if (!pCamera) return true;
            look = pCamera->GetLookAtPoint();
            camera = act_camera::WorldPlace(act_camera::DrawnCamera());
            // The pointer put at the window's left edge, then 30 frames for that move's turn to end.
            if (iFrame == 66) player.MoveTo(iMouseX, static_cast<int>(act_camera::kHeight / 2));
            if (iFrame == 100) {
                fStartBearing = act_camera::Bearing(look, camera);
                fStartDistance = LevelDistance(look, camera);
                if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")))
                    fAlpha = pHero->GetEntity()->m_Colours.ColourMul.w;
            }
            if (iFrame > 100 && iFrame <= 160) {
                iMouseX += 10;
                player.MoveTo(iMouseX, static_cast<int>(act_camera::kHeight / 2));
            }
            if (iFrame > 5) {
                fWestmost = std::min(fWestmost, camera.x);
                const VnVector4 d = camera - look;
                fNearest = std::min(fNearest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
            }
            if (iFrame < 200) return false;
            fEndBearing = act_camera::Bearing(look, camera);
            if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0")))
                fEndAlpha = pHero->GetEntity()->m_Colours.ColourMul.w;
            return true;
        });
    ASSERT_TRUE(play.m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    ASSERT_TRUE(play.m_bDone);
    // She stands at the wall (her body's radius from its face), the camera pulled in between the wall and her head.
    EXPECT_LT(look.x, -7.4f) << look.x << " " << look.z;
    EXPECT_LT(fStartDistance, 0.5f);
    // The turn is the whole turn the pointer asks for, pulled in or not.
    float fTurn = fStartBearing - fEndBearing;
    if (fTurn > 180.0f) fTurn -= 360.0f;
    if (fTurn < -180.0f) fTurn += 360.0f;
    EXPECT_NEAR(std::fabs(fTurn), 85.9f, 3.0f) << fStartBearing << " to " << fEndBearing;
    // The camera stood in front of the wall's face at every frame, and outside her head.
    EXPECT_GT(fWestmost, -7.98f);
    EXPECT_GT(fNearest, 0.15f);
    // Pulled in against the wall her head was faded (a camera 0.7 m from her capsule's top: 0.27 with radii of 0.6
    // and 0.9 m; with the 0.35 and 0.55 m of an actor's defaults she was drawn whole and filled the view); turned
    // along the wall the camera is 1.3 m from her and she is drawn whole again.
    EXPECT_LT(fAlpha, 0.5f);
    EXPECT_FLOAT_EQ(fEndAlpha, 1.0f);
}

// The act plays' pictures are allowed three times the most pixels seen beyond the tolerance over repeated runs, and
// 40 more, never more than the one per cent they had before (2300 at 640 x 360); each picture has its allowance and
// its reference.
TEST(ActShots, EachPictureIsAllowedThreeTimesItsMostSeenAndFortyUpToTheOldOnePerCent)
{
    constexpr uint32_t kWide = 640 * 360; // 230400 pixels
    EXPECT_EQ(VnTestShotAllowance(kWide, 0), 40u);
    EXPECT_EQ(VnTestShotAllowance(kWide, 1), 43u);
    EXPECT_EQ(VnTestShotAllowance(kWide, 275), 865u);
    EXPECT_EQ(VnTestShotAllowance(kWide, 753), 2299u);
    EXPECT_EQ(VnTestShotAllowance(kWide, 754), 2300u); // 2302 held at the limit
    EXPECT_EQ(VnTestShotAllowance(kWide, 433), 1339u);
    EXPECT_EQ(VnTestShotAllowance(kWide, 2211), 2300u);
    EXPECT_EQ(VnTestShotAllowance(320 * 180, 0), 40u);
    EXPECT_EQ(VnTestShotAllowance(320 * 180, 5), 55u);
    EXPECT_EQ(VnTestShotAllowance(320 * 180, 200), 570u); // 57600 pixels: 57 whole thousands, 570 at most
    for (const VnTestShot& shot : kActShots) {
        SCOPED_TRACE(shot.pcShot);
        EXPECT_TRUE(std::ifstream(std::string(VN_TEST_SOURCE_ROOT) + "/tests/app/" + shot.pcShot + ".png").good());
        EXPECT_EQ(std::count_if(std::begin(kActShots), std::end(kActShots),
                                [&](const VnTestShot& other) { return std::strcmp(other.pcShot, shot.pcShot) == 0; }),
                  1);
    }
}
