#include "audio/VnSgAudioNode.h"

#include "audio/VnAudioManager.h"

VnSgAudioNode::VnSgAudioNode() { m_source.m_pDefinition = &m_definition; }

VnSgAudioNode::~VnSgAudioNode()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    m_pVoice.reset();
}

int VnSgAudioNode::PlayVoice(int i3D)
{
    VnAudioManager* pManager = VnAudioManager::GetDeviceManager();
    if (!pManager || !pManager->IsEnabled() || !pManager->GetDevice()) return 0;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        if (!m_pVoice) {
            if (i3D)
                m_pVoice =
                    std::make_unique<SoundVoice3D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
            else
                m_pVoice =
                    std::make_unique<SoundVoice2D>(&m_source, pManager->GetDevice(), pManager->GetBufferSettings());
            if (!m_pVoice->Load()) {
                m_pVoice.reset();
                return 0;
            }
        }
        if (!m_pVoice->Play()) return 0;
        m_uiState.store(Vn_SgAn_Playing);
        m_uiPaused.store(0);
    }
    pManager->AddPlayingNode(this);
    return 1;
}

void VnSgAudioNode::UpdatePlaying()
{
    bool bEnded = false;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        if (m_pVoice) m_pVoice->Update();
        bEnded = !m_source.m_uiBufferPlaying.load();
    }
    if (bEnded) Stop();
}

void VnSgAudioNode::Pause()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    if (m_uiPaused.exchange(1)) return;
    if (m_pVoice) m_pVoice->Pause(1);
}

void VnSgAudioNode::Resume()
{
    VnSpinLockGuard lock(m_uiVoiceLock);
    if (!m_uiPaused.exchange(0)) return;
    if (m_pVoice) m_pVoice->Pause(0);
}

int VnSgAudioNode::Stop()
{
    int iWasPlaying = 0;
    {
        VnSpinLockGuard lock(m_uiVoiceLock);
        const uint32_t uiState = m_uiState.exchange(Vn_SgAn_Stopped);
        iWasPlaying = (uiState == Vn_SgAn_LeadIn || uiState == Vn_SgAn_Playing) ? 1 : 0;
        if (m_pVoice) m_pVoice->Stop();
        m_uiPaused.store(0);
    }
    if (VnAudioManagerBase* pManager = VnAudioManagerBase::Get())
        if (m_uiInPlayingList.load()) pManager->RemovePlayingNode(this);
    return iWasPlaying;
}
