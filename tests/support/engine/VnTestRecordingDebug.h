// The debug manager's drawing calls recorded rather than drawn, for the debug views of nodes. Each call is kept
// as it came (the lines, crosses and polylines apart, for tests that read their points) and as one line of text in
// the order of the calls: "transform (x y z)", "reset", "line ARGB (x y z)-(x y z)", "lines ARGB n",
// "polyline ARGB n (first point)", "sphere ARGB (centre) radius segments", "rgb sphere (centre) radius segments".
// Installed for a scope, it is the debug manager the nodes find and the debug lines the boxes draw through; the
// debug manager's type record must be registered (VnNodeAs finds it by that).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "render/debugdraw/VnDebugManager.h"

class VnTestRecordingDebug : public VnDebugManager
{
public:
    struct Line
    {
        uint32_t uiFrom, uiTo;
        VnVector4 a, b;
    };

    void SetTransform(const VnMatrix44& matrix) override { Log("transform " + Point(matrix.vTran)); }
    void ResetTransform() override { Log("reset"); }
    void DrawLine(uint32_t uiColour, const VnVector4& a, const VnVector4& b, VnNodeBase*) override
    {
        m_lines.push_back({uiColour, uiColour, a, b});
        Log("line " + Colour(uiColour) + " " + Point(a) + "-" + Point(b));
    }
    void DrawLineColours(uint32_t uiFrom, uint32_t uiTo, const VnVector4& a, const VnVector4& b, VnNodeBase*) override
    {
        m_lines.push_back({uiFrom, uiTo, a, b});
    }
    void DrawLineListColour(uint32_t uiColour, const VnVector4*, uint32_t uiCount) override
    {
        Log("lines " + Colour(uiColour) + " " + std::to_string(uiCount));
    }
    void DrawCross(uint32_t uiColour, const VnVector4&, float) override { m_crosses.push_back(uiColour); }
    void DrawPolyline(uint32_t uiColour, const VnVector4* pPoints, uint32_t uiCount) override
    {
        m_uiPolylineColour = uiColour;
        m_polyline.assign(pPoints, pPoints + uiCount);
        Log("polyline " + Colour(uiColour) + " " + std::to_string(uiCount) + " " +
            (uiCount ? Point(pPoints[0]) : std::string("()")));
    }
    void DrawSphere(uint32_t uiColour, const VnVector4& centre, float fRadius, uint32_t uiSegments) override
    {
        Log("sphere " + Colour(uiColour) + " " + Point(centre) + " " + Number(fRadius) + " " +
            std::to_string(uiSegments));
    }
    void DrawSphereRgb(const VnVector4& centre, float fRadius, uint32_t uiSegments) override
    {
        Log("rgb sphere " + Point(centre) + " " + Number(fRadius) + " " + std::to_string(uiSegments));
    }

    std::vector<std::string> m_calls;
    std::vector<Line> m_lines;
    std::vector<uint32_t> m_crosses;
    // The last polyline.
    uint32_t m_uiPolylineColour = 0;
    std::vector<VnVector4> m_polyline;

private:
    void Log(std::string s) { m_calls.push_back(std::move(s)); }
    static std::string Number(float f)
    {
        char ac[32];
        std::snprintf(ac, sizeof ac, "%g", static_cast<double>(f));
        return ac;
    }
    static std::string Point(const VnVector4& v)
    {
        return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + ")";
    }
    static std::string Colour(uint32_t ui)
    {
        char ac[16];
        std::snprintf(ac, sizeof ac, "%08X", ui);
        return ac;
    }
};

// The recorder as the debug manager and the debug lines while it lives; what was there before comes back after.
class VnTestRecordingDebugScope
{
public:
    explicit VnTestRecordingDebugScope(VnTestRecordingDebug& debug) : m_pSaved(VnDebugManager::ms_pInstance)
    {
        VnDebugManager::ms_pInstance = &debug;
        m_pSavedLines = VnSeams::HasDebugLines() ? VnSeams::SetDebugLines(&debug) : nullptr;
        if (!m_pSavedLines) VnSeams::SetDebugLines(&debug);
        m_pDebug = &debug;
    }
    ~VnTestRecordingDebugScope()
    {
        VnDebugManager::ms_pInstance = m_pSaved;
        if (m_pSavedLines)
            VnSeams::SetDebugLines(m_pSavedLines);
        else
            VnSeams::RemoveDebugLines(m_pDebug);
    }
    VnTestRecordingDebugScope(const VnTestRecordingDebugScope&) = delete;
    VnTestRecordingDebugScope& operator=(const VnTestRecordingDebugScope&) = delete;

private:
    VnManagerBase* m_pSaved;
    VnDebugLineDrawer* m_pSavedLines;
    VnTestRecordingDebug* m_pDebug;
};
