#include "game/rules/VnTitleCards.h"

#include <string>

#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameLevel.h"

namespace
{
// A pending package that has loaded makes its scene.
void PollPackage(void* pJob, bool& rbPending, const char* pcScene)
{
    if (!pJob || !rbPending) return;
    rbPending = !VnGameLevel::IsUiPackageLoaded(pJob);
    if (!rbPending) VnGameLevel::InstantiateUiScene(pcScene);
}
} // namespace

void VnTitleCards::Load(int iEpisode)
{
    Release();
    const std::string folder = VnAdventureGameManager::VnGetEpisodeDataFolder(iEpisode);
    m_pTitleJob = VnGameLevel::LoadUiPackage((folder + "/TolvarTool/titletext").c_str());
    m_bTitlePending = m_pTitleJob != nullptr;
    m_pCreditsJob = VnGameLevel::LoadUiPackage((folder + "/TolvarTool/endcredits").c_str());
    m_bCreditsPending = m_pCreditsJob != nullptr;
}

void VnTitleCards::Release()
{
    if (m_pTitleJob) VnGameLevel::ReleaseUiPackage(m_pTitleJob);
    if (m_pCreditsJob) VnGameLevel::ReleaseUiPackage(m_pCreditsJob);
    m_pTitleJob = nullptr;
    m_pCreditsJob = nullptr;
    m_bTitlePending = false;
    m_bCreditsPending = false;
}

void VnTitleCards::Poll()
{
    PollPackage(m_pTitleJob, m_bTitlePending, "TITLETXT");
    PollPackage(m_pCreditsJob, m_bCreditsPending, "END_CREDITS");
}

void VnTitleCards::ShowTitle(int iIntro)
{
    if (!m_pTitleJob || m_bTitlePending) return;
    VnGameLevel::ShowUiElement("TITLETXT\\TITLETXT\\WRITER", iIntro != 0);
    VnGameLevel::ShowUiElement("TITLETXT\\TITLETXT", true);
    VnGameLevel::PlayUiAnimation("TITLETXT\\TITLETXT", "ANIM_START", "ANIM_END");
}

void VnTitleCards::ShowEndCredits()
{
    if (!m_pCreditsJob || m_bCreditsPending) return;
    // The credits are a group of lines: all of them show, over black. The act is over: its actors stand as in an
    // active cut-scene (no behaviour runs), so the player no longer walks and no foe acts under the credits.
    VnGameLevel::ShowUiElement("END_CREDITS\\BACKDROP", true);
    VnGameLevel::ShowUiTree("END_CREDITS\\ALLCREDITS", true);
    VnGameLevel::PlayUiAnimation("END_CREDITS\\ALLCREDITS", "ANIM_START", "ANIM_STOP");
    VnGameLevel::HoldActors();
}

void VnTitleCards::HideEndCredits()
{
    if (!m_pCreditsJob || m_bCreditsPending) return;
    VnGameLevel::ShowUiElement("END_CREDITS\\BACKDROP", false);
    VnGameLevel::ShowUiTree("END_CREDITS\\ALLCREDITS", false);
}
