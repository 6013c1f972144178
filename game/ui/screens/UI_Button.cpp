#include "game/ui/screens/UI_Button.h"

#include "TolvarTool/Siff/SceneManager.h"

void UI_Button::Play(uint32_t uiFrom, uint32_t uiTo)
{
    // A button made without an element or press labels (the episode menu's items, the ring's and the pause
    // menu's options) has no press animation to play: asked for it, the scene reported three missing key frames,
    // or a missing element, at each press.
    if (m_uiElement == 0 || uiFrom == 0 || uiTo == 0) return;
    SceneManager::GetInstance().PlayAnimOnceByHash(m_uiElement, uiFrom, uiTo, 0, true);
}
