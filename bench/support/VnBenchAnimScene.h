// The rigs and streams the animation benchmarks build from headers, as a
// node file's loader would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/containers/VnString.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnNodeRef.h"

using VnBenchHeaders = std::vector<std::unique_ptr<VnChunkHeaderBase>>;
using VnBenchChannelTracks = std::vector<std::vector<VnAnimStreamData::TrackSpec>>;

// A rig named "Rig" of iChannels channels in a chain (each channel's parent
// the one before), channel i named "Bone<i>" at matrixOf(i); its header kept
// in headers.
template <class MatrixOf>
VnDefAnimatorNode* VnBenchChainRig(VnBenchHeaders& headers, int iChannels, MatrixOf matrixOf)
{
    auto rig = std::make_unique<VnDefAnimatorHeader>();
    rig->m_name = "Rig";
    rig->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
    rig->m_uiChannelCount = iChannels;
    for (int i = 0; i < iChannels; ++i) {
        rig->m_aChannelMatrices.push_back(matrixOf(i));
        rig->m_aEntries.push_back({0, i - 1});
        rig->m_aNames.push_back(VnString(("Bone" + std::to_string(i)).c_str()));
    }
    rig->CreateDefNode();
    auto* pRig = static_cast<VnDefAnimatorNode*>(rig->GetDefinition());
    headers.push_back(std::move(rig));
    return pRig;
}

// A stream named "Stream" of fLength seconds with the flags uiFlags, its
// channel c playing channels[c]; its header kept in headers.
inline VnDefAnimStreamNode* VnBenchStream(VnBenchHeaders& headers, float fLength, uint32_t uiFlags,
                                          const VnBenchChannelTracks& channels)
{
    auto header = std::make_unique<VnDefAnimHeader>();
    header->m_name = "Stream";
    header->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
    header->m_fEndTime = header->m_fDuration = fLength;
    header->m_uiFlags = uiFlags;
    for (size_t c = 0; c < channels.size(); ++c) header->m_aChannelTable.push_back(static_cast<uint16_t>(c));
    header->CreateDefNode();
    auto* pDef = static_cast<VnDefAnimStreamNode*>(header->GetDefinition());
    VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
    resource->GetDataForWrite().Build(channels);
    pDef->SetResource(resource);
    headers.push_back(std::move(header));
    return pDef;
}
