// What the vehicle tests share: the test track, cars built on it and stepped, and small builders of
// wheels, engines and parameter files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "physics/VnContactManifold.h"
#include "physics/vehicles/TyreModel.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleDriverControls.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleRecording.h"
#include "platform/files/VnFileManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"
#include "tests/physics/test_track_cars.h"
#include "tests/physics/test_vehicle_track.h"
#include "tests/support/engine/VnTestStandIn.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestWholeFile.h"

// Lets a vehicle test set the inputs of a car by hand and read back what came out. Track builds
// the ground before a test runs, while the wheel, keyboard and pad types take forces and button
// states straight from the test instead of working them out or polling a device. The listeners and
// ScreenLog keep what the vehicle code reports or draws, for checks after the stepping. Displays
// puts one ScreenLog behind both drawing seams for the length of a test.
constexpr float kStep = 1.0f / 60.0f;

struct Track : VnTestTrackCars
{
    // A fixture derived from Track that has its own SetUp must call this one, or the track is not
    // built.
    void SetUp() override { track.Build(manager, 60, -60.0f, -60.0f, true); }
    // Writes the running flag and the state together, so the engine counts as running without
    // going through a start. The car must already have an engine, as the pointer is used
    // unchecked.
    static void StartEngine(VehicleBody& car)
    {
        car.m_pEngine->SetRunning(1);
        car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
    }
};

// A car standing at the origin, named "RedCar".
inline std::unique_ptr<VehicleBody> RedCar()
{
    std::unique_ptr<VehicleBody> car = VnTestMakeCar(0, 0, 0);
    car->name = "RedCar";
    return car;
}

// The recording started with room for uiRoom frames, uiFrames of them taken, then saved under pcSaveAs when one is
// given. Call with ASSERT_NO_FATAL_FAILURE.
inline void RecordFrames(VehicleRecording& rRecording, uint32_t uiRoom, uint32_t uiFrames,
                         const char* pcSaveAs = nullptr)
{
    // A failed ASSERT_TRUE returns from this helper alone. Without the wrapper the calling test
    // would carry on with a recording that is not started, too short or not saved.
    ASSERT_TRUE(rRecording.Start(uiRoom));
    for (uint32_t i = 0; i < uiFrames; ++i) ASSERT_TRUE(rRecording.RecordStep());
    if (pcSaveAs) {
        ASSERT_TRUE(rRecording.Save(pcSaveAs));
    }
}

// A wheel whose slip forces are told, not worked out.
struct ToldSlipWheel : VehicleWheel
{
    float fSide = 0.0f, fForward = 0.0f;
    void ComputeForces() override
    {
        // Clearing these two leaves the told slip forces as the only non-zero ones set here. The
        // told values stay in force for later calls until the test changes them.
        m_fLateralForce = m_fLongitudinalForce = 0.0f;
        m_fSideSlipForce = fSide;
        m_fForwardSlipForce = fForward;
    }
};

// Entry i of at and entry i of normals belong to the same contact. Both are stored as copies,
// because the arguments are references into the caller's data.
struct HeardContacts : VehicleListener
{
    std::vector<VnVector4> at, normals;
    int32_t OnContact(VnSgBodyNode*, VnVector4& p, VnVector4& n, const VnCollisionTriangle*) override
    {
        at.push_back(p);
        normals.push_back(n);
        return 0;
    }
};

struct ParamsFile : ::testing::Test
{
    VnTestUserHome home;
    std::string Path(const char* pcName) const { return home.Path() + "/" + pcName; }
    // The file's text without its saved-on comment (which holds the time).
    static std::string Text(VehicleBody& car)
    {
        VnString text;
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_TRUE(VehicleParams::WriteText(car, text));
        std::string out = text.GetCStr();
        const size_t uiStart = out.find("<!-- Vornic Xml File Saved On");
        // Erases up to the line feed but keeps it, so two texts written at different times can be
        // compared. With no line feed after the comment, the count becomes huge and erase stops at
        // the end of the text.
        if (uiStart != std::string::npos) out.erase(uiStart, out.find('\n', uiStart) - uiStart);
        return out;
    }
    // Changes the first match only, in its own copy of the text. If from is missing, the test is
    // marked as failed and the text comes back unchanged, so a misspelt pattern does not pass
    // unnoticed.
    static std::string Replace(std::string text, const std::string& from, const std::string& to)
    {
        const size_t i = text.find(from);
        EXPECT_NE(i, std::string::npos) << from;
        if (i != std::string::npos) text.replace(i, from.size(), to);
        return text;
    }
};

// Held and pressed are separate arrays: Hold does not mark a key as pressed, nor Press as held. A
// test that needs both must call both.
struct Keys : VnInputKeyboard
{
    void Hold(uint32_t uiKey) { m_auiCurrent[uiKey] = 1; }
    void Press(uint32_t uiKey) { m_auiPressedKeys[uiKey] = 1; }
};
struct Pad : VnInputDevice
{
    Pad() : VnInputDevice(VN_INPUT_GAMEPAD) {}
    void SetUpMaps() override {}
    // Left empty so that polling does not overwrite the state a test has set.
    void Poll() override {}
    // Replaces the whole held mask: a second call drops buttons that it does not name again.
    void Set(uint32_t uiHeld, float fStickX)
    {
        m_uiHeld = uiHeld;
        m_afChannels[VN_IC_LAX] = fStickX;
    }
    void Press(uint32_t uiPressed) { m_uiPressed = uiPressed; }
};

// The overlay's text calls and the debug lines' screen calls, as drawn.
struct ScreenLog : VnOverlayServices, VnDebugLineDrawer
{
    struct Line
    {
        float x, y;
        uint32_t colour;
        std::string text;
    };
    // The text is copied, so a line can still be read after the caller's buffer has changed.
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int, const char* pcText, int) override
    {
        lines.push_back({at.x, at.y, uiColour, pcText});
    }
    void DrawRect2D(uint32_t, float x0, float y0, float x1, float y1) override { rects.push_back({x0, y0, x1, y1}); }
    // Gives the first line drawn that begins with pcStart, or null. Searching backwards from
    // position 0 can match only at the start of the text. The pointer is good until the next text
    // is drawn, as growing the vector may move its lines.
    const Line* Find(const char* pcStart) const
    {
        for (const Line& l : lines)
            if (l.text.rfind(pcStart, 0) == 0) return &l;
        return nullptr;
    }
    std::vector<Line> lines;
    std::vector<std::vector<float>> rects;
};

struct Displays : ::testing::Test
{
    ScreenLog log;
    void SetUp() override
    {
        VnSeams::SetOverlay(&log);
        VnSeams::SetDebugLines(&log);
    }
    // Runs before log is destroyed with the fixture, so the seams do not keep a pointer to it.
    void TearDown() override { VnSeams::ResetAll(); }
};

// Contacts and steps are counted apart: two contacts within one step give contacts 2 and steps 1.
struct ContactCount : VehicleListener
{
    int32_t OnContact(VnSgBodyNode*, VnVector4&, VnVector4&, const VnCollisionTriangle*) override
    {
        ++contacts;
        return 0;
    }
    void OnPreStep(float) override { ++steps; }
    int contacts = 0;
    int steps = 0;
};
