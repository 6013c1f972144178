// Objectives: what the player is to do in the current act. Each act's
// objectives file (".VMO") is the catalogue; scripts activate catalogue
// objectives into the global list, set their states and ask for hints; an
// active objective whose sub-objectives are all complete completes by itself,
// and one whose first unfinished sub-objective failed fails. The global list
// is written into saved games; every actor keeps a list of the same kind.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/VnString.h"
#include "game/actors/VnActorObjectives.h"
#include "game/rules/VnGameManagerLook.h"

class VnAttribute;

enum VnAdventureGame_ObjectiveState : uint32_t
{
    VN_OBJECTIVE_SECRET = 0,
    VN_OBJECTIVE_LOCKED = 1,
    VN_OBJECTIVE_ACTIVE = 2,
    VN_OBJECTIVE_COMPLETE = 3,
    VN_OBJECTIVE_FAILED = 4,
    VN_OBJECTIVE_STATE_COUNT = 5,
};

// Sub-objectives nested deeper than this in a file or a saved game are not
// read (the reading would otherwise recurse as deep as the file asks).
inline constexpr int VN_OBJECTIVE_MAX_DEPTH = 32;

struct VnAdventureGame_Objective;

class VnAdventureGame_ObjectiveList
{
public:
    // The first objective with that ID (letter case ignored), in order; when
    // recursive each objective's sub-objectives are searched before the next.
    VnAdventureGame_Objective* Find(const char* pcId, bool bRecursive);
    // Appends a deep copy with its hint cycle restarted, unless the top level holds that ID.
    void AddCopy(const VnAdventureGame_Objective& objective);
    // Replaces the list by the objectives of the element's children (a saved list).
    void ReadXml(const VnAttribute& element, int iDepth = 0);
    // Defined below, where an objective is a complete type.
    void Clear();
    size_t GetCount() const;
    bool IsEmpty() const;
    VnAdventureGame_Objective& operator[](size_t i);
    const VnAdventureGame_Objective& operator[](size_t i) const;
    std::vector<VnAdventureGame_Objective>& Items() { return m_objectives; }
    const std::vector<VnAdventureGame_Objective>& Items() const { return m_objectives; }

private:
    std::vector<VnAdventureGame_Objective> m_objectives;
};

struct VnAdventureGame_Objective
{
    uint32_t m_uiState = VN_OBJECTIVE_SECRET;
    uint32_t m_uiTitle = 0; // TolvarHash of the title's text key
    uint32_t m_uiNextHint = 0;
    VnString m_id;
    std::vector<VnString> m_hints;
    VnAdventureGame_ObjectiveList m_subObjectives;

    // The next hint, cycling; "" without hints.
    const char* NextHint();
    // Appends the saved form ("Objective" with Tag, TolvarHash, State, Count, Hints, SubObjectives).
    void WriteXml(VnAttribute& parent) const;
    // The saved form; reading stops where the element is not an "Objective" or a field cannot be read.
    void ReadXml(const VnAttribute& element, int iDepth = 0);
};

inline void VnAdventureGame_ObjectiveList::Clear() { m_objectives.clear(); }
inline size_t VnAdventureGame_ObjectiveList::GetCount() const { return m_objectives.size(); }
inline bool VnAdventureGame_ObjectiveList::IsEmpty() const { return m_objectives.empty(); }
inline VnAdventureGame_Objective& VnAdventureGame_ObjectiveList::operator[](size_t i) { return m_objectives[i]; }
inline const VnAdventureGame_Objective& VnAdventureGame_ObjectiveList::operator[](size_t i) const
{
    return m_objectives[i];
}

// An actor's own objectives, in the form saved games keep them.
class VnAdventureGame_ActorObjectives final : public VnActorObjectives
{
public:
    VnAdventureGame_ObjectiveList& GetList() override { return m_list; }
    bool HasObjectives() const override { return !m_list.IsEmpty(); }
    void SaveObjectives(VnAttribute& element) const override;
    // The element's leading "ActorName" names the owner and is not an objective.
    void LoadObjectives(const VnAttribute& element) override;

private:
    VnAdventureGame_ObjectiveList m_list;
};

class VnAdventureGame_ObjectivesManager : public VnGameManagerOf<VnAdventureGame_ObjectivesManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_ObjectivesManager)

public:
    // Both lists freed; the current act's file read into the catalogue; 1.
    int Reset() override;
    void SaveState(VnAttribute* pRoot) override;
    void LoadState(VnAttribute* pRoot) override;

    // Reads the act's file (-1: the game's current episode or act) into the
    // list (null: the catalogue); 0 when there is no such act or file.
    int LoadObjectives(int iEpisode, int iAct, VnAdventureGame_ObjectiveList* pList);
    // An objectives document's root into the list; 0 (list empty) when it is not one.
    static int ReadObjectivesDocument(const VnAttribute& root, VnAdventureGame_ObjectiveList& list);
    static VnAdventureGame_Objective ReadObjective(const VnAttribute& element, int iDepth = 0);

    // --- what scripts do ---
    // The catalogue's top-level objective of that ID joins the global list and is announced.
    void AddGlobalObjective(const char* pcId);
    // The state of the global objective (at any depth); then every active top-level one is evaluated.
    // A state that names none is refused with a message.
    void SetGlobalObjectiveState(const char* pcId, uint32_t uiState);
    // 0 in progress, 1 complete, 2 failed.
    static int EvaluateObjective(const VnAdventureGame_Objective& objective);
    // The active objectives with hints, from the last top-level one back, each followed by its active sub-objectives.
    void CollectQueryable(std::vector<VnAdventureGame_Objective*>& out);
    uint32_t GetNumberOfQueryableObjectives();
    const char* QueryObjective(uint32_t uiIndex);
    // 1 exactly when the argument is 1; answers the flag.
    int UseGlobalObjectives(int i)
    {
        m_uiUseGlobal = i == 1 ? 1 : 0;
        return static_cast<int>(m_uiUseGlobal);
    }
    bool IsUsingGlobalObjectives() const { return m_uiUseGlobal != 0; }

    VnAdventureGame_ObjectiveList& GetGlobalObjectives() { return m_global; }
    VnAdventureGame_ObjectiveList& GetCatalogue() { return m_catalogue; }

private:
    VnAdventureGame_ObjectiveList m_global;
    VnAdventureGame_ObjectiveList m_catalogue;
    uint32_t m_uiUseGlobal = 1;
};
