// The drive mode ("-Drive"): the test track of Data/Prototype/Vehicles and an
// arcade car (VehicleActorBody) on it in the physics world, which the physics
// manager steps every frame, with the parked cars the track names; the keyboard or the first pad
// drives (VehicleDriverControls), R puts the car back at the start, and the
// window's camera chases the car. A parked car the track names "Plain" is a
// plain simulated car (VehicleBody), made the same way by the manager's other
// factory. Each car is made by the physics manager
// from the car's model (TestCar.vpc beside the track: an instance of it in
// the window's scene, to which the car binds its wheels, from whose body it
// takes its collision box and on which it plays its reactions) and its
// parameter file (TestCar.xml; refused, the built-in values with a message),
// then placed on the ground. Without the model (none loaded, or it lacks its
// parts) a car is a built-in box, drawn through the debug manager. The
// track's walls are barriers (wall impacts), its ice walls slide a fast car
// along them, and a parked car is a car to hit and a barrier to be pushed
// off. The track is drawn through the debug manager as triangles in a
// checker, its walls as boxes.
#pragma once

#include <memory>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

class VehicleActorBody;
class VehicleBody;
class VehicleParams;
class VehicleTrack;
class VnSgRigidBodyNode;
class Halvix_Application;
class VnCollObject_Mesh;

class VnDriveMode : public VnManagerBase
{
public:
    // The track document, relative to the data folder.
    static constexpr const char* kTrackPath = "Data/Prototype/Vehicles/TestTrack.xml";
    static constexpr const char* kCarPath = "Data/Prototype/Vehicles/TestCar.xml";
    static constexpr const char* kModelPath = "Data/Prototype/Vehicles/TestCar.vpc";
    // The model's root definition and the prefix of its reactions' definitions ("TestCar_big_hit" ...).
    static constexpr const char* kModelRoot = "TestCar";

    VnDriveMode();
    ~VnDriveMode() override;

    void Update() override;
    void Render() override;

    // Builds track and cars in the physics manager; false (with one message)
    // when the track is refused. A refused car file leaves the cars on their
    // built-in values (one message); null reads none. The model is loaded
    // through the program's file manager; one that cannot be loaded leaves
    // the cars built-in boxes (one message); null loads none.
    bool Start(const char* pcTrackPath, const char* pcCarPath = nullptr, const char* pcModelPath = nullptr);
    // The car at the track's start, facing +Z, placed on the ground and reset.
    void PutCarAtStart();
    // One frame on a physics manager that does not step itself: the driver's inputs, the physics world
    // advanced by fSeconds, the chase camera.
    void Step(float fSeconds);
    bool IsStarted() const { return m_bStarted; }
    // The update starts the mode once this program's start-up is done (none: at the first update).
    const Halvix_Application* m_pApplication = nullptr;
    VehicleActorBody* GetCar() const { return m_pCar.get(); }
    // The parked arcade cars, in the track's order.
    size_t GetParkedCount() const { return m_parked.size(); }
    VehicleActorBody* GetParked(size_t i) const { return i < m_parked.size() ? m_parked[i].get() : nullptr; }
    // The parked plain cars, in the track's order.
    size_t GetPlainCount() const { return m_plain.size(); }
    VehicleBody* GetPlain(size_t i) const { return i < m_plain.size() ? m_plain[i].get() : nullptr; }
    // Whether the car's parameter file was applied, and whether the cars were made from the model.
    bool HasCarFile() const { return m_bCarFile; }
    bool HasModel() const { return m_model.Get() != nullptr; }
    // Where the chase camera stands and what it looks at.
    const VnVector4& GetCameraPosition() const { return m_vEye; }
    const VnVector4& GetCameraTarget() const { return m_vLook; }

    // Track and car leave the physics world (the program's shut-down, before the managers close).
    void Stop();
    // The act the cars stand in is left (the main menu, or the program's next act): track and cars leave the
    // physics world and the scene, and the mode stays off. Left running, the next act showed the red car in its
    // yard and the driving keys drove it unseen.
    void Leave();
    bool IsLeft() const { return m_bLeft; }

private:
    // The driver's inputs and the chase camera for a frame of fSeconds; the world advanced too when asked.
    void Drive(float fSeconds, bool bAdvanceWorld);
    void PlaceCamera(float fSeconds, bool bSnap);
    // An arcade car, or with bPlain a plain one, from the physics manager's factory; null when the
    // parameter file is refused.
    std::unique_ptr<VehicleBody> MakeCar(VehicleParams* pParams, bool bPlain);
    std::unique_ptr<VehicleActorBody> MakeArcadeCar(VehicleParams* pParams);
    // The model's instance in the window's scene, bound and shaped (an arcade car also takes the model's
    // reactions); false when the model lacks its parts.
    bool DressCar(VehicleBody& car);
    void LoadModel(const char* pcModelPath);
    void PlaceCar(VehicleBody& car, float x, float z) const;
    template <class Car>
    void ReleaseCar(std::unique_ptr<Car>& car);
    void BuildDrawnTrack();
    void DrawCar(const VehicleBody& car, uint32_t uiColour) const;

    bool m_bStarted = false;
    bool m_bRefused = false;
    bool m_bLeft = false;
    std::unique_ptr<VehicleTrack> m_pTrack;
    VnNodeRef m_mesh;
    std::unique_ptr<VnSgRigidBodyNode> m_pGround;
    std::unique_ptr<VehicleActorBody> m_pCar;
    std::vector<std::unique_ptr<VehicleActorBody>> m_parked;
    std::vector<std::unique_ptr<VehicleBody>> m_plain;
    bool m_bCarFile = false;
    // The model's file node (its definitions) and the scene the cars' instances stand in.
    VnNodeRef m_model;
    VnNodeRef m_scene;
    // The nodes the cars drive (the model's instances, or plain nodes for built-in cars).
    std::vector<VnNodeRef> m_visuals;
    // The track's triangles as the debug drawing takes them (six points a cell, row by row) and their colours.
    std::vector<VnVector4> m_drawnPoints;
    std::vector<uint32_t> m_drawnColours;
    // Each wall's box and colour, worked out once (a box samples the ground along the wall).
    struct DrawnWall
    {
        VnVector4 lo, hi;
        uint32_t uiColour;
    };
    std::vector<DrawnWall> m_drawnWalls;
    VnVector4 m_vEye{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 m_vLook{0.0f, 0.0f, 0.0f, 0.0f};
};
