// The guard room of Data/Prototype/Enemies loaded over the actor room: the
// Metraman "Guard:0" with its beams, laser and patrol, and the Metramat
// "Sentry:0", beside the hero. The room gives the level what its file
// cannot: a physics manager holding a floor with a navigation mesh 24 m
// square from the origin and the walls the test adds, and a window manager
// stand-in that runs the late updates the foes ask for after each frame.
//
//   VnTestGuardRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT));
//   room.AddWall(10, 0, 14, 3, 2, 0.2f);  // a box: centre x, y, z, half extents x, y, z
//   room.Frame();                         // the scene, then the late updates, then the buffers flip
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/seams/VnSceneServices.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestNavMesh.h"

class VnPhysicsManager;
class VnSgActorNode;
class VnSgRigidBodyNode;
class Corvane_SgMetramanActorNode;
class Corvane_SgMetramatActorNode;

// The window manager's late-update list, run by the room after each frame.
class VnTestLateUpdates : public VnWindowServices
{
public:
    void AppendLateUpdate(VnNodeBase* pNode) override
    {
        if (pNode) m_nodes.push_back(pNode);
    }
    void Run();

    std::vector<VnNodeBase*> m_nodes;
};

// The actor room's types and the effects' and enemies' beside them.
void VnRegisterGuardRoomTypes();

// The prototype's prop yard (Data/Prototype/Enemies/PropYard.vvp under the source root) as a project the guard room
// loads: the yard hangs below the room instead of the foes' ground ("" when the file cannot be read).
std::string VnTestPropYardProject(const std::string& sourceRoot);

class VnTestGuardRoom
{
public:
    // The hero's node file as the actor room takes it (the caller, which links the tools, writes it);
    // another level of Data/Prototype/Enemies may take the guard room's place.
    VnTestGuardRoom(const std::string& sourceRoot, const std::string& heroNodeFile,
                    const char* pcLevel = "GuardRoom.vvp");
    ~VnTestGuardRoom();

    // One frame of 1/30 s (the actor room's), then the late updates.
    void Frame();
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // A static box in the collision world (category 1).
    VnSgRigidBodyNode* AddWall(float x, float y, float z, float hx, float hy, float hz);
    // More Metramans made from the guard's definitions, "Guard:1" onward:
    // each with its beams, laser and a patrol square 2 m a side, set on a
    // grid 4 m apart across the floor (six to a row from (2, 0, 4)).
    void AddGuards(int n);
    // Places an actor's entity at (x, 0, z) in both frame buffers, its facing kept, and its collision body there.
    static void Place(VnSgActorNode* p, float x, float z);

    VnSgActorNode* Hero() { return m_room.Hero(); }
    Corvane_SgMetramanActorNode* Guard(int i = 0);
    Corvane_SgMetramatActorNode* Sentry();
    VnNodeBase* Find(const char* pcName) { return m_room.Find(pcName); }
    VnTestActorRoom& Room() { return m_room; }

    VnTestLateUpdates m_late;

private:
    VnTestActorRoom m_room;
    VnNodeRef m_level;
    std::vector<VnNodeRef> m_extraLevels;
    VnTestNavMesh m_grid;
    std::unique_ptr<VnPhysicsManager> m_pPhysics;
    std::vector<std::unique_ptr<VnSgRigidBodyNode>> m_bodies;
    VnWindowServices* m_pPreviousWindows = nullptr;
};
