// The process-wide table of shape boxes and the source of the 16-bit object
// ids that key contact pairs. Shapes write their world box into their slot
// whenever their object moves; the broad phase reads it from there.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"

// Object ids and broad-phase handles are 16-bit pair keys; 0xFFFF marks the
// query side of a box query and is never handed out to an object.
inline constexpr uint32_t VN_PHYSICS_ID_LIMIT = 0xFFFF;

class VnShapeRegistry
{
public:
    VnShapeRegistry();

    // The registry every user goes through; made on first use, destroyed at exit.
    static VnShapeRegistry& GetInstance();

    // Index of a box slot: the last freed one (contents left as they are) or a
    // new one at the end set to the empty box.
    uint32_t AllocateBox();
    uint32_t FreeBox(uint32_t uiIndex);
    VnAabb& GetBox(uint32_t uiIndex) { return m_Boxes[uiIndex]; }
    const VnAabb& GetBox(uint32_t uiIndex) const { return m_Boxes[uiIndex]; }
    uint32_t GetBoxCount() const { return m_Boxes.GetCount(); }

    // The last freed id, else the next fresh one. Past the 16-bit key space
    // the id is 0xFFFF with a logged message: such objects pair with nothing
    // rather than sharing another object's contacts.
    uint16_t AllocateObjectId();
    void FreeObjectId(uint16_t uiId);

private:
    Vn_TArray<VnAabb> m_Boxes;
    std::vector<uint32_t> m_FreeBoxes;
    int32_t m_iNextObjectId = 0;
    std::vector<uint16_t> m_FreeObjectIds;
    bool m_bReportedIdOverflow = false;
};
