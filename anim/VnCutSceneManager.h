// Cut-scenes: a workspace file of animation streams, cameras, sounds and
// extra nodes, loaded once and bound to the live scene by name. The manager
// (class id VCSM) finds, loads, starts and ends them by file name; each
// cut-scene definition (VCSD) keeps one entry per bound piece, which attaches
// its instance at the start and detaches it (with the actors put back) at the
// end. The file, area, entity, scene-graph, camera, window and clock managers
// lie below the animation library and are called directly (each answers 0 or
// null while it does not exist). What lies above it (the game, actors'
// entities, sound definitions) is reached through VnCutSceneHost; without a
// provider none of that is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnLibraryServices.h"

class VnSgAnimatorNode;
class VnSgCameraNode;
class VnSgNode;

class VnCutSceneHost
{
public:
    virtual ~VnCutSceneHost() = default;
    // The game has a return to the menus pending.
    virtual int IsReturnToMenusPending() { return 0; }
    // The node below which the actor's own nodes lie (null when unknown).
    virtual VnNodeBase* GetActorEntity(VnNodeBase* /*pActor*/) { return nullptr; }
    // Sound definitions: the file name, and the category (3 is speech).
    virtual VnString GetAudioFilename(VnNodeBase* /*pAudioDefinition*/) { return VnString(); }
    virtual void SetAudioCategory(VnNodeBase* /*pAudioDefinition*/, uint32_t /*uiCategory*/) {}

    VN_LIBRARY_SERVICE_DECLARE(VnCutSceneHost)
};

// What the cut-scenes ask of the managers below the animation library.
// The application's file manager's exists test.
int VnCutSceneFileExists(const char* pcName);
// Loads the workspace at once through the application's file manager: its
// file node and its definitions in list order; 0 when it cannot.
int VnCutSceneLoadWorkspace(const char* pcName, VnNodeRef& workspace, std::vector<VnNodeRef>& nodes);
// The first instance of the first area definition whose name contains the
// key (case ignored) and that has instances; null when none.
VnSgNode* VnCutSceneFindArea(const char* pcKey);
// The scene-graph manager's default scene.
VnSgNode* VnCutSceneDefaultSceneRoot();
// The camera manager's "VnDefaultCamera".
VnSgCameraNode* VnCutSceneDefaultCamera();
// Every window showing pOld shows pNew instead (both must be cameras).
void VnCutSceneReplaceCamera(VnNodeBase* pNew, VnNodeBase* pOld);
// Empties the window manager's two pending camera lists (release and take-over).
void VnCutSceneClearPendingCameras();
// The clock re-reads its time and the frame delta becomes 0.
void VnCutSceneRestartFrameClock();
// The entity's mesh, or the mesh of an entity at any depth below it, is skinned.
int VnCutSceneHasSkinnedMesh(VnNodeBase* pEntity);

// The speech id of a sound file: the name without folders and extension, with
// "SID_" removed (case ignored), read as a decimal number; 0 when none.
int VnCutSceneSpeechId(const char* pcFileName);
// The area key of a workspace node's name: "VN_AREA_" and the text after the
// first "VN_AREA_" (the whole name when there is none), cut before the first '|'.
VnString VnCutSceneAreaKey(const char* pcName);
// The animator key of a stream's name: before the first "_Anim_", after the
// first "::", after the last '|'.
VnString VnCutSceneAnimatorKey(const char* pcName);

struct VnCutSceneEntry
{
    VnNodeRef m_definition;
    VnNodeRef m_instance;
    VnNodeRef m_target;
    VnNodeRef m_area;
    std::vector<uint32_t> m_aSavedFlags;
    std::vector<VnMatrix44> m_aSavedMatrices;
    std::vector<VnNodeRef> m_aSavedNodes;
    std::vector<VnNodeRef> m_aPreviousParents;
    std::vector<VnNodeRef> m_aActors;

    // Records what the cut-scene will change below the animator's parent.
    void Prepare(VnSgAnimatorNode* pAnimator);
    void StartActiveCutScene();
    void EndActiveCutScene(int iRestore);
    // Every node whose tracks advance every frame and whose first track loops
    // over the length of a stream below the animator gets that track's clock
    // set to the stream's time, so that attributes animated with the
    // cut-scene go on from where it ended.
    static void ReplayAttributeTracks(VnSgAnimatorNode* pAnimator);
};

class VnDefAnimationCutSceneNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefAnimationCutSceneNode)

public:
    ~VnDefAnimationCutSceneNode() override;
    void Cleanup() override;
    // No instance.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // Loads the workspace and binds its pieces; 0 only when it cannot be loaded.
    virtual int Assemble();
    // Hands windows back to the default camera and ends every entry.
    virtual int End(int iRestore);
    void Start();

    float GetLength() const { return m_fLength; }
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_aEntries.size()); }
    VnCutSceneEntry& GetEntry(uint32_t i) { return *m_aEntries[i]; }

    float m_fLength = 0.0f;
    float m_fSecondTime = 0.0f;

private:
    void AddEntry(VnNodeBase* pDefinition, VnNodeBase* pTarget, VnNodeBase* pArea, VnSgAnimatorNode* pPrepare);
    void BindStream(VnNodeBase* pStream);
    void DestroyEntries();

    VnNodeRef m_workspace;
    std::vector<VnNodeRef> m_aNodes; // the workspace's node list
    VnNodeRef m_further;
    std::vector<std::unique_ptr<VnCutSceneEntry>> m_aEntries;
};

class VnAnimationCutsceneManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAnimationCutsceneManager)

public:
    VnAnimationCutsceneManager();
    ~VnAnimationCutsceneManager() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override;
    // Lets every cut-scene go.
    int Close() override;

    int FindCutScene(VnTNodeRef<VnDefAnimationCutSceneNode>& out, const char* pcName);
    int LoadCutScene(const char* pcFileName);
    int StartCutScene(const char* pcFileName);
    int EndCutScene(const char* pcName, int iRestore);

    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnAnimationCutsceneManager* GetInstance();

private:
    void ReleaseCutScenes();

    // The manager owns its cut-scenes: its lists hold no counts.
    std::vector<VnNodeRef> m_aCutScenes;
};

// Sends the narrative manager (VNAM) one of its speech-id commands.
void VnCutSceneTellNarrative(const char* pcText, uint32_t uiValue);
