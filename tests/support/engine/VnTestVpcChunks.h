// Chunks for the node-file writer that tests and benchmarks build files from:
// a scene definition, a folder under a parent chunk, and a fixed fade track;
// and the parent of a chunk set in a file already built.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/VnVpcWriter.h"

// The chunk of a scene definition named name: its header class, its 208-byte object and its class.
inline VnVpcWriterChunk VnTestSceneChunk(const std::string& name)
{
    VnVpcWriterChunk scene;
    scene.m_cHeaderClass = VN_CLASSID("VSDH");
    scene.m_uiObjectSize = 208;
    scene.m_cDefClass = VN_CLASSID("VSDN");
    scene.m_name = name;
    return scene;
}

// A folder definition under the chunk at index iParent (-1: none).
inline VnVpcWriterChunk VnTestFolderChunk(const std::string& name, int32_t iParent)
{
    VnVpcWriterChunk folder;
    folder.m_cDefClass = VN_CLASSID("VFLD");
    folder.m_name = name;
    folder.m_iParent = iParent;
    return folder;
}

// A fixed (keyless) track holding 1.0 in the definition's m_fFade.
inline VnVpcWriterTrack VnTestFadeTrack()
{
    VnVpcWriterTrack track;
    track.m_name = "m_fFade";
    track.m_uiKind = 7;
    track.m_aValues = {0, 0, 0x80, 0x3F}; // 1.0f
    return track;
}

// Sets the parent word of chunk uiChunk in the bytes of a built node file (docs/formats.md: the first header
// through the file node's slot at 272, each next one through the slot at +80 relative to it, the parent at +52).
// Damaged files the writer refuses to build (parents that loop) are made this way. False when the file has no
// such chunk.
inline bool VnTestSetVpcParent(std::vector<uint8_t>& bytes, size_t uiChunk, int32_t iParent)
{
    auto Word = [&bytes](size_t uiAt) {
        uint32_t ui = 0;
        if (uiAt + 4 <= bytes.size()) std::memcpy(&ui, bytes.data() + uiAt, 4);
        return ui;
    };
    size_t uiHeader = Word(272);
    for (size_t i = 0; i < uiChunk && uiHeader; ++i) {
        const uint32_t uiNext = Word(uiHeader + 80);
        uiHeader = uiNext ? uiHeader + uiNext : 0;
    }
    if (!uiHeader || uiHeader + 56 > bytes.size()) return false;
    std::memcpy(bytes.data() + uiHeader + 52, &iParent, 4);
    return true;
}
