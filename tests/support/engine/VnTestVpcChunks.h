// Chunks for the node-file writer that tests and benchmarks build files from:
// a scene definition, a folder under a parent chunk, and a fixed fade track.
#pragma once

#include <cstdint>
#include <string>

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
