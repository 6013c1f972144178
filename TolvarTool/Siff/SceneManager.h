// The scene manager: the scenes that packages register, their instantiation
// into elements fitted to the screen, the update list's step, the default
// render list, and the flat calls through which game screens drive elements
// by name hash.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "TolvarTool/Siff/ObjectManager.h"

class ToolScene
{
public:
    const SiffSceneRecord* m_pRecord = nullptr;
    SiffRegisteredScene m_registered; // the record and package, as the registry answers them
    uint32_t m_uiId = 0;
    SiffPackage* m_pPackage = nullptr;
    bool m_bInstantiated = false;
    std::vector<std::unique_ptr<CObjectEntry>> m_entries; // every entry of the scene, groups' children included
    std::vector<CObjectEntry*> m_apObjects;               // the top-level entries, one slot per object hash
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f, m_fOffsetX = 0.0f, m_fOffsetY = 0.0f;
    float m_afClip[4] = {0, 0, 0, 0}; // left, top, right, bottom
    // Computes scale, offset and clip for a render list's sizes.
    void FitTo(const ToolRenderList& list);
};

class SceneManager
{
public:
    static SceneManager& GetInstance();

    bool PlayAnimByHash(uint32_t uiObject, uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode,
                        int32_t iExtraLoops, bool bFlag);
    bool PlayAnimOnceByHash(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, uint32_t uiMode, bool bFlag);
    bool IsAnimFinishedByHash(uint32_t uiObject) const;
    // False for an unknown scene; true at once when it is instantiated.
    bool InstantiateScene(uint32_t uiScene, bool bVisible, uint32_t uiRenderListId);
    void UnloadScene(uint32_t uiScene);
    void SetSceneVisible(uint32_t uiScene, bool bOn);
    // Which of the scene's entries are shown, one flag per entry (groups' children included); empty for an unknown
    // scene. Taken before a scene is hidden for a while (a menu over it), for ShowSceneAgain.
    std::vector<bool> GetSceneShownEntries(uint32_t uiScene) const;
    // Brings back a scene hidden for a while as it stood: the entries shown when 'shown' was taken, and those shown
    // since; an entry its screen had hidden stays hidden. Flags of another count (the scene made again) show the
    // whole scene, as SetSceneVisible does.
    void ShowSceneAgain(uint32_t uiScene, const std::vector<bool>& shown);
    bool EnableScene(uint32_t uiScene);
    bool IsSceneInstantiated(uint32_t uiScene) const;
    const char* FindText(uint32_t uiScene, uint32_t uiText) const;
    bool SetTextFromTable(uint32_t uiObject, uint32_t uiText, uint32_t uiScene);
    bool SetTextureFromScene(uint32_t uiObject, uint32_t uiTexture, uint32_t uiScene);
    // The SCNE handler's operations: scenes of the chunk join; leave only when this chunk registered them.
    void AddScenes(SiffChunk& chunk);
    void RemoveScenes(SiffChunk& chunk);
    // One UI step: Update on every entry of the update list.
    void Update();
    // Draws queue 0 of the default render list; answers how many entries drew.
    uint32_t Render();

    // The callback table of callback quads: a quad takes the record of its id when it is made.
    void AddCallback(const ToolCallbackRecord& record) { m_callbacks[record.uiId] = record; }
    void RemoveCallback(uint32_t uiId) { m_callbacks.erase(uiId); }
    const ToolCallbackRecord* FindCallback(uint32_t uiId) const
    {
        auto it = m_callbacks.find(uiId);
        return it == m_callbacks.end() ? nullptr : &it->second;
    }

    ToolScene* FindScene(uint32_t uiScene) const;
    ToolRenderList* FindRenderList(uint32_t uiId) { return uiId == 0 ? &m_defaultList : nullptr; }
    ToolRenderList& GetDefaultRenderList() { return m_defaultList; }
    uint32_t GetCurrentRenderListId() const { return m_uiCurrentRenderListId; }
    size_t GetSceneCount() const { return m_scenes.size(); }

private:
    std::map<uint32_t, std::unique_ptr<ToolScene>> m_scenes;
    std::map<uint32_t, ToolCallbackRecord> m_callbacks;
    ToolRenderList m_defaultList;
    uint32_t m_uiCurrentRenderListId = 0;
};

// Flat element calls by name hash.
bool ToolSetAnimPosByHash(uint32_t uiObject, uint32_t uiKeyA, uint32_t uiKeyB, float fT);
bool ToolShowByHash(uint32_t uiObject, bool bParentTest);
bool ToolHideByHash(uint32_t uiObject, bool bChildren);
SiffKeyFrame* ToolEditStateByHash(uint32_t uiObject);
CObjectEntry* ToolFindObjectByHash(uint32_t uiObject);
bool ToolSetTextGeneratorByHash(uint32_t uiObject, CStringGenerator* pGenerator);
bool ToolSetTextByHash(uint32_t uiObject, uint32_t uiText);
bool ToolSetTextureByHash(uint32_t uiObject, uint32_t uiTexture);
int32_t ToolGetTextWidthByHash(uint32_t uiObject);
