/*
 * Turns a list of chunks into one binary file image and writes it to disk. The image builder is
 * the base: it writes little-endian words at fixed offsets into a zero-filled buffer that grows on
 * demand, and appends texts and blocks whose offsets go into 8-byte slots. Chunks are collected
 * first; the build then checks each one, lays out its header with texts and tracks, chains the
 * headers behind the file node, adds a fix-up table of the slots, and puts the resource images
 * last. Slots are noted header-relative while a header is made and turned into file offsets once
 * its place is known. Failures come back as false with an error text.
 */
#include "tools/VnVpcWriter.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"

// ---------------------------------------------------------------------------
// Image builder

VnImageBuilder::VnImageBuilder(VnClassId cClass, uint32_t uiObjectSize)
{
    // At least 24 bytes are reserved so that the words written at 8, 12 and 20 have room, while
    // the word at 20 keeps the size as the caller gave it.
    Grow(uiObjectSize < 24 ? 24 : uiObjectSize);
    U32(8, cClass);
    U32(20, uiObjectSize);
}

VnImageBuilder VnImageBuilder::NodeImage(VnClassId cClass, uint32_t uiObjectSize)
{
    VnImageBuilder image(cClass, uiObjectSize < 96 ? 96 : uiObjectSize);
    // The constructor has recorded the padded size, so the requested one is put back: a request
    // for 40 gives a 96-byte image whose object size word says 40.
    image.U32(20, uiObjectSize);
    image.U32(48, 0x40080383u); // node defaults with FromFile
    image.U32(52, VN_CLASSID("VMUK"));
    image.U32(72, 0x1Fu);
    image.U32(92, 0xFFFFFFFFu);
    return image;
}

// The buffer only gets longer, and new bytes are zero. Offsets handed out earlier therefore stay
// valid, and gaps left by alignment or by fields not written read as zero.
void VnImageBuilder::Grow(size_t uiSize)
{
    if (m_a.size() < uiSize) m_a.resize(uiSize, 0);
}

void VnImageBuilder::U8(uint32_t uiOffset, uint8_t uiValue)
{
    Grow(size_t(uiOffset) + 1);
    m_a[uiOffset] = uiValue;
}

void VnImageBuilder::U16(uint32_t uiOffset, uint16_t uiValue)
{
    Grow(size_t(uiOffset) + 2);
    m_a[uiOffset] = static_cast<uint8_t>(uiValue);
    m_a[uiOffset + 1] = static_cast<uint8_t>(uiValue >> 8);
}

// Bytes are stored lowest first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
// ReadU32 reads words back the same way.
void VnImageBuilder::U32(uint32_t uiOffset, uint32_t uiValue)
{
    Grow(size_t(uiOffset) + 4);
    for (int i = 0; i < 4; ++i) m_a[uiOffset + i] = static_cast<uint8_t>(uiValue >> (8 * i));
}

void VnImageBuilder::F32(uint32_t uiOffset, float fValue)
{
    uint32_t uiBits;
    // Copying the bits avoids reading a float through an integer pointer, which the language does
    // not allow.
    std::memcpy(&uiBits, &fValue, sizeof(uiBits));
    U32(uiOffset, uiBits);
}

// pData must not point into this image's own buffer, because growing may move it before the copy.
// With a size of 0 the pointer is not used and may be null.
void VnImageBuilder::Bytes(uint32_t uiOffset, const void* pData, size_t uiSize)
{
    Grow(size_t(uiOffset) + uiSize);
    if (uiSize) std::memcpy(m_a.data() + uiOffset, pData, uiSize);
}

// A slot takes 8 bytes: the target offset in the low word and zero in the high one. Writing it
// does not make a relocation; the caller has to record the slot as well.
void VnImageBuilder::Slot(uint32_t uiSlotOffset, uint32_t uiTargetOffset)
{
    U32(uiSlotOffset, uiTargetOffset);
    U32(uiSlotOffset + 4, 0);
}

void VnImageBuilder::Align(uint32_t uiAlignment)
{
    // Rounds the size up to a multiple: 13 bytes aligned to 8 give 20 / 8 * 8 = 16. Alignments 0
    // and 1 change nothing, which also keeps 0 out of the division.
    if (uiAlignment > 1) Grow((m_a.size() + uiAlignment - 1) / uiAlignment * uiAlignment);
}

// Returns an offset and not a pointer, since later appends may move the buffer. Padding comes
// before the data, so the returned offset is the aligned one.
uint32_t VnImageBuilder::Append(const void* pData, size_t uiSize, uint32_t uiAlignment)
{
    Align(uiAlignment);
    const uint32_t uiOffset = Size();
    Bytes(uiOffset, pData, uiSize);
    return uiOffset;
}

// The extra byte copies the terminating zero, so "ab" takes 3 bytes and an empty text takes 1.
uint32_t VnImageBuilder::AppendText(const std::string& text) { return Append(text.c_str(), text.size() + 1, 1); }

// An empty text is not stored and gives 0, which in a slot reads as null.
uint32_t VnImageBuilder::AppendOptionalText(const std::string& text) { return text.empty() ? 0 : AppendText(text); }

std::vector<uint8_t> VnImageBuilder::Finish()
{
    // Padding comes before the size word is written, so the word at 12 counts it. The result is a
    // copy and the builder keeps its own bytes.
    Align(4);
    U32(12, Size());
    return m_a;
}

// ---------------------------------------------------------------------------
// Node file

namespace
{
constexpr uint32_t kMaxFileSize = 0x7FFFFFFFu;
// A track record holds the name slot at 0, the value slot at 8, the next track's slot at 16, the
// value kind at 28 and the key block's slot at 32, which ends at 40.
constexpr uint32_t kTrackSize = 40;
constexpr uint32_t kKeyBlockSize = 20;

// There is no bounds check: the caller must know that four bytes exist at uiAt, which is why the
// size tests below come before the reads.
uint32_t ReadU32(const std::vector<uint8_t>& a, size_t uiAt)
{
    return uint32_t(a[uiAt]) | uint32_t(a[uiAt + 1]) << 8 | uint32_t(a[uiAt + 2]) << 16 | uint32_t(a[uiAt + 3]) << 24;
}

// Size of one value of a track kind; 0 for the text kinds and node references, -1 for kinds a track cannot carry.
int ValueSizeOfKind(uint32_t uiKind)
{
    switch (uiKind) {
    case 5:
    case 6:
    case 7:
        return 4;
    case 14:
        return 8;
    case 15:
    case 16:
        return 16;
    case 3:
    case 11:
    case 19:
    case 22: // a node reference: the node's name
        return 0;
    default:
        return -1;
    }
}

std::string ChunkLabel(size_t uiIndex, const VnVpcWriterChunk& chunk)
{
    return "chunk " + std::to_string(uiIndex) + " (\"" + chunk.m_name + "\")";
}

// Appends the chunk's tracks to its header image and links them from slot 88;
// the slots written are added to aSlots (header-relative).
bool AppendTracks(VnImageBuilder& image, const VnVpcWriterChunk& chunk, const std::string& label,
                  std::vector<uint32_t>& aSlots, std::string& error)
{
    // Every slot written is recorded: the relocations are made from aSlots.
    auto Link = [&](uint32_t uiAt, uint32_t uiTarget) {
        image.Slot(uiAt, uiTarget);
        aSlots.push_back(uiAt);
    };
    // The slot that the next track will be linked from. It starts at the header's first-track slot
    // and moves to each track's own next slot, so the list keeps the vector's order and the last
    // track's next stays zero.
    uint32_t uiPreviousNext = 88;
    // A track record reserved whole, linked from the one before, with its
    // value kind and name.
    auto StartTrack = [&](const std::string& name, uint32_t uiKind) {
        image.Align(8);
        const uint32_t uiTrack = image.Size();
        // Writing the last word grows the image by the whole 40 bytes, so the name appended below
        // lands after the record and not inside it.
        image.U32(uiTrack + kTrackSize - 4, 0);
        Link(uiPreviousNext, uiTrack);
        image.U32(uiTrack + 28, uiKind);
        Link(uiTrack + 0, image.AppendText(name));
        return uiTrack;
    };
    for (const VnVpcWriterTrack& track : chunk.m_aTracks) {
        // The two sides are equal in both bad cases: no key block but the reserved name, or a key
        // block under another name.
        if (track.m_aKeyBlock.empty() == VnVpcWriter::IsChannelListName(track.m_name)) {
            error = label + ": track \"" + track.m_name + "\": only a data track (a key block of its own) is named " +
                    "\"RigChannelNames\", and a data track has no other name";
            return false;
        }
        if (!track.m_aKeyBlock.empty()) {
            if (track.m_uiKind != 3 || !track.m_aTimes.empty() || !track.m_aValues.empty()) {
                error = label + ": data track \"" + track.m_name + "\" has a value kind other than 3, keys or values";
                return false;
            }
            const uint32_t uiTrack = StartTrack(track.m_name, 3);
            // The key block of a data track is stored as given, without a look at its contents,
            // and the value slot at 8 stays null.
            Link(uiTrack + 32, image.Append(track.m_aKeyBlock.data(), track.m_aKeyBlock.size(), 4));
            uiPreviousNext = uiTrack + 16;
            continue;
        }
        const int iValueSize = ValueSizeOfKind(track.m_uiKind);
        if (iValueSize < 0) {
            error = label + ": track \"" + track.m_name + "\" has value kind " + std::to_string(track.m_uiKind) +
                    ", which a track cannot carry";
            return false;
        }
        const size_t uiKeys = track.m_aTimes.size();
        if (iValueSize == 0 && uiKeys) {
            error = label + ": text track \"" + track.m_name + "\" has keys";
            return false;
        }
        if (iValueSize > 0) {
            // A track without keys still carries one constant value. For kind 15, at 16 bytes a
            // value, no keys need 16 bytes and three keys need 48.
            const size_t uiValues = uiKeys ? uiKeys : 1;
            if (track.m_aValues.size() != uiValues * size_t(iValueSize)) {
                error = label + ": track \"" + track.m_name + "\" needs " + std::to_string(uiValues) + " values of " +
                        std::to_string(iValueSize) + " bytes";
                return false;
            }
        }
        // The stored count is one more than the number of keys and has 24 bits, with the hold flag
        // right above it. At most 0xFFFFFE keys fit, giving a count of 0xFFFFFF.
        if (uiKeys >= 0xFFFFFFu) {
            error = label + ": track \"" + track.m_name + "\" has too many keys";
            return false;
        }
        if (uiKeys) {
            // The engine plays keys that go strictly forward from 0 to a duration above 0, and refuses the whole
            // file for one that does not.
            const float fDuration = track.m_fDuration;
            if (!(std::isfinite(fDuration) && fDuration > 0.0f)) {
                error = label + ": track \"" + track.m_name + "\" has keys but no duration above 0";
                return false;
            }
            for (size_t k = 0; k < uiKeys; ++k) {
                const float fTime = track.m_aTimes[k];
                // The tests are written as negated comparisons so that a NaN time fails too. With
                // a duration of 2, times 0, 1, 2 pass, while 0, 1, 1 fail at key 2 because equal
                // times do not go forward.
                if (!(fTime >= 0.0f && fTime <= fDuration) || (k > 0 && !(fTime > track.m_aTimes[k - 1]))) {
                    error = label + ": track \"" + track.m_name + "\": key " + std::to_string(k) +
                            "'s time does not go forward from the one before within 0 to the duration";
                    return false;
                }
            }
        }
        // Kinds that get this far are 22 at most, so the mask leaves them unchanged.
        const uint32_t uiTrack = StartTrack(track.m_name, track.m_uiKind & 0x3Fu);
        if (iValueSize == 0) {
            // An empty text still gets its zero byte, so the value slot points at a text and is
            // not null.
            Link(uiTrack + 8, image.AppendText(track.m_text));
        } else if (!uiKeys) {
            // The key block's slot at 32 stays null here, which sets a constant track apart from a
            // keyed one.
            Link(uiTrack + 8, image.Append(track.m_aValues.data(), track.m_aValues.size(), 4));
        } else {
            // Both arrays get one element in front of the keys. Keys at 0, 1, 2 with duration 2
            // give n = 4, times 2, 0, 1, 2 and values v0, v0, v1, v2, so key k sits at index k + 1
            // in both.
            const uint32_t n = static_cast<uint32_t>(uiKeys + 1);
            image.Align(4);
            const uint32_t uiKeyBlock = image.Size();
            image.U32(uiKeyBlock + 0, n | (track.m_bHold ? 1u << 24 : 0u));
            image.U32(uiKeyBlock + 4, 0);
            image.F32(uiKeyBlock + 8, 0.0f);
            // The slot is written empty first to reserve the block's full 20 bytes; otherwise the
            // times appended next would overlap it.
            image.Slot(uiKeyBlock + 12, 0);
            Link(uiTrack + 32, uiKeyBlock);
            std::vector<float> aTimes;
            // Element 0 of the times is the duration, not a key.
            aTimes.push_back(track.m_fDuration);
            aTimes.insert(aTimes.end(), track.m_aTimes.begin(), track.m_aTimes.end());
            Link(uiKeyBlock + 12, image.Append(aTimes.data(), aTimes.size() * 4, 4));
            // Element 0 is the current value: the first key's until the track is evaluated.
            std::vector<uint8_t> aValues(track.m_aValues.begin(), track.m_aValues.begin() + iValueSize);
            aValues.insert(aValues.end(), track.m_aValues.begin(), track.m_aValues.end());
            Link(uiTrack + 8, image.Append(aValues.data(), aValues.size(), 4));
        }
        uiPreviousNext = uiTrack + 16;
    }
    return true;
}

// The chunk's header image with its texts and tracks; the slots it holds
// (header-relative) go to aSlots. Resource offset and next are filled later.
bool MakeHeaderImage(size_t uiIndex, const VnVpcWriterChunk& chunk, std::vector<uint8_t>& out,
                     std::vector<uint32_t>& aSlots, std::string& error)
{
    const std::string label = ChunkLabel(uiIndex, chunk);
    VnImageBuilder image;
    // A ready-made header image takes the place of the chunk's class, flags, name, tag, fields and
    // blocks. The parent and the tracks still come from the chunk.
    if (!chunk.m_aHeaderImage.empty()) {
        const std::vector<uint8_t>& a = chunk.m_aHeaderImage;
        if (a.size() < VN_VPC_HEADER_BASE_SIZE || ReadU32(a, 12) != a.size() ||
            ReadU32(a, 20) < VN_VPC_HEADER_BASE_SIZE || ReadU32(a, 20) > a.size()) {
            error = label + ": the header image's size words do not match its " + std::to_string(a.size()) + " bytes";
            return false;
        }
        image.Bytes(0, a.data(), a.size());
        // Name and tag slots already hold header-relative offsets, so they only need recording; a
        // zero one is null and gets no relocation.
        for (uint32_t uiSlot : {32u, 40u})
            if (ReadU32(a, uiSlot)) aSlots.push_back(uiSlot);
        // Next header and first track are linked anew later. Clearing them keeps old offsets from
        // surviving in the last chunk or in one without tracks.
        image.Slot(80, 0);
        image.Slot(88, 0);
    } else {
        // The object size is tested first because the subtraction is unsigned and would wrap for a
        // smaller one. Fields may be shorter than the space they have; the rest stays zero.
        if (chunk.m_uiObjectSize < VN_VPC_HEADER_BASE_SIZE ||
            chunk.m_aFields.size() > chunk.m_uiObjectSize - VN_VPC_HEADER_BASE_SIZE) {
            error = label + ": " + std::to_string(chunk.m_aFields.size()) + " bytes of fields do not fit object size " +
                    std::to_string(chunk.m_uiObjectSize);
            return false;
        }
        image = VnImageBuilder(chunk.m_cHeaderClass, chunk.m_uiObjectSize);
        image.U32(24, chunk.m_cDefClass);
        image.U32(56, chunk.m_uiBaseFlags);
        image.U32(60, chunk.m_uiExtFlags);
        image.U32(96, chunk.m_uiPackedWord);
        image.Bytes(VN_VPC_HEADER_BASE_SIZE, chunk.m_aFields.data(), chunk.m_aFields.size());
        image.Align(8);
        // The name is stored even when empty, whereas an empty tag leaves its slot null and
        // unrecorded.
        image.Slot(32, image.AppendText(chunk.m_name));
        aSlots.push_back(32);
        if (!chunk.m_tag.empty()) {
            image.Slot(40, image.AppendText(chunk.m_tag));
            aSlots.push_back(40);
        }
        for (const auto& block : chunk.m_aBlocks) {
            // The whole 8-byte slot must lie behind the base header and inside the object, so the
            // last place allowed is the object size minus 8. Elsewhere it would overwrite base
            // fields or appended data.
            if (block.first < VN_VPC_HEADER_BASE_SIZE || block.first + 8 > chunk.m_uiObjectSize) {
                error = label + ": a block's slot at " + std::to_string(block.first) + " is not inside the object";
                return false;
            }
            image.Slot(block.first, image.Append(block.second.data(), block.second.size(), 4));
            aSlots.push_back(block.first);
        }
    }
    // Build fills this in if the chunk has a resource; 0 remains for a chunk without one.
    image.U32(28, 0);
    image.I32(52, chunk.m_iParent);
    if (!AppendTracks(image, chunk, label, aSlots, error)) return false;
    // Header sizes are multiples of 8, so headers placed back to back keep the alignment of the
    // first. The size word is written last, as the texts and tracks have made the image longer.
    image.Align(8);
    image.U32(12, image.Size());
    out = image.Data();
    return true;
}

// A resource image as the engine takes it: a node image (96 bytes at least) whose size words match its bytes,
// whose fix-up table and name and tag texts lie inside it. Images a writer of ours lays out pass; a resource read
// from a file may not.
bool CheckResource(const std::string& label, const std::vector<uint8_t>& a, std::string& error)
{
    // An empty image means the chunk has no resource, which is allowed.
    if (a.empty()) return true;
    constexpr uint32_t kNodeSize = 96;
    if (a.size() < 24 || ReadU32(a, 12) != a.size() || ReadU32(a, 20) > a.size()) {
        error = label + ": the resource image's size words do not match its " + std::to_string(a.size()) + " bytes";
        return false;
    }
    const uint32_t uiObjectSize = ReadU32(a, 20);
    // Together with the test above this proves that the image has at least 96 bytes, so the reads
    // at 56, 64, 80 and 84 below stay inside it.
    if (uiObjectSize < kNodeSize) {
        error = label + ": the resource image's object size " + std::to_string(uiObjectSize) +
                " is smaller than a node's " + std::to_string(kNodeSize);
        return false;
    }
    const uint64_t uiSize = a.size();
    const uint32_t uiFixups = ReadU32(a, 80);
    const uint32_t uiTable = ReadU32(a, 84);
    // The sum is made in 64 bits because a large count would wrap in 32: 357,913,942 entries of 12
    // bytes come to 2^32 + 8 and would pass as 8 bytes.
    bool bFixups = !uiFixups || (uiTable >= 24 && uiTable + uint64_t{uiFixups} * 12 <= uiSize);
    // The flag is part of the loop condition, so no entry is read when the table itself is out of
    // range, and the first bad entry ends the loop.
    for (uint32_t i = 0; bFixups && i < uiFixups; ++i) {
        const size_t uiEntry = uiTable + size_t{12} * i;
        // Entries with both bits 1 and 2 set are skipped by the engine.
        if ((ReadU32(a, uiEntry) & 6u) == 6u) continue;
        // An entry is three words: flags, slot offset and target offset. The slot needs 8 bytes
        // inside the image, and the target must be the offset of an existing byte.
        bFixups = uint64_t{ReadU32(a, uiEntry + 4)} + 8 <= uiSize && ReadU32(a, uiEntry + 8) < uiSize;
    }
    if (!bFixups) {
        error = label + ": the resource image's fix-up table lies outside its " + std::to_string(a.size()) + " bytes";
        return false;
    }
    for (uint32_t uiSlot : {56u, 64u}) {
        // A name or tag: null, or a zero-terminated text after the object.
        const uint32_t uiText = ReadU32(a, uiSlot);
        // The search for the terminating zero stops at the image's end, so a text that runs up to
        // the end without one is refused.
        if (uiText && (uiText < uiObjectSize || uiText >= uiSize ||
                       !std::memchr(a.data() + uiText, 0, static_cast<size_t>(uiSize - uiText)))) {
            error = label + ": the resource image's " + (uiSlot == 56 ? "name" : "tag") + " lies outside its " +
                    std::to_string(a.size()) + " bytes";
            return false;
        }
    }
    return true;
}
} // namespace

// Returns the loop's chunks, each followed by its parent, or nothing. With parents 1, 2, 1 for
// chunks 0, 1, 2 the walk from 0 meets 1 again and the result is 1, 2; chunk 0 only leads into the
// loop and is left out. A parent index outside the list ends a walk like the top does.
std::vector<size_t> VnVpcWriter::FirstParentLoop(const std::vector<VnVpcWriterChunk>& aChunks)
{
    // A walk up stops at the first chunk already known to reach the top, so
    // each link is followed once however long the chains.
    enum : uint8_t
    {
        kNotSeen,
        kOnWalk,
        kReachesTop,
    };
    const int64_t iCount = static_cast<int64_t>(aChunks.size());
    std::vector<uint8_t> aState(aChunks.size(), kNotSeen);
    std::vector<size_t> aWalk;
    for (size_t i = 0; i < aChunks.size(); ++i) {
        aWalk.clear();
        int64_t j = static_cast<int64_t>(i);
        while (j >= 0 && j < iCount && aState[j] == kNotSeen) {
            aState[j] = kOnWalk;
            aWalk.push_back(static_cast<size_t>(j));
            j = aChunks[j].m_iParent;
        }
        if (j >= 0 && j < iCount && aState[j] == kOnWalk) {
            // The walk ran into itself at j: the loop is the walk from j on.
            size_t k = 0;
            while (aWalk[k] != static_cast<size_t>(j)) ++k;
            return std::vector<size_t>(aWalk.begin() + static_cast<std::ptrdiff_t>(k), aWalk.end());
        }
        // The walk ended at the top or at a chunk known to reach it, so every chunk on it does
        // too. Without this mark a later walk would take them for part of a loop.
        for (size_t k : aWalk) aState[k] = kReachesTop;
    }
    return {};
}

// The first chunk is repeated at the end to close the loop: 1, 2 gives "1 under 2 under 1".
std::string VnVpcWriter::ParentLoopText(const std::vector<size_t>& aLoop)
{
    std::string text;
    for (size_t i : aLoop) text += std::to_string(i) + " under ";
    return text + std::to_string(aLoop.empty() ? 0 : aLoop[0]);
}

bool VnVpcWriter::IsChannelListName(const std::string& name)
{
    static const char kName[] = "rigchannelnames";
    if (name.size() != sizeof(kName) - 1) return false;
    // Upper and lower case count as equal. The cast matters because tolower is undefined for
    // negative values, which a plain char can have.
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return false;
    return true;
}

// The returned index is what other chunks use as their parent. Parents are not checked until
// Build, so a child may be added before its parent.
int VnVpcWriter::AddChunk(const VnVpcWriterChunk& chunk)
{
    m_aChunks.push_back(chunk);
    return static_cast<int>(m_aChunks.size() - 1);
}

// On failure out is left empty. The chunks are not changed, so the same writer can build again.
bool VnVpcWriter::Build(std::vector<uint8_t>& out, std::string& error) const
{
    out.clear();
    VnImageBuilder file = VnImageBuilder::NodeImage(VN_CLASSID("VMDF"), VN_VPC_FILE_NODE_SIZE);
    file.U32(196, m_uiVersion);
    file.U32(264, static_cast<uint32_t>(m_aChunks.size()));

    struct Placed
    {
        uint32_t m_uiOffset;
        std::vector<uint8_t> m_aImage;
        std::vector<uint32_t> m_aSlots;
    };
    std::vector<Placed> aPlaced(m_aChunks.size());
    uint64_t uiAt = VN_VPC_FILE_NODE_SIZE;
    for (size_t i = 0; i < m_aChunks.size(); ++i) {
        const VnVpcWriterChunk& chunk = m_aChunks[i];
        // -1 marks a chunk without a parent; other values must be an index into the list.
        if (chunk.m_iParent < -1 || chunk.m_iParent >= static_cast<int64_t>(m_aChunks.size())) {
            error = ChunkLabel(i, chunk) + ": parent chunk " + std::to_string(chunk.m_iParent) + " is not in the file";
            return false;
        }
        if (chunk.m_iParent == static_cast<int64_t>(i)) {
            error = ChunkLabel(i, chunk) + ": parent chunk " + std::to_string(chunk.m_iParent) + " is the chunk itself";
            return false;
        }
        if (!CheckResource(ChunkLabel(i, chunk), chunk.m_aResource, error)) return false;
        if (!MakeHeaderImage(i, chunk, aPlaced[i].m_aImage, aPlaced[i].m_aSlots, error)) return false;
        // The narrowing loses nothing, since the 64-bit total was held to the size limit after the
        // chunk before. Offsets are fixed in this first pass because each header's link needs the
        // place of the next one.
        aPlaced[i].m_uiOffset = static_cast<uint32_t>(uiAt);
        uiAt += aPlaced[i].m_aImage.size();
        if (uiAt > kMaxFileSize) {
            error = "the file would exceed 2 GB";
            return false;
        }
    }

    // The engine refuses a file whose parents loop: its tree would never end.
    const std::vector<size_t> aLoop = FirstParentLoop(m_aChunks);
    if (!aLoop.empty()) {
        error =
            "the parents of " + ChunkLabel(aLoop[0], m_aChunks[aLoop[0]]) + " form a loop: " + ParentLoopText(aLoop);
        return false;
    }

    // The chain: the file node's first header, each header's next (header-relative).
    std::vector<std::pair<uint32_t, uint32_t>> aFixups; // slot, target (file offsets)
    if (!aPlaced.empty()) {
        file.Slot(272, aPlaced[0].m_uiOffset);
        aFixups.emplace_back(272, aPlaced[0].m_uiOffset);
    }
    for (size_t i = 0; i < aPlaced.size(); ++i) {
        Placed& p = aPlaced[i];
        VnImageBuilder header;
        header.Bytes(0, p.m_aImage.data(), p.m_aImage.size());
        if (i + 1 < aPlaced.size()) {
            // For headers at 1000 and 1200 the stored next is 200, and its fix-up entry becomes
            // slot 1080 with target 1200.
            header.Slot(80, aPlaced[i + 1].m_uiOffset - p.m_uiOffset);
            p.m_aSlots.push_back(80);
        }
        p.m_aImage = header.Take();
        // The words inside a header stay relative to that header; only the table gets file
        // offsets. The loop must run after the next slot was added, or that link would miss its
        // entry.
        for (uint32_t uiSlot : p.m_aSlots)
            aFixups.emplace_back(p.m_uiOffset + uiSlot, p.m_uiOffset + ReadU32(p.m_aImage, uiSlot));
        file.Bytes(p.m_uiOffset, p.m_aImage.data(), p.m_aImage.size());
    }

    // The fix-up table after the headers: every slot the writer laid out.
    file.Align(4);
    const uint32_t uiTable = file.Size();
    for (size_t i = 0; i < aFixups.size(); ++i) {
        // The entries have the layout that CheckResource reads, here with flags of 0.
        file.U32(static_cast<uint32_t>(uiTable + 12 * i + 0), 0);
        file.U32(static_cast<uint32_t>(uiTable + 12 * i + 4), aFixups[i].first);
        file.U32(static_cast<uint32_t>(uiTable + 12 * i + 8), aFixups[i].second);
    }
    file.U32(80, static_cast<uint32_t>(aFixups.size()));
    // Without chunks there are no slots to relocate, and both count and table offset are 0.
    file.U32(84, aFixups.empty() ? 0 : uiTable);
    file.Align(8);
    // This size covers the file node, the headers and the table. It is set before the resources
    // are added, so they are not counted in it.
    file.U32(12, file.Size());

    // The resource images after the file node's image. The image is taken, not copied: a file of
    // 400,000 nodes is 57.6 MB, and a second copy of it may not fit in the heap.
    out = file.Take();
    for (size_t i = 0; i < m_aChunks.size(); ++i) {
        const std::vector<uint8_t>& resource = m_aChunks[i].m_aResource;
        if (resource.empty()) continue;
        // Rounds up to a multiple of 8 so that each resource starts aligned: 13 becomes 20 & ~7 =
        // 16.
        out.resize((out.size() + 7) & ~size_t(7), 0);
        if (out.size() + resource.size() > kMaxFileSize) {
            error = "the file would exceed 2 GB";
            out.clear();
            return false;
        }
        const uint32_t uiOffset = static_cast<uint32_t>(out.size());
        out.insert(out.end(), resource.begin(), resource.end());
        // The resource's place is a plain file offset in the header's word at 28, with no fix-up
        // entry. It is patched byte by byte in out because the builder has already given up its
        // buffer.
        const size_t uiField = aPlaced[i].m_uiOffset + 28;
        for (int b = 0; b < 4; ++b) out[uiField + b] = static_cast<uint8_t>(uiOffset >> (8 * b));
    }
    return true;
}

bool VnVpcWriter::WriteFile(const char* pcHostPath, std::string& error) const
{
    std::vector<uint8_t> bytes;
    // Building comes first, so chunks that fail a check leave the disk untouched.
    if (!Build(bytes, error)) return false;
    const std::string path = pcHostPath ? pcHostPath : "";
    // The bytes go to a file beside the target and get the final name only when written, so a
    // failed write does not leave half a file under that name.
    const std::string temp = path + ".tmp";
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before it
        // is renamed.
        std::ofstream stream(temp, std::ios::binary | std::ios::trunc);
        if (!stream) {
            error = "cannot write \"" + temp + "\"";
            return false;
        }
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!stream) {
            error = "cannot write \"" + temp + "\"";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename \"" + temp + "\" to \"" + path + "\"";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
