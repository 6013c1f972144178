/*
 * Keeps a scene's fog, scattering, lights and projectors in force while its own subtree is drawn.
 * Each frame UpdateTree empties lists A and B, makes the scene current and walks the children,
 * which fill the lists through AddLight and AddProjector. RenderSubtree then pushes from those
 * lists, walks the children and pops again, so it relies on the update walk having run first. The
 * saved tops and counts are single members: each BeginRender needs its EndRender before the same
 * scene begins again.
 */
#include "core/scene/VnSgSceneNode.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"

void VnDeclareSceneSettingsAttributes(VnAttribute* pTable, VnFogSettings* pFog, VnAtmosScatterSettings* pScatter)
{
    const VnAttributeType group(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT);
    const VnAttributeType fl(VN_ATTR_FLOAT);
    pTable->AddChild(VnAttributeDesc("Fog Settings", group, nullptr));
    pTable->AddChild(VnAttributeDesc("FogNear", fl, &pFog->FogNear));
    pTable->AddChild(VnAttributeDesc("FogFar", fl, &pFog->FogFar));
    pTable->AddChild(VnAttributeDesc("FogMin", fl, &pFog->FogMin));
    pTable->AddChild(VnAttributeDesc("FogMax", fl, &pFog->FogMax));
    pTable->AddChild(
        VnAttributeDesc("FogColour", VnAttributeType(VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR), &pFog->FogColour));
    // Shares storage with FogColour: this is that vector's w, so an edit through either entry
    // shows in the other.
    pTable->AddChild(
        VnAttributeDesc("FogColourA", VnAttributeType(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT), &pFog->FogColour.w));

    pTable->AddChild(VnAttributeDesc("Atmos Scatter Settings", group, nullptr));
    pTable->AddChild(VnAttributeDesc("RaylieghHeight", fl, &pScatter->RaylieghHeight));
    pTable->AddChild(VnAttributeDesc("RaylieghScatter", VnAttributeType(VN_ATTR_VECTOR3), &pScatter->RaylieghScatter));
    pTable->AddChild(VnAttributeDesc("MieHeight", fl, &pScatter->MieHeight));
    pTable->AddChild(VnAttributeDesc("MieScatter", VnAttributeType(VN_ATTR_VECTOR3), &pScatter->MieScatter));
    pTable->AddChild(
        VnAttributeDesc("MieScatterParams", VnAttributeType(VN_ATTR_VECTOR4), &pScatter->MieScatterParams));
    pTable->AddChild(VnAttributeDesc("SunIntensity", fl, &pScatter->SunIntensity));
    pTable->AddChild(VnAttributeDesc("DepthMultiplier", fl, &pScatter->DepthMultiplier));
}

VnSgSceneNode::VnSgSceneNode() { SetExtFlagBits(VN_EF_RENDERS_SUBTREE); }

void VnSgSceneNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnLevelNode.bmp");
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) VnDeclareSceneSettingsAttributes(pTable, &m_fog, &m_scatter);
}

void VnSgSceneNode::Cleanup()
{
    m_registeredProjectors.Free();
    VnSgNode::Cleanup();
}

int VnSgSceneNode::Unlink(int iRecursive, int /*iFlag*/)
{
    VnSeams::Windows().RemoveSceneFromWindows(this);
    return VnSgNode::Unlink(iRecursive, 1);
}

void VnSgSceneNode::Update()
{
    // The count is read again after every call: projectors registering during
    // the loop are visited in the same frame.
    for (int i = 0; i < m_registeredProjectors.GetCount(); ++i) {
        // The counted reference keeps the projector alive while ScenePreRender runs, even if that
        // call takes it off the list.
        VnNodeRef projector(m_registeredProjectors.GetAt(i));
        if (projector) projector->ScenePreRender();
    }
}

void VnSgSceneNode::UpdateTree(uint32_t uiMask)
{
    const uint32_t uiBase = GetBaseFlags();
    // The separate zero test matters for a mask of 0, which the mask comparison alone would let
    // through.
    if ((GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) || uiBase == 0 || (uiBase & uiMask) != uiMask) return;

    // Emptied before the children run, because they append this frame's entries; old ones left in
    // would be pushed again.
    ClearFrameLists();
    VnSceneGraphManager* pManager = VnSceneGraphManager::GetInstance();
    if (pManager) pManager->SetCurrentScene(this);

    if (VnSgNode* pFirst = GetFirstChild()) {
        VnTNodeRef<VnSgNode> first(pFirst);
        first->UpdateTree(uiMask);
    }
    Update();
    // Read again rather than taken from uiBase, because the walk or Update may have set the bit
    // meanwhile.
    if (GetBaseFlags() & VN_BF_RESET_PENDING) {
        PostReset();
        ClearBaseFlagBits(VN_BF_RESET_PENDING);
    }

    if (pManager) pManager->SetCurrentScene(nullptr);
}

void VnSgSceneNode::RenderSubtree(uint32_t uiMask)
{
    if ((GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) || (GetBaseFlags() & uiMask) != uiMask) return;
    // The debug switch that suspends the scene passes.
    if (VnSceneGraphManager* pManager = VnSceneGraphManager::GetInstance(); pManager && pManager->m_uiScenePassSuspend)
        return;

    // Both early exits lie above, so whatever is pushed from here on is also popped.
    Render();
    BeginRender();
    PushProjectors();
    if (VnSgNode* pFirst = GetFirstChild()) {
        VnTNodeRef<VnSgNode> first(pFirst);
        first->RenderTree(uiMask);
    }
    PopProjectors();
    EndRender();
}

void VnSgSceneNode::BeginRender()
{
    VnLightServices* pLights = &VnSeams::Lights();
    if (m_fog.FogFar > 0.0f) pLights->PushFog(&m_fog);
    if (m_scatter.RaylieghHeight > 0.0f) pLights->PushScatter(&m_scatter);

    // Taken before the scene's own lights go in, so that EndRender can cut both lists back to this
    // point.
    m_uiSavedSecondLightCount = static_cast<uint8_t>(pLights->GetSecondActiveLightCount());
    m_uiSavedFirstLightEnd = pLights->GetActiveLightEnd(0);

    for (uint32_t i = 0; i < m_aListA.GetCount(); ++i) {
        // List A stores void pointers; the cast back has to name VnNodeBase, the type AddLight
        // stored.
        VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListA[i]);
        if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
        VnSgNode* pInstance = VnNodeAs<VnSgNode>(pNode);
        if (!pInstance || !pInstance->GetDefinition()) continue;
        uint32_t uiDefFlags = 0;
        float fBrightness = 0.0f;
        if (!pLights->GetLightData(pNode, uiDefFlags, fBrightness)) continue;
        // A light that does not fit, or is too dim, is skipped silently.
        pLights->AppendActiveLight((uiDefFlags & VN_LIGHT_DEF_SECOND_LIST_MASK) ? 1 : 0, pNode, fBrightness);
    }
}

void VnSgSceneNode::EndRender()
{
    VnLightServices* pLights = &VnSeams::Lights();
    // The same tests as in BeginRender decide the pops, so neither value may cross zero between
    // the two calls, or the stacks lose their balance.
    if (m_fog.FogFar > 0.0f) pLights->PopFog();
    if (m_scatter.RaylieghHeight > 0.0f) pLights->PopScatter();
    pLights->RestoreActiveLights(m_uiSavedFirstLightEnd, m_uiSavedSecondLightCount);
}

void VnSgSceneNode::PushProjectors()
{
    VnProjectorServices* pProjectors = &VnSeams::Projectors();
    // Saved even when list B is empty, as PopProjectors restores it unconditionally.
    m_uiSavedProjectorTop = pProjectors->GetProjectorTop();
    for (uint32_t i = 0; i < m_aListB.GetCount(); ++i) {
        VnNodeBase* pNode = static_cast<VnNodeBase*>(m_aListB[i]);
        if (!pNode || !(pNode->GetBaseFlags() & VN_BF_ENABLED)) continue;
        if (!pProjectors->PushProjector(pNode)) break; // the stack is full
    }
}

// Goes back in one step, however many projectors found room.
void VnSgSceneNode::PopProjectors() { VnSeams::Projectors().SetProjectorTop(m_uiSavedProjectorTop); }
