#include "app/Halvix_Application.h"

Halvix_Application::Halvix_Application()
{
    VnDisplaySettings& display = *GetDisplaySettings();
    display.m_uiWidth = 1280;
    display.m_uiHeight = 720;
    display.m_uiColourBits = 32;
    display.m_uiSecondBitDepth = 32;
    display.m_uiVsync = 1;
    display.m_uiRate = 60;
    display.m_uiWindowed = 1;
    display.m_uiHosted = 0;
    display.m_uiModeWord = 0;
    display.m_uiFlag9 = 1;
    SetTitle(VN_GAME_TITLE);
    SetName(VN_GAME_TITLE);
}

Halvix_Application::~Halvix_Application() = default;

int Halvix_Application::OnShutDown()
{
    if (m_gameNode) m_gameNode->Unlink(1, 1);
    m_gameNode.Release();
    m_secondNode.Release();
    return 1;
}

void Halvix_Application::ResetGameWords()
{
    VnApplication::ResetGameWords();
    m_gameNode.Release();
    m_secondNode.Release();
}
