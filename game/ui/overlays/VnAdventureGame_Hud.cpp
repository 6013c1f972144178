/*
 * Draws the interaction prompt, the climb prompt and the stealth icon, and keeps their animations
 * going. The Show methods start an entrance or an exit and record the result in m_bPromptShown and
 * m_bStealthIconShown; Update reads these to loop what is up and to hide the stealth group once it
 * has played out. Interaction and climbing share one prompt state and m_iInteractType, so the
 * later call replaces the earlier one. SetInteractType has to come before ShowInteractPrompt,
 * which picks the blue or green group by the type and forgets it when the prompt goes.
 */
#include "game/ui/overlays/VnAdventureGame_Hud.h"

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
// The prompts (INT_ANIM_*) and the stealth icon (STEALTH_ICON_ANIMIN) are
// groups: hidden with their children (ToolHideByHash(..., true)), they are
// shown with them again, or the group alone would be shown and nothing in it
// drawn.
struct HudKeys : VnScreenLabels
{
    uint32_t blue = TolvarHash("HUD\\INT_ANIM_BLU");
    uint32_t blueIcon = TolvarHash("HUD\\INT_ICON_BLUE");
    uint32_t blueText = TolvarHash("HUD\\STRING_BLU");
    // The double underscore is part of the hashed name; without it the hash would be a different
    // one.
    uint32_t green = TolvarHash("HUD\\INT_ANIM__GREEN");
    uint32_t greenIcon = TolvarHash("HUD\\INT_ICON_GREEN");
    uint32_t greenText = TolvarHash("HUD\\STRING_GREEN");
    uint32_t stealth = TolvarHash("HUD\\STEALTH_ICON_ANIMIN");
    uint32_t stealthKeys = TolvarHash("HUD\\STEALTH_ICON_KEYS");
    uint32_t greenStart = TolvarHash("GREEN_LOOP_START");
    uint32_t greenEnd = TolvarHash("GREEN_LOOP_END");
    uint32_t yellowStart = TolvarHash("YELLOW_LOOP_START");
    uint32_t yellowEnd = TolvarHash("YELLOW_LOOP_END");
    uint32_t redStart = TolvarHash("RED_LOOP_START");
    uint32_t redEnd = TolvarHash("RED_LOOP_END");
    // Indexed by the interaction type: entry 2 is TYPE_CLIMB, and entries 8 and 9 are the two
    // types IsGreen accepts.
    uint32_t verbs[VnAdventureGame_Hud::TYPE_COUNT] = {
        TolvarHash("NULL"), TolvarHash("EXAMINE"), TolvarHash("CLIMB"), TolvarHash("PUSH"), TolvarHash("PICK_UP"),
        TolvarHash("JUMP"), TolvarHash("TALK"),    TolvarHash("USE"),   TolvarHash("FACT"), TolvarHash("COLLECT")};
};

constexpr auto HudKeysOnce = &VnScreenKeysOnce<HudKeys>;

void HudStillAtEnd(uint32_t uiObject)
{
    ToolSetAnimPosByHash(uiObject, HudKeysOnce().inStart, HudKeysOnce().inEnd, 1.0f);
}
void HudStillAtStart(uint32_t uiObject)
{
    ToolSetAnimPosByHash(uiObject, HudKeysOnce().inStart, HudKeysOnce().inEnd, 0.0f);
}
// A group played in, or held at its end at once.
void HudPlayIn(uint32_t uiGroup, int iImmediate, uint32_t uiMode)
{
    if (iImmediate)
        HudStillAtEnd(uiGroup);
    else
        VnScreenPlay(uiGroup, HudKeysOnce().inStart, HudKeysOnce().inEnd, uiMode);
}
// A group played out, or hidden with its children and set back to its start at once.
void HudPlayOut(uint32_t uiGroup, int iImmediate, uint32_t uiMode)
{
    if (iImmediate) {
        // Hidden first, then set back, so the jump to the start is not seen and the next entrance
        // begins from there.
        ToolHideByHash(uiGroup, true);
        HudStillAtStart(uiGroup);
    } else {
        VnScreenPlay(uiGroup, HudKeysOnce().inEnd, HudKeysOnce().inStart, uiMode);
    }
}
// Guards the index into verbs, and turns away -1, the value for no interaction.
bool ValidType(int iType) { return iType >= 0 && iType < VnAdventureGame_Hud::TYPE_COUNT; }
} // namespace

VnAdventureGame_Hud::VnAdventureGame_Hud() { VnAdventureGame_Hud::Setup(); }

VnAdventureGame_Hud::~VnAdventureGame_Hud() = default;

void VnAdventureGame_Hud::Setup()
{
    SetUpWithScene("Data/Common/TolvarTool/HUD/HUD", TolvarHash("HUD"));
    m_uiAlertColour = 0;
    m_uiStealthLoopKey = 0;
    m_bPromptShown = 0;
    m_bStealthIconShown = 0;
}

void VnAdventureGame_Hud::Update()
{
    VnAdventureGame_TolvarBase::Update();
    if (!IsLoaded()) return;
    const HudKeys& k = HudKeysOnce();
    // A new colour waits for the stretch now playing to finish, so it never cuts into a loop. The
    // limit of 2 also keeps the table indices in range.
    if (m_bStealthIconShown && VnScreenFinished(k.stealthKeys) && m_uiAlertColour <= 2) {
        // From the loop now playing to the loop of the wanted colour (an unknown loop counts as red).
        const int iNow = m_uiStealthLoopKey == k.greenStart ? 0 : m_uiStealthLoopKey == k.yellowStart ? 1 : 2;
        // Rows are the wanted colour, columns the current one, values the indices into auiLabels.
        // From green to red, row 2 and column 0 give 1 and 4: play from the green end to the red
        // start. On the diagonal a colour plays its own loop, such as 2 to 3 for yellow.
        static const int s_aiFrom[3][3] = {{0, 2, 4}, {1, 2, 4}, {1, 3, 4}};
        static const int s_aiTo[3][3] = {{1, 1, 1}, {2, 3, 3}, {4, 4, 5}};
        const uint32_t auiLabels[6] = {k.greenStart, k.greenEnd, k.yellowStart, k.yellowEnd, k.redStart, k.redEnd};
        const uint32_t uiTarget = m_uiAlertColour;
        VnScreenPlay(k.stealthKeys, auiLabels[s_aiFrom[uiTarget][iNow]], auiLabels[s_aiTo[uiTarget][iNow]], 0);
        // Records the colour just moved to, so the next pass lands on the diagonal and loops it.
        m_uiStealthLoopKey = uiTarget == 0 ? k.greenStart : uiTarget == 1 ? k.yellowStart : k.redStart;
    } else if (!m_bStealthIconShown && VnScreenFinished(k.stealth)) {
        ToolHideByHash(k.stealth, true);
    }
    // The icon inside the group has its own loop, started again here each time it runs out.
    if (m_bPromptShown && ValidType(m_iInteractType)) {
        const uint32_t uiIcon = IsGreen(m_iInteractType) ? k.greenIcon : k.blueIcon;
        if (VnScreenFinished(uiIcon)) VnScreenPlay(uiIcon, k.loopStart, k.loopEnd, 0);
    }
}

// Changes the verb at once. If the colour changes under a prompt that is up, the two groups are
// swapped and the new one is held at its end, so it does not play in again.
void VnAdventureGame_Hud::SetInteractType(int iType)
{
    const HudKeys& k = HudKeysOnce();
    const bool bOldGreen = IsGreen(m_iInteractType);
    const bool bNewGreen = IsGreen(iType);
    if (ValidType(iType)) ToolSetTextByHash(bNewGreen ? k.greenText : k.blueText, k.verbs[iType]);
    if (m_bPromptShown && bOldGreen != bNewGreen) {
        ToolHideByHash(bOldGreen ? k.green : k.blue, true);
        const uint32_t uiNew = bNewGreen ? k.green : k.blue;
        ToolShowByHash(uiNew, true);
        HudStillAtEnd(uiNew);
    }
    m_iInteractType = iType;
}

void VnAdventureGame_Hud::ShowInteractPrompt(int iImmediate, int iOn)
{
    if ((iOn != 0) == (m_bPromptShown != 0)) return;
    // A prompt put up just before the HUD hid (its hide request still pending) and taken down while it is hidden goes
    // at once: kept, it came back with the HUD over nothing to use, and Q there did nothing.
    if (!IsShown()) {
        // A prompt asked for while the HUD is hidden is dropped, not kept for later:
        // m_bPromptShown stays 0 and the caller has to ask again.
        if (iOn) return;
        iImmediate = 1;
    }
    const HudKeys& k = HudKeysOnce();
    const bool bValid = ValidType(m_iInteractType);
    const bool bGreen = IsGreen(m_iInteractType);
    const uint32_t uiMine = bGreen ? k.green : k.blue;
    const uint32_t uiOther = bGreen ? k.blue : k.green;
    if (iOn) {
        if (bValid) {
            ToolShowByHash(uiMine, true);
            ToolHideByHash(uiOther, true);
            HudPlayIn(uiMine, iImmediate, 1);
        }
        // Set even when the type is not valid and nothing was drawn, so the matching call to take
        // the prompt down still gets through.
        m_bPromptShown = 1;
        return;
    }
    if (!bValid) {
        ToolHideByHash(k.blue, true);
        ToolHideByHash(k.green, true);
    } else if (iImmediate) {
        ToolHideByHash(k.blue, true);
        ToolHideByHash(k.green, true);
        HudStillAtStart(uiMine);
    } else {
        // Only the group in use plays out; the other one was hidden when this one came up.
        VnScreenPlay(uiMine, k.inEnd, k.inStart, 1);
    }
    m_bPromptShown = 0;
    // The type is forgotten with the prompt, so SetInteractType must be called again before the
    // next one.
    m_iInteractType = -1;
}

// Takes iOn first, while ShowInteractPrompt and ShowStealthIcon take iImmediate first. There is no
// test for an unchanged state here, so each call with iOn asks for the entrance again.
void VnAdventureGame_Hud::ShowClimbPrompt(int iOn, int iImmediate)
{
    if (!IsShown()) return;
    const HudKeys& k = HudKeysOnce();
    if (iOn) {
        const bool bWasGreen = m_bPromptShown && IsGreen(m_iInteractType);
        m_iInteractType = TYPE_CLIMB;
        ToolSetTextByHash(k.blueText, k.verbs[TYPE_CLIMB]);
        if (bWasGreen) HudStillAtEnd(k.blue);
        ToolShowByHash(k.blue, true);
        ToolHideByHash(k.green, true);
        HudPlayIn(k.blue, iImmediate, 1);
        m_bPromptShown = 1;
        return;
    }
    HudPlayOut(k.blue, iImmediate, 1);
    m_bPromptShown = 0;
}

void VnAdventureGame_Hud::ShowStealthIcon(int iImmediate, int iOn)
{
    if ((iOn != 0) == (m_bStealthIconShown != 0) || !IsShown()) return;
    const HudKeys& k = HudKeysOnce();
    if (iOn) {
        ToolShowByHash(k.stealth, true);
        HudPlayIn(k.stealth, iImmediate, 0);
        // The icon starts from green whatever the alert level. At level 2 the first pass in Update
        // then plays from the green end to the red start.
        m_uiStealthLoopKey = k.greenStart;
        m_bStealthIconShown = 1;
        return;
    }
    HudPlayOut(k.stealth, iImmediate, 0);
    m_bStealthIconShown = 0;
}

// Takes everything off at once before asking the screen to hide, so that nothing comes back with
// the HUD unasked. Prompt and icon must be requested again afterwards.
void VnAdventureGame_Hud::HideForRequest()
{
    const HudKeys& k = HudKeysOnce();
    ShowInteractPrompt(1, 0);
    if (m_bStealthIconShown) {
        // On a screen already hidden the icon keeps its shown state, and only the hide request is
        // made.
        if (!IsShown()) {
            SetHideRequest(true);
            return;
        }
        ToolHideByHash(k.stealth, true);
        HudStillAtStart(k.stealth);
        m_bStealthIconShown = 0;
    }
    // ShowInteractPrompt does nothing if no prompt was marked as shown, so a blue group still
    // playing out is removed here.
    if (IsShown()) {
        ToolHideByHash(k.blue, true);
        HudStillAtStart(k.blue);
        m_bPromptShown = 0;
    }
    SetHideRequest(true);
}

// --- the manager ---
