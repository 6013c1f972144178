// A screen whose package counts as in. A test has none: every element call does nothing and every animation counts
// as finished, so the screen runs its frames as it would once its package were read.
//
//   VnTestLoaded<Halvix_MainMenu> menu;
//   menu.Open();
//   menu.MarkLoaded();
#pragma once

template <class TScreen>
class VnTestLoaded : public TScreen
{
public:
    void MarkLoaded()
    {
        this->m_iLoaded = 1;
        this->m_iLoadPending = 0;
    }
};
