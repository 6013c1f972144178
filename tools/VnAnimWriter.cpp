/*
 * Turns XML descriptions of animation streams and rigs into binary record images. The Read methods
 * copy an element tree into plain structs, checking ranges and counts on the way. The Write
 * methods then lay a struct out at fixed offsets in a VnImageBuilder and hand over its bytes.
 * Links inside an image are byte offsets from its start, with variable-length data placed behind
 * the fixed object. The methods share no state, but the writers store several counts in 16 bits
 * and rely on the limits the readers enforce, so a struct filled by hand must keep to the same
 * limits.
 */
#include "tools/VnAnimWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tools/VnVpcWriter.h"

namespace
{
constexpr uint32_t kChunkHeaderBaseSize = 104;
// An object's size is also the offset where its trailing data begins: the channel table of a
// stream header starts at 136, the matrices of an animator header at 208, and the channel count of
// a stream resource at 120.
constexpr uint32_t kStreamHeaderSize = 136;
constexpr uint32_t kAnimatorHeaderSize = 208;
constexpr uint32_t kResourceSize = 120;
constexpr uint32_t kDefinitionBaseFlags = 0x40080381u;

// The 104-byte chunk-header base of a header image.
void WriteHeaderBase(VnImageBuilder& image, VnClassId cClass, VnClassId cDefinition, uint32_t uiObjectSize)
{
    // The whole object is reserved first, so that anything appended later lands behind it. Offset
    // 20 holds the size of the object alone; the size of the full image at offset 12 is known only
    // in FinishHeader.
    image.Grow(uiObjectSize);
    image.U32(8, cClass);
    image.U32(20, uiObjectSize);
    image.U32(24, cDefinition);
    image.U32(28, 0);           // resource offset: set by the node-file writer
    image.U32(52, 0xFFFFFFFFu); // no parent chunk
    image.U32(56, kDefinitionBaseFlags);
    image.U32(60, 0x1Fu);
    image.U32(96, 1023);
}

// The name and tag texts after the data; the image size last.
void FinishHeader(VnImageBuilder& image, const std::string& name, const std::string& tag)
{
    // Both texts go to the current end of the image, so every table must be in place before this
    // call.
    image.U32(32, image.AppendOptionalText(name));
    image.U32(40, image.AppendOptionalText(tag));
    image.Align(4);
    // Taken after the alignment so that the padding counts: content ending at 150 is stored as
    // 152.
    image.U32(12, image.Size());
}

// The result is false in every case, which lets a caller log and give up in a single return
// statement.
bool Fail(const char* pcElement, const char* pcWhat)
{
    VnLog("Animation description: <%s> %s.", pcElement, pcWhat);
    return false;
}

// Null tells an absent child from an empty one. ReadMatrix depends on that difference.
const char* Text(const VnAttribute& element, const char* pcChild)
{
    const VnAttribute* pChild = element.FindChild(pcChild);
    return pChild ? pChild->GetValueText().GetCStr() : nullptr;
}

// Absent or blank text succeeds with an empty list, so callers must check the count themselves.
// Commas and white space separate alike: "1, 2 3" gives three values. On failure the list keeps
// what was read up to the bad spot.
bool ParseFloats(const char* pcText, std::vector<float>& out)
{
    out.clear();
    if (!pcText) return true;
    const char* p = pcText;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',') ++p;
        if (!*p) return true;
        float f;
        const char* pcEnd = nullptr;
        // A parse that consumes nothing must count as a failure, or the loop would stay at the
        // same character forever.
        if (!VnParseFloatC(p, f, &pcEnd) || pcEnd == p) return false;
        out.push_back(f);
        p = pcEnd;
    }
}

// With no number given, the output keeps its value, which is how the struct defaults survive. Two
// or more numbers are an error.
bool ReadFloat(const VnAttribute& element, const char* pcChild, float& out)
{
    std::vector<float> values;
    if (!ParseFloats(Text(element, pcChild), values) || values.size() > 1) return Fail(pcChild, "is not one number");
    if (values.size() == 1) out = values[0];
    return true;
}

// Both limits are inclusive. An absent or empty child leaves the output untouched, so callers
// preset it with the default.
bool ReadInt(const VnAttribute& element, const char* pcChild, long long llMin, long long llMax, long long& out)
{
    const char* pcText = Text(element, pcChild);
    if (!pcText || !*pcText) return true;
    char* pcEnd = nullptr;
    // strtoll sets errno on overflow but does not clear it, so a stale value would reject a good
    // number.
    errno = 0;
    // Base 0 goes by the prefix: "0x10" reads as 16 and "010" as 8.
    const long long ll = std::strtoll(pcText, &pcEnd, 0);
    while (pcEnd && (*pcEnd == ' ' || *pcEnd == '\n' || *pcEnd == '\r' || *pcEnd == '\t')) ++pcEnd;
    if (errno || pcEnd == pcText || (pcEnd && *pcEnd) || ll < llMin || ll > llMax)
        return Fail(pcChild, "is not a whole number in range");
    out = ll;
    return true;
}

// An absent child keeps the caller's matrix, but one that is present and empty fails, because zero
// values are not 16.
bool ReadMatrix(const VnAttribute& element, const char* pcChild, float* pfOut)
{
    const char* pcText = Text(element, pcChild);
    if (!pcText) return true;
    std::vector<float> values;
    if (!ParseFloats(pcText, values) || values.size() != 16) return Fail(pcChild, "needs 16 numbers");
    for (int i = 0; i < 16; ++i) pfOut[i] = values[i];
    return true;
}

bool LoadXml(const char* pcXml, VnXmlDocument& document)
{
    VnStringStream stream(VnString(pcXml), "animation description");
    return document.Load(&stream) == 1;
}
} // namespace

// ---------------------------------------------------------------------------
// Descriptions

bool VnAnimWriter::ReadStream(const VnAttribute& root, VnAnimWriterStream& out)
{
    // Starting from a fresh struct keeps data of an earlier read out of the result. After a
    // failure the struct may be partly filled.
    out = VnAnimWriterStream();
    if (const char* pc = Text(root, "Name")) out.m_name = pc;
    if (const char* pc = Text(root, "Tag")) out.m_tag = pc;
    // Flags are read through a 64-bit value because their range up to 0xFFFFFFFF does not fit a
    // signed 32-bit one.
    long long llFlags = 0;
    if (!ReadFloat(root, "StartTime", out.m_fStartTime) || !ReadFloat(root, "EndTime", out.m_fEndTime) ||
        !ReadFloat(root, "Duration", out.m_fDuration) || !ReadFloat(root, "LoopTime", out.m_fLoopTime) ||
        !ReadInt(root, "Flags", 0, 0xFFFFFFFFll, llFlags))
        return false;
    out.m_uiFlags = static_cast<uint32_t>(llFlags);
    for (uint32_t c = 0; c < root.GetChildCount(); ++c) {
        const VnAttribute& channelElement = *root.GetChild(c);
        // The stream's own fields, such as the name and times, are children in this same list, so
        // elements with other names are passed over without an error.
        if (std::strcmp(channelElement.GetName().GetCStr(), "Channel") != 0) continue;
        VnAnimWriterChannel channel;
        if (const char* pc = Text(channelElement, "Name")) channel.m_name = pc;
        long long llRig = 0xFFFF;
        if (!ReadInt(channelElement, "RigChannel", 0, 0xFFFF, llRig)) return false;
        channel.m_uiRigChannel = static_cast<uint16_t>(llRig);
        for (uint32_t t = 0; t < channelElement.GetChildCount(); ++t) {
            const VnAttribute& trackElement = *channelElement.GetChild(t);
            if (std::strcmp(trackElement.GetName().GetCStr(), "Track") != 0) continue;
            VnAnimWriterTrack track;
            long long llComponent = 0, llTrackFlags = 0;
            if (!ReadInt(trackElement, "Component", 0, 19, llComponent) ||
                !ReadInt(trackElement, "Flags", 0, 0xFFFFFFFFll, llTrackFlags))
                return false;
            // 7 lies inside the accepted range of 0 to 19 and so needs a test of its own.
            if (llComponent == 7) return Fail("Component", "7 is the record's mask, not a value");
            track.m_uiComponent = static_cast<uint16_t>(llComponent);
            track.m_uiFlags = static_cast<uint32_t>(llTrackFlags);
            std::vector<float> values;
            // The list is flat: "0 1 0.5 2" becomes the keys (0, 1) and (0.5, 2). An absent list
            // fails too, as it parses to no values. The upper limit exists because
            // WriteStreamResource stores the key count in 16 bits.
            if (!ParseFloats(Text(trackElement, "Keys"), values) || values.empty() || values.size() % 2 != 0 ||
                values.size() / 2 > 0xFFFF)
                return Fail("Keys", "needs time and value pairs (1 to 65535 keys)");
            for (size_t k = 0; k < values.size(); k += 2) track.m_aKeys.push_back({values[k], values[k + 1]});
            channel.m_aTracks.push_back(std::move(track));
        }
        // The track count also goes into a 16-bit field of the resource.
        if (channel.m_aTracks.size() > 0xFFFF) return Fail("Channel", "has too many tracks");
        out.m_aChannels.push_back(std::move(channel));
    }
    return true;
}

bool VnAnimWriter::ReadRig(const VnAttribute& root, VnAnimWriterRig& out)
{
    // The reset also restores the identity matrix, which ReadMatrix leaves alone when no matrix is
    // given.
    out = VnAnimWriterRig();
    if (const char* pc = Text(root, "Name")) out.m_name = pc;
    if (const char* pc = Text(root, "Tag")) out.m_tag = pc;
    long long llChannel = -1, llFlags = 2, llLists = 0;
    if (!ReadInt(root, "AnimatorChannel", -1, 0x7FFFFFFF, llChannel) ||
        !ReadInt(root, "TransformFlags", 0, 0xFFFFFFFFll, llFlags) ||
        !ReadInt(root, "BindingLists", 0, 0xFFFF, llLists) || !ReadMatrix(root, "Matrix", out.m_afLocal))
        return false;
    out.m_iAnimatorChannel = static_cast<int32_t>(llChannel);
    out.m_uiTransformFlags = static_cast<uint32_t>(llFlags);
    out.m_uiBindingLists = static_cast<uint16_t>(llLists);
    bool bExtraSeen = false;
    for (uint32_t c = 0; c < root.GetChildCount(); ++c) {
        const VnAttribute& element = *root.GetChild(c);
        if (std::strcmp(element.GetName().GetCStr(), "Channel") != 0) continue;
        VnAnimWriterRigChannel channel;
        if (const char* pc = Text(element, "Name")) channel.m_name = pc;
        long long llParent = -1, llChannelFlags = 0, llExtra = 0;
        if (!ReadInt(element, "Parent", -1, 0xFFFF, llParent) ||
            !ReadInt(element, "Flags", 0, 0xFFFFFFFFll, llChannelFlags) || !ReadInt(element, "Extra", 0, 1, llExtra) ||
            !ReadMatrix(element, "Matrix", channel.m_afMatrix))
            return false;
        channel.m_iParent = static_cast<int32_t>(llParent);
        channel.m_uiFlags = static_cast<uint32_t>(llChannelFlags);
        channel.m_bExtra = llExtra != 0;
        // Only rig channels have a matrix, and matrices are stored without gaps. Keeping extra
        // channels last makes matrix i belong to channel i. The order rig, extra, rig fails at the
        // third channel.
        if (bExtraSeen && !channel.m_bExtra) return Fail("Channel", "a rig channel follows an extra channel");
        bExtraSeen = bExtraSeen || channel.m_bExtra;
        out.m_aChannels.push_back(std::move(channel));
    }
    return true;
}

bool VnAnimWriter::ReadStreamText(const char* pcXml, VnAnimWriterStream& out)
{
    VnXmlDocument document;
    // Text that does not load leaves the output untouched, since ReadStream, which resets it, is
    // then not called. Names are copied into strings, so the result may outlive the document.
    return LoadXml(pcXml, document) && ReadStream(document.GetRoot(), out);
}

bool VnAnimWriter::ReadRigText(const char* pcXml, VnAnimWriterRig& out)
{
    VnXmlDocument document;
    return LoadXml(pcXml, document) && ReadRig(document.GetRoot(), out);
}

// ---------------------------------------------------------------------------
// Images

bool VnAnimWriter::WriteStreamResource(const VnAnimWriterStream& stream, std::vector<uint8_t>& out)
{
    // Layout: the object, a channel count, 24-byte channel entries, then for each channel that has
    // tracks a track count, its 16-byte track entries and their keys. One channel with one track
    // of two keys has its entry at 124, the track count at 148, the track entry at 152, the keys
    // at 168 and ends at 184.
    VnImageBuilder image = VnImageBuilder::NodeImage(VN_CLASSID("VARN"), kResourceSize);

    const uint32_t uiChannelCount = static_cast<uint32_t>(stream.m_aChannels.size());
    image.U32(kResourceSize, uiChannelCount);
    const uint32_t uiChannels = kResourceSize + 4;
    image.U32(112, uiChannels);
    // The full entry table is reserved before any track is written, because tracks are placed at
    // the image's current end and would otherwise overlap later entries.
    image.Grow(uiChannels + 24 * uiChannelCount);
    for (uint32_t c = 0; c < uiChannelCount; ++c) {
        const VnAnimWriterChannel& channel = stream.m_aChannels[c];
        const uint32_t o = uiChannels + 24 * c;
        const uint32_t uiTrackCount = static_cast<uint32_t>(channel.m_aTracks.size());
        image.U16(o + 8, uiTrackCount);
        // A channel without tracks keeps a zero count and takes no space beyond its entry.
        if (uiTrackCount == 0) continue;
        const uint32_t uiCountAt = image.Size();
        image.U32(uiCountAt, uiTrackCount);
        const uint32_t uiTracks = uiCountAt + 4;
        image.U32(o + 16, uiTracks);
        image.Grow(uiTracks + 16 * uiTrackCount);
        for (uint32_t t = 0; t < uiTrackCount; ++t) {
            const VnAnimWriterTrack& track = channel.m_aTracks[t];
            const uint32_t to = uiTracks + 16 * t;
            image.U16(to, track.m_uiComponent);
            image.U16(to + 2, static_cast<uint32_t>(track.m_aKeys.size()));
            image.U32(to + 4, track.m_uiFlags);
            // The key writes below extend the image, so this end already lies behind the keys of
            // the track before.
            const uint32_t uiKeys = image.Size();
            image.U32(to + 8, uiKeys);
            for (size_t k = 0; k < track.m_aKeys.size(); ++k) {
                image.F32(uiKeys + 8 * static_cast<uint32_t>(k), track.m_aKeys[k].m_fTime);
                image.F32(uiKeys + 8 * static_cast<uint32_t>(k) + 4, track.m_aKeys[k].m_fValue);
            }
        }
    }
    image.U32(12, image.Size());
    out = image.Take();
    return true;
}

bool VnAnimWriter::WriteStreamHeader(const VnAnimWriterStream& stream, std::vector<uint8_t>& out)
{
    VnImageBuilder image;
    WriteHeaderBase(image, VN_CLASSID("VADH"), VN_CLASSID("VADN"), kStreamHeaderSize);
    image.F32(104, stream.m_fStartTime);
    image.F32(108, stream.m_fEndTime);
    image.F32(112, stream.m_fDuration);
    image.F32(116, stream.m_fLoopTime);
    const uint32_t uiCount = static_cast<uint32_t>(stream.m_aChannels.size());
    image.U32(120, uiCount ? kStreamHeaderSize : 0);
    image.U32(128, uiCount);
    image.U32(132, stream.m_uiFlags);
    // Entries are two bytes wide, hence the alignment afterwards: three channels end at 142 and
    // are padded to 144.
    for (uint32_t i = 0; i < uiCount; ++i) image.U16(kStreamHeaderSize + 2 * i, stream.m_aChannels[i].m_uiRigChannel);
    image.Align(4);
    FinishHeader(image, stream.m_name, stream.m_tag);
    out = image.Take();
    return true;
}

void VnAnimWriter::WriteRigChannelNames(const VnAnimWriterStream& stream, std::vector<uint8_t>& out)
{
    VnImageBuilder image;
    image.U32(0, static_cast<uint32_t>(stream.m_aChannels.size()));
    // Names follow the stream's channel order, so they match the channel table of
    // WriteStreamHeader entry by entry.
    for (const VnAnimWriterChannel& channel : stream.m_aChannels) image.AppendText(channel.m_name);
    image.U8(image.Size(), 0); // the empty name that ends the list
    out = image.Take();
}

bool VnAnimWriter::WriteAnimatorHeader(const VnAnimWriterRig& rig, std::vector<uint8_t>& out)
{
    uint32_t n = 0;
    // Counts the rig channels alone; the extra ones are the total less this number.
    for (const VnAnimWriterRigChannel& channel : rig.m_aChannels) n += channel.m_bExtra ? 0u : 1u;
    const uint32_t uiTotal = static_cast<uint32_t>(rig.m_aChannels.size());
    if (uiTotal >= 0xFFFF) return Fail("Rig", "has too many channels");
    VnImageBuilder image;
    WriteHeaderBase(image, VN_CLASSID("VMAD"), VN_CLASSID("VAMD"), kAnimatorHeaderSize);
    image.U32(104, static_cast<uint32_t>(rig.m_iAnimatorChannel));
    image.U32(108, rig.m_uiTransformFlags);
    for (int i = 0; i < 16; ++i) image.F32(112 + 4 * i, rig.m_afLocal[i]);
    image.U32(200, n);
    image.U16(204, uiTotal - n);
    image.U16(206, rig.m_uiBindingLists);

    // Matrices come first, then channel entries, then name offsets. Two rig channels and one extra
    // put them at 208, 336 and 360, with the texts from 384.
    const uint32_t uiMatrices = kAnimatorHeaderSize;
    const uint32_t uiEntries = uiMatrices + 64 * n;
    const uint32_t uiNames = uiEntries + 8 * uiTotal;
    image.U32(176, n ? uiMatrices : 0);
    image.U32(184, uiTotal ? uiEntries : 0);
    image.U32(192, uiTotal ? uiNames : 0);
    // Reserves the name table before any text is appended behind it.
    image.Grow(uiNames + 8 * uiTotal);
    // Advances for rig channels only, so an extra channel leaves no gap among the matrices.
    uint32_t uiMatrix = 0;
    for (uint32_t i = 0; i < uiTotal; ++i) {
        const VnAnimWriterRigChannel& channel = rig.m_aChannels[i];
        if (!channel.m_bExtra) {
            for (int k = 0; k < 16; ++k) image.F32(uiMatrices + 64 * uiMatrix + 4 * k, channel.m_afMatrix[k]);
            ++uiMatrix;
        }
        image.U32(uiEntries + 8 * i, channel.m_uiFlags);
        image.U32(uiEntries + 8 * i + 4, static_cast<uint32_t>(channel.m_iParent));
    }
    for (uint32_t i = 0; i < uiTotal; ++i)
        image.U32(uiNames + 8 * i, image.AppendOptionalText(rig.m_aChannels[i].m_name));
    FinishHeader(image, rig.m_name, rig.m_tag);
    out = image.Take();
    return true;
}
