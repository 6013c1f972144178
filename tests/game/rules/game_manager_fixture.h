// What the game manager's tests share: the manager in a temporary profile folder, and the files it writes.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnLibraryServices.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGameMessageHandler.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameOptions.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnReleasedEpisodes.h"
#include "game/rules/VnSubtitleOptions.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace fs = std::filesystem;

// The managers an application made from the registry go with the test however it ends: left alive, they stay
// the instances (the game's, the narrative's), and a later test's own managers are not.
struct TypesEndWithTheTest
{
    std::unique_ptr<VnApplication>& app;
    ~TypesEndWithTheTest()
    {
        if (app) VnTestRegistryEnd(app.get());
    }
};

// The audio manager of the core's, platform's, audio's and rules' types made into app (which the test ends with
// TypesEndWithTheTest); null, and a failure, when none was made.
inline VnAudioManagerBase* StartWithAudio(std::unique_ptr<VnApplication>& app)
{
    const int iMade = VnTestStartTypes(
        app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterAudioTypes, VnRegisterGameRulesTypes});
    EXPECT_GT(iMade, 0);
    return iMade > 0 ? VnAudioManagerBase::GetInstance() : nullptr;
}

// A provider a test installed is taken out again when the test leaves early: one left installed, gone with the
// test, would be called by every later test of the program.
inline void InstallThenLeaveEarly()
{
    struct PauseMenu final : VnGameScreenManagersStandIn
    {
        bool IsPauseMenuOpen() override { return true; }
    } screens;
    const VnTestInstalled<VnGameScreenManagers> installed(screens);
    ASSERT_TRUE(VnGameScreenManagers::GetInstance().IsPauseMenuOpen());
    FAIL() << "left early";
}

// Each option as read back: mouse X and Y inverted, sensitivity, tutorials, the music, effects and speech
// volumes, subtitles.
struct OptionValues
{
    int iInvertX, iInvertY, iSensitivity, iTutorials;
    float fMusic, fEffects, fSpeech;
    int iSubtitles;
};

inline void ExpectOptions(const char* pcWhat, const VnGameOptions& options, const OptionValues& want)
{
    SCOPED_TRACE(pcWhat);
    EXPECT_EQ(options.GetInvertMouseX(), want.iInvertX);
    EXPECT_EQ(options.GetInvertMouseY(), want.iInvertY);
    EXPECT_EQ(options.GetMouseSensitivity(), want.iSensitivity);
    EXPECT_EQ(options.GetTutorialsOn(), want.iTutorials);
    EXPECT_EQ(options.GetVolume(VnGameOptions::MUSIC), want.fMusic);
    EXPECT_EQ(options.GetVolume(VnGameOptions::EFFECTS), want.fEffects);
    EXPECT_EQ(options.GetVolume(VnGameOptions::SPEECH), want.fSpeech);
    EXPECT_EQ(options.GetSubtitleType(), want.iSubtitles);
}
