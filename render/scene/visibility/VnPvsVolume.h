// Potentially-visible sets: a volume is a box split into a regular grid of
// cells; each occupied cell holds six bit sets (one per axis direction) naming
// the mesh sections of its entity that can be seen from inside the cell looking
// that way. Each frame the entity code asks its volumes for the camera's cell,
// ORs together the sets that face the view and draws only sections whose bit
// is set. Volumes have no scene-graph instance.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnEntityFrameServices.h"
#include "core/seams/VnSeamTenure.h"

class VnDefEntityNode;
class VnDefPvsVolumeNode;
class VnSgCameraNode;

inline constexpr int32_t VN_PVS_MANAGER_PRIORITY = -899;
// Stored sizes of our layout (docs/formats.md, "Visibility-set volumes").
inline constexpr uint32_t VN_DEF_PVS_VOLUME_HEADER_IMAGE_SIZE = 152;
inline constexpr uint32_t VN_RES_PVS_VOLUME_IMAGE_SIZE = 144;

// The six axis directions in the engine's fixed face order.
struct VnCubeFace
{
    const char* pcName;
    VnVector4 vDirection;
};
extern const VnCubeFace VnCubeFaces[6];

// A bit set's words: up to four kept in place (the usual sets of a few dozen
// sections), more on the heap, so that a cell's six sets lie together.
class VnPvsWords
{
public:
    static constexpr uint32_t INLINE_WORDS = 4;

    uint32_t* data() { return m_uiCount <= INLINE_WORDS ? m_auiInline : m_heap.data(); }
    const uint32_t* data() const { return m_uiCount <= INLINE_WORDS ? m_auiInline : m_heap.data(); }
    uint32_t& operator[](size_t i) { return data()[i]; }
    uint32_t operator[](size_t i) const { return data()[i]; }
    uint32_t* begin() { return data(); }
    uint32_t* end() { return data() + m_uiCount; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + m_uiCount; }
    size_t size() const { return m_uiCount; }
    void assign(uint32_t uiCount, uint32_t uiValue)
    {
        m_uiCount = uiCount;
        if (uiCount <= INLINE_WORDS) {
            m_heap.clear();
            for (uint32_t& w : m_auiInline) w = uiValue;
        } else {
            m_heap.assign(uiCount, uiValue);
        }
    }

private:
    uint32_t m_uiCount = 0;
    uint32_t m_auiInline[INLINE_WORDS] = {};
    std::vector<uint32_t> m_heap;
};

struct VnPvsBitSet
{
    uint32_t m_uiWordCount = 0;
    VnPvsWords m_auiWords;

    // Word count ceil(bits / 32), all words zero.
    void Resize(uint32_t uiBits);
    void Clear();
    uint32_t CountSetBits() const;
    // Bits past the set count as clear.
    bool Test(uint32_t uiBit) const;
};

struct VnPvsCell
{
    VnPvsBitSet m_aFaces[6];
};

// Counts the changes made to any volume's cell data. A volume keeps its last
// answer while the count stands still, so that the query reads nothing of the
// cell data then; a change anywhere sends every volume back once to check its
// own cells.
struct VnPvsEdits
{
    static uint64_t Current() { return ms_uiCount.load(std::memory_order_relaxed); }
    static uint64_t Next() { return ms_uiCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    static inline std::atomic<uint64_t> ms_uiCount{0};
};

// An array of cell data that marks every change (with its own number from
// VnPvsEdits). Any writable access counts as a change, as the array cannot
// tell whether the caller writes; words written later through a reference
// kept across queries are announced with the volume's CellsChanged.
template <class T>
class VnPvsArray
{
public:
    VnPvsArray() : m_uiEdition(VnPvsEdits::Next()) {}
    VnPvsArray(const VnPvsArray& other) : m_items(other.m_items), m_uiEdition(VnPvsEdits::Next()) {}
    VnPvsArray& operator=(const VnPvsArray& other)
    {
        Edited();
        m_items = other.m_items;
        return *this;
    }
    VnPvsArray& operator=(std::vector<T> items)
    {
        Edited();
        m_items = std::move(items);
        return *this;
    }

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const T* data() const { return m_items.data(); }
    const T& operator[](size_t i) const { return m_items[i]; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_items.size(); }

    T* data()
    {
        Edited();
        return m_items.data();
    }
    T& operator[](size_t i)
    {
        Edited();
        return m_items[i];
    }
    T* begin()
    {
        Edited();
        return m_items.data();
    }
    T* end()
    {
        Edited();
        return m_items.data() + m_items.size();
    }
    void resize(size_t uiCount)
    {
        Edited();
        m_items.resize(uiCount);
    }
    void assign(size_t uiCount, const T& value)
    {
        Edited();
        m_items.assign(uiCount, value);
    }
    void clear()
    {
        Edited();
        m_items.clear();
    }

    // The number of the last change: the same number means the same contents.
    uint64_t GetEdition() const { return m_uiEdition; }

private:
    void Edited() { m_uiEdition = VnPvsEdits::Next(); }

    std::vector<T> m_items;
    uint64_t m_uiEdition;
};

// The cell data of one volume.
class VnResPvsVolume : public VnNodeBase
{
    VN_DECLARE_TYPE(VnResPvsVolume)

public:
    // Sizes the volume's visible set from the cells and links it to its entity.
    int OnLoaded() override;

    VnPvsArray<VnPvsCell> m_Cells;
    VnPvsArray<int16_t> m_CellLookup; // per grid cell: index into m_Cells or -1
    VnDefPvsVolumeNode* m_pVolume = nullptr;
};

class VnDefPvsVolumeNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefPvsVolumeNode)

public:
    VnDefPvsVolumeNode();
    ~VnDefPvsVolumeNode() override;

    // Leaves the manager's list before the ordinary cleanup.
    void Cleanup() override;
    void SetResource(VnNodeBase* pResource) override;

    uint32_t GetCellIndex(const VnVector4& point) const;
    VnVector4 GetCellOrigin(uint32_t uiIndex) const;
    VnAabb GetCellBounds(uint32_t uiIndex) const;
    // The cell holding the point (strictly inside the box), or null.
    const VnPvsCell* FindCell(const VnVector4& point, uint32_t& uiIndex) const;
    // ORs the faces of the camera's cell that face the view into
    // m_VisibleSections; 1 when the camera is in a cell.
    int GatherVisibleSections(const VnSgCameraNode* pCamera);
    // The same for an eye position and a view direction (the manager's enabled
    // state already checked).
    int GatherAt(const VnVector4& vEye, const VnVector4& vView);
    // The faces towards a view direction, bit f for face f.
    static uint32_t FacingMask(const VnVector4& vView);
    // GatherAt with the facing faces worked out once for many volumes.
    int GatherFaces(const VnVector4& vEye, uint32_t uiFacing);
    // Clears m_VisibleSections and gathers as GatherFaces does (the entity
    // code's query, for every entity every frame). The volume keeps its last
    // answer with the eye positions it holds for (the camera's cell, or the
    // side of the box it is out on): while the eye stays there and the faces,
    // the set size and all cell data stay the same, the answer is copied
    // without reading the box or the cell data. Otherwise it reads a packed
    // copy of the cell data (the lookup table and every cell's six sets cut to
    // the volume's words, in one block, each cell also keeping its sets ORed
    // for the last faces asked), made on first use and made again when the
    // resource, its arrays or the volume's set size change. A set held in
    // place has its words past the count cleared too.
    int SetFaces(const VnVector4& vEye, uint32_t uiFacing);
    // Drops the packed copy and the kept answer: for code that rewrites the
    // sets of attached cell data in place through references kept from before
    // (the decoder and OnLoaded call it too).
    void CellsChanged();
    // The camera's cell box, grid index and the count of visible sections; 1
    // when the camera is in a cell.
    int QueryCameraCell(const VnSgCameraNode* pCamera, VnAabb& box, int32_t& iCell, uint32_t& uiVisible);
    void SetOwner(VnDefEntityNode* pEntity);
    VnResPvsVolume* GetCells() const;

    // The box in the entity's space (empty until set) and the size of a grid
    // cell; setting either drops the kept answer and the packed copy.
    const VnAabb& GetBounds() const { return m_Bounds; }
    void SetBounds(const VnAabb& box);
    const float (&GetCellSize() const)[3] { return m_afCellSize; }
    void SetCellSize(float fX, float fY, float fZ);

    // First, with the kept answer after it, so that a query that copies the
    // answer reads few lines of the node.
    VnPvsBitSet m_VisibleSections;

private:
    // The last answer of SetFaces and the eyes it holds for: each axis from
    // afLo to afHi, both included (none until the first query).
    struct KeptAnswer
    {
        float afLo[3] = {1.0f, 1.0f, 1.0f};
        float afHi[3] = {0.0f, 0.0f, 0.0f};
        uint32_t uiFacing = 0;
        uint32_t uiSetWords = 0; // m_VisibleSections.m_uiWordCount
        uint32_t uiOutWords = 0; // words m_VisibleSections holds
        int32_t iInCell = 0;
        // The words written, when the set holds them in place.
        uint32_t auiWords[VnPvsWords::INLINE_WORDS] = {};
        uint64_t uiEdits = 0; // VnPvsEdits::Current() when answered
        // Otherwise the cell's joined words in the packed copy (null: no cell).
        const uint32_t* puiWords = nullptr;
    };
    // The packed copy of the cell data and what it was made from.
    struct Packed;

    friend class VnPVSManager;
    // SetFaces when the kept answer holds: copies it and gives 0 or 1; -1 when
    // it does not hold (written in the header so that the manager's loop
    // takes it in place).
    int AnswerKept(const VnVector4& vEye, uint32_t uiFacing);
    // SetFaces when the kept answer does not hold: answers and keeps the answer.
    int AnswerAnew(const VnVector4& vEye, uint32_t uiFacing);
    // The packed copy for these cell data, made again first when stale.
    Packed& Pack(const VnResPvsVolume* pCells);

    // On a line of its own, the set's words on the line before (this makes
    // the node's start aligned too: it is allocated so), so that copying the
    // answer reads four lines of the node: the class, the flags, the set and
    // the answer.
    alignas(64) KeptAnswer m_Kept;
    VnAabb m_Bounds;
    float m_afCellSize[3] = {1.0f, 1.0f, 1.0f};

public:
    VnNodeRef m_pOwnerEntity;

private:
    VnResPvsVolume* m_pCells = nullptr; // the resource, when it is cell data
    std::unique_ptr<Packed> m_pPacked;
};

inline int VnDefPvsVolumeNode::AnswerKept(const VnVector4& vEye, uint32_t uiFacing)
{
    const KeptAnswer& rKept = m_Kept;
    const uint32_t uiOut = static_cast<uint32_t>(m_VisibleSections.m_auiWords.size());
    if (rKept.uiFacing != uiFacing || rKept.uiSetWords != m_VisibleSections.m_uiWordCount ||
        rKept.uiOutWords != uiOut || rKept.uiEdits != VnPvsEdits::Current() ||
        (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) || !(rKept.afLo[0] <= vEye.x && vEye.x <= rKept.afHi[0]) ||
        !(rKept.afLo[1] <= vEye.y && vEye.y <= rKept.afHi[1]) || !(rKept.afLo[2] <= vEye.z && vEye.z <= rKept.afHi[2]))
        return -1;
    // Each word is written once, not cleared and then read back: a word
    // just cleared by a block fill does not forward to the read that follows.
    uint32_t* puiOut = m_VisibleSections.m_auiWords.data();
    if (uiOut <= VnPvsWords::INLINE_WORDS) {
        // The set's whole place in one move: the words past its count are no
        // part of it, and the kept copy has them clear as a resize leaves them.
        std::memcpy(puiOut, rKept.auiWords, sizeof(rKept.auiWords));
    } else {
        uint32_t w = 0;
        if (const uint32_t* puiIn = rKept.puiWords)
            for (const uint32_t uiWords = std::min(rKept.uiSetWords, uiOut); w < uiWords; ++w) puiOut[w] = puiIn[w];
        for (; w < uiOut; ++w) puiOut[w] = 0;
    }
    return rKept.iInCell;
}

class VnDefPvsVolumeHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefPvsVolumeHeader)

public:
    VnDefPvsVolumeHeader() { m_Bounds.SetEmpty(); }
    int CreateDefNode() override;

    VnAabb m_Bounds;
    VnVector4 m_vCellSize{1.0f, 1.0f, 1.0f, 0.0f};
};

// Owns the volume list and answers the entity code's visibility-set queries
// while open (the other entity-frame queries go to the provider it replaced).
class VnPVSManager : public VnManagerBase, public VnEntityFrameServices
{
    VN_DECLARE_TYPE(VnPVSManager)

public:
    VnPVSManager();
    ~VnPVSManager() override;

    static VnManagerBase* ms_pInstance;
    static VnPVSManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Open() override;
    int Close() override;

    void AddVolume(VnDefPvsVolumeNode* pVolume);
    void RemoveVolume(VnDefPvsVolumeNode* pVolume);
    uint32_t GetVolumeCount();

    // --- the entity code's visibility-set queries ---
    bool IsPvsEnabled() override;
    bool IsPvsDebugRender() override;
    uint32_t TestVolumes(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera) override;
    bool IsSectionVisible(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t uiId) override;
    const uint32_t* GetVisibleSectionWords(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t& uiWords) override;
    uint32_t FindCameraCells(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera,
                             CameraCell* pOut, uint32_t uiMax) override;

    // --- everything else goes to the provider this one replaced ---
    float GetShadowClipPlaneHeight() override { return Next().GetShadowClipPlaneHeight(); }
    bool GetShadowFocusHeight(float& f) override { return Next().GetShadowFocusHeight(f); }
    bool IsShadowFocus(const VnNodeBase* p) override { return Next().IsShadowFocus(p); }
    bool UsePlsForShadowMapDirection() override { return Next().UsePlsForShadowMapDirection(); }
    void SetLightDirection(const VnVector4& v) override { Next().SetLightDirection(v); }
    void SetShadowFocusMatrix(const VnMatrix44& m) override { Next().SetShadowFocusMatrix(m); }
    bool IsProjectedShadowOn() override { return Next().IsProjectedShadowOn(); }
    void AddProjectedShadowCaster(VnNodeBase* p) override { Next().AddProjectedShadowCaster(p); }
    bool GetCascadeMatrices(VnMatrix44 (&a)[3]) override { return Next().GetCascadeMatrices(a); }
    bool GetShadowData(float (&a)[4]) override { return Next().GetShadowData(a); }
    void AddReceiver(VnRenderCommand& c) override { Next().AddReceiver(c); }
    int32_t GetDebugSectionIndex() override { return Next().GetDebugSectionIndex(); }
    int32_t GetDistanceClassFilter() override { return Next().GetDistanceClassFilter(); }
    void DrawBox(const VnVector4& a, const VnVector4& b, uint32_t c) override { Next().DrawBox(a, b, c); }
    void DrawText2D(float x, float y, uint32_t c, const char* pc) override { Next().DrawText2D(x, y, c, pc); }

private:
    VnEntityFrameServices& Next() { return m_seam.Next(); }
    // TestVolumes in full: the camera and view looked at, each volume asked.
    uint32_t TestEachVolume(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera);

    Vn_TArray<VnDefPvsVolumeNode*> m_Volumes;
    // The camera of the last query and whether it is a camera (every entity asks with the same one).
    const VnNodeBase* m_pLastCamera = nullptr;
    const std::type_info* m_pLastCameraClass = nullptr;
    const VnSgCameraNode* m_pLastCameraNode = nullptr;
    // The last view direction and the faces towards it.
    VnVector4 m_vFacingView{0, 0, 0, 0};
    uint32_t m_uiFacing = 0;
    bool m_bFacingKnown = false;
    VnSeamTenure<VnEntityFrameServices, &VnSeams::EntityFrame, &VnSeams::SetEntityFrame> m_seam;
};
