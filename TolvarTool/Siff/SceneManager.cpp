/*
 * Registers the scenes of loaded packages, creates their elements on demand, and passes play,
 * show, text and texture calls on to elements found by name hash. AddScenes must come before
 * InstantiateScene, which fits the scene to a render list and has ObjectManager create the
 * elements into the scene's m_entries. That vector owns the elements, while m_apObjects holds raw
 * pointers to the scene's top-level ones. UnloadScene undoes this but keeps the scene registered,
 * so it can be instantiated again; RemoveScenes drops the registration too.
 */
#include "TolvarTool/Siff/SceneManager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/log/VnLog.h"

// Derives scale, offset and clip rectangle (left, top, right, bottom) that map scene units to
// screen pixels. A missing record counts as mode 0; an unknown mode leaves the earlier fit as it
// is.
void ToolScene::FitTo(const ToolRenderList& list)
{
    const float W = m_fWidth, H = m_fHeight;
    const float SW = list.m_fScreenWidth, SH = list.m_fScreenHeight;
    const float DW = list.m_fDesignWidth, DH = list.m_fDesignHeight, E = list.m_fExtraHeight;
    // The negated comparisons also reject NaN, and they protect the divisions below.
    if (!(W > 0.0f) || !(H > 0.0f) || !(DW > 0.0f) || !(DH > 0.0f)) return; // nothing to fit
    switch (m_pRecord ? m_pRecord->uiFitMode : 0) {
    case 0:
        // Fits the width and centres the height. Scene 1280x600, design 1280x720, screen
        // 1920x1080: both scales are 1.5, the scene is 900 pixels high, the offset is 90 and the
        // clip runs from 90 to 990. A scene taller than the screen gets a negative offset, which
        // the max and min below clamp to the full screen height.
        m_fScaleX = (DW / W) * (SW / DW);
        m_fScaleY = (DW / W) * (SH / DH);
        m_fOffsetX = 0.0f;
        m_fOffsetY = (SH - H * m_fScaleY) * 0.5f;
        m_afClip[0] = 0.0f;
        m_afClip[1] = std::max(m_fOffsetY, 0.0f);
        m_afClip[2] = SW;
        m_afClip[3] = std::min(SH - m_fOffsetY, SH);
        break;
    case 1:
        // Fits the height, enlarged by the extra height, and centres the width. Scene 1000x760,
        // design and screen 1280x720, extra 40: the scale is 1, the offsets are 140 and -20, and
        // the clip runs from x 140 to 1140.
        m_fScaleX = ((E + DH) / H) * (SW / DW);
        m_fScaleY = ((E + DH) / H) * (SH / DH);
        m_fOffsetX = (SW - W * m_fScaleX) * 0.5f;
        m_fOffsetY = -0.5f * E;
        m_afClip[0] = std::max(m_fOffsetX, 0.0f);
        m_afClip[1] = 0.0f;
        m_afClip[2] = std::min(SW - m_fOffsetX, SW);
        m_afClip[3] = SH;
        break;
    case 2:
        // Scales each axis on its own to fill the screen, so the scene's proportions may change.
        m_fScaleX = (DW / W) * (SW / DW);
        m_fScaleY = (SH / DH) * ((E + DH) / H);
        m_fOffsetX = 0.0f;
        m_fOffsetY = -0.5f * E;
        m_afClip[0] = m_afClip[1] = 0.0f;
        m_afClip[2] = SW;
        m_afClip[3] = SH;
        break;
    case 3:
        // A design height equal to the extra height would divide by zero below, so the earlier fit
        // stays.
        if (!(DH - E != 0.0f)) return;
        m_fScaleX = (DW / W) * (SW / DW);
        m_fScaleY = (DW / W) * (SH / (DH - E));
        m_fOffsetX = 0.0f;
        m_fOffsetY = (SH - H * m_fScaleY) * 0.5f;
        m_afClip[0] = m_afClip[1] = 0.0f;
        m_afClip[2] = SW;
        m_afClip[3] = SH;
        break;
    default:
        break;
    }
}

SceneManager& SceneManager::GetInstance()
{
    static SceneManager manager;
    return manager;
}

bool SceneManager::PlayAnimByHash(uint32_t uiObject, uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode,
                                  int32_t iExtraLoops, bool bFlag)
{
    CObjectEntry* p = ObjectManager::GetInstance().FindObject(uiObject);
    if (!p) {
        SiffDebugAssert("TolvarTool/Siff/ObjectManager", __LINE__, "PlayAnimByHash: error - object not found\n");
        return false;
    }
    // Extra loops become a total count: 0 plays once, 2 plays three times. -1 is passed through
    // unchanged, as adding one would turn it into 0.
    return p->PlayAnimByHash(uiStart, uiLoop, uiEnd, uiMode, iExtraLoops == -1 ? -1 : iExtraLoops + 1, bFlag);
}

bool SceneManager::PlayAnimOnceByHash(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, uint32_t uiMode, bool bFlag)
{
    // Loop key and end key are the same, and zero extra loops becomes a count of one.
    return PlayAnimByHash(uiObject, uiFrom, uiTo, uiTo, uiMode, 0, bFlag);
}

bool SceneManager::IsAnimFinishedByHash(uint32_t uiObject) const
{
    return ObjectManager::GetInstance().IsAnimFinishedByHash(uiObject);
}

ToolScene* SceneManager::FindScene(uint32_t uiScene) const
{
    auto it = m_scenes.find(uiScene);
    return it == m_scenes.end() ? nullptr : it->second.get();
}

bool SceneManager::InstantiateScene(uint32_t uiScene, bool bVisible, uint32_t uiRenderListId)
{
    ToolScene* pScene = FindScene(uiScene);
    if (!pScene) return false;
    // A second call succeeds without touching visibility, fit or render list.
    if (pScene->m_bInstantiated) return true;
    ToolRenderList* pList = FindRenderList(uiRenderListId);
    // Set only for the duration of this call; it goes back to 0 at the end.
    m_uiCurrentRenderListId = uiRenderListId;
    pScene->m_bInstantiated = true;
    pScene->FitTo(pList ? *pList : m_defaultList);
    ObjectManager& objects = ObjectManager::GetInstance();
    uint32_t uiEntries = 0;
    for (uint32_t i = 0; i < pScene->m_pRecord->uiObjectCount; ++i)
        uiEntries += objects.ObjectSize(pScene->m_pRecord->ObjectHash(i), pScene->m_pPackage);
    pScene->m_entries.reserve(uiEntries);
    objects.SetOwner(&pScene->m_entries);
    for (uint32_t i = 0; i < pScene->m_pRecord->uiObjectCount; ++i) {
        const uint32_t uiHash = pScene->m_pRecord->ObjectHash(i);
        // The entry made for this name must be the first one appended. With 4 entries before the
        // call, a group and its two children bring the size to 7, and the group is expected at
        // index 4. A name that was already live adds nothing, so its slot stays null.
        const size_t uiBefore = pScene->m_entries.size();
        objects.CreateObject(uiHash, pScene->m_pPackage);
        // Only an entry this scene made is its own.
        CObjectEntry* p = objects.FindObject(uiHash);
        pScene->m_apObjects[i] =
            (pScene->m_entries.size() > uiBefore && p == pScene->m_entries[uiBefore].get()) ? p : nullptr;
    }
    // Later creations must not land in this scene's entries.
    objects.SetOwner(nullptr);
    // Linking waits until the last object exists, so an object can refer to one created after it.
    for (CObjectEntry* p : pScene->m_apObjects)
        if (p) {
            p->SetScene(pScene);
            p->ResolveLinks();
            p->OnStateChanged();
        }
    for (CObjectEntry* p : pScene->m_apObjects)
        if (p) {
            if (bVisible)
                p->ShowAll();
            else
                p->HideAll();
        }
    m_uiCurrentRenderListId = 0;
    return true;
}

void SceneManager::UnloadScene(uint32_t uiScene)
{
    ToolScene* pScene = FindScene(uiScene);
    if (!pScene || !pScene->m_bInstantiated) return;
    pScene->m_bInstantiated = false;
    ObjectManager& objects = ObjectManager::GetInstance();
    // Only this scene's own entries leave the table.
    for (auto& entry : pScene->m_entries)
        if (objects.FindObject(entry->m_uiNameHash) == entry.get()) objects.DestroyObject(entry->m_uiNameHash);
    // Every entry is detached before the first is freed, because the update list and the groups
    // hold raw pointers to entries.
    for (auto& entry : pScene->m_entries) entry->Detach();
    pScene->m_entries.clear();
    // The slots are nulled rather than removed: InstantiateScene writes them by index and relies
    // on the size set in AddScenes.
    std::fill(pScene->m_apObjects.begin(), pScene->m_apObjects.end(), nullptr);
}

void SceneManager::SetSceneVisible(uint32_t uiScene, bool bOn)
{
    ToolScene* pScene = FindScene(uiScene);
    if (!pScene) return;
    for (CObjectEntry* p : pScene->m_apObjects)
        if (p) {
            if (bOn)
                p->ShowAll();
            else
                p->HideAll();
        }
}

// One flag per entry in creation order, group children included. The index is the only key, so the
// result is meaningful only for the same set of entries; an unknown or unloaded scene gives an
// empty vector.
std::vector<bool> SceneManager::GetSceneShownEntries(uint32_t uiScene) const
{
    std::vector<bool> shown;
    if (const ToolScene* pScene = FindScene(uiScene)) {
        shown.reserve(pScene->m_entries.size());
        for (const std::unique_ptr<CObjectEntry>& p : pScene->m_entries) shown.push_back(p && p->m_bShown);
    }
    return shown;
}

void SceneManager::ShowSceneAgain(uint32_t uiScene, const std::vector<bool>& shown)
{
    ToolScene* pScene = FindScene(uiScene);
    if (!pScene) return;
    // A different count means the flags no longer match the entries, so the whole scene is shown
    // instead.
    if (shown.size() != pScene->m_entries.size()) {
        SetSceneVisible(uiScene, true);
        return;
    }
    // Each entry on its own (a group's flag without its children, an element whatever its group's flag): the
    // children have flags of their own in the list.
    for (size_t i = 0; i < shown.size(); ++i) {
        CObjectEntry* p = pScene->m_entries[i].get();
        // Never hides anything: an entry that is already shown is shown again even if its saved
        // flag is false.
        if (p && (shown[i] || p->m_bShown)) p->Show(false);
    }
}

bool SceneManager::EnableScene(uint32_t uiScene)
{
    ToolScene* pScene = FindScene(uiScene);
    if (!pScene) return false;
    for (CObjectEntry* p : pScene->m_apObjects)
        if (p) p->Enable();
    return true;
}

bool SceneManager::IsSceneInstantiated(uint32_t uiScene) const
{
    const ToolScene* p = FindScene(uiScene);
    return p && p->m_bInstantiated;
}

const char* SceneManager::FindText(uint32_t uiScene, uint32_t uiText) const
{
    const ToolScene* p = FindScene(uiScene);
    return p && p->m_pPackage ? p->m_pPackage->FindText(uiText) : nullptr;
}

// The text object need not belong to uiScene, which only selects the package that supplies the
// text. The scene must be registered but not instantiated.
bool SceneManager::SetTextFromTable(uint32_t uiObject, uint32_t uiText, uint32_t uiScene)
{
    CTextObject* pText = ObjectManager::GetInstance().FindTextObject(uiObject);
    const ToolScene* pScene = FindScene(uiScene);
    return pText && pScene && pText->SetTextFromPackage(uiText, pScene->m_pPackage);
}

bool SceneManager::SetTextureFromScene(uint32_t uiObject, uint32_t uiTexture, uint32_t uiScene)
{
    CTextureObject* pTexture = ObjectManager::GetInstance().FindTextureObject(uiObject);
    const ToolScene* pScene = FindScene(uiScene);
    return pTexture && pScene && pTexture->SetTextureFromPackage(uiTexture, pScene->m_pPackage);
}

void SceneManager::AddScenes(SiffChunk& chunk)
{
    for (const SiffSceneRecord& r : chunk.aScenes) {
        // The first scene registered under an id wins; a later one is skipped.
        if (m_scenes.count(r.uiId)) continue;
        auto scene = std::make_unique<ToolScene>();
        // Points into the chunk, so its scene records must stay in place until RemoveScenes, which
        // also recognises its own scenes by this address.
        scene->m_pRecord = &r;
        scene->m_uiId = r.uiId;
        scene->m_pPackage = chunk.pPackage;
        scene->m_registered = SiffRegisteredScene{&r, chunk.pPackage};
        scene->m_fWidth = r.fWidth;
        scene->m_fHeight = r.fHeight;
        scene->m_apObjects.assign(r.uiObjectCount, nullptr);
        m_scenes.emplace(r.uiId, std::move(scene));
    }
}

void SceneManager::RemoveScenes(SiffChunk& chunk)
{
    for (const SiffSceneRecord& r : chunk.aScenes) {
        auto it = m_scenes.find(r.uiId);
        // Another package's scene of the same id stays.
        if (it == m_scenes.end() || it->second->m_pRecord != &r) continue;
        // Unloading comes first, since erasing destroys the scene and the entries it owns while
        // the table and lists could still point to them.
        UnloadScene(r.uiId);
        m_scenes.erase(it);
    }
}

void SceneManager::Update()
{
    for (CObjectEntry* p = SiffUpdateList().pFirst; p;) {
        // The successor is read first because an entry may leave the list during its own Update.
        CObjectEntry* pNext = p->m_pUpdateNext;
        p->Update();
        p = pNext;
    }
}

uint32_t SceneManager::Render() { return m_defaultList.DrawQueue(0); }

// ---------------------------------------------------------------------------
// Flat calls

bool ToolSetAnimPosByHash(uint32_t uiObject, uint32_t uiKeyA, uint32_t uiKeyB, float fT)
{
    return ObjectManager::GetInstance().SetAnimPosByHash(uiObject, uiKeyA, uiKeyB, fT);
}

// The flag reaches Show as its bChildren argument. The result tells only whether the name was
// found.
bool ToolShowByHash(uint32_t uiObject, bool bParentTest)
{
    CObjectEntry* p = ObjectManager::GetInstance().FindObject(uiObject);
    if (p) p->Show(bParentTest);
    return p != nullptr;
}

bool ToolHideByHash(uint32_t uiObject, bool bChildren)
{
    CObjectEntry* p = ObjectManager::GetInstance().FindObject(uiObject);
    if (p) p->Hide(bChildren);
    return p != nullptr;
}

SiffKeyFrame* ToolEditStateByHash(uint32_t uiObject)
{
    CObjectEntry* p = ObjectManager::GetInstance().FindObject(uiObject);
    return p ? p->EditState() : nullptr;
}

CObjectEntry* ToolFindObjectByHash(uint32_t uiObject) { return ObjectManager::GetInstance().FindObject(uiObject); }

bool ToolSetTextGeneratorByHash(uint32_t uiObject, CStringGenerator* pGenerator)
{
    CTextObject* p = ObjectManager::GetInstance().FindTextObject(uiObject);
    // The raw pointer is stored without taking ownership, so the generator must outlive its use
    // here; null removes it.
    if (p) p->m_pGenerator = pGenerator;
    return p != nullptr;
}

bool ToolSetTextByHash(uint32_t uiObject, uint32_t uiText)
{
    CTextObject* p = ObjectManager::GetInstance().FindTextObject(uiObject);
    return p && p->SetTextByHash(uiText);
}

bool ToolSetTextureByHash(uint32_t uiObject, uint32_t uiTexture)
{
    CTextureObject* p = ObjectManager::GetInstance().FindTextureObject(uiObject);
    return p && p->SetTextureByHash(uiTexture);
}

int32_t ToolGetTextWidthByHash(uint32_t uiObject)
{
    CTextObject* p = ObjectManager::GetInstance().FindTextObject(uiObject);
    // 0 stands for an unknown object as well as for one without text or font.
    return p ? p->GetTextWidth() : 0;
}
