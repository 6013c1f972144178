/*
 * Turns folder notifications into change counts that owners poll. OnNotify only records the number
 * of the update; OnUpdateEnd compares it with the ending update and decides whether the count
 * moves. The folder listener keeps these marks in its watch, the file listener in itself and only
 * for its own name.
 */
#include "platform/files/VnFileWatchListener.h"

namespace
{
bool SameNameIgnoringCase(const std::string& a, const char* pcB)
{
    // Folds only A to Z; other bytes must match exactly.
    size_t i = 0;
    for (; i < a.size() && pcB[i]; ++i) {
        char x = a[i], y = pcB[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && pcB[i] == '\0';
}
} // namespace

void VnFolderChangeListener::OnNotify(VnFolderWatch* pWatch, const char*, uint32_t uiUpdate)
{
    pWatch->m_uiLastNotifiedUpdate = uiUpdate;
    pWatch->m_bNotified = true;
}

uint32_t VnFolderChangeListener::OnUpdateEnd(uint32_t uiUpdate)
{
    // Only a real notification counts: a fresh watch has seen none.
    if (m_pWatch->m_bNotified && uiUpdate == m_pWatch->m_uiLastNotifiedUpdate) ++m_pWatch->m_uiChangeCount;
    return m_pWatch->m_uiChangeCount;
}

VnFileChangeListener::VnFileChangeListener(VnFolderWatch* pWatch, const char* pcFileName, uint32_t uiUpdate)
    : VnFileWatchListener(pWatch), m_fileName(pcFileName ? pcFileName : ""), m_uiLastNotifiedUpdate(uiUpdate),
      m_uiChangeCount(uiUpdate)
{
    if (m_fileName.size() > 260) m_fileName.resize(260);
}

void VnFileChangeListener::OnNotify(VnFolderWatch*, const char* pcName, uint32_t uiUpdate)
{
    if (pcName && SameNameIgnoringCase(m_fileName, pcName)) {
        m_uiLastNotifiedUpdate = uiUpdate;
        m_bNotified = true;
    }
}

uint32_t VnFileChangeListener::OnUpdateEnd(uint32_t uiUpdate)
{
    // Notified in updates 7 and 8, the file is counted once, at the end of 9: the end of 8 still
    // finds 8, not 9.
    if (m_bNotified && uiUpdate == m_uiLastNotifiedUpdate + 1) ++m_uiChangeCount;
    return m_uiLastNotifiedUpdate + 1;
}
