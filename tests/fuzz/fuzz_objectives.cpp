// Fuzz target: an act's objectives file (".VMO", root "ObjectivesEditor"). Any text must be read or refused
// (an empty list), never crash, hang or overrun, however deep its sub-objectives nest; the objectives read are
// evaluated, their hints cycled, and written in the saved game's form, which reads back as the same tree.
//
// Input: the file's text. Run with scripts/fuzz objectives [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzXml.h"

namespace
{
using List = VnAdventureGame_ObjectiveList;
using Objective = VnAdventureGame_Objective;

// The tree's depth is bounded, every state is one the pause screen shows, and the hints cycle through.
void Check(Objective& objective, int iDepth)
{
    if (iDepth > VN_OBJECTIVE_MAX_DEPTH + 1 || objective.m_uiState >= VN_OBJECTIVE_STATE_COUNT) std::abort();
    const int iResult = VnAdventureGame_ObjectivesManager::EvaluateObjective(objective);
    if (iResult < 0 || iResult > 2) std::abort();
    for (size_t i = 0; i <= objective.m_hints.size(); ++i)
        if (!objective.NextHint()) std::abort();
    for (Objective& sub : objective.m_subObjectives.Items()) Check(sub, iDepth + 1);
}

bool Same(const List& a, const List& b);
bool Same(const Objective& a, const Objective& b)
{
    if (a.m_uiState != b.m_uiState || a.m_uiTitle != b.m_uiTitle || a.m_uiNextHint != b.m_uiNextHint ||
        std::strcmp(a.m_id.GetCStr(), b.m_id.GetCStr()) != 0 || a.m_hints.size() != b.m_hints.size())
        return false;
    for (size_t i = 0; i < a.m_hints.size(); ++i)
        if (std::strcmp(a.m_hints[i].GetCStr(), b.m_hints[i].GetCStr()) != 0) return false;
    return Same(a.m_subObjectives, b.m_subObjectives);
}
bool Same(const List& a, const List& b)
{
    if (a.GetCount() != b.GetCount()) return false;
    for (size_t i = 0; i < a.GetCount(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnXmlDocument document;
    if (!VnFuzzLoadXml(data, size, "fuzz.VMO", document)) return 0;
    List list;
    if (!VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(document.GetRoot(), list)) {
        if (!list.IsEmpty()) std::abort();
        return 0;
    }
    for (Objective& objective : list.Items()) Check(objective, 0);
    // The saved game's form of the list, read back.
    VnAttribute saved;
    for (const Objective& objective : list.Items()) objective.WriteXml(saved);
    List back;
    back.ReadXml(saved);
    if (!Same(list, back)) std::abort();
    return 0;
}
