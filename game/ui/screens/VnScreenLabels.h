// The labels of the UI tool's packages that every screen shares: the frame
// labels of an element's in, out, loop, highlight and press animations, the
// ON/OFF states and the quit question's texts. A screen's own table of element
// names derives from it; the three calls below play those labels on an element.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"

struct VnScreenLabels
{
    uint32_t inStart = TolvarHash("ANIMIN_START");
    uint32_t inEnd = TolvarHash("ANIMIN_END");
    uint32_t outStart = TolvarHash("ANIMOUT_START");
    uint32_t outEnd = TolvarHash("ANIMOUT_END");
    uint32_t loopStart = TolvarHash("LOOP_START");
    uint32_t loopEnd = TolvarHash("LOOP_END");
    uint32_t animStart = TolvarHash("ANIM_START");
    uint32_t animEnd = TolvarHash("ANIM_END");
    uint32_t hiliteStart = TolvarHash("HILITE_START");
    uint32_t hiliteEnd = TolvarHash("HILITE_END");
    uint32_t hiliteLoopStart = TolvarHash("HILITELOOP_START");
    uint32_t hiliteLoopEnd = TolvarHash("HILITELOOP_END");
    uint32_t pressStart = TolvarHash("PRESS_START");
    uint32_t pressEnd = TolvarHash("PRESS_END");
    uint32_t on = TolvarHash("ON");
    uint32_t off = TolvarHash("OFF");
    // The texts of the warning pop-up that asks whether to quit the game.
    uint32_t warning = TolvarHash("WARNING");
    uint32_t aboutToQuit = TolvarHash("ABOUTTOQUIT");
    uint32_t sureQuit = TolvarHash("ARE_YOU_SURE_QUIT");
};

// The tutorial pop-up of the "POPUP" package, which the act's overlays and the help screen both fill: its frame,
// title, the panel holding the three hints, the end panel, and each hint's panel, text and picture.
struct VnTutorialPopupLabels
{
    uint32_t tuts = TolvarHash("POPUP\\POPUP_TUTS");
    uint32_t tutHeader = TolvarHash("POPUP\\HEADER_TUTORIALS");
    uint32_t tutInfo = TolvarHash("POPUP\\TUT_INFO");
    uint32_t endInfo = TolvarHash("POPUP\\END_INFO");
    uint32_t panels[3] = {TolvarHash("POPUP\\TUT01_INFO"), TolvarHash("POPUP\\TUT02_INFO"),
                          TolvarHash("POPUP\\TUT03_INFO")};
    uint32_t panelTexts[3] = {TolvarHash("POPUP\\STRING_TUT01"), TolvarHash("POPUP\\STRING_TUT02"),
                              TolvarHash("POPUP\\STRING_TUT03")};
    uint32_t panelImages[3] = {TolvarHash("POPUP\\IMG_TUT01"), TolvarHash("POPUP\\IMG_TUT02"),
                               TolvarHash("POPUP\\IMG_TUT03")};
};

// The hash of an element under its scene's prefix ("MAIN_MENU" and "HILITE" give that of "MAIN_MENU\HILITE").
inline uint32_t VnHashInScene(const char* pcScene, const char* pcElement)
{
    return TolvarHash((std::string(pcScene) + '\\' + pcElement).c_str());
}

// The elements every menu scene names under its own prefix: the scene, its title and flashes, and its highlight
// bar with the bar's place and status. A menu's table of names derives from it and names its scene.
struct VnSceneLabels : VnScreenLabels
{
    explicit VnSceneLabels(const char* pcScene)
        : scene(TolvarHash(pcScene)), title(VnHashInScene(pcScene, "SCREENTITLE")),
          flashes(VnHashInScene(pcScene, "ANIM_FLASHES")), hilite(VnHashInScene(pcScene, "HILITE")),
          hilitePos(VnHashInScene(pcScene, "HILITE_POS")), hiliteStatus(VnHashInScene(pcScene, "HILITE_STATUS"))
    {}
    uint32_t scene;
    uint32_t title;
    uint32_t flashes;
    uint32_t hilite;
    uint32_t hilitePos;
    uint32_t hiliteStatus;
};

// Plays an element's animation once from one frame label to another (mode: the
// easing or track the element's package gives), or holds it still on one label.
inline void VnScreenPlay(uint32_t uiObject, uint32_t uiFrom, uint32_t uiTo, uint32_t uiMode = 0)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(uiObject, uiFrom, uiTo, uiMode, false);
}
inline void VnScreenStill(uint32_t uiObject, uint32_t uiKey) { VnScreenPlay(uiObject, uiKey, uiKey, 0); }
inline bool VnScreenFinished(uint32_t uiObject) { return SceneManager::GetInstance().IsAnimFinishedByHash(uiObject); }

// The hash of a numbered name: the format takes the numbers ("OPT%02d" and 3 give "OPT03").
template <class... Numbers>
uint32_t VnHashNumbered(const char* pcFormat, Numbers... numbers)
{
    static_assert((std::is_integral_v<Numbers> && ...), "a numbered name takes whole numbers");
    char ac[128];
    std::snprintf(ac, sizeof(ac), pcFormat, numbers...);
    return TolvarHash(ac);
}

// A screen's table of names, made at its first use.
template <class Keys>
const Keys& VnScreenKeysOnce()
{
    static const Keys keys;
    return keys;
}
