// The table of live UI-tool elements by name hash, the creation of elements
// by the kind tag of their definition, and the kinds themselves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "TolvarTool/Siff/ObjectEntry.h"

struct CustomTexture;
struct SiffFontRecord;

// Text providers: game code's run-time texts.
class CStringGenerator
{
public:
    // Writes the current text, zero-terminated UTF-8, into a buffer of uiCapacity bytes.
    virtual void GetText(char* pcBuffer, size_t uiCapacity) = 0;
    virtual ~CStringGenerator() = default;
};

class CTextObject : public CObjectEntry
{
public:
    CTextObject(const SiffObjectRecord& record, const SiffTrackRecord& track);
    bool Render() override;
    uint32_t GetLayer() const override { return SiffRead32(GetDefinition() + 48); }
    void ResolveLinks() override;
    // The text of that hash in the entry's own package; false (text kept) when absent.
    bool SetTextByHash(uint32_t uiTextHash);
    bool SetTextFromPackage(uint32_t uiTextHash, const SiffPackage* pPackage);
    // The width of the first line of the current text in the font's texels; 0 without text or font.
    int32_t GetTextWidth() const;
    const char* GetText() const { return m_pcText; }
    // Found in the font list at each use: the font may come from another
    // package, which can go while this entry lives.
    const SiffFontRecord* GetFont() const { return SiffFindFont(SiffRead32(GetDefinition())); }

    CStringGenerator* m_pGenerator = nullptr;

private:
    const char* m_pcText = nullptr;
};

class CTextureObject : public CObjectEntry
{
public:
    CTextureObject(const SiffObjectRecord& record, const SiffTrackRecord& track);
    bool Render() override;
    uint32_t GetLayer() const override { return SiffRead32(GetDefinition() + 40); }
    void ResolveLinks() override;
    // The package's (or the manager-wide) texture of that id; false (texture kept) when absent.
    bool SetTextureByHash(uint32_t uiTextureHash);
    bool SetTextureFromPackage(uint32_t uiTextureHash, SiffPackage* pPackage);
    CustomTexture* GetTexture() const { return m_pTexture; }
    CustomTexture* GetSecondTexture() const { return m_pSecondTexture; }
    // The track's size, fractions of the screen.
    float GetWidth() const override { return m_pTrack->fWidth; }
    float GetHeight() const override { return m_pTrack->fHeight; }

private:
    CustomTexture* m_pTexture = nullptr;
    CustomTexture* m_pSecondTexture = nullptr;
};

// Clip rectangles, markers, message boxes, gouraud and callback quads and
// particle systems: a layer at a fixed offset of the definition (-1: layer
// 0), their key-frame record size, and their drawing test.
class CPlainObject : public CObjectEntry
{
public:
    CPlainObject(const SiffObjectRecord& record, const SiffTrackRecord& track, int iLayerOffset, uint32_t uiRecordSize);
    bool Render() override;
    uint32_t GetLayer() const override { return m_iLayerOffset < 0 ? 0 : SiffRead32(GetDefinition() + m_iLayerOffset); }
    uint32_t GetRecordSize() const override { return m_uiRecordSize; }
    // Markers are never queued.
    void AddToRenderList() override;
    // A particle system never leaves the update list.
    void RemoveFromUpdateList() override;
    void ResolveLinks() override;
    // Quads and particle systems play to a key only from a frame that is itself a key frame.
    bool PlayAnimToHash(uint32_t uiKey, uint32_t uiMode) override;
    const char* MessageSource() const override;
    const char* MessagePrefix() const override;

private:
    bool IsQuadOrParticle() const;
    int m_iLayerOffset;
    uint32_t m_uiRecordSize;
};

class CCallbackObject;

// What game code registers for callback quads under a callback id: called
// with the element and its four screen vertices each time the quad passes
// its drawing test.
struct ToolCallbackRecord
{
    uint32_t uiId = 0;
    void (*pfnDraw)(const CCallbackObject& element, void* pUser) = nullptr;
    void* pUser = nullptr;
};

// A quad whose drawing is left to a callback: the element computes its four
// vertices (x, y, z, u, v, red, green, blue, alpha; colours 0 to 255) in screen pixels.
class CCallbackObject : public CPlainObject
{
public:
    CCallbackObject(const SiffObjectRecord& record, const SiffTrackRecord& track);
    bool Render() override;
    // Fills the vertices from the extended state, the scene's fit and the parent group.
    void ComputeVertices();
    bool HasCallback() const { return m_bHasCallback; }

    float m_afVertices[4][9] = {};

private:
    ToolCallbackRecord m_callback;
    bool m_bHasCallback = false;
};

// A 2D particle system: its parameters animate only while it has a particle
// buffer; the rate is the spread of parameters 14 and 15 over parameter 3.
class CParticleSystemObject : public CPlainObject
{
public:
    struct Particle
    {
        float fX = 0.0f, fY = 0.0f, fAge = 0.0f;
    };
    CParticleSystemObject(const SiffObjectRecord& record, const SiffTrackRecord& track);
    void Update() override;
    // A destroyed particle system leaves the update list it otherwise never leaves.
    void Detach() override;
    void CreateParticleBuffer(uint32_t uiCount) { m_particles = std::make_unique<std::vector<Particle>>(uiCount); }
    bool HasParticleBuffer() const { return m_particles != nullptr; }
    float GetRate() const { return m_fRate; }

private:
    float m_fRate = 0.0f;
    std::unique_ptr<std::vector<Particle>> m_particles;
};

class CGroupObject : public CObjectEntry
{
public:
    CGroupObject(const SiffObjectRecord& record, const SiffTrackRecord& track);
    void Init() override;
    void Detach() override;
    bool Render() override { return false; }
    uint32_t GetLayer() const override { return SiffRead32(GetDefinition() + 8); }
    void SetAnimRange(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                      bool bGroup) override;
    void StopAnim() override;
    void Update() override;
    void Enable() override;
    void Disable() override;
    void AddToRenderList() override {}
    void RemoveFromRenderList() override {}
    void Deactivate() override;
    void ShowAll() override { Show(true); }
    void Show(bool bChildren) override;
    void HideAll() override { Hide(true); }
    void Hide(bool bChildren) override;
    void GetScreenPosition(float& fX, float& fY) const override;
    void ResetAnim() override;
    void ResolveLinks() override;
    void SetScene(ToolScene* pScene) override;
    // Rebuilds the transform and colour (composed with the parent's), then the children's.
    void OnStateChanged() override;
    const std::vector<CObjectEntry*>& GetChildren() const { return m_apChildren; }

    // Rows x, y, z and translation; row vectors multiply on the left.
    float m_afTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float m_afColour[4] = {255, 255, 255, 255};

private:
    void TakeFirstKey();
    std::vector<CObjectEntry*> m_apChildren;
};

class ObjectManager
{
public:
    static ObjectManager& GetInstance();
    CObjectEntry* FindObject(uint32_t uiNameHash) const;
    CTextObject* FindTextObject(uint32_t uiNameHash) const;
    CTextureObject* FindTextureObject(uint32_t uiNameHash) const;
    bool IsAnimFinishedByHash(uint32_t uiNameHash) const;
    bool SetAnimPosByHash(uint32_t uiNameHash, uint32_t uiKeyA, uint32_t uiKeyB, float fT);
    // Creates the element of that name from the package's definition into the
    // current owner (a scene's entries); an element whose track is missing or
    // empty is not created. A name already live keeps its entry, which is
    // initialised again.
    void CreateObject(uint32_t uiNameHash, SiffPackage* pPackage);
    void DestroyObject(uint32_t uiNameHash);
    // The entries the element needs, its group's children included (0 for an unknown name).
    uint32_t ObjectSize(uint32_t uiNameHash, const SiffPackage* pPackage) const;
    // Where created entries go (the scene being instantiated), or null.
    void SetOwner(std::vector<std::unique_ptr<CObjectEntry>>* pOwner) { m_pOwner = pOwner; }
    size_t GetCount() const { return m_table.size(); }

private:
    std::map<uint32_t, CObjectEntry*> m_table;
    std::vector<std::unique_ptr<CObjectEntry>>* m_pOwner = nullptr;
    uint32_t m_uiDepth = 0; // group nesting while creating
};
