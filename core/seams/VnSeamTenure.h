// A provider that holds a seam only while it is open, in front of the one it
// found installed: it hands the seam back to that one when it closes or goes,
// unless another provider has taken the seam meanwhile. Next() is the one
// behind it, for a provider that passes on what it does not answer itself:
// with none behind, the interface's own do-nothing answers.
//
//   VnSeamTenure<VnEntityFrameServices, &VnSeams::EntityFrame, &VnSeams::SetEntityFrame> m_seam;
//   m_seam.Take(this);     // Open
//   m_seam.HandBack(this); // Close and the destructor
#pragma once

#include "core/seams/VnSeams.h"

template <class Interface, Interface& (*Installed)(), Interface* (*Install)(Interface*)>
class VnSeamTenure
{
public:
    // Nothing when this provider holds the seam already; installing itself a
    // second time must not make it its own next.
    void Take(Interface* pSelf)
    {
        if (m_bHeld) return;
        Interface* pPrevious = Install(pSelf);
        m_pNext = pPrevious == pSelf ? nullptr : pPrevious;
        m_bHeld = true;
    }
    void HandBack(Interface* pSelf)
    {
        if (!m_bHeld) return;
        if (&Installed() == pSelf) Install(m_pNext);
        m_pNext = nullptr;
        m_bHeld = false;
    }
    Interface& Next() const
    {
        static Interface s_none;
        return m_pNext ? *m_pNext : s_none;
    }

private:
    Interface* m_pNext = nullptr;
    bool m_bHeld = false;
};
