// The overlay's screen texts recorded rather than drawn, for the debug views that write numbers on the screen: each
// text with its colour and place, in the order of the calls. Installed as the overlay for its scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"

class VnTestScreenTexts : public VnOverlayServices
{
public:
    VnTestScreenTexts() { VnSeams::SetOverlay(this); }
    ~VnTestScreenTexts() override { VnSeams::RemoveOverlay(this); }
    VnTestScreenTexts(const VnTestScreenTexts&) = delete;
    VnTestScreenTexts& operator=(const VnTestScreenTexts&) = delete;

    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int iAlignment, const char* pcText, int) override
    {
        texts.emplace_back(pcText ? pcText : "");
        colours.push_back(uiColour);
        places.push_back(at);
        alignments.push_back(iAlignment);
    }

    std::vector<std::string> texts;
    std::vector<uint32_t> colours;
    std::vector<VnVector4> places;
    std::vector<int> alignments;
};
