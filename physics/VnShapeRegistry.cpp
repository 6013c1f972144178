#include "physics/VnShapeRegistry.h"

#include "core/log/VnLog.h"

namespace
{
// Free lists grow like the engine's dynamic arrays: to 32 when empty, else doubling.
template <typename T>
void PushFree(std::vector<T>& list, T value)
{
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 32 : list.capacity() * 2);
    list.push_back(value);
}
} // namespace

VnShapeRegistry::VnShapeRegistry() : m_Boxes(1024)
{
    m_Boxes.SetCapacity(1024);
    m_FreeBoxes.reserve(16);
    m_FreeObjectIds.reserve(16);
}

VnShapeRegistry& VnShapeRegistry::GetInstance()
{
    // A function-local static is built once under the compiler's guard and
    // destroyed at exit.
    static VnShapeRegistry s_Registry;
    return s_Registry;
}

uint32_t VnShapeRegistry::AllocateBox()
{
    if (!m_FreeBoxes.empty()) {
        uint32_t uiIndex = m_FreeBoxes.back();
        m_FreeBoxes.pop_back();
        return uiIndex;
    }
    VnAabb box;
    box.SetEmpty();
    return m_Boxes.Add(box);
}

uint32_t VnShapeRegistry::FreeBox(uint32_t uiIndex)
{
    PushFree(m_FreeBoxes, uiIndex);
    return uiIndex;
}

uint16_t VnShapeRegistry::AllocateObjectId()
{
    if (!m_FreeObjectIds.empty()) {
        uint16_t uiId = m_FreeObjectIds.back();
        m_FreeObjectIds.pop_back();
        return uiId;
    }
    if (m_iNextObjectId >= static_cast<int32_t>(VN_PHYSICS_ID_LIMIT)) {
        if (!m_bReportedIdOverflow) {
            VnLog("Physics: more than %u collision objects at once; the extra ones collide with nothing",
                  VN_PHYSICS_ID_LIMIT);
            m_bReportedIdOverflow = true;
        }
        return static_cast<uint16_t>(VN_PHYSICS_ID_LIMIT);
    }
    return static_cast<uint16_t>(m_iNextObjectId++);
}

void VnShapeRegistry::FreeObjectId(uint16_t uiId)
{
    // The overflow id was never handed out as a real one.
    if (uiId == VN_PHYSICS_ID_LIMIT) return;
    PushFree(m_FreeObjectIds, uiId);
}
