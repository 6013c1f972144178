// An actor speaking a line: the speech id's files found, the lip-sync loaded
// and played, the recording started at the head, and the subtitle queued.
#include "game/actors/VnActorDialogue.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"

VN_LIBRARY_SERVICE_DEFINE(VnActorDialogueServices);

int VnActorDialogueServices::AddSubtitle(const char* pcText, float, float fSeconds, VnNodeBase* pActor, bool bSound)
{
    VnLog("%s says \"%s\" (%.2f s%s)\n", VnActorName(pActor), pcText ? pcText : "", static_cast<double>(fSeconds),
          bSound ? ", recorded" : "");
    return 0;
}

VnActorLine VnSplitActorLine(const char* pcLine)
{
    VnActorLine line;
    const char* p = pcLine ? pcLine : "";
    if (!VnStrContainsNoCase(p, "SID_")) {
        line.text = p;
        return line;
    }
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    const size_t n = std::strlen(p);
    line.id.assign(p, n < 8 ? n : 8);
    // A line that ends inside its id or separator leaves no text (nothing read past its end).
    const char* pcText = p + (n < 9 ? n : 9);
    while (*pcText == ' ' || *pcText == '\t') ++pcText;
    line.text = pcText;
    std::string digits = line.id;
    for (size_t i = 0; i + 4 <= digits.size(); ++i)
        if (VnStrnicmp(digits.c_str() + i, "SID_", 4) == 0) {
            digits.erase(i, 4);
            break;
        }
    line.iNumber = static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
    return line;
}

float VnActorLineSeconds(const std::string& text) { return static_cast<float>(text.size()) * 0.0625f + 1.0f; }

std::string VnActorLineFolder(int iEpisode)
{
    if (iEpisode == 0 || iEpisode == -1) return "Data\\Prototype\\Scripts";
    char ac[64];
    std::snprintf(ac, sizeof(ac), "%s\\%s%d\\%s", "Data", "Episode_", iEpisode, "Scripts");
    return ac;
}

namespace actor_dialogue
{
// The lip-sync path of the folder, and its sound when one exists (".wav" first).
bool FindSound(const std::string& folder, const std::string& id, std::string& expression, std::string& sound)
{
    expression = folder + "\\Expression\\" + id;
    VnFileManager* pFiles = VnFileManager::GetInstance();
    if (!pFiles) return false;
    for (const char* pcExtension : {".wav", ".ogg"}) {
        const std::string path = folder + "\\Audio\\" + id + pcExtension;
        if (pFiles->FileExists(path.c_str())) {
            sound = path;
            return true;
        }
    }
    return false;
}

VnDefAnimStreamNode* FirstAnimation(VnNodeBase* pLoaded)
{
    if (auto* pStream = VnNodeAs<VnDefAnimStreamNode>(pLoaded)) return pStream;
    // A binary node file keeps its definitions in its own list, not as children.
    if (auto* pFile = VnNodeAs<VnDefFileNode>(pLoaded)) {
        for (const VnNodeRef& definition : pFile->GetDefinitions())
            if (auto* pStream = VnNodeAs<VnDefAnimStreamNode>(definition.Get())) return pStream;
        return nullptr;
    }
    auto* pDef = VnNodeAs<VnDefNode>(pLoaded);
    VnDefNode* pFirst = pDef ? pDef->GetFirstChild() : nullptr;
    return VnNodeAs<VnDefAnimStreamNode>(pFirst);
}
} // namespace actor_dialogue

int VnActorDialogue::SayLine(VnString lineText, float fSeconds, float fFadeIn, float fFadeOut)
{
    using namespace actor_dialogue;
    VnActorDialogueServices& narrative = VnActorDialogueServices::GetInstance();
    const VnActorLine line = VnSplitActorLine(lineText.GetCStr());
    if (line.iNumber >= 0 && narrative.IsSpeechIdIgnored(line.iNumber)) return -1;
    if (!std::isfinite(fSeconds) || fSeconds < 0.0f) fSeconds = 0.0f;
    bool bSound = false;
    if (!line.id.empty()) {
        std::string expression, sound;
        bSound = FindSound(VnActorLineFolder(narrative.GetEpisode()), line.id, expression, sound);
        if (!bSound) bSound = FindSound("Data\\Common\\Scripts", line.id, expression, sound);
        if (!bSound)
            VnLog("%s: no recording of %s; the line is shown as a subtitle only.\n", VnActorName(&m_actor),
                  line.id.c_str());
        m_DialogueExpression.Release();
        VnFileManager* pFiles = VnFileManager::GetInstance();
        VnNodeRef loaded;
        // The lip-sync is a node file: the loader reads it with the platform's extension.
        if (pFiles && pFiles->FileExists((expression + pFiles->GetPlatformExtension()).c_str()) &&
            pFiles->LoadFile(loaded, expression.c_str(), 0, nullptr, nullptr, nullptr))
            m_DialogueExpression = loaded;
        else
            VnLog("%s: no lip-sync data \"%s\"; the line is spoken without it.\n", VnActorName(&m_actor),
                  expression.c_str());
        if (VnDefAnimStreamNode* pLipSync = FirstAnimation(m_DialogueExpression.Get())) {
            pLipSync->m_uiFlags &= ~1u;
            if (VnSgAnimatorNode* pAnimator = m_actor.GetAnimator()) {
                VnTNodeRef<VnSgAnimStreamNode> played;
                pAnimator->PlayAnim(played, LIPSYNC, pLipSync, 2, 1.0f, fFadeIn, fFadeOut, pLipSync->m_fDuration);
            }
        }
        if (bSound) {
            if (!m_DialogueAudio) {
                auto* pDef = new VnDefAudioNode();
                m_DialogueAudio = pDef;
                pDef->SetName("Actor_Dialog");
                pDef->m_data.m_uiFlags = (pDef->m_data.m_uiFlags | VN_ADF_STREAMING) &
                                         ~(VN_ADF_PLAY_LOOPED | VN_ADF_PLAY_3D | VN_ADF_TRIGGER_IN_RANGE);
                pDef->m_data.m_fMinRadius = 5.0f;
                pDef->m_data.m_fMaxRadius = 50.0f;
                pDef->m_data.m_uiCategory = VN_AUDIO_CAT_SPEECH;
                pDef->m_data.m_fLeadOutTime = 0.1f;
            }
            auto* pDef = VnNodeAs<VnDefAudioNode>(m_DialogueAudio.Get());
            pDef->SetAudioFilename(sound.c_str());
            if (auto* pPrevious = VnNodeAs<VnSgAudioNode>(m_DialogueSound.Get())) pPrevious->Stop();
            m_DialogueSound.Release();
            VnTNodeRef<VnSgNode> instance;
            pDef->CreateInstance(instance, 0, "Actor_Dialog", nullptr, 1);
            if (auto* pSound = VnNodeAs<VnSgAudioNode>(instance.Get())) {
                m_DialogueSound = pSound;
                if (m_actor.m_iHeadChannel >= 0) {
                    const VnMatrix44 head = m_actor.GetChannelWorldMatrix(m_actor.m_iHeadChannel);
                    if (VnMatrix44* pLocal = pSound->GetLocalMatrixForEdit()) *pLocal = head;
                    pSound->SyncWorldMatrixBuffers();
                }
                pSound->Trigger();
            }
            if (fSeconds == 0.0f) fSeconds = pDef->m_data.m_fDuration;
        }
    }
    if (!(fSeconds > 0.0f)) fSeconds = VnActorLineSeconds(line.text);
    const int iSlot = narrative.AddSubtitle(line.text.c_str(), 0.0f, fSeconds, &m_actor, bSound);
    // The player may skip the line it speaks.
    if (iSlot >= 0) m_iSkippableSubtitle = iSlot;
    return iSlot;
}
