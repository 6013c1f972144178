/*
 * Reads an act's objectives document into a catalogue and copies entries from it into a global
 * list, which then has its own states and hint positions and is what saved games hold. State
 * changes go to the global list; its active top-level objectives are then evaluated from their
 * sub-objectives and may complete or fail. Hint queries flatten the active part of that list into
 * pointers and advance a position in the objective they hit. The act has to be loaded before an
 * objective is added, since an ID the catalogue lacks is ignored.
 */
#include "game/rules/VnAdventureGame_ObjectivesManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnCatalogue.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnSaveFields.h"

namespace
{
// Indexed by the state's number, so the order must follow the enum: "ACTIVE" stands at 2, the
// value of VN_OBJECTIVE_ACTIVE.
const char* const kStateNames[VN_OBJECTIVE_STATE_COUNT] = {"SECRET", "LOCKED", "ACTIVE", "COMPLETE", "FAILED"};

bool IsNamed(const VnAttribute& element, const char* pcName)
{
    return std::strcmp(element.GetName().GetCStr(), pcName) == 0;
}

void ReportTooDeep(const char* pcWhere)
{
    VnLog("Objectives nested deeper than %d in %s are not read", VN_OBJECTIVE_MAX_DEPTH, pcWhere);
}

// An objective that is not active cuts off its whole branch, so an active sub-objective under a
// locked parent is not collected. An active one without hints is left out, but its sub-objectives
// are still visited. The pointers lead into the lists' own vectors and may go stale once
// objectives are added or reloaded.
void CollectActive(VnAdventureGame_Objective& objective, std::vector<VnAdventureGame_Objective*>& out)
{
    if (objective.m_uiState != VN_OBJECTIVE_ACTIVE) return;
    if (!objective.m_hints.empty()) out.push_back(&objective);
    for (VnAdventureGame_Objective& sub : objective.m_subObjectives.Items()) CollectActive(sub, out);
}
} // namespace

// --- lists and objectives ---

VnAdventureGame_Objective* VnAdventureGame_ObjectiveList::Find(const char* pcId, bool bRecursive)
{
    if (!pcId) return nullptr;
    for (VnAdventureGame_Objective& objective : m_objectives) {
        if (strcasecmp(objective.m_id.GetCStr(), pcId) == 0) return &objective;
        if (bRecursive)
            if (VnAdventureGame_Objective* p = objective.m_subObjectives.Find(pcId, true)) return p;
    }
    return nullptr;
}

void VnAdventureGame_ObjectiveList::AddCopy(const VnAdventureGame_Objective& objective)
{
    // The check covers the top level alone: with "Door" in the list, "DOOR" is dropped and the
    // entry already there keeps its state and hint position.
    if (Find(objective.m_id.GetCStr(), false)) return;
    m_objectives.push_back(objective);
    // Restarts the copy itself; the positions of its sub-objectives are copied as they are.
    m_objectives.back().m_uiNextHint = 0;
}

void VnAdventureGame_ObjectiveList::ReadXml(const VnAttribute& element, int iDepth)
{
    m_objectives.clear();
    if (iDepth > VN_OBJECTIVE_MAX_DEPTH) {
        ReportTooDeep("a saved game");
        return;
    }
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        // A child that is not an "Objective" still adds an entry, left at its defaults, so items
        // and children keep the same order and number.
        m_objectives.emplace_back();
        m_objectives.back().ReadXml(*element.GetChild(i), iDepth + 1);
    }
}

void VnAdventureGame_ActorObjectives::SaveObjectives(VnAttribute& element) const
{
    for (const VnAdventureGame_Objective& objective : m_list.Items()) objective.WriteXml(element);
}

void VnAdventureGame_ActorObjectives::LoadObjectives(const VnAttribute& element)
{
    // Read as a list, the owner's name would come back as an empty objective,
    // one more with every save and load.
    m_list.ReadXml(element);
    std::vector<VnAdventureGame_Objective>& items = m_list.Items();
    // Item 0 comes from child 0, so when that child is the name, the first item is the blank one
    // to drop. A list saved without a name keeps its first objective.
    if (element.GetChildCount() > 0 && IsNamed(*element.GetChild(0), "ActorName") && !items.empty())
        items.erase(items.begin());
}

const char* VnAdventureGame_Objective::NextHint()
{
    if (m_hints.empty()) return "";
    // Wrapping before the read also covers a loaded position past the end. Three hints are
    // returned as 0, 1, 2; the position is then 3, and the fourth call starts again at 0.
    if (m_uiNextHint >= m_hints.size()) m_uiNextHint = 0;
    return m_hints[m_uiNextHint++].GetCStr();
}

void VnAdventureGame_Objective::WriteXml(VnAttribute& parent) const
{
    VnAttribute* pElement = parent.AddElement("Objective");
    // The field table takes pointers that reading can write through, so this const method hands it
    // copies.
    VnString id = m_id;
    uint32_t uiTitle = m_uiTitle, uiState = m_uiState, uiCount = m_uiNextHint;
    const SaveFieldList fields[] = {{"Tag", "VnS", &id},
                                    {"TolvarHash", "u", &uiTitle},
                                    {"State", "u", &uiState},
                                    {"Count", "u", &uiCount},
                                    {nullptr, nullptr, nullptr}};
    VnWriteXmlFields(*pElement, fields);
    VnAttribute* pHints = pElement->AddElement("Hints");
    for (const VnString& hint : m_hints) {
        VnString text = hint;
        const SaveFieldList field[] = {{"Hint", "VnS", &text}, {nullptr, nullptr, nullptr}};
        VnWriteXmlFields(*pHints, field);
    }
    VnAttribute* pSubs = pElement->AddElement("SubObjectives");
    for (const VnAdventureGame_Objective& sub : m_subObjectives.Items()) sub.WriteXml(*pSubs);
}

void VnAdventureGame_Objective::ReadXml(const VnAttribute& element, int iDepth)
{
    *this = VnAdventureGame_Objective();
    if (!IsNamed(element, "Objective")) return;
    const SaveFieldList fields[] = {{"Tag", "VnS", &m_id},
                                    {"TolvarHash", "u", &m_uiTitle},
                                    {"State", "u", &m_uiState},
                                    {"Count", "u", &m_uiNextHint},
                                    {nullptr, nullptr, nullptr}};
    if (!VnReadXmlFields(element, fields)) return;
    // The pause screen shows a state by its table entry: a state beyond them is a damaged save.
    if (m_uiState >= VN_OBJECTIVE_STATE_COUNT) {
        VnLog("The saved objective \"%s\" has the state %u, which no objective has; it is read as SECRET",
              m_id.GetCStr(), m_uiState);
        m_uiState = VN_OBJECTIVE_SECRET;
    }
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        const VnAttribute& child = *element.GetChild(i);
        if (IsNamed(child, "Hints")) {
            for (uint32_t h = 0; h < child.GetChildCount(); ++h)
                if (IsNamed(*child.GetChild(h), "Hint")) m_hints.push_back(child.GetChild(h)->GetValueText());
        } else if (IsNamed(child, "SubObjectives")) {
            // The depth is passed on unchanged because the list adds the one: the top list is read
            // at 0, its objectives and their sub-lists at 1, and a list at 33 is refused.
            m_subObjectives.ReadXml(child, iDepth);
        }
    }
}

// --- the manager ---

int VnAdventureGame_ObjectivesManager::Reset()
{
    // The global list is emptied too, so a saved state has to be loaded after the reset, not
    // before it.
    m_global.Clear();
    m_catalogue.Clear();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (pGame && pGame->GetEpisode() != -1 && pGame->GetAct() != -1) LoadObjectives(-1, -1, nullptr);
    return VnManagerBase::Reset();
}

int VnAdventureGame_ObjectivesManager::LoadObjectives(int iEpisode, int iAct, VnAdventureGame_ObjectiveList* pList)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (iEpisode == -1) iEpisode = pGame ? pGame->GetEpisode() : -1;
    if (iAct == -1) iAct = pGame ? pGame->GetAct() : -1;
    if (iEpisode == -1 || iAct == -1) return 0;
    VnAdventureGame_ObjectiveList& list = pList ? *pList : m_catalogue;
    // Emptied before the file is looked for, so an act without a file does not keep the previous
    // act's objectives. The return above, for an unknown episode or act, leaves the list
    // untouched.
    list.Clear();
    char acFile[64];
    // The fixed text takes 38 characters and two numbers at most 11 each, so 61 bytes with the
    // terminator fit into the 64.
    std::snprintf(acFile, sizeof(acFile), "/TolvarTool/Objectives/Episode%i_Act%i.VMO", iEpisode, iAct);
    const std::string path = VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode) + acFile;
    VnXmlDocument document;
    const VnDataDocumentRead eRead = VnLoadDataDocument(path.c_str(), document);
    if (eRead == VnDataDocumentRead::Missing) return 0;
    if (eRead != VnDataDocumentRead::Loaded) {
        VnLog("\"%s\" is not a readable document; the act has no objectives", path.c_str());
        return 0;
    }
    return ReadObjectivesDocument(document.GetRoot(), list);
}

int VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(const VnAttribute& root,
                                                              VnAdventureGame_ObjectiveList& list)
{
    list.Clear();
    if (!IsNamed(root, "ObjectivesEditor")) return 0;
    const VnAttribute* pObjectives = VnFindElementByName(root, "Objectives");
    if (!pObjectives) return 0;
    for (uint32_t i = 0; i < pObjectives->GetChildCount(); ++i)
        if (IsNamed(*pObjectives->GetChild(i), "Objective")) list.AddCopy(ReadObjective(*pObjectives->GetChild(i)));
    // A document whose list holds no objective still counts as read.
    return 1;
}

// The file's element names differ from the saved form: "ID", "TitleHash" and "DefaultState" here,
// "Tag", "TolvarHash" and "State" there. A field whose element is absent keeps its default.
VnAdventureGame_Objective VnAdventureGame_ObjectivesManager::ReadObjective(const VnAttribute& element, int iDepth)
{
    VnAdventureGame_Objective objective;
    if (iDepth > VN_OBJECTIVE_MAX_DEPTH) {
        ReportTooDeep("an objectives file");
        return objective;
    }
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
        const VnAttribute& child = *element.GetChild(i);
        const char* pcText = child.GetValueText().GetCStr();
        if (IsNamed(child, "ID")) {
            objective.m_id = child.GetValueText();
        } else if (IsNamed(child, "TitleHash")) {
            objective.m_uiTitle = TolvarHash(pcText);
        } else if (IsNamed(child, "DefaultState")) {
            // The comparison is exact, letter case included; a name that matches no entry leaves
            // the objective SECRET.
            for (uint32_t s = 0; s < VN_OBJECTIVE_STATE_COUNT; ++s)
                if (std::strcmp(pcText, kStateNames[s]) == 0) objective.m_uiState = s;
        } else if (IsNamed(child, "Hints")) {
            for (uint32_t h = 0; h < child.GetChildCount(); ++h)
                objective.m_hints.push_back(child.GetChild(h)->GetValueText());
        } else if (IsNamed(child, "SubObjectives")) {
            // A sub-objective whose ID a sibling already has is dropped. The same ID may still
            // occur under another parent, and a recursive Find then returns the first in order.
            for (uint32_t s = 0; s < child.GetChildCount(); ++s)
                objective.m_subObjectives.AddCopy(ReadObjective(*child.GetChild(s), iDepth + 1));
        }
    }
    return objective;
}

void VnAdventureGame_ObjectivesManager::AddGlobalObjective(const char* pcId)
{
    // The pointer stays valid through the copy below, which changes the global list and not the
    // catalogue it points into.
    const VnAdventureGame_Objective* pFound = m_catalogue.Find(pcId, false);
    if (!pFound) return;
    m_global.AddCopy(*pFound);
    VnGameNotices::GetInstance().AddObjectiveNotice(pFound->m_uiTitle);
}

void VnAdventureGame_ObjectivesManager::SetGlobalObjectiveState(const char* pcId, uint32_t uiState)
{
    if (uiState >= VN_OBJECTIVE_STATE_COUNT) {
        VnLog("SetGlobalObjectiveState: %u is no objective state (0 to 4); \"%s\" keeps its state", uiState,
              pcId ? pcId : "");
        return;
    }
    // An unknown or null ID changes nothing here, but the evaluation below still runs.
    if (VnAdventureGame_Objective* p = m_global.Find(pcId, true)) p->m_uiState = uiState;
    for (VnAdventureGame_Objective& objective : m_global.Items()) {
        // A secret or locked objective does not complete even when its sub-objectives are all
        // done, and a finished one keeps its result.
        if (objective.m_uiState != VN_OBJECTIVE_ACTIVE) continue;
        const int iResult = EvaluateObjective(objective);
        if (iResult == 1) objective.m_uiState = VN_OBJECTIVE_COMPLETE;
        if (iResult == 2) objective.m_uiState = VN_OBJECTIVE_FAILED;
    }
}

// A stored COMPLETE or FAILED wins over whatever the sub-objectives say. Otherwise the result
// comes from below, and one without sub-objectives is in progress until its own state is set.
// Nothing is written here: the caller stores the result at the top level, while nested objectives
// keep their stored state.
int VnAdventureGame_ObjectivesManager::EvaluateObjective(const VnAdventureGame_Objective& objective)
{
    if (objective.m_uiState == VN_OBJECTIVE_COMPLETE) return 1;
    if (objective.m_uiState == VN_OBJECTIVE_FAILED) return 2;
    if (objective.m_subObjectives.IsEmpty()) return 0;
    for (const VnAdventureGame_Objective& sub : objective.m_subObjectives.Items()) {
        const int iResult = EvaluateObjective(sub);
        // The first sub-objective that is not complete decides. COMPLETE, ACTIVE, FAILED gives 0,
        // as the failure is not reached until the second completes; COMPLETE, FAILED, ACTIVE gives
        // 2.
        if (iResult != 1) return iResult;
    }
    return 1;
}

void VnAdventureGame_ObjectivesManager::CollectQueryable(std::vector<VnAdventureGame_Objective*>& out)
{
    out.clear();
    std::vector<VnAdventureGame_Objective>& items = m_global.Items();
    // The index counts from size down to 1 and is used less one, since an unsigned value cannot go
    // below zero. With A and B active and B1 active under B, all with hints, the order is B, B1,
    // A.
    for (size_t i = items.size(); i > 0; --i) CollectActive(items[i - 1], out);
}

uint32_t VnAdventureGame_ObjectivesManager::GetNumberOfQueryableObjectives()
{
    std::vector<VnAdventureGame_Objective*> queryable;
    CollectQueryable(queryable);
    return static_cast<uint32_t>(queryable.size());
}

const char* VnAdventureGame_ObjectivesManager::QueryObjective(uint32_t uiIndex)
{
    std::vector<VnAdventureGame_Objective*> queryable;
    CollectQueryable(queryable);
    // The list is built anew for the call, so an index matches an earlier count only while states
    // and objectives are unchanged. Asking again with the same index gives the objective's next
    // hint.
    return uiIndex < queryable.size() ? queryable[uiIndex]->NextHint() : "";
}

void VnAdventureGame_ObjectivesManager::SaveState(VnAttribute* pRoot)
{
    if (!pRoot) return;
    // The element is added even for an empty list, so that loading finds it and clears the current
    // one.
    VnAttribute* pGlobal = pRoot->AddElement("AdventureGame_ObjectivesManager")->AddElement("GlobalObjectives");
    for (const VnAdventureGame_Objective& objective : m_global.Items()) objective.WriteXml(*pGlobal);
}

void VnAdventureGame_ObjectivesManager::LoadState(VnAttribute* pRoot)
{
    VnAttribute* pState = pRoot ? pRoot->FindChild("AdventureGame_ObjectivesManager") : nullptr;
    if (!pState) return;
    // Without this element in the save, the global list stays as it is.
    for (uint32_t i = 0; i < pState->GetChildCount(); ++i)
        if (IsNamed(*pState->GetChild(i), "GlobalObjectives")) m_global.ReadXml(*pState->GetChild(i));
}
