/*
 * Runs movie nodes whose video work is done by an optional attached player. A definition holds the
 * starting play words and the names of two target nodes; an instance copies the words at its first
 * load and keeps its own flags from then on. Play, pause and stop depend on the manager's enabled
 * flag, and for play and stop the base class deals with the target before the derived class turns
 * to the player. The player's per-frame result ends a movie through the same Stop that callers
 * use.
 */
#include "render/core/VnMovie.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/object/VnLatestInstance.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"

VnManagerBase* VnMovieManager::ms_pInstance = nullptr;

namespace
{
// The statistics line's colour (opaque magenta).
constexpr uint32_t kMovieDebugColour = 0xFFFF00FFu;
} // namespace

// ---------------------------------------------------------------------------
// VnMovieManager

VnMovieManager::VnMovieManager()
{
    SetName("VnMovieManager");
    SetPriority(VN_MOVIE_MANAGER_PRIORITY);
    // Remembered here and forgotten in the destructor, so that GetInstance can fall back on this
    // manager when no singleton is registered.
    VnLatestInstance<VnMovieManager>::Remember(this);
}

VnMovieManager::~VnMovieManager() { VnLatestInstance<VnMovieManager>::Forget(this); }

VnMovieManager* VnMovieManager::GetInstance() { return VnLatestInstance<VnMovieManager>::Get(ms_pInstance); }

int VnMovieManager::IsMovieEnabled()
{
    VnMovieManager* pManager = GetInstance();
    return (pManager && pManager->HasBaseFlags(VN_BF_ENABLED)) ? 1 : 0;
}

void VnMovieManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Cinema");
}

// ---------------------------------------------------------------------------
// Definitions

VnDefMovieNodeBase::VnDefMovieNodeBase() = default;

VnDefMovieNodeBase::~VnDefMovieNodeBase()
{
    m_stopTarget.Release();
    m_playTarget.Release();
}

void VnDefMovieNodeBase::Cleanup()
{
    // Both targets go: a definition that is cleaned up must not keep a scene
    // node of the level alive until it is destroyed.
    m_playTarget.Release();
    m_stopTarget.Release();
    m_playTargetName = "";
    m_stopTargetName = "";
    VnDefNode::Cleanup();
}

void VnDefMovieNodeBase::SetPlayTargetName(const char* pcName) { m_playTargetName = pcName ? pcName : ""; }

void VnDefMovieNodeBase::SetStopTargetName(const char* pcName) { m_stopTargetName = pcName ? pcName : ""; }

// Only a successful search is stored, so a target that does not exist yet is looked up again at
// the next call. Once held, the node is returned without consulting the name, until Cleanup
// releases it.
VnNodeRef VnDefMovieNodeBase::ResolveTarget(VnNodeRef& rHeld, const VnString& rName)
{
    if (rHeld) return rHeld;
    if (rName.IsEmpty()) return VnNodeRef();
    // The program's application class has no type record of its own (it is made, not registered).
    VnApplication* pApp = dynamic_cast<VnApplication*>(VnGetApplication());
    if (!pApp) return VnNodeRef();
    VnNodeBase* pFound = nullptr;
    if (!pApp->FindManagerOfSgNode(rName.GetCStr(), &pFound) || !pFound) return VnNodeRef();
    // A node already on its way out is not taken.
    if (!pFound->TryAddRef()) return VnNodeRef();
    // The count from TryAddRef keeps the node alive until rHeld has taken its own; only then may
    // it be given back.
    rHeld = pFound;
    pFound->ReleaseRef();
    return rHeld;
}

VnDefMovieHeader::VnDefMovieHeader() { m_cDefClassId = VN_CLASSID("VMOD"); }

int VnDefMovieHeader::CreateDefNode()
{
    // The header describes nothing else, whatever class a file named.
    m_cDefClassId = VN_CLASSID("VMOD");
    return VnChunkHeaderBase::CreateDefNode();
}

// ---------------------------------------------------------------------------
// VnSgMovieNodeBase

VnDefMovieNodeBase* VnSgMovieNodeBase::GetMovieDefinition() const
{
    return VnNodeAs<VnDefMovieNodeBase>(GetDefinition());
}

void VnSgMovieNodeBase::Update()
{
    if (VnMovieManager::IsMovieEnabled()) m_PlayWords.m_uiFlags |= VN_MOVIE_UPDATED;
}

int VnSgMovieNodeBase::Load()
{
    m_PlayWords.m_uiFlags |= VN_MOVIE_LOADED;
    VnDefMovieNodeBase* pDef = GetMovieDefinition();
    return (pDef && pDef->GetMovieFileName()[0]) ? 1 : 0;
}

int VnSgMovieNodeBase::Stop()
{
    // While movies are disabled the playing bit stays as it is and no target is triggered.
    if (!VnMovieManager::IsMovieEnabled()) return 0;
    m_PlayWords.m_uiFlags &= ~VN_MOVIE_PLAYING;
    if (VnDefMovieNodeBase* pDef = GetMovieDefinition()) {
        VnNodeRef target = pDef->ResolveStopTarget();
        if (target) target->StopTrigger();
    }
    return 1;
}

int VnSgMovieNodeBase::Pause() { return VnMovieManager::IsMovieEnabled(); }

int VnSgMovieNodeBase::Play()
{
    if (!VnMovieManager::IsMovieEnabled()) return 0;
    if (m_PlayWords.m_uiFlags & VN_MOVIE_PLAYING) return 1;
    if (VnDefMovieNodeBase* pDef = GetMovieDefinition()) {
        VnNodeRef target = pDef->ResolvePlayTarget();
        if (target) target->Trigger();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// VnSgMovieNode

void VnSgMovieNode::FormatStatistics(const VnMovieStatistics& s, char* pcOut, size_t uiSize)
{
    // The frame the clock calls for: rate 30 at time 2 expects frame 60, so a movie at frame 57
    // shows a delta of -3, meaning it lags.
    const float fExpected = s.m_fPlayRate * s.m_fTime;
    std::snprintf(pcOut, uiSize, "nt=%f fps=%f f#=%d lf# %d lf#-f#=%d (nf %f) (delta %f) (skip=%d) llt=%" PRId64,
                  s.m_fTime, s.m_fPlayRate, s.m_iFrame, s.m_iLastFrame, s.m_iLastFrame - s.m_iFrame, fExpected,
                  static_cast<float>(s.m_iFrame) - fExpected, s.m_iSkipCount, s.m_iLastTime);
}

void VnSgMovieNode::Cleanup()
{
    m_pPlayer.reset();
    VnSgMovieNodeBase::Cleanup();
}

void VnSgMovieNode::DebugRender()
{
    VnMovieStatistics stats;
    if (!m_pPlayer || !m_pPlayer->GetStatistics(stats)) return;
    char acLine[249];
    FormatStatistics(stats, acLine, sizeof(acLine));
    VnSeams::Overlay().DrawScreenText(kMovieDebugColour, VnVector4(10.0f, 10.0f, 0.1f, 0.0f), 0, acLine,
                                      static_cast<int>(std::strlen(acLine)));
}

void VnSgMovieNode::Update()
{
    if (!VnMovieManager::IsMovieEnabled()) return;
    VnSgMovieNodeBase::Update();
    // The player gets the flags by reference, already marked as updated, and may change them. When
    // it returns 0, Stop clears the playing bit and fires the stop target too.
    if (m_pPlayer && !m_pPlayer->Update(m_PlayWords.m_uiFlags)) Stop();
}

int VnSgMovieNode::Load()
{
    // Only the first load takes the definition's words; a later one keeps what the instance has
    // changed since. The copy replaces the flags as well, so the loaded bit must be set after it.
    if (!(m_PlayWords.m_uiFlags & VN_MOVIE_LOADED)) {
        if (VnDefMovieNodeBase* pDef = GetMovieDefinition()) m_PlayWords = pDef->m_PlayWords;
        m_PlayWords.m_uiFlags |= VN_MOVIE_LOADED;
    }
    VnDefMovieNodeBase* pDef = GetMovieDefinition();
    const char* pcFile = pDef ? pDef->GetMovieFileName() : "";
    if (!pcFile[0] || !m_pPlayer) return 0;
    m_pPlayer->Load(m_PlayWords, pcFile);
    return 1;
}

int VnSgMovieNode::Stop()
{
    const int iResult = VnSgMovieNodeBase::Stop();
    // With movies disabled the base returns 0 and the player is left alone.
    if (iResult && m_pPlayer) m_pPlayer->Stop();
    return iResult;
}

int VnSgMovieNode::Pause()
{
    if (!VnMovieManager::IsMovieEnabled()) return 0;
    if (m_pPlayer) m_pPlayer->Pause();
    // The playing bit is not touched, so a Play after this finds it still set if it was, and
    // resumes the player without triggering the play target a second time.
    m_PlayWords.m_uiFlags |= VN_MOVIE_PAUSED;
    return 1;
}

int VnSgMovieNode::Play()
{
    if (!VnSgMovieNodeBase::Play()) return 0;
    m_PlayWords.m_uiFlags &= ~VN_MOVIE_PAUSED;
    // Loading happens on demand. The base has already dealt with the play target by now, so
    // without a player the result is 0 although the target may have been triggered.
    if (!(m_PlayWords.m_uiFlags & VN_MOVIE_LOADED) && !Load()) return 0;
    return m_pPlayer ? m_pPlayer->Play() : 0;
}
