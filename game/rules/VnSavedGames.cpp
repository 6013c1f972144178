// A checkpoint replaces the file only once the new one is complete; a saved
// game is read whole and checked before anything of the running game changes.
#include "game/rules/VnSavedGames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorInventory.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorObjectives.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameLevel.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnSaveFields.h"
#include "game/rules/VnSaveNodes.h"
#include "host/os/VnHostFile.h"
#include "platform/records/VnNodeRecords.h"
#include "platform/records/VnProjectManager.h"

#include "platform/application/VnApplication.h"
namespace
{
// The episodes and acts a stage may name; anything else is not a saved game of this game.
constexpr int kLargestEpisode = 99;
constexpr int kFirstAct = 1;
constexpr int kLastAct = 3;

// Asked both before a checkpoint is written and before a saved game is accepted, so the two sides
// agree on what a valid stage is. Episode 0 passes, act 0 does not.
bool IsPlayableStage(int iEpisode, int iAct)
{
    return iEpisode >= 0 && iEpisode <= kLargestEpisode && iAct >= kFirstAct && iAct <= kLastAct;
}

// The node's class is the named one or derives from it (by the chain of type records).
bool IsKind(const VnNodeBase* pNode, const char* pcClass)
{
    for (const VnTypeRecord* p = pNode ? pNode->GetTypeRecord() : nullptr; p; p = p->GetParent()) {
        if (p->GetName() && std::strcmp(p->GetName(), pcClass) == 0) return true;
        // A record that names itself as its parent ends the chain here; without this check the
        // loop would not end.
        if (p->GetParent() == p) break;
    }
    return false;
}

// Compares node pointers, not names, so two nodes with the same name count as different.
bool Holds(const std::vector<VnNodeRef>& list, const VnNodeBase* pNode)
{
    for (const VnNodeRef& ref : list)
        if (ref.Get() == pNode) return true;
    return false;
}

// The live instance nodes of the manager, in list order, each counted.
std::vector<VnNodeRef> LiveInstances(VnManagerBase* pManager)
{
    std::vector<VnNodeRef> nodes;
    if (!pManager) return nodes;
    // The lock covers only the walk. Callers then work on the returned list, whose references keep
    // the nodes alive even if the manager's list changes meanwhile; a node that refuses a new
    // reference is left out.
    VnSpinLockGuard lock(pManager->GetListLock());
    for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
        if (p->TryAddRef()) nodes.push_back(VnNodeRef::Adopt(p));
    return nodes;
}

// The managers in the application's order; the game manager alone when it is not among them.
std::vector<VnManagerBase*> ManagersInOrder(VnManagerBase* pSelf)
{
    std::vector<VnManagerBase*> managers;
    VnApplication* pApp = VnApplication::GetInstance();
    for (VnManagerBase* p = pApp ? pApp->GetFirstManager() : nullptr; p; p = p->GetNextManager()) managers.push_back(p);
    bool bListed = false;
    for (VnManagerBase* p : managers) bListed = bListed || p == pSelf;
    // Saving and loading loop over this list, so the game manager must be in it even when the
    // application does not list it, or its state would be skipped.
    if (!bListed) managers.push_back(pSelf);
    return managers;
}

VnManagerBase* ManagerByName(const char* pcName)
{
    VnApplication* pApp = VnApplication::GetInstance();
    return pApp ? pApp->FindManagerByName(pcName) : nullptr;
}

// The first element of the tree whose name contains the text (ignoring case);
// a matching element is not searched further.
void CollectByName(VnAttribute* pElement, const char* pcText, std::vector<VnAttribute*>& out)
{
    const size_t uiLength = std::strlen(pcText);
    const char* pcName = pElement->GetName().GetCStr();
    // The text is tried at each position of the name, so "Stage" matches "LastStageInfo" as well
    // as "stage". Matches come out in document order.
    for (const char* p = pcName; *p; ++p) {
        if (strncasecmp(p, pcText, uiLength) == 0) {
            out.push_back(pElement);
            return;
        }
    }
    for (uint32_t i = 0; i < pElement->GetChildCount(); ++i) CollectByName(pElement->GetChild(i), pcText, out);
}
} // namespace

VnSavedGames::VnSavedGames(VnAdventureGameManager& game) : m_game(game) {}

VnSavedGames::~VnSavedGames() = default;

// Builds the path of a saved game, for example root/Anna_Profile/SavedGames/Episode2.xml for the
// profile "Anna" and episode 2. Profile -1 means that no profile is chosen and uses the "Default"
// folder. An empty result means there is no place for a saved game, and callers must check for it
// before touching the disk.
std::string VnSavedGames::GetPath(int iProfile, int iEpisode) const
{
    const VnPlayerProfiles& profiles = m_game.GetProfiles();
    const std::string root = VnPlayerProfiles::GetFolder();
    if (root.empty()) return std::string();
    char acFile[64];
    std::snprintf(acFile, sizeof(acFile), "_Profile/SavedGames/Episode%i.xml", iEpisode);
    if (iProfile == -1) {
        // A player named "Default" has this folder too: a game played without a profile never takes his saved game.
        const std::string own = root + "/Default_Profile/Default_Profile.xml";
        if (profiles.Find("Default") != -1 || VnHostGetPathKind(own.c_str()) != VN_HOST_PATH_NONE) return std::string();
        return root + "/Default" + acFile;
    }
    if (iProfile < 0 || iProfile >= profiles.GetCount()) return std::string();
    const ProfileEntry* pName = profiles.Get(iProfile).FindEntry("Name", true);
    // A name that cannot name a folder of its own never becomes a path.
    if (!pName || !VnIsUsableProfileName(pName->m_value.GetCStr())) return std::string();
    return root + "/" + pName->m_value.GetCStr() + acFile;
}

// Builds the whole document in memory first and then decides whether and where it may be written.
// Returns 1 only when the main file was written. All branches meet at the end, so the save
// indicator that is begun here is also ended after a failure.
int VnSavedGames::SaveCheckpoint(int)
{
    VnGameNotices::GetInstance().BeginSaveIndicator();
    VnXmlDocument document;
    BuildSaveData(document);
    const int iEpisodeNow = m_game.GetEpisode(), iActNow = m_game.GetAct();
    // The field list takes plain pointers to int32_t, so the numbers are copied into locals that
    // live until the element is written.
    int32_t iEpisode = iEpisodeNow, iAct = iActNow;
    const SaveFieldList stage[] = {{"episode", "i", &iEpisode}, {"act", "i", &iAct}, {nullptr, nullptr, nullptr}};
    VnWriteXmlFields(*document.GetRoot().AddElement("Stage"), stage);

    int iResult = 0;
    const std::string path = GetPath(m_game.GetProfiles().GetCurrentIndex(), iEpisodeNow);
    if (!IsPlayableStage(iEpisodeNow, iActNow)) {
        // Such a save could never be loaded: the previous one is worth more.
        VnLog("No act of the game is running (episode %d, act %d); the checkpoint is not saved", iEpisodeNow, iActNow);
    } else if (path.empty()) {
        VnLog("The checkpoint has no place to go (no data folder, the profile's name cannot name a folder, or no "
              "profile is chosen and the default folder is a player's)");
    } else if (!VnMakeGameFolders(path.substr(0, path.find_last_of('/')))) {
        VnLog("The folder of \"%s\" could not be made; the checkpoint is not saved", path.c_str());
        // Only a folder or file that could not be written is noted with the profiles; an
        // unplayable stage or an empty path is just logged.
        m_game.GetProfiles().NoteWriteFailed();
    } else if (!VnSaveGameDocument(path, document)) {
        m_game.GetProfiles().NoteWriteFailed();
    } else {
        iResult = 1;
        // The file now holds this session's progress, so an earlier failed removal in Discard no
        // longer matters for it.
        ForgetStale(path);
        if (m_bRecordCheckpoints) {
            char acSuffix[32];
            // The extra copy gets act and counter behind the full file name, such as
            // "Episode2.xml_1_0" and then "Episode2.xml_1_1". Its write result is not looked at,
            // so a failed copy leaves the checkpoint a success.
            std::snprintf(acSuffix, sizeof(acSuffix), "_%d_%d", iActNow, m_iCheckpointCounter);
            VnSaveGameDocument(path + acSuffix, document);
            ++m_iCheckpointCounter;
        }
    }
    VnGameNotices::GetInstance().EndSaveIndicator();
    return iResult;
}

// Adds the manager's live nodes that are of the class, or derive from it, and carry the serialise
// flag. A null manager adds nothing, so callers may pass on a lookup that found none. Duplicates
// are not checked here.
void VnSavedGames::CollectSerialisable(VnManagerBase* pManager, std::vector<VnNodeRef>& list, const char* pcClass)
{
    for (VnNodeRef& node : LiveInstances(pManager))
        if (IsKind(node.Get(), pcClass) && node->HasBaseFlags(VN_BF_SERIALISE)) list.push_back(node);
}

void VnSavedGames::CollectAmbienceAudio(std::vector<VnNodeRef>& list)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pAudio && pApp) pAudio = pApp->FindManagerByName("VnAudioManager");
    for (VnNodeRef& node : LiveInstances(pAudio)) {
        auto* pSound = VnNodeAs<VnSgAudioNode>(node.Get());
        const VnDefAudioNode* pDef = pSound ? pSound->GetAudioDefinition() : nullptr;
        if (pDef && pSound->HasBaseFlags(VN_BF_SERIALISE) && pDef->m_data.m_uiCategory == 4) list.push_back(node);
    }
}

// Adds the nodes that placed save nodes point at: the parent in any case, the children and
// siblings by switch. The serialise flag is asked of the save node, not of the nodes it selects.
void VnSavedGames::CollectSaveNodeTargets(std::vector<VnNodeRef>& list)
{
    const auto add = [&list](VnNodeBase* p) {
        // Skips a missing parent and any node already in the list, such as an actor that was
        // collected by its class before.
        if (p && !Holds(list, p)) list.emplace_back(p);
    };
    for (VnNodeRef& node : LiveInstances(&m_game)) {
        auto* pSave = VnNodeAs<VnSgSaveNode>(node.Get());
        if (!pSave || !pSave->HasBaseFlags(VN_BF_SERIALISE)) continue;
        VnSgNode* pParent = pSave->GetParent();
        add(pParent);
        if (pSave->m_uiFlags & VnSgSaveNode::SAVE_CHILDREN)
            for (VnSgNode* p = pSave->GetFirstChild(); p; p = p->GetNextSibling())
                if (p != pSave) add(p);
        // The save node is itself among its parent's children and is passed over, so it does not
        // save itself through this switch.
        if ((pSave->m_uiFlags & VnSgSaveNode::SAVE_SIBLINGS) && pParent)
            for (VnSgNode* p = pParent->GetFirstChild(); p; p = p->GetNextSibling())
                if (p != pSave) add(p);
    }
}

// Fills the document in two parts: first the records of the chosen nodes and their ancestors,
// written through a temporary project node, then whatever each manager adds under the root in its
// SaveState.
void VnSavedGames::BuildSaveData(VnXmlDocument& document)
{
    std::vector<VnNodeRef> saved;
    CollectSerialisable(&m_game, saved, "VnSgPropNode");
    CollectSerialisable(&m_game, saved, "VnSgActorNode");
    CollectSerialisable(VnAdventureGame_InteractablesManager::GetInstance(), saved, "VnSgInteractableNode");
    CollectSerialisable(ManagerByName("VnTriggerVolumeManager"), saved, "VnSgTriggerVolumeNode");
    CollectSerialisable(ManagerByName("VnTimelineManager"), saved, "VnSgTimelineNode");
    CollectSerialisable(ManagerByName("VnAnimationManager"), saved, "VnSgAnimStreamNode");
    CollectAmbienceAudio(saved);
    // Runs last because it is the step that checks for duplicates: it sees everything collected
    // above and adds only what is still absent.
    CollectSaveNodeTargets(saved);

    // The ancestors of the saved nodes up to (not including) their area, each once.
    std::vector<VnNodeRef> ancestors;
    for (const VnNodeRef& node : saved) {
        auto* pSg = VnNodeAs<VnSgNode>(node.Get());
        for (VnSgNode* p = pSg ? pSg->GetParent() : nullptr; p; p = p->GetParent()) {
            // The walk can stop at a node that is already listed, because the nodes above it are
            // covered by the walk that listed it or by that saved node's own walk. For a saved
            // node under B, under A, under the area, the list receives B and then A.
            if (IsKind(p, "VnSgAreaNode") || Holds(ancestors, p) || Holds(saved, p)) break;
            ancestors.emplace_back(p);
        }
    }

    VnTNodeRef<VnDefProjectNode> project(new VnDefProjectNode());
    project->SetName("SaveGameData");
    // The walk went from the inside out, so the list is added backwards: B and A from one node's
    // chain are written as A, then B, with the outer node first. The saved nodes follow after all
    // ancestors.
    for (size_t i = ancestors.size(); i > 0; --i) project->m_instances.Add(ancestors[i - 1].Get());
    for (const VnNodeRef& node : saved) project->m_instances.Add(node.Get());
    project->Save(document, 1);
    // The project only lends its list to the writer: emptied before it goes,
    // so that its clean-up unlinks none of the level's nodes.
    project->m_instances.RemoveAll();

    for (VnManagerBase* pManager : ManagersInOrder(&m_game)) pManager->SaveState(&document.GetRoot());
}

// Writes the game manager's own part: items and objectives per actor, the music and the play time.
// LoadState finds these again by element name, so a name changed here must change there too.
void VnSavedGames::SaveState(VnAttribute* pRoot)
{
    if (!pRoot) return;
    VnAttribute* pState = pRoot->AddElement("AdventureGameManager");
    // Each actor's carried items, then its own objectives.
    for (VnNodeRef& node : LiveInstances(&m_game)) {
        auto* pActor = VnNodeAs<VnSgActorNode>(node.Get());
        if (!pActor) continue;
        // The field list wants a non-const pointer; the writer only reads an "s" text, so the
        // actor's name is not changed through the cast. The same list serves both elements below.
        const SaveFieldList name[] = {{"ActorName", "s", const_cast<char*>(pActor->GetNameOrNoName())},
                                      {nullptr, nullptr, nullptr}};
        if (VnActorInventory* pRing = pActor->GetInventory(); pRing && pRing->GetItems().HasItems()) {
            VnAttribute* pInventory = pState->AddElement("Inventory");
            VnWriteXmlFields(*pInventory, name);
            pRing->GetItems().Save(*pInventory);
        }
        if (VnActorObjectives* pObjectives = pActor->GetObjectives(); pObjectives && pObjectives->HasObjectives()) {
            VnAttribute* pElement = pState->AddElement("Objectives");
            VnWriteXmlFields(*pElement, name);
            pObjectives->SaveObjectives(*pElement);
        }
    }
    if (auto* pAudio = VnNodeAs<VnAudioManager>(VnAudioManagerBase::GetInstance())) {
        // Without a queued sound no "Music" element is written, and loading then leaves the
        // pending music alone. A sound that has no definition is written as "NoName".
        if (VnSgAudioNode* pMusic = pAudio->GetLastQueuedSound(0)) {
            const VnDefAudioNode* pDef = pMusic->GetAudioDefinition();
            const SaveFieldList music[] = {{"Music", "s", const_cast<char*>(pDef ? pDef->GetNameOrNoName() : "NoName")},
                                           {nullptr, nullptr, nullptr}};
            VnWriteXmlFields(*pState, music);
        }
    }
    // Whole seconds, toward zero.
    int32_t iSeconds = static_cast<int32_t>(m_game.GetPlayTime());
    const SaveFieldList time[] = {{"Time", "i", &iSeconds}, {nullptr, nullptr, nullptr}};
    VnWriteXmlFields(*pState, time);
}

// Reads back what SaveState wrote, element by element in document order. Actors are found by name
// among the live nodes, so the act's nodes must exist before this is called. Without the state
// element nothing changes.
void VnSavedGames::LoadState(VnAttribute* pRoot)
{
    VnAttribute* pState = pRoot ? pRoot->FindChild("AdventureGameManager") : nullptr;
    if (!pState) return;
    for (uint32_t i = 0; i < pState->GetChildCount(); ++i) {
        VnAttribute* pChild = pState->GetChild(i);
        const char* pcName = pChild->GetName().GetCStr();
        const bool bInventory = std::strcmp(pcName, "Inventory") == 0;
        if (bInventory || std::strcmp(pcName, "Objectives") == 0) {
            // A missing name or actor ends the reading here; what came before stays applied.
            VnString actorName;
            const SaveFieldList name[] = {{"ActorName", "VnS", &actorName}, {nullptr, nullptr, nullptr}};
            VnTNodeRef<VnSgActorNode> actor, candidate;
            if (VnReadXmlFields(*pChild, name))
                for (VnNodeRef& node : LiveInstances(&m_game))
                    if (VnSgActorNode::CastRef(node, candidate) &&
                        std::strcmp(candidate->GetNameOrNoName(), actorName.GetCStr()) == 0) {
                        // The first actor in list order with the saved name is taken; others with
                        // the same name are not looked at.
                        actor = candidate;
                        break;
                    }
            VnSgActorNode* pActor = actor.Get();
            if (!pActor) {
                VnLog("The saved game names %s of an actor this act does not have (\"%s\"); the rest of its state "
                      "is not read",
                      bInventory ? "an inventory" : "the objectives", actorName.GetCStr());
                return;
            }
            if (bInventory) {
                // The ring closes and forgets its target before the saved items replace its own.
                if (VnActorInventory* pRing = pActor->GetInventory();
                    pRing && VnAdventureGame_InventoryItems::CanLoad(*pChild)) {
                    // Reached only after CanLoad has accepted the element, so an inventory that
                    // cannot be read leaves the actor's present items in place.
                    pRing->Clear();
                    pRing->GetItems().Load(*pChild);
                }
            } else if (VnActorObjectives* pObjectives = pActor->GetObjectives()) {
                pObjectives->LoadObjectives(*pChild);
            }
            continue;
        }
        if (std::strcmp(pcName, "Music") == 0) {
            // The music is only looked up and remembered here; StartPendingMusic plays it later. A
            // name that is unknown, or belongs to something other than an audio definition, leaves
            // m_pendingMusic as it was.
            VnApplication* pApp = VnApplication::GetInstance();
            VnNodeRef music;
            if (pApp && pApp->FindNodeByName(music, pChild->GetValueText().GetCStr()) &&
                VnNodeAs<VnDefAudioNode>(music.Get()))
                m_pendingMusic = music;
        } else if (std::strcmp(pcName, "Time") == 0) {
            int32_t iSeconds = 0;
            // An unreadable or negative time keeps the current play time. Blank text parses as 0
            // and therefore does set it.
            if (VnParseInt(pChild->GetValueText().GetCStr(), iSeconds) && iSeconds >= 0)
                m_game.GetPlayTimeRef() = static_cast<float>(iSeconds);
        }
    }
}

// Tells only that the file can be read; whether its content is accepted shows first in LoadFile.
bool VnSavedGames::Exists(int iProfile, int iEpisode) const
{
    const std::string path = GetPath(iProfile, iEpisode);
    return !path.empty() && VnGameFileReadable(path);
}

int VnSavedGames::Load(int iProfile, int iEpisode)
{
    const std::string path = GetPath(iProfile, iEpisode);
    return path.empty() ? 0 : LoadFile(path.c_str());
}

// The first half of loading: reads the file, checks its stage and asks for the act's level. The
// node and manager states wait in m_pPending until ApplyPending. If the file or its stage is
// refused, the result is 0 and the running game has not been touched.
int VnSavedGames::LoadFile(const char* pcPath)
{
    auto document = std::make_unique<VnXmlDocument>();
    if (!pcPath || !VnLoadGameDocument(pcPath, *document)) {
        VnLog("The saved game \"%s\" could not be read; it is left as it is", pcPath ? pcPath : "");
        return 0;
    }
    std::string error;
    if (!ApplyStage(document, error)) {
        VnLog("The saved game \"%s\" is refused (%s); it is left as it is", pcPath, error.c_str());
        return 0;
    }
    VnGameLevel::SetGamePause(true);
    // This stage is one that IsPlayableStage refuses, so a checkpoint that finds it writes nothing
    // over the saved game.
    m_game.SetEpisodeAct(-1, -1);
    return 1;
}

// Takes the document over only on success. After a refusal it still belongs to the caller, error
// holds the reason, and neither the level nor an earlier pending document has changed.
int VnSavedGames::ApplyStage(std::unique_ptr<VnXmlDocument>& document, std::string& error)
{
    std::vector<VnAttribute*> stages;
    CollectByName(&document->GetRoot(), "Stage", stages);
    if (stages.empty()) {
        error = "missing \"Stage\" attribute";
        return 0;
    }
    int32_t iEpisode = -1, iAct = -1;
    const SaveFieldList fields[] = {{"episode", "i", &iEpisode}, {"act", "i", &iAct}, {nullptr, nullptr, nullptr}};
    // Only the first match is read. A failure may come after the episode was already stored, which
    // does no harm because both targets are locals.
    if (!VnReadXmlFields(*stages[0], fields)) {
        error = "unreadable \"episode\" or \"act\"";
        return 0;
    }
    // The act is loaded from a path made of these numbers: only acts this game has.
    if (!IsPlayableStage(iEpisode, iAct)) {
        char ac[96];
        std::snprintf(ac, sizeof(ac), "episode %d act %d is no act of the game", iEpisode, iAct);
        error = ac;
        return 0;
    }
    m_game.GetActLife().LoadSavedGameLevel(iEpisode, iAct);
    // Replaces and frees any document still pending from an earlier load, so the last accepted one
    // counts.
    m_pPending = std::move(document);
    return 1;
}

// Gives up a load that was accepted but not yet applied; ApplyPending then returns false.
void VnSavedGames::DropPending() { m_pPending.reset(); }

bool VnSavedGames::ApplyPending()
{
    if (!m_pPending) return false;
    // Moving the document out empties m_pPending, so the same load is applied once and a second
    // call returns false.
    BeginApply(std::move(m_pPending));
    return true;
}

// Starts the second half of loading. The order is fixed: node states first, then every manager is
// marked as loading, and only then does the first one read its state. The work may still go on
// after the return, so callers wait for IsApplied and then call EndApply.
void VnSavedGames::BeginApply(std::unique_ptr<VnXmlDocument> document)
{
    if (!document) return;
    // Held in a member rather than a local, so the elements passed to the managers stay valid
    // until EndApply or Forget.
    m_pApplying = std::move(document);
    ApplySavedNodeStates(*m_pApplying);
    const std::vector<VnManagerBase*> managers = ManagersInOrder(&m_game);
    for (VnManagerBase* pManager : managers) pManager->SetLoading(1);
    for (VnManagerBase* pManager : managers) pManager->LoadState(&m_pApplying->GetRoot());
}

// Applies the node records directly under the root, those whose names start with "I-" and parse as
// a record tag. The tag gives manager and class, and the record's first child gives the node's
// name. A record whose manager or node is not found is skipped, and the rest are still applied.
void VnSavedGames::ApplySavedNodeStates(VnXmlDocument& document)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnAttribute& root = document.GetRoot();
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        VnAttribute* pRecord = root.GetChild(i);
        VnRecordTag tag;
        if (std::strncmp(pRecord->GetName().GetCStr(), "I-", 2) != 0 ||
            !VnParseRecordTag(pRecord->GetName().GetCStr(), tag))
            continue;
        VnManagerBase* pManager = pApp ? pApp->FindManagerAndType(tag.cManager, tag.cClass, nullptr) : nullptr;
        // Second try for the game manager's own records, for when the application's lookup finds
        // no manager: the tag must carry its id and a class it manages.
        if (!pManager && tag.cManager == VN_CLASSID("VAGM") && m_game.GetTypeRecord() &&
            m_game.FindManagedType(tag.cClass))
            pManager = &m_game;
        // The name is read from the first child, so a record without children has to be passed
        // over before that.
        if (!pManager || pRecord->GetChildCount() == 0) continue;
        VnNodeRef node;
        if (!pManager->FindSgNodeByName(node, pRecord->GetChild(0)->GetValueText().GetCStr()) || !node) continue;
        node->ReadAttributes(pRecord);
    }
    // Runs once after all records, since a node may refer to another one whose record comes later
    // in the document.
    VnAttributeTypeRegistry::ResolveNodeReferences();
}

// True as well when nothing is being applied. The game manager is left out of the question; all
// others must report that their loading is complete.
bool VnSavedGames::IsApplied() const
{
    if (!m_pApplying) return true;
    for (VnManagerBase* pManager : ManagersInOrder(&m_game))
        if (pManager != &m_game && !pManager->IsLoadComplete()) return false;
    return true;
}

void VnSavedGames::EndApply()
{
    // All managers leave the loading state before the document they read from is freed.
    for (VnManagerBase* pManager : ManagersInOrder(&m_game)) pManager->SetLoading(0);
    m_pApplying.reset();
}

// Drops a waiting document, one being applied and the remembered music. The list of stale files
// stays, because it describes what is on disk and not a load in progress.
void VnSavedGames::Forget()
{
    m_pApplying.reset();
    m_pPending.reset();
    m_pendingMusic.Release();
}

void VnSavedGames::StartPendingMusic()
{
    // Moved out before the checks, so the request is used up even when there is no audio manager
    // or no music to play, and a later call does not start old music.
    VnNodeRef music = std::move(m_pendingMusic);
    auto* pDef = VnNodeAs<VnDefAudioNode>(music.Get());
    auto* pAudio = VnNodeAs<VnAudioManager>(VnAudioManagerBase::GetInstance());
    if (!pDef || !pAudio) return;
    // A looped sound has no end to wait for and is queued with a length of -1; any other is queued
    // with its own duration.
    const float fLength = (pDef->m_data.m_uiFlags & VN_ADF_PLAY_LOOPED) ? -1.0f : pDef->m_data.m_fDuration;
    pAudio->PlaySoundQueued(pDef, nullptr, 0, 3, 0.5f, 0.5f, fLength);
}

// Removes the current profile's saved game of an episode when its act starts afresh. Nothing
// happens if there is no path or no such file. If the removal fails, the path is remembered as
// stale, so that IsStale can tell this leftover from a checkpoint of the running act.
void VnSavedGames::Discard(int iEpisode)
{
    const std::string path = GetPath(m_game.GetProfiles().GetCurrentIndex(), iEpisode);
    if (path.empty() || VnHostGetPathKind(path.c_str()) != VN_HOST_PATH_FILE) return;
    if (VnHostDeleteFile(path.c_str())) {
        VnLog("The act starts afresh: the episode's saved game \"%s\" is replaced", path.c_str());
        ForgetStale(path);
        return;
    }
    // Left there, it is another act's or an older session's: a death before the first checkpoint must not load it,
    // and the player hears at the act's start that his progress is not being kept.
    VnLog("The saved game \"%s\" could not be removed; a death before the first checkpoint starts the act again",
          path.c_str());
    // Each path is kept once, however often its removal fails.
    if (std::find(m_stale.begin(), m_stale.end(), path) == m_stale.end()) m_stale.push_back(path);
    m_game.GetProfiles().NoteWriteFailed();
}

// The mark belongs to the file path, which is built again from profile and episode on each call.
// It lives in memory only and is gone with this object.
bool VnSavedGames::IsStale(int iProfile, int iEpisode) const
{
    const std::string path = GetPath(iProfile, iEpisode);
    return !path.empty() && std::find(m_stale.begin(), m_stale.end(), path) != m_stale.end();
}

// Accepts the file on disk as valid again by clearing its mark. An empty path matches nothing,
// because Discard returns before it could store one.
void VnSavedGames::Adopt(int iProfile, int iEpisode) { ForgetStale(GetPath(iProfile, iEpisode)); }

void VnSavedGames::ForgetStale(const std::string& path)
{
    // std::remove only moves the kept paths to the front, so erase is needed to cut off the rest.
    // A path that is not listed leaves the list unchanged.
    m_stale.erase(std::remove(m_stale.begin(), m_stale.end(), path), m_stale.end());
}
