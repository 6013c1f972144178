// Movie nodes: playing triggers the play target found by name, stopping
// stop-triggers the stop target, the player interface gets every call, and
// without a player or with movies switched off the game simply goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnMovie.h"
#include "test_movie_fixture.h"

namespace
{
// A scene node that counts its triggers.
class CountingTarget : public VnSgNode
{
    VN_DECLARE_TYPE(CountingTarget)

public:
    // The new total is the answer, so a caller gets a non-zero result from the first trigger on.
    int Trigger() override { return ++m_iTriggers; }
    int StopTrigger() override { return ++m_iStopTriggers; }
    int m_iTriggers = 0;
    int m_iStopTriggers = 0;
};

// Stands in for a real player: it counts the calls it gets and answers from fields a test sets
// beforehand, so a test can steer what the movie node reads back.
class FakePlayer : public VnMoviePlayer
{
public:
    // Bits are only added to the caller's flags, never cleared. An answer of 0 tells the movie
    // node that the movie has ended.
    int Update(uint32_t& uiFlags) override
    {
        ++m_iUpdates;
        uiFlags |= m_uiSetOnUpdate;
        return m_iUpdateAnswer;
    }
    // Name and words are copied, as both arguments belong to the caller. One entry is added per
    // call, so the size of m_loaded is also the number of loads.
    int Load(const VnMoviePlayWords& rWords, const char* pcFile) override
    {
        m_loaded.push_back(pcFile);
        m_LastWords = rWords;
        return 1;
    }
    int Stop() override { return ++m_iStops; }
    int Pause() override { return ++m_iPauses; }
    int Play() override
    {
        ++m_iPlays;
        return 1;
    }
    // Until m_bStatistics is set the answer is 0 and the caller's struct stays untouched.
    int GetStatistics(VnMovieStatistics& out) override
    {
        if (!m_bStatistics) return 0;
        out = m_Stats;
        return 1;
    }
    // The player is destroyed by the movie that owns it and cannot be asked afterwards, so it
    // reports through a flag outside itself. That flag must outlive the player.
    ~FakePlayer() override
    {
        if (m_pbDestroyed) *m_pbDestroyed = true;
    }
    bool* m_pbDestroyed = nullptr;
    int m_iUpdates = 0, m_iStops = 0, m_iPauses = 0, m_iPlays = 0;
    int m_iUpdateAnswer = 1;
    uint32_t m_uiSetOnUpdate = 0;
    std::vector<std::string> m_loaded;
    VnMoviePlayWords m_LastWords;
    bool m_bStatistics = false;
    VnMovieStatistics m_Stats;
};

// Gives each test two named targets, a definition that names both, and one movie made from it. The
// movie starts without a player; a test that wants one calls AttachPlayer.
class MovieTest : public vnmovietest::RegistryTest
{
protected:
    // Managers are made after the types, so the movie manager is passed as the address of its
    // instance pointer, which need not be set yet.
    void AddTestTypes() override
    {
        VnTypeRecord::AddNodeType(&CountingTarget::ms_pTypeRecord, "CountingTarget", &VnSgNode::ms_pTypeRecord,
                                  VN_CLASSID("VTCT"), &VnMovieManager::ms_pInstance, 0, &CountingTarget::CreateObject);
    }
    void SetUp() override
    {
        // Must come first: the base makes the registry and the managers that the rest of this
        // function uses.
        RegistryTest::SetUp();
        m_pManager = VnMovieManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        // With this bit clear the movie refuses Play, Stop and Pause, so it is set here for the
        // tests and cleared only where the refusal itself is tested.
        m_pManager->SetBaseFlagBits(VN_BF_ENABLED);
        m_door = MakeTarget("Door");
        m_exit = MakeTarget("Exit");
        // The definition is given names, not nodes. The nodes behind them are found later and then
        // held by the definition.
        m_definition = new VnDefMovieNode();
        m_definition->SetPlayTargetName("Door");
        m_definition->SetStopTargetName("Exit");
        m_movie = MakeMovie();
    }
    void TearDown() override
    {
        // The movie goes before its definition, and Cleanup makes the definition let go of Door
        // and Exit. All node refs have to be gone before the base ends the registry their types
        // belong to.
        m_movie = nullptr;
        m_definition->Cleanup();
        m_definition = nullptr;
        m_door = nullptr;
        m_exit = nullptr;
        RegistryTest::TearDown();
    }
    // Adds the node to the movie manager under its name, so that a definition can find it by that
    // name.
    VnTNodeRef<CountingTarget> MakeTarget(const char* pcName)
    {
        VnTNodeRef<CountingTarget> target(new CountingTarget());
        target->SetName(pcName);
        EXPECT_EQ(m_pManager->AddSgNode(target), 1);
        return target;
    }
    // CreateInstance hands back a plain scene node. The cast gives null for any other node type,
    // which the check reports without stopping the test, so a caller may get an empty ref.
    VnTNodeRef<VnSgMovieNode> MakeMovie()
    {
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(m_definition->CreateInstance(instance, 0, "Movie", nullptr, 0), 1);
        VnTNodeRef<VnSgMovieNode> movie(dynamic_cast<VnSgMovieNode*>(instance.Get()));
        EXPECT_TRUE(movie);
        return movie;
    }

    VnMovieManager* m_pManager = nullptr;
    VnTNodeRef<CountingTarget> m_door, m_exit;
    VnTNodeRef<VnDefMovieNode> m_definition;
    VnTNodeRef<VnSgMovieNode> m_movie;
    // The movie owns its player once attached; the test keeps a pointer to look at it.
    std::unique_ptr<FakePlayer> m_owned = std::make_unique<FakePlayer>();
    // Bound to the object, not to the pointer: it stays valid when AttachPlayer moves m_owned and
    // dangles once the movie destroys the player. m_owned must stay declared above it, as members
    // are initialised in order of declaration.
    FakePlayer& m_player = *m_owned;
    // For one call per test: the move leaves m_owned null, so a second call would hand over a null
    // player.
    void AttachPlayer() { m_movie->SetPlayer(std::move(m_owned)); }
};

TEST_F(MovieTest, InstanceBelongsToItsDefinitionAndStartsQuiet)
{
    ASSERT_EQ(m_definition->GetInstanceCount(), 1u);
    EXPECT_EQ(m_definition->GetInstances()[0], m_movie.Get());
    EXPECT_EQ(m_movie->GetMovieDefinition(), m_definition.Get());
    EXPECT_EQ(m_movie->GetMovieFlags(), 0u);
    EXPECT_EQ(m_movie->GetPlayer(), nullptr);
    EXPECT_EQ(m_movie->IsPlaying(), 0);
}

// An answer of 0 from Play means that no movie runs, not that nothing happened: Door is triggered
// all the same. Stop and Pause do their part without a player and answer 1. Checking the other
// target each time catches a swap of the two names.
TEST_F(MovieTest, WithoutAPlayerPlayTriggersTheTargetAndReportsNoMovie)
{
    EXPECT_EQ(m_movie->Play(), 0);
    EXPECT_EQ(m_door->m_iTriggers, 1);
    EXPECT_EQ(m_exit->m_iTriggers, 0);
    EXPECT_EQ(m_movie->Stop(), 1);
    EXPECT_EQ(m_exit->m_iStopTriggers, 1);
    EXPECT_EQ(m_door->m_iStopTriggers, 0);
    EXPECT_EQ(m_movie->Pause(), 1);
    EXPECT_EQ(m_movie->GetMovieFlags() & VN_MOVIE_PAUSED, VN_MOVIE_PAUSED);
    // No file: the load is refused, but the loaded bit is set.
    EXPECT_EQ(m_movie->Load(), 0);
    EXPECT_EQ(m_movie->GetMovieFlags() & VN_MOVIE_LOADED, VN_MOVIE_LOADED);
}

TEST_F(MovieTest, DisabledManagerRefusesEveryOperation)
{
    m_pManager->ClearBaseFlagBits(VN_BF_ENABLED);
    // Player, file and targets are all in place, so the cleared bit is the only reason left for a
    // refusal.
    AttachPlayer();
    m_definition->SetMovieFileName("intro.bik");
    EXPECT_EQ(m_movie->Play(), 0);
    EXPECT_EQ(m_movie->Stop(), 0);
    EXPECT_EQ(m_movie->Pause(), 0);
    m_movie->Update();
    EXPECT_EQ(m_door->m_iTriggers, 0);
    EXPECT_EQ(m_exit->m_iStopTriggers, 0);
    // The counters only rise from 0, so a sum of 0 proves that each of them is 0.
    EXPECT_EQ(m_player.m_iPlays + m_player.m_iStops + m_player.m_iPauses + m_player.m_iUpdates, 0);
    EXPECT_EQ(m_movie->GetMovieFlags(), 0u);
}

TEST_F(MovieTest, PlayerGetsTheDefinitionsPlayWordsAndFile)
{
    m_definition->SetMovieFileName("Movies/intro.bik");
    // Both values must pass from the definition through the movie to the player. 0.5 is exact in
    // binary, so the float can be compared for equality.
    m_definition->m_PlayWords.m_iFirstFrame = 7;
    m_definition->m_PlayWords.m_fPlayRate = 0.5f;
    AttachPlayer();

    EXPECT_EQ(m_movie->Play(), 1);
    EXPECT_EQ(m_door->m_iTriggers, 1);
    ASSERT_EQ(m_player.m_loaded.size(), 1u);
    EXPECT_EQ(m_player.m_loaded[0], "Movies/intro.bik");
    EXPECT_EQ(m_player.m_LastWords.m_iFirstFrame, 7);
    EXPECT_EQ(m_player.m_LastWords.m_fPlayRate, 0.5f);
    EXPECT_EQ(m_player.m_iPlays, 1);
    EXPECT_EQ(m_movie->GetPlayWords().m_iFirstFrame, 7);

    // The player reports playing: a second Play neither triggers nor loads again.
    m_player.m_uiSetOnUpdate = VN_MOVIE_PLAYING;
    // The fake adds only the playing bit, so the updated bit checked next comes from the movie
    // node itself.
    m_movie->Update();
    EXPECT_EQ(m_movie->GetMovieFlags() & (VN_MOVIE_PLAYING | VN_MOVIE_UPDATED), VN_MOVIE_PLAYING | VN_MOVIE_UPDATED);
    EXPECT_EQ(m_movie->IsPlaying(), 1);
    EXPECT_EQ(m_movie->Play(), 1);
    EXPECT_EQ(m_door->m_iTriggers, 1);
    EXPECT_EQ(m_player.m_loaded.size(), 1u);
    // The player itself does get the second Play, its count going from 1 to 2, while trigger and
    // load counts stay at 1.
    EXPECT_EQ(m_player.m_iPlays, 2);

    // Pause, then Play clears the paused bit.
    EXPECT_EQ(m_movie->Pause(), 1);
    EXPECT_EQ(m_player.m_iPauses, 1);
    EXPECT_NE(m_movie->GetMovieFlags() & VN_MOVIE_PAUSED, 0u);
    m_movie->Play();
    EXPECT_EQ(m_movie->GetMovieFlags() & VN_MOVIE_PAUSED, 0u);
}

TEST_F(MovieTest, MovieThatEndsStopsItself)
{
    m_definition->SetMovieFileName("intro.bik");
    AttachPlayer();
    m_movie->Play();
    // The fake sets no playing bit in this test, so it is set by hand; the movie must count as
    // playing before it can end.
    m_movie->SetMovieFlags(m_movie->GetMovieFlags() | VN_MOVIE_PLAYING);
    // From here the player reports the end. The next Update has to stop the player, stop-trigger
    // Exit and drop the playing state, with no call to Stop from the test.
    m_player.m_iUpdateAnswer = 0;
    m_movie->Update();
    EXPECT_EQ(m_player.m_iStops, 1);
    EXPECT_EQ(m_exit->m_iStopTriggers, 1);
    EXPECT_EQ(m_movie->IsPlaying(), 0);
}

TEST_F(MovieTest, TargetsAreFoundByNameOnceAndHeld)
{
    m_movie->Play();
    ASSERT_EQ(m_door->m_iTriggers, 1);
    // Held after the first find: a rename does not lose the target.
    m_door->SetName("Renamed");
    // No player has set the playing bit, so this Play triggers again and the count goes from 1 to
    // 2.
    m_movie->Play();
    EXPECT_EQ(m_door->m_iTriggers, 2);
    EXPECT_EQ(m_definition->ResolvePlayTarget().Get(), m_door.Get());

    // A definition naming nothing, or a node that does not exist, triggers nothing.
    VnTNodeRef<VnDefMovieNode> other(new VnDefMovieNode());
    // Only the play target gets a name, one that no node has. The stop target stays unnamed, so
    // one definition covers both cases.
    other->SetPlayTargetName("Nowhere");
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(other->CreateInstance(instance, 0, "Other", nullptr, 0), 1);
    auto* pOther = dynamic_cast<VnSgMovieNode*>(instance.Get());
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->Play(), 0);
    EXPECT_EQ(pOther->Stop(), 1);
    EXPECT_FALSE(other->ResolvePlayTarget());
    EXPECT_FALSE(other->ResolveStopTarget());
    instance = nullptr;
    other->Cleanup();

    // Empty names: nothing is looked up, Play and Stop still succeed.
    m_definition->Cleanup();
    // The new movie comes from the cleaned definition, whose names are now empty. Door keeps its 2
    // triggers from above, and Exit has never been stop-triggered.
    m_movie = MakeMovie();
    EXPECT_EQ(m_movie->Play(), 0);
    EXPECT_EQ(m_movie->Stop(), 1);
    EXPECT_EQ(m_door->m_iTriggers, 2);
    EXPECT_EQ(m_exit->m_iStopTriggers, 0);
}

TEST_F(MovieTest, CleanupDropsTargetsAndNames)
{
    m_movie->Play();
    m_movie->Stop();
    // Taken after Play and Stop, when the definition has found and holds both targets. Others hold
    // refs too, so the check is for a drop of exactly one and not for a fixed count.
    const uint32_t uiDoorRefs = m_door->GetRefCount();
    const uint32_t uiExitRefs = m_exit->GetRefCount();
    m_movie = nullptr;
    // TearDown calls Cleanup on this definition again, so it has to bear being repeated.
    m_definition->Cleanup();
    EXPECT_EQ(m_door->GetRefCount(), uiDoorRefs - 1);
    EXPECT_EQ(m_exit->GetRefCount(), uiExitRefs - 1);
    EXPECT_STREQ(m_definition->GetPlayTargetName(), "");
    EXPECT_STREQ(m_definition->GetStopTargetName(), "");
}

TEST_F(MovieTest, CleanupDestroysTheAttachedPlayerAndLeavesTheBaseState)
{
    bool bDestroyed = false;
    m_player.m_pbDestroyed = &bDestroyed;
    AttachPlayer();
    // Destroys the fake, so m_player must not be touched below this line.
    m_movie->Cleanup();
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(m_movie->GetPlayer(), nullptr);
    // Without its player the node keeps only the base's state.
    m_definition->SetMovieFileName("intro.bik");
    EXPECT_EQ(m_movie->Load(), 0);
    EXPECT_EQ(m_movie->Pause(), 1);
    EXPECT_NE(m_movie->GetMovieFlags() & VN_MOVIE_PAUSED, 0u);
}

TEST_F(MovieTest, HeaderMakesAMovieDefinition)
{
    VnDefMovieHeader header;
    header.m_name = "Intro";
    EXPECT_EQ(header.m_cDefClassId, VN_CLASSID("VMOD"));
    // The id is changed from its default before the node is made; the cast below shows that this
    // id gives a movie definition too.
    header.m_cDefClassId = VN_CLASSID("VMOB");
    header.CreateDefNode();
    VnDefMovieNode* pDef = dynamic_cast<VnDefMovieNode*>(header.GetDefinition());
    ASSERT_NE(pDef, nullptr);
    EXPECT_STREQ(pDef->GetName(), "Intro");
    EXPECT_EQ(pDef->GetManager(), m_pManager);
}

// The overlay's screen texts: colour, place, text and glyph count.
class MovieOverlay : public VnOverlayServices
{
public:
    // Keeps the last line only, with m_uiCount telling how many came. The text is copied, as the
    // pointer belongs to the caller.
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int, const char* pcText, int iGlyphs) override
    {
        m_uiColour = uiColour;
        m_At = at;
        m_Line = pcText;
        m_iGlyphs = iGlyphs;
        ++m_uiCount;
    }
    uint32_t m_uiColour = 0;
    VnVector4 m_At;
    std::string m_Line;
    int m_iGlyphs = 0;
    uint32_t m_uiCount = 0;
};

TEST_F(MovieTest, DebugLineShowsThePlayersStatistics)
{
    AttachPlayer();
    MovieOverlay overlay;
    // The overlay is a local of this test, so it must be removed before the test returns. The
    // checks up to then are EXPECTs, which do not leave early.
    VnSeams::SetOverlay(&overlay);
    m_movie->DebugRender(); // no statistics: no line
    EXPECT_EQ(overlay.m_uiCount, 0u);

    // Frames 50 - 48 give the 2 after lf#-f#. Time 2.0 x rate 25.0 is the 50 after nf, and frame
    // 48 lies 2 below it, hence the delta of -2. The last time is above 2^32, so a cut to 32 bits
    // would show.
    m_player.m_bStatistics = true;
    m_player.m_Stats.m_fTime = 2.0f;
    m_player.m_Stats.m_fPlayRate = 25.0f;
    m_player.m_Stats.m_iFrame = 48;
    m_player.m_Stats.m_iLastFrame = 50;
    m_player.m_Stats.m_iSkipCount = 3;
    m_player.m_Stats.m_iLastTime = 123456789012LL;
    m_movie->DebugRender();
    // A line longer than the 249-character buffer is cut to 248.
    m_player.m_Stats.m_fTime = 1e37f;
    // 1e37 x 30 is 3e38, just below the largest float, so the product prints as a long number and
    // not as inf. The frames differ by 2000000000, which still fits a signed 32-bit integer.
    m_player.m_Stats.m_fPlayRate = 30.0f;
    m_player.m_Stats.m_iFrame = -1000000000;
    m_player.m_Stats.m_iLastFrame = 1000000000;
    m_player.m_Stats.m_iSkipCount = -1000000000;
    m_player.m_Stats.m_iLastTime = INT64_MAX;
    MovieOverlay longOverlay;
    VnSeams::SetOverlay(&longOverlay);
    m_movie->DebugRender();
    VnSeams::RemoveOverlay(&longOverlay);
    VnSeams::RemoveOverlay(&overlay);
    EXPECT_EQ(overlay.m_uiCount, 1u);
    EXPECT_EQ(overlay.m_Line, "nt=2.000000 fps=25.000000 f#=48 lf# 50 lf#-f#=2 (nf 50.000000) (delta -2.000000) "
                              "(skip=3) llt=123456789012");
    // The length of the line above, without a terminating null.
    EXPECT_EQ(overlay.m_iGlyphs, 106);
    EXPECT_EQ(overlay.m_uiColour, 0xFFFF00FFu);
    EXPECT_EQ(overlay.m_At.x, 10.0f);
    EXPECT_EQ(overlay.m_At.y, 10.0f);
    EXPECT_EQ(overlay.m_At.z, 0.1f);
    EXPECT_EQ(longOverlay.m_Line.size(), 248u);
    EXPECT_EQ(longOverlay.m_iGlyphs, 248);
}
} // namespace
