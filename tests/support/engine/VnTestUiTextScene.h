// One UI scene of text elements and a table of texts, written as a package and installed, so that a test reads what
// a screen wrote into its elements (a script's fact, a tutorial's panels) without the game's own packages: the keyed
// scene with one key an element. The package goes with the object. A program that uses it links the package writer
// (vn_tools).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

class VnTestUiTextScene : public VnTestUiKeyScene
{
public:
    // The scene pcScene ("COLLECTS") of the text elements named (full paths, "COLLECTS\\FACTS_TITLE"), each showing
    // "-" until set; texts maps a text key ("GATE_FACT_TITLE") to what it shows.
    VnTestUiTextScene(const char* pcScene, const std::vector<std::string>& elements,
                      const std::map<std::string, std::string>& texts)
        : VnTestUiKeyScene(pcScene, OneKeyEach(elements), texts)
    {}

    // What the element shows itself ("" when it is not there or shows nothing), whatever generator it has.
    static std::string Text(const char* pcElement)
    {
        const CTextObject* p = ObjectManager::GetInstance().FindTextObject(TolvarHash(pcElement));
        return p && p->GetText() ? std::string(p->GetText()) : std::string();
    }
    // What the element draws: its generator's text while it has one, else its own.
    static std::string Drawn(const char* pcElement)
    {
        const CTextObject* p = ObjectManager::GetInstance().FindTextObject(TolvarHash(pcElement));
        if (!p || !p->m_pGenerator) return Text(pcElement);
        char acText[256] = {};
        p->m_pGenerator->GetText(acText, sizeof(acText));
        return acText;
    }

private:
    static std::vector<Element> OneKeyEach(const std::vector<std::string>& elements)
    {
        std::vector<Element> keyed;
        for (const std::string& name : elements) keyed.push_back({name, {"K"}});
        return keyed;
    }
};
