// Writes animation stream and animator records in our layout
// (docs/formats.md, "Animation streams and animators") from readable
// descriptions in the engine's XML form, for tests, benchmarks and demo data.
// Each record is one stored image (the object followed by the data its
// pointer fields reach); the ".vpc" node-file writer places them in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VnAttribute;

struct VnAnimWriterKey
{
    float m_fTime;
    float m_fValue;
};

struct VnAnimWriterTrack
{
    uint16_t m_uiComponent = 0;
    uint32_t m_uiFlags = 0;
    std::vector<VnAnimWriterKey> m_aKeys;
};

struct VnAnimWriterChannel
{
    std::string m_name;               // listed in the "RigChannelNames" block
    uint16_t m_uiRigChannel = 0xFFFF; // the header's channel-table entry
    std::vector<VnAnimWriterTrack> m_aTracks;
};

struct VnAnimWriterStream
{
    std::string m_name;
    std::string m_tag;
    float m_fStartTime = 0.0f;
    float m_fEndTime = 0.0f;
    float m_fDuration = 0.0f;
    float m_fLoopTime = 0.0f;
    uint32_t m_uiFlags = 0;
    std::vector<VnAnimWriterChannel> m_aChannels;
};

struct VnAnimWriterRigChannel
{
    std::string m_name;
    int32_t m_iParent = -1;
    uint32_t m_uiFlags = 0;
    bool m_bExtra = false; // extra channels come after every rig channel and have no matrix
    float m_afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct VnAnimWriterRig
{
    std::string m_name;
    std::string m_tag;
    int32_t m_iAnimatorChannel = -1;
    uint32_t m_uiTransformFlags = 2; // InheretTransform
    float m_afLocal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint16_t m_uiBindingLists = 0;
    std::vector<VnAnimWriterRigChannel> m_aChannels;
};

class VnAnimWriter
{
public:
    // Reads an <AnimStream> or <Rig> description (see docs/formats.md). False
    // with a logged message naming the element when it is malformed.
    static bool ReadStream(const VnAttribute& root, VnAnimWriterStream& out);
    static bool ReadRig(const VnAttribute& root, VnAnimWriterRig& out);
    // Parses XML text and reads the description from its root.
    static bool ReadStreamText(const char* pcXml, VnAnimWriterStream& out);
    static bool ReadRigText(const char* pcXml, VnAnimWriterRig& out);

    // The "VARN" resource image of the stream's keys.
    static bool WriteStreamResource(const VnAnimWriterStream& stream, std::vector<uint8_t>& out);
    // The "VADH" header image: timing, channel table and flags.
    static bool WriteStreamHeader(const VnAnimWriterStream& stream, std::vector<uint8_t>& out);
    // The key block of the stream's "RigChannelNames" attribute track: the
    // channel count, then the channel names from offset 4, the list ending with an empty name.
    static void WriteRigChannelNames(const VnAnimWriterStream& stream, std::vector<uint8_t>& out);
    // The "VMAD" header image of the rig.
    static bool WriteAnimatorHeader(const VnAnimWriterRig& rig, std::vector<uint8_t>& out);
};
