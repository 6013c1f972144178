// What stops her in act 2: the outer walls, the crates and the brazier, the lock's post and the keys'
// crate from every side, the basin's rim and walls met slantwise, and the README's way along the west wall.
#include "tests/app/act2_play_fixture.h"

// The camp's outer walls, its crates and its brazier hold walkers: W held from 1.5 to 3 m before each, walking
// straight at it towards a point 6 m past its face, she stops before that face (she walked through the crates and
// the brazier, and through the outer walls out of the camp, falling off the world).
TEST_F(ActTwoPlay, TheOuterWallsTheCratesAndTheBrazierStopHer)
{
    struct Block
    {
        const char* pcName;
        float x, z;   // where she starts
        float dx, dz; // the way she walks
        float fFace;  // how far ahead of the start the face stands
    };
    const Block aBlocks[] = {
        {"the west crate for cover", -3.0f, 4.5f, 0.0f, 1.0f, 1.75f},
        {"the east crate for cover", 2.5f, 8.0f, 0.0f, 1.0f, 2.25f},
        {"the key's crate", -8.0f, 21.0f, 0.0f, 1.0f, 2.5f},
        {"the brazier", -4.0f, 1.5f, 0.0f, 1.0f, 2.1f},
        {"the west wall (x -10)", -7.5f, 12.0f, -1.0f, 0.0f, 2.5f},
        {"the east wall (x 10)", 7.5f, 0.0f, 1.0f, 0.0f, 2.5f},
        {"the south wall (z -4)", -6.0f, -1.5f, 0.0f, -1.0f, 2.5f},
    };
    // Frames of 1/30 s whatever the machine's load: on the machine's clock a loaded machine's long frames (and on a
    // quick one, short frames) made "held" mean something else each run.
    vn_test_act::SteadyClock clock;
    WalkingAct act;
    ASSERT_TRUE(act.Start());
    VnTestSceneProgram& program = act.program;
    Halvix_Application& app = program.App();
    for (const Block& block : aBlocks) {
        SCOPED_TRACE(block.pcName);
        VnTestWalkUp walk;
        const float fPast = block.fFace + 6.0f;
        walk.Begin(app, Facing(block.x, block.z, block.dx, block.dz),
                   VnVector4(block.x + block.dx * fPast, 0.0f, block.z + block.dz * fPast, 1.0f), 0.2f, 1500);
        // Half a second without coming nearer once she has set off: she is held.
        walk.EndWhenHeldFor(15);
        float fMost = 0.0f; // the farthest she came along the way
        walk.Run(
            app, [&] { vn_test_act::SteadyClock::Frame(program); }, VnTestWalkUp::LOOK_THEN_STEP,
            [&] {
                const VnVector4 at = Place(app, "HeroBody:0");
                fMost = std::max(fMost, (at.x - block.x) * block.dx + (at.z - block.z) * block.dz);
            });
        vn_test_act::SteadyClock::Frame(program);
        vn_test_act::SteadyClock::Frame(program);
        EXPECT_GT(fMost, 0.5f) << "she did not walk";
        EXPECT_LT(fMost, block.fFace);
    }
}

// The lock's post and the key's crate answer from every side she can reach (their field is the default 360
// degrees): she walks up to each from every side that is open, with W alone and the view put behind her as she
// sets off, to within 1.25 m of its middle, and there the object is in her focus, the HUD shows its prompt, and Q
// reaches the act's script: at the lock (no key yet) she says the lock will not turn, at the crate she takes the
// key. (The post stands 0.25 m from the cell wall: its north side is closed; south of it lies the basin, so she
// comes from the south only from the 1.25 m strip between them.) While the side an object is seen from was judged
// from the world's origin (the camera manager holds no camera between frames), the post answered from the south
// alone and the crate from the south and east: the sides towards the origin.
TEST_F(ActTwoPlay, TheLocksPostAndTheKeysCrateAnswerFromEverySideSheCanReach)
{
    struct Approach
    {
        const char* pcSide;
        const char* pcInteractable;
        float x, z;   // the object's place
        float sx, sz; // where she starts, facing it
    };
    const Approach aApproaches[] = {
        {"the post from the west", "LockSocket:0", 2.2f, 29.4f, 0.2f, 29.4f},
        {"the post from the east", "LockSocket:0", 2.2f, 29.4f, 4.2f, 29.3f},
        {"the post from the south", "LockSocket:0", 2.2f, 29.4f, 2.2f, 28.2f},
        {"the crate from the south", "CrateKey:0", -8.0f, 24.0f, -8.0f, 22.0f},
        {"the crate from the east", "CrateKey:0", -8.0f, 24.0f, -6.0f, 24.0f},
        {"the crate from the north", "CrateKey:0", -8.0f, 24.0f, -8.0f, 26.0f},
        {"the crate from the west", "CrateKey:0", -8.0f, 24.0f, -9.6f, 24.0f},
    };
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    // What each approach gave: "<focus> <prompt shown> <answered>", e.g. "CrateKey:0 1 1".
    std::vector<std::string> got(std::size(aApproaches));
    size_t uiAt = 0;
    int iFrames = 0, iLinesBefore = 0;
    enum
    {
        BEGIN,
        WALK,
        AT_IT,
        ANSWER
    } phase = BEGIN;
    VnTestWalkUp walk;
    WalkInto(2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        if (!pHero || !pScript) return true;
        ++iFrames;
        const Approach& a = aApproaches[uiAt];
        switch (phase) {
        case BEGIN: {
            // The act's opening lines queued first.
            if (iFrames < (uiAt == 0 ? 60 : 8)) return false;
            // The key back in the crate (each try there takes it): not taken, its interactable on again.
            lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
            lua_rawgeti(L, LUA_REGISTRYINDEX, pScript->GetEnvironmentRef());
            lua_pushboolean(L, 0);
            lua_setfield(L, -2, "KeyTaken");
            lua_pop(L, 1);
            if (VnNodeBase* pCrate = Find(app, "CrateKey:0")) pCrate->SetBaseFlagBits(VN_BF_ENABLED);
            const float dx = a.x - a.sx, dz = a.z - a.sz, fLength = std::sqrt(dx * dx + dz * dz);
            walk.Begin(app, Facing(a.sx, a.sz, dx / fLength, dz / fLength), VnVector4(a.x, 0.0f, a.z, 1.0f), 1.25f,
                       120);
            walk.EndWhenHeldFor(10);
            phase = WALK;
            return false;
        }
        case WALK:
            if (!walk.Step(app)) return false;
            iFrames = 0;
            phase = AT_IT;
            return false;
        case AT_IT: {
            if (iFrames < 6) return false;
            VnNodeBase* pFocus = pHero->Perception().GetFocusInteractable();
            VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance();
            got[uiAt] = std::string(pFocus ? pFocus->GetNameOrNoName() : "-") + " " +
                        std::to_string(pHud ? pHud->GetHud().m_bPromptShown : -1);
            if (LevelDistance(Place(app, "HeroBody:0"), VnVector4(a.x, 0.0f, a.z, 1.0f)) > 1.3f)
                got[uiAt] += " (not reached)";
            // Q: the interactable's message reaches the act's script.
            iLinesBefore = VnTestActPlay::LinesSaid();
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
            iFrames = 0;
            phase = ANSWER;
            return false;
        }
        case ANSWER: {
            if (iFrames == 1) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
            if (iFrames < 6) return false;
            const bool bCrate = std::strcmp(a.pcInteractable, "CrateKey:0") == 0;
            got[uiAt] += bCrate ? (ScriptGlobal(*pScript, "KeyTaken") == "true" ? " 1" : " 0")
                                : (VnTestActPlay::LinesSaid() - iLinesBefore == 1 ? " 1" : " 0");
            iFrames = 0;
            phase = BEGIN;
            return ++uiAt == std::size(aApproaches);
        }
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    for (size_t i = 0; i < std::size(aApproaches); ++i)
        EXPECT_EQ(got[i], std::string(aApproaches[i].pcInteractable) + " 1 1") << aApproaches[i].pcSide;
}

// Met slantwise, the basin's rim and the camp's walls turn her aside: she slides along them and walks on, as a
// player holding W expects, and the water still holds her. With W held from the start towards a place past the
// rim or the wall, she comes as far along it as worked out by hand. (She stopped dead wherever she touched the rim
// at a slant, 3 m short of the lock's post, and at the west wall after 1.8 m: the push out of the wall was taken
// from where the step had begun, which threw away the step's sideways part too. And the basin's impassable
// squares, flat under the water, pushed only upwards: the rim's own upright faces now turn her aside.)
TEST_F(ActTwoPlay, TheBasinsRimAndTheWallsMetSlantwiseTurnHerAlongThem)
{
    struct Way
    {
        const char* pcName;
        float x, z;    // where she starts
        float tx, tz;  // the place she walks towards
        float fReach;  // how near to it she must come
        float fMaxX;   // and how far east she may come (the rim at x 1.9)
        bool bReaches; // whether she comes within the reach
    };
    const Way aWays[] = {
        // 17 degrees off the rim's line: along it up to the strip south of the lock's post, whose middle is 0.15 m
        // west of the rim's corner and 1.25 m north: she stands at most 0.5 m (her width) + 0.3 from the post.
        {"up the basin's west rim to the lock's post", 1.0f, 25.0f, 2.2f, 29.4f, 0.9f, 1.9f, true},
        // 29 degrees off the wall's line: held 0.5 m off the wall (x -9.5), she comes within 4.75 m of the place 4 m
        // past it only beyond z 18.5, 8.5 m along the wall.
        {"up the west wall", -8.5f, 10.0f, -14.0f, 20.0f, 4.75f, 0.0f, true},
        // Straight at the rim, across the basin: she stays west of the rim.
        {"straight at the basin", -1.0f, 23.0f, 6.0f, 23.0f, 0.5f, 1.9f, false},
    };
    // Frames of 1/30 s whatever the machine's load: a loaded machine's long frames carried her a centimetre or two
    // up the rim before its face turned her.
    vn_test_act::SteadyClock clock;
    WalkingAct act;
    ASSERT_TRUE(act.Start());
    VnTestSceneProgram& program = act.program;
    Halvix_Application& app = program.App();
    for (const Way& way : aWays) {
        SCOPED_TRACE(way.pcName);
        VnTestWalkUp walk;
        const float dx = way.tx - way.x, dz = way.tz - way.z, fLength = std::sqrt(dx * dx + dz * dz);
        walk.Begin(app, Facing(way.x, way.z, dx / fLength, dz / fLength), VnVector4(way.tx, 0.0f, way.tz, 1.0f),
                   way.fReach, 1500);
        walk.EndWhenHeldFor(30);
        float fMostEast = -100.0f, fHighest = 0.0f;
        walk.Run(
            app, [&] { vn_test_act::SteadyClock::Frame(program); }, VnTestWalkUp::LOOK_THEN_STEP,
            [&] {
                const VnVector4 at = Place(app, "HeroBody:0");
                fMostEast = std::max(fMostEast, at.x);
                fHighest = std::max(fHighest, at.y);
            });
        const VnVector4 at = Place(app, "HeroBody:0");
        if (way.bReaches) {
            EXPECT_TRUE(walk.Reached()) << "held at " << at.x << " " << at.z;
        }
        EXPECT_LT(fMostEast, way.fMaxX) << "into the basin";
        EXPECT_LT(fHighest, 0.01f) << "lifted off the floor";
        vn_test_act::SteadyClock::Frame(program);
        vn_test_act::SteadyClock::Frame(program);
    }
}

// The way to the key's crate that the README gives: from the start west to the west wall first, south of the
// brazier, then north along the wall, past the sentry's back (it stands at (-6, 14) looking east), to the crate
// (-8, 24). Neither the sentry nor the patrol notices her, no alarm is raised, and Q there takes the key. Walked
// again from the start straight at the crate, she crosses in front of the sentry (1 m off it at z 14) and it
// notices her: the README's earlier "keep to the west wall" from the start's diagonal led there.
TEST_F(ActTwoPlay, TheReadmesWayAlongTheWestWallToTheKeysCrateIsUnseen)
{
    VnTestLogCapture capture;
    VnTestActPlay& play = OpenAct(kPlayWidth, kPlayHeight, VnTestSteadyAct{2});
    ASSERT_TRUE(play.IsReady());
    // Each leg: where she stands and faces as it begins ("here": where the last leg left her), where she walks.
    struct Leg
    {
        bool bFromStart;
        float dx, dz; // the way she faces
        float tx, tz; // the place walked to
    };
    const Leg aLegs[] = {{true, -1.0f, 0.0f, -8.8f, 0.0f},    // west to the wall
                         {false, 0.0f, 1.0f, -8.8f, 22.6f},   // north along it to the crate's south side
                         {true, -8.0f, 22.4f, -8.0f, 22.4f}}; // again, straight from the start
    uint32_t auiSentry[2] = {}, auiGuard[2] = {};
    bool abReached[3] = {};
    std::string keyTaken, alarms, ends;
    size_t uiLeg = 0;
    int iFrames = 0;
    enum
    {
        BEGIN,
        WALK,
        TAKE,
        COOL
    } phase = BEGIN;
    VnTestWalkUp walk;
    WalkInto(2, LeaveTheActAsItIs, [&](Halvix_Application& app) {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act2Script:0"));
        auto* pSentry = VnNodeAs<Corvane_SgMetramatActorNode>(Find(app, "Sentry:0"));
        auto* pGuard = VnNodeAs<Corvane_SgMetramanActorNode>(Find(app, "Guard:0"));
        if (!pScript || !pSentry || !pGuard) return true;
        ++iFrames;
        const int iRoute = uiLeg < 2 ? 0 : 1;
        auiSentry[iRoute] = std::max(auiSentry[iRoute], pSentry->AI().AlertLevel());
        auiGuard[iRoute] = std::max(auiGuard[iRoute], pGuard->AI().AlertLevel());
        switch (phase) {
        case BEGIN: {
            if (iFrames < 60) return false;
            const Leg& leg = aLegs[uiLeg];
            const VnVector4 here = Place(app, "HeroBody:0");
            const float x = leg.bFromStart ? 0.0f : here.x, z = leg.bFromStart ? 0.0f : here.z;
            const float fLength = std::sqrt(leg.dx * leg.dx + leg.dz * leg.dz);
            walk.Begin(app, Facing(x, z, leg.dx / fLength, leg.dz / fLength), VnVector4(leg.tx, 0.0f, leg.tz, 1.0f),
                       1.0f, 600);
            walk.EndWhenHeldFor(20);
            phase = WALK;
            return false;
        }
        case WALK:
            if (!walk.Step(app)) return false;
            abReached[uiLeg] = walk.Reached();
            {
                const VnVector4 at = Place(app, "HeroBody:0");
                ends += " (" + std::to_string(at.x) + ", " + std::to_string(at.z) + ") after " +
                        std::to_string(walk.Frames());
            }
            iFrames = 0;
            if (uiLeg == 1) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
                phase = TAKE;
                return false;
            }
            if (uiLeg == 2) return true;
            ++uiLeg;
            phase = BEGIN;
            return false;
        case TAKE:
            if (iFrames == 2) PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
            if (iFrames < 30) return false;
            keyTaken = ScriptGlobal(*pScript, "KeyTaken");
            alarms = ScriptGlobal(*pScript, "Alarms");
            // Back at the start; what she was seen by cools down (2 s) before the second walk.
            if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"))) pHero->PlaceAt(Facing(0, 0, 0, 1));
            iFrames = 0;
            phase = COOL;
            return false;
        case COOL:
            if (iFrames < 180) return false;
            uiLeg = 2;
            iFrames = 60;
            phase = BEGIN;
            return false;
        }
        return true;
    });
    ASSERT_TRUE(play.m_bReachedAct) << capture.GetText();
    EXPECT_TRUE(abReached[0]) << "the west wall";
    EXPECT_TRUE(abReached[1]) << "the crate:" << ends;
    EXPECT_EQ(keyTaken, "true");
    EXPECT_EQ(alarms, "0");
    EXPECT_EQ(auiSentry[0], 0u);
    EXPECT_EQ(auiGuard[0], 0u);
    // The straight way: the sentry notices her.
    EXPECT_GE(auiSentry[1], 1u);
}
