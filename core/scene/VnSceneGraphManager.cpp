/*
 * Creates the default and overlay scenes at start-up, hands each to its window by name, and takes
 * them apart again in Cleanup. The members hold counted references, so the scenes live at least
 * until Cleanup or the destructor drops them.
 */
#include "core/scene/VnSceneGraphManager.h"

#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"

VnSceneGraphManager::VnSceneGraphManager() { SetPriority(VN_SCENE_GRAPH_MANAGER_PRIORITY); }

VnSceneGraphManager::~VnSceneGraphManager()
{
    m_previewScene = nullptr;
    m_overlayScene = nullptr;
    m_defaultScene = nullptr;
}

void VnSceneGraphManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetIcon("Icons/VnLevelNode.bmp");
        ms_pTypeRecord->SetCategory("Core");
    }
}

void VnSceneGraphManager::Cleanup()
{
    // Unlink(1, 1) calls OnDetach through the whole scene and takes its nodes apart, so it must
    // run before the references are cleared.
    if (m_overlayScene) m_overlayScene->Unlink(1, 1);
    if (m_defaultScene) m_defaultScene->Unlink(1, 1);
    m_overlayScene = nullptr;
    m_defaultScene = nullptr;
    VnManagerBase::Cleanup();
}

int VnSceneGraphManager::OnInit()
{
    VnManagerBase::OnInit();
    VnWindowServices* pWindows = &VnSeams::Windows();

    VnTNodeRef<VnSgSceneNode> scene;
    m_defaultScene = CreateSceneNode(scene);
    if (m_defaultScene) {
        m_defaultScene->SetName("VnDefaultScene");
        pWindows->AddSceneToWindow("VnDefaultWindow", m_defaultScene);
    }

    // The local reference is reused; the default scene stays alive through the count in
    // m_defaultScene.
    m_overlayScene = CreateSceneNode(scene);
    if (m_overlayScene) {
        m_overlayScene->SetName("OverlayScene");
        pWindows->AddSceneToWindow("OverlayWindow", m_overlayScene);
    }
    return 1;
}

VnTNodeRef<VnSgSceneNode>& VnSceneGraphManager::CreateSceneNode(VnTNodeRef<VnSgSceneNode>& out)
{
    out = new VnSgSceneNode();
    if (out) AddSgNode(out);
    return out;
}

void VnSceneGraphManager::AddToDefaultScene(VnSgNode* pNode)
{
    if (m_defaultScene && pNode) m_defaultScene->AddChildFirst(pNode);
}

int VnSceneGraphManager::PreviewNode(VnSgNode* pNode)
{
    // AddChildFirst silently ignores a node that has a parent, so that case is refused here rather
    // than answered with 1.
    if (!m_previewScene || !pNode || pNode->GetParent()) return 0;
    m_previewScene->AddChildFirst(pNode);
    return 1;
}

void VnSceneGraphManager::SetPreviewScene(VnSgSceneNode* pScene) { m_previewScene = pScene; }
