// The drive mode ("-Drive"): the test track of Data/Prototype/Vehicles and a
// car on it in the physics world, stepped every frame; the keyboard or the
// first pad drives (VehicleDriverControls), R puts the car back at the start,
// and the window's camera chases the car. Track and car are drawn through the
// debug manager: the track's cells in a checker, the car's body box and its
// wheels.
#pragma once

#include <memory>

#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

class VehicleBody;
class VehicleTrack;
class VnSgRigidBodyNode;
class Halvix_Application;
class VnCollObject_Mesh;

class VnDriveMode : public VnManagerBase
{
public:
    // The track document, relative to the data folder.
    static constexpr const char* kTrackPath = "Data/Prototype/Vehicles/TestTrack.xml";

    VnDriveMode();
    ~VnDriveMode() override;

    void Update() override;
    void Render() override;

    // Builds track and car in the physics manager; false (with one message) when the track is refused.
    bool Start(const char* pcTrackPath);
    // The car at the track's start, standing, facing +Z.
    void PutCarAtStart();
    // One frame: the driver's inputs, the physics world advanced by fSeconds, the chase camera.
    void Step(float fSeconds);
    bool IsStarted() const { return m_bStarted; }
    // The update starts the mode once this program's start-up is done (none: at the first update).
    const Halvix_Application* m_pApplication = nullptr;
    VehicleBody* GetCar() const { return m_pCar.get(); }
    // Where the chase camera stands and what it looks at.
    const VnVector4& GetCameraPosition() const { return m_vEye; }
    const VnVector4& GetCameraTarget() const { return m_vLook; }

    // Track and car leave the physics world (the program's shut-down, before the managers close).
    void Stop();

private:
    void PlaceCamera(float fSeconds, bool bSnap);

    bool m_bStarted = false;
    bool m_bRefused = false;
    std::unique_ptr<VehicleTrack> m_pTrack;
    VnNodeRef m_mesh;
    std::unique_ptr<VnSgRigidBodyNode> m_pGround;
    std::unique_ptr<VehicleBody> m_pCar;
    VnVector4 m_vEye{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vLook{0.0f, 0.0f, 0.0f, 0.0f};
};
