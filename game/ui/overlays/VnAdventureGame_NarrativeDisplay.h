// The subtitle screen: the episode's "Narrative" UI-tool package, whose text
// element shows the narrative manager's current line in the line's colour and
// slides in and out with the text. The narrative manager drives it; the
// screens library installs its maker (VnNarrativeDisplayMaker) so that the
// manager, built below the screens, can own one.
#pragma once

#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/ui/overlays/VnAdventureGame_Overlays.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"

class VnAdventureGame_NarrativeDisplay : public VnAdventureGame_TolvarBase, public VnAdventureGame_NarrativeDisplayBase
{
public:
    VnAdventureGame_NarrativeDisplay() = default;
    ~VnAdventureGame_NarrativeDisplay() override;

    // Nothing while no episode is known; else the package of the episode's data folder.
    void Setup() override;
    void EnsureSetUp() override
    {
        if (!m_iSetUp) Setup();
    }
    // The screen's frame, then the current line's text and colour on the text element.
    void Update() override;
    void LateUpdate() override {}
    bool IsSetUp() const override { return m_iSetUp != 0; }
    bool IsLoaded() const override { return m_iLoaded != 0; }
    // Pending only while a package is being read: without the UI-tool node
    // nothing reads it, and the narrative manager's first frame would wait its
    // whole patience for nothing (the request is made again each frame).
    bool IsLoadPending() const override { return m_iLoadPending != 0 && m_pJob; }
    void BeginLoad() override { VnAdventureGame_TolvarBase::BeginLoad(); }
    void Show() override { VnAdventureGame_TolvarBase::Show(); }
    void Hide() override { VnAdventureGame_TolvarBase::Hide(); }
    bool IsShown() const override { return m_iShown != 0; }
    void ShowText(bool bShow) override;
    bool IsTextShown() const override { return m_bTextShown; }
    void SetCurrentLine(const VnAdventureGame_SubtitleLine* pLine) override { m_pCurrentLine = pLine; }
    const VnAdventureGame_SubtitleLine* GetCurrentLine() const override { return m_pCurrentLine; }
    // What the text element was last given.
    const char* GetShownText() const { return m_text.Get(); }

private:
    const VnAdventureGame_SubtitleLine* m_pCurrentLine = nullptr;
    VnStringGenerator m_text;
    bool m_bTextShown = false;
};

// Installed by the program: the narrative manager's subtitle screen is this one.
class VnNarrativeDisplayMaker : public VnNarrativeDisplayFactory
{
public:
    std::unique_ptr<VnAdventureGame_NarrativeDisplayBase> CreateDisplay() override
    {
        return std::make_unique<VnAdventureGame_NarrativeDisplay>();
    }
};
