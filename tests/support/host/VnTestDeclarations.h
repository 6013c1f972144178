// A device vertex declaration as plain numbers, for comparing with a table
// worked out by hand.
#pragma once

#include <vector>

#include "host/gpu/VnGpuResource.h"

// (stream, offset, type, usage, usage index) of each element; empty for none.
inline std::vector<std::vector<int>> VnTestDeclElements(const VnGpuVertexDeclaration* pDecl)
{
    std::vector<std::vector<int>> out;
    if (!pDecl) return out;
    for (const VnGpuVertexElement& e : pDecl->GetElements())
        out.push_back({e.m_uiStream, e.m_uiOffset, e.m_uiType, e.m_uiUsage, e.m_uiUsageIndex});
    return out;
}
