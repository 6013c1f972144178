#include "game/ui/screens/UI_Button.h"

#include "TolvarTool/Siff/SceneManager.h"

void UI_Button::Play(uint32_t uiFrom, uint32_t uiTo)
{
    SceneManager::Get().PlayAnimOnceByHash(m_uiElement, uiFrom, uiTo, 0, true);
}
