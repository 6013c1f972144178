// The text an element of the UI shows ("POPUP\\HEADER_GENERIC"): the text of
// the generator attached to it, else its own ("" when it is not there or
// shows nothing).
#pragma once

#include <string>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/TolvarHash.h"

inline std::string VnTestShownText(const char* pcElement)
{
    const CTextObject* p = ObjectManager::GetInstance().FindTextObject(TolvarHash(pcElement));
    if (p && p->m_pGenerator) {
        char ac[1024] = {};
        p->m_pGenerator->GetText(ac, sizeof(ac));
        return ac;
    }
    return p && p->GetText() ? std::string(p->GetText()) : std::string();
}
