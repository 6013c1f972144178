/*
 * Decodes a node file held in memory into chunks, each with a header object, its attribute tracks
 * and, where there is one, a resource. Decode checks the file node's image first, then follows the
 * chain of chunk headers inside that image, and last checks the parent links between the chunks.
 * Header and track data lie inside the file node's image, resources after it. The data pointer and
 * the class tables serve one Decode call only. A failed check stores its message through Refuse
 * and returns false up the calls, and Decode then drops all the chunks.
 */
#include "platform/binary/VnBinaryNodeFile.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"

namespace
{
std::string IdText(VnClassId c)
{
    char ac[5];
    VnClassIdToText(c, ac);
    // The id comes straight from the file, so bytes outside printable ASCII become '?' before they
    // reach a message.
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(ac[i]) < 32 || static_cast<unsigned char>(ac[i]) > 126) ac[i] = '?';
    return ac;
}

std::string Num(uint64_t ui) { return std::to_string(ui); }

// The registered type of a stored object: the first record of that kind with
// the class id whose stored object size equals the image's and that can make
// objects. Null when there is none.
VnTypeRecord* FindStoredType(VnClassId cClass, uint32_t uiKind, uint32_t uiObjectSize)
{
    for (VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext()) {
        if (p->GetClassId() != cClass || p->GetObjectSize() != uiObjectSize || !p->GetCreateFunction()) continue;
        const bool bHeader = p->GetKind() == VN_TYPE_KIND_HEADER;
        // Only header against non-header is compared: a search for a node accepts a record of any
        // kind other than header.
        if (bHeader == (uiKind == VN_TYPE_KIND_HEADER)) return p;
    }
    return nullptr;
}
} // namespace

bool VnBinaryNodeFile::IsDataTrackName(const std::string& name)
{
    // An animation stream's list of its channels' rig names.
    return name.size() == 15 && VnStrContainsNoCase(name.c_str(), "RigChannelNames");
}

// Gives the bytes one element takes in a track's value block. 0 means that the track carries a
// text instead, and -1 that the kind is not accepted in a track.
int VnBinaryNodeFile::TrackValueSize(uint32_t uiKind)
{
    switch (uiKind) {
    case VN_ATTR_UINT32:
    case VN_ATTR_INT32:
    case VN_ATTR_FLOAT:
        return 4;
    case VN_ATTR_VECTOR2:
        return 8;
    // Three-component vectors are stored padded to the size of four, so both step by 16 bytes.
    case VN_ATTR_VECTOR3:
    case VN_ATTR_VECTOR4:
        return 16;
    case 3: // a kind without a value of its own
    case VN_ATTR_STRING:
    case VN_ATTR_PATH:
    case VN_ATTR_NODEREF: // the referenced node's name, as a text
        return 0;
    default:
        return -1;
    }
}

// Returns false so that a caller can store the message and leave in one statement.
bool VnBinaryNodeFile::Refuse(const std::string& what)
{
    m_error = what;
    return false;
}

VnBinaryNodeFile::Result VnBinaryNodeFile::Decode(const uint8_t* pData, size_t uiSize, const char* pcFileName,
                                                  uint32_t uiFileNodeObjectSize)
{
    // Everything from an earlier call is cleared first, so one object can decode several files in
    // turn.
    m_aChunks.clear();
    for (auto& rTable : m_aClasses) rTable.clear();
    m_error.clear();
    m_pData = pData;
    // A null pointer counts as an empty file, whatever size came with it.
    m_uiFileSize = pData ? uiSize : 0;
    if (m_uiFileSize == 0) return VN_BNF_EMPTY;

    bool bOk = false;
    // Tables, texts and objects are allocated at sizes taken from the file, so running out of
    // memory is handled as a refusal of this one file.
    try {
        bOk = DecodeFileNode(uiFileNodeObjectSize);
        if (bOk) {
            const VnStoredImage image(m_pData, m_uiImageSize);
            const uint32_t uiCount = image.U32(264);
            uint32_t uiFirst = 0;
            // The result can be ignored because DecodeFileNode has already checked this same slot.
            image.Slot(272, uiFirst);
            uint32_t uiOffset = uiFirst;
            // The array gets its full size before the loop. DecodeChunk checks parent indices
            // against that size, so a chunk may name a parent that comes later in the file.
            m_aChunks.resize(uiCount);
            for (uint32_t i = 0; bOk && i < uiCount; ++i) {
                uint32_t uiNext = 0;
                bOk = DecodeChunk(i, uiOffset, uiNext);
                // The chain and the count must agree. With a count of 3, chunks 0 and 1 must each
                // give a next header and chunk 2 must give none.
                if (bOk && i + 1 < uiCount && uiNext == 0)
                    bOk = Refuse("the chain of chunk headers ends after " + Num(i + 1) + " of " + Num(uiCount));
                if (bOk && i + 1 == uiCount && uiNext != 0)
                    bOk = Refuse("the chain of chunk headers goes on past the chunk count " + Num(uiCount));
                uiOffset = uiNext;
            }
            // This has to wait until all chunks are decoded, because a parent can come after its
            // child and DecodeChunk may still take a chunk's parent away.
            if (bOk) bOk = CheckParents();
        }
    } catch (const std::bad_alloc&) {
        // What was decoded so far goes; the message fits without asking for more memory.
        m_aChunks.clear();
        m_error = "out of memory";
        m_pData = nullptr;
        for (auto& rTable : m_aClasses) rTable.clear();
        VnLog("Binary node file \"%s\": not enough memory to decode its %zu bytes; refused.",
              pcFileName ? pcFileName : "", uiSize);
        return VN_BNF_REFUSED;
    }
    // The bytes belong to the caller and may go after this call, so no pointer to them is kept.
    // Track values and texts were copied out.
    m_pData = nullptr;
    // The tables hold pointers to type records, so they are built afresh for each file.
    for (auto& rTable : m_aClasses) rTable.clear();
    if (!bOk) {
        // The message stays in m_error after the chunks are gone.
        m_aChunks.clear();
        VnLog("Binary node file \"%s\": %s; refused.", pcFileName ? pcFileName : "", m_error.c_str());
        return VN_BNF_REFUSED;
    }
    return VN_BNF_LOADED;
}

// Remembers each lookup for the length of one file, so the list of type records is walked once for
// each class, size and table. A miss is remembered too, as an entry with a null type.
VnBinaryNodeFile::StoredClass VnBinaryNodeFile::LookUpClass(VnClassId cClass, uint32_t uiKind, uint32_t uiObjectSize)
{
    // The key has no room for the kind, so headers and nodes need tables of their own; otherwise a
    // header and a node with equal id and size would share an entry.
    std::unordered_map<uint64_t, StoredClass>& rTable = m_aClasses[uiKind == VN_TYPE_KIND_HEADER ? 0 : 1];
    // The class id fills the upper 32 bits and the object size the lower 32, so two different
    // pairs cannot give the same key.
    const uint64_t uiKey = (uint64_t{cClass} << 32) | uiObjectSize;
    const auto it = rTable.find(uiKey);
    if (it != rTable.end()) return it->second;
    StoredClass found;
    found.m_cClass = cClass;
    found.m_uiKind = uiKind;
    found.m_uiObjectSize = uiObjectSize;
    found.m_pType = FindStoredType(cClass, uiKind, uiObjectSize);
    // The decoder depends on the class id alone and may be null, in which case callers fill in the
    // base fields only.
    found.m_pfnDecode = VnFindImageDecoder(cClass);
    rTable.emplace(uiKey, found);
    return found;
}

bool VnBinaryNodeFile::DecodeFileNode(uint32_t uiFileNodeObjectSize)
{
    // The fields at 8, 12 and 20 are read next, and they all end within these 24 bytes.
    if (m_uiFileSize < 24) return Refuse("the file has " + Num(m_uiFileSize) + " bytes, fewer than its 24-byte header");
    const VnStoredImage header(m_pData, 24);
    if (header.U32(8) != VN_CLASSID("VMDF"))
        return Refuse("the class id is \"" + IdText(header.U32(8)) + "\", not \"VMDF\"");
    const uint32_t uiImageSize = header.U32(12);
    // The upper limit keeps the image view inside the buffer. The lower one covers the file node's
    // own part, where the fixed offsets below are read.
    if (uiImageSize < FILE_NODE_SIZE || uiImageSize > m_uiFileSize)
        return Refuse("the file node's image size " + Num(uiImageSize) + " is not between " + Num(FILE_NODE_SIZE) +
                      " and the file's " + Num(m_uiFileSize) + " bytes");
    // The stored object must have the size of the registered class, or the fixed offsets would not
    // describe it.
    if (header.U32(20) != uiFileNodeObjectSize)
        return Refuse("the file node's object size " + Num(header.U32(20)) + " is not the registered " +
                      Num(uiFileNodeObjectSize));
    m_uiImageSize = uiImageSize;
    const VnStoredImage image(m_pData, m_uiImageSize);
    m_uiVersion = image.U32(196);
    if (m_uiVersion != 46 && m_uiVersion != 47)
        return Refuse("format version " + Num(m_uiVersion) + " is not 46 or 47");
    m_uiBaseFlags = image.U32(48);
    m_uiExtFlags = image.U32(72);

    // The fix-up table: every entry inside the image, as the engine's relocation
    // would use it (our reader takes pointers from the slots themselves).
    const uint32_t uiFixups = image.U32(80);
    const uint32_t uiTable = image.U32(84);
    // The product is taken in 64 bits. In 32 bits, 0x40000000 entries of 12 bytes would wrap to 0
    // and pass the check.
    if (uiFixups && (uiTable < 24 || !image.Has(uiTable, uint64_t{uiFixups} * 12)))
        return Refuse("the fix-up table (" + Num(uiFixups) + " entries at " + Num(uiTable) +
                      ") lies outside the file node's image of " + Num(m_uiImageSize) + " bytes");
    for (uint32_t i = 0; i < uiFixups; ++i) {
        const uint32_t uiEntry = uiTable + 12 * i;
        // An entry with both bits 1 and 2 set is passed over, and its slot and target are not
        // checked.
        if ((image.U32(uiEntry) & 6u) == 6u) continue;
        const uint32_t uiSlot = image.U32(uiEntry + 4);
        const uint32_t uiTarget = image.U32(uiEntry + 8);
        // The slot needs room for a full 8-byte pointer, while the target only has to start inside
        // the image.
        if (!image.Has(uiSlot, 8) || uiTarget >= m_uiImageSize)
            return Refuse("fix-up " + Num(i) + " (slot " + Num(uiSlot) + ", target " + Num(uiTarget) +
                          ") lies outside the file node's image");
    }

    const uint32_t uiCount = image.U32(264);
    // Each chunk header takes at least HEADER_BASE_SIZE bytes, so this is the most that can follow
    // the file node. The limit also keeps a damaged count from making Decode reserve a huge array.
    const uint32_t uiRoom = (m_uiImageSize - FILE_NODE_SIZE) / HEADER_BASE_SIZE;
    if (uiCount > uiRoom)
        return Refuse("the chunk count " + Num(uiCount) + " is more than the image can hold (" + Num(uiRoom) + ")");
    uint32_t uiFirst = 0;
    // Count and first offset must both be zero or both be set, so a file without chunks is valid.
    if (!image.Slot(272, uiFirst, FILE_NODE_SIZE) || (uiCount && uiFirst == 0) || (!uiCount && uiFirst))
        return Refuse("the first chunk header (" + Num(image.U32(272)) +
                      ") is not inside the image after the file node");
    return true;
}

// Fills one entry of m_aChunks and gives the offset of the next header, 0 at the end of the chain.
// True does not mean that a header object was made: a chunk of an unknown class also returns true,
// with m_pHeader left null.
bool VnBinaryNodeFile::DecodeChunk(uint32_t uiIndex, uint32_t uiOffset, uint32_t& uiNextOffset)
{
    uiNextOffset = 0;
    // Texts for messages are made only on a refusal: a large file made them
    // for every chunk and track, and paid for it in allocations.
    const auto Where = [uiIndex] { return "chunk " + Num(uiIndex); };
    const VnStoredImage file(m_pData, m_uiImageSize);
    // The base part must fit before the two sizes can be read from it.
    if (!file.Has(uiOffset, HEADER_BASE_SIZE))
        return Refuse(Where() + ": the header at " + Num(uiOffset) + " runs past the file node's image");
    const uint32_t uiHeaderSize = file.U32(uiOffset + 12);
    const uint32_t uiObjectSize = file.U32(uiOffset + 20);
    // The sizes must nest: base size, then object size, then image size, then what is left of the
    // file node's image.
    if (uiObjectSize < HEADER_BASE_SIZE || uiObjectSize > uiHeaderSize || !file.Has(uiOffset, uiHeaderSize))
        return Refuse(Where() + ": the header's object size " + Num(uiObjectSize) + " and image size " +
                      Num(uiHeaderSize) + " do not fit the file node's image");
    // From here on offsets count from the start of this header, not from the start of the file.
    const VnStoredImage header(m_pData + uiOffset, uiHeaderSize);

    VnBinaryNodeChunk& chunk = m_aChunks[uiIndex];
    chunk.m_uiHeaderOffset = uiOffset;
    chunk.m_cHeaderClass = header.U32(8);

    // The next header lies after this one's image: the chain can only go forward.
    uint32_t uiNext = header.U32(80);
    if (uiNext) {
        // The link is relative to this header. For a header at 1000 with an image of 200 bytes,
        // the smallest link allowed is 200, giving 1200. The sum is taken in 64 bits so that a
        // large link cannot wrap back into range.
        if (uiNext < uiHeaderSize || uint64_t{uiOffset} + uiNext + HEADER_BASE_SIZE > m_uiImageSize)
            return Refuse(Where() + ": the next header (+" + Num(uiNext) +
                          ") does not lie after this one in the image");
        uiNextOffset = uiOffset + uiNext;
    }

    std::string name, tag;
    bool bName = false, bTag = false;
    if (!header.Text(32, name, bName, uiObjectSize))
        return Refuse(Where() + ": the name lies outside the header's image");
    if (!header.Text(40, tag, bTag, uiObjectSize)) return Refuse(Where() + ": the tag lies outside the header's image");
    const int32_t iParent = header.I32(52);
    // For chunk 1 of 3 the values -1, 0 and 2 pass. Only a chunk that is its own parent is caught
    // here; longer loops are left to CheckParents.
    if (iParent < -1 || iParent >= static_cast<int64_t>(m_aChunks.size()) || iParent == static_cast<int64_t>(uiIndex))
        return Refuse(Where() + ": the parent chunk " + std::to_string(iParent) + " is not another chunk of the file");

    // Tracks are decoded before the class is looked up, so damaged tracks refuse the file even
    // when the header class is unknown.
    if (!DecodeTracks(uiIndex, uiOffset, uiObjectSize, uiHeaderSize, chunk)) return false;
    if (!MakeTrackList(uiIndex, chunk)) return false;

    const uint32_t uiResource = header.U32(28);
    const StoredClass storedClass = LookUpClass(chunk.m_cHeaderClass, VN_TYPE_KIND_HEADER, uiObjectSize);
    VnTypeRecord* pType = storedClass.m_pType;
    const VnImageDecodeFunction pfnHeaderDecode = storedClass.m_pfnDecode;
    if (!pType) {
        // The resource is still read and checked for a skipped chunk, so damage in it refuses the
        // file all the same.
        if (uiResource && !DecodeResource(uiIndex, uiResource, chunk)) return false;
        // An unknown header class skips its chunk, as older readers did.
        VnLog("Binary node file: %s: no header class \"%s\" of object size %u; the chunk is skipped.", Where().c_str(),
              IdText(chunk.m_cHeaderClass).c_str(), uiObjectSize);
        return true;
    }
    std::unique_ptr<VnObjectBase> pObject(pType->GetCreateFunction()());
    VnChunkHeaderBase* pHeader = VnObjectAs<VnChunkHeaderBase>(pObject.get());
    // pObject still owns the object here and deletes it on the refusal. Ownership passes to the
    // chunk only once the cast has worked.
    if (!pHeader)
        return Refuse(Where() + ": header class \"" + IdText(chunk.m_cHeaderClass) + "\" is not a chunk header");
    pObject.release();
    chunk.m_pHeader.reset(pHeader);
    pHeader->SetSignature(pType->GetSignature());
    pHeader->m_cDefClassId = header.U32(24);
    pHeader->m_uiResourceOffset = uiResource;
    // An absent or empty name or tag reads as empty without a block of its own.
    if (!name.empty()) pHeader->m_name = name.c_str();
    if (bTag && !tag.empty()) pHeader->m_tag = tag.c_str();
    pHeader->m_iParentChunk = iParent;
    pHeader->m_uiBaseFlags = header.U32(56);
    pHeader->m_uiExtFlags = header.U32(60);
    pHeader->m_uiPackedWord = header.U32(96);
    if (uiIndex > 0 && m_aChunks[uiIndex - 1].m_pHeader) m_aChunks[uiIndex - 1].m_pHeader->m_pNext = pHeader;
    // The class's own decoder runs after the base fields are set, so it works on a header that
    // already has its name, flags and parent.
    if (pfnHeaderDecode) {
        if (!pfnHeaderDecode(pHeader, header))
            return Refuse(Where() + ": the \"" + IdText(chunk.m_cHeaderClass) + "\" header's own fields were refused");
    }
    if (uiResource) {
        // A definition of that name already loaded is shared, so its resource is not read.
        if (m_findShared) chunk.m_shared = m_findShared(*pHeader);
        // Leaving here keeps the parent link, although m_pResource is null. The test below must
        // not see a shared chunk, or it would cut that link.
        if (chunk.m_shared) return true;
        if (!DecodeResource(uiIndex, uiResource, chunk)) return false;
    }
    // A resource of an unknown class is dropped, and its chunk is not linked to a parent.
    if (uiResource && !chunk.m_pResource) pHeader->m_iParentChunk = VnChunkHeaderBase::NO_PARENT_CHUNK;
    return true;
}

// Follows the linked track records of one header and copies each into chunk.m_aTracks. A record
// becomes one of four sorts: a data block, a text, a single fixed value, or a run of keys.
// MakeTrackList later builds the playable tracks from these copies.
bool VnBinaryNodeFile::DecodeTracks(uint32_t uiIndex, uint32_t uiHeader, uint32_t uiObjectSize, uint32_t uiHeaderSize,
                                    VnBinaryNodeChunk& chunk)
{
    const auto Where = [uiIndex] { return "chunk " + Num(uiIndex); };
    const VnStoredImage header(m_pData + uiHeader, uiHeaderSize);
    uint32_t uiTrack = 0;
    if (!header.Slot(88, uiTrack, uiObjectSize))
        return Refuse(Where() + ": the attribute tracks lie outside the header's image");
    uint32_t uiLast = 0;
    while (uiTrack) {
        // A track joins m_aTracks only once it is decoded, so the current size is its index. After
        // the push at the end of a round, the same text names the following track, which is the
        // one a bad link fails to reach.
        const auto At = [&Where, &chunk] { return Where() + ": track " + Num(chunk.m_aTracks.size()); };
        // Tracks follow each other forward, so a damaged chain cannot loop.
        if (uiTrack <= uiLast || !header.Has(uiTrack, TRACK_SIZE))
            return Refuse(At() + " At() +" + Num(uiTrack) + " is not a forward record inside the header's image");
        uiLast = uiTrack;
        VnBinaryNodeTrack track;
        bool bPresent = false;
        // A track without a name is refused, whereas a chunk header may lack one.
        if (!header.Text(uiTrack + 0, track.m_name, bPresent, uiObjectSize) || !bPresent)
            return Refuse(At() + ": the name is missing or lies outside the header's image");
        track.m_uiFlags = header.U32(uiTrack + 28);
        // The kind is the low six bits of the flags: 0x1C2 gives kind 2.
        track.m_uiKind = track.m_uiFlags & 0x3Fu;
        if (IsDataTrackName(track.m_name)) {
            // Its key block is data of its own: a count, then a list of names
            // ending with an empty one, kept up to that end (or the image's).
            uint32_t uiKeys = 0;
            if (!header.Slot(uiTrack + 32, uiKeys, uiObjectSize) || !uiKeys || !header.Has(uiKeys, 4))
                return Refuse(At() + " (\"" + track.m_name +
                              "\"): its key block is missing or outside the header's image");
            uint32_t uiEnd = uiKeys + 4;
            // Each round skips one name and its zero, and an empty name stops the loop. With the
            // block at 100 and the names "ab" and "c", the end moves from 104 to 107 and then 109;
            // the final zero makes it 110, so 10 bytes are kept. The tests against uiHeaderSize
            // stop a list that has no end mark.
            while (uiEnd < uiHeaderSize && header.GetData()[uiEnd] != 0) {
                while (uiEnd < uiHeaderSize && header.GetData()[uiEnd] != 0) ++uiEnd;
                if (uiEnd < uiHeaderSize) ++uiEnd; // the name's zero
            }
            if (uiEnd < uiHeaderSize) ++uiEnd; // the empty name that ends the list
            track.m_bData = true;
            track.m_aValues.assign(header.GetData() + uiKeys, header.GetData() + uiEnd);
            // The track is moved from here, so nothing after this line may read it.
            chunk.m_aTracks.push_back(std::move(track));
            if (!header.Slot(uiTrack + 16, uiTrack, uiObjectSize))
                return Refuse(At() + ": the next track lies outside the header's image");
            continue;
        }
        const int iValueSize = TrackValueSize(track.m_uiKind);
        if (iValueSize < 0)
            return Refuse(At() + " (\"" + track.m_name + "\"): value kind " + Num(track.m_uiKind) +
                          " cannot be animated");
        uint32_t uiValues = 0, uiKeys = 0;
        if (!header.Slot(uiTrack + 8, uiValues, uiObjectSize) || !header.Slot(uiTrack + 32, uiKeys, uiObjectSize))
            return Refuse(At() + " (\"" + track.m_name + "\"): its values or keys lie outside the header's image");
        // For text kinds the values slot points to the text itself. An empty slot is allowed and
        // leaves the text empty.
        if (iValueSize == 0) {
            if (uiKeys) return Refuse(At() + " (\"" + track.m_name + "\"): a text track has keys");
            if (uiValues && !header.TextAt(uiValues, track.m_text))
                return Refuse(At() + " (\"" + track.m_name + "\"): its text runs past the header's image");
        } else if (!uiKeys) {
            // Without a key block there is exactly one value, and it must be present.
            if (!uiValues || !header.Has(uiValues, iValueSize))
                return Refuse(At() + " (\"" + track.m_name + "\"): its fixed value lies outside the header's image");
            track.m_aValues.assign(header.GetData() + uiValues, header.GetData() + uiValues + iValueSize);
        } else {
            if (!header.Has(uiKeys, KEY_BLOCK_SIZE))
                return Refuse(At() + " (\"" + track.m_name + "\"): its key block runs past the header's image");
            // One word packs the element count in its low 24 bits and the hold flag in bit 24:
            // 0x01000005 means 5 elements with hold on.
            const uint32_t uiWord0 = header.U32(uiKeys);
            const uint32_t n = uiWord0 & 0xFFFFFFu;
            track.m_bHasKeys = true;
            track.m_uiCount = n;
            track.m_bHold = (uiWord0 & (1u << 24)) != 0;
            track.m_uiCurrentKey = header.U32(uiKeys + 4);
            track.m_fPlayTime = header.F32(uiKeys + 8);
            uint32_t uiTimes = 0;
            // Element 0 is not a key, so two elements are the least that hold one. This test must
            // come before the next one, where n - 2 would wrap for a smaller n.
            if (n < 2) return Refuse(At() + " (\"" + track.m_name + "\"): " + Num(n) + " elements, at least 2 needed");
            // With 5 elements there are 4 keys, so the current key can be 0 to 3.
            if (track.m_uiCurrentKey > n - 2)
                return Refuse(At() + " (\"" + track.m_name + "\"): current key " + Num(track.m_uiCurrentKey) +
                              " is past the last key " + Num(n - 2));
            // Both blocks hold one entry for each element, element 0 included. Proving that they
            // fit also bounds n by the image size before the arrays are sized from it.
            if (!header.Slot(uiKeys + 12, uiTimes, uiObjectSize) || !uiTimes || !header.Has(uiTimes, uint64_t{n} * 4) ||
                !uiValues || !header.Has(uiValues, uint64_t{n} * iValueSize))
                return Refuse(At() + " (\"" + track.m_name + "\"): its " + Num(n) +
                              " times or values run past the header's image");
            track.m_aTimes.resize(n);
            for (uint32_t k = 0; k < n; ++k) track.m_aTimes[k] = header.F32(uiTimes + 4 * k);
            // Time 0 is the track's duration. The negated form refuses a NaN along with zero and
            // negative values; the play time only has to be finite.
            if (!(std::isfinite(track.m_aTimes[0]) && track.m_aTimes[0] > 0.0f) || !std::isfinite(track.m_fPlayTime))
                return Refuse(At() + " (\"" + track.m_name + "\"): the duration is not a number above 0");
            for (uint32_t k = 1; k < n; ++k) {
                // The first key is not compared with element 0, which is a duration. Times 2.0,
                // 0.0, 0.5, 2.0 pass, while 2.0, 0.0, 0.5, 0.5 are refused because equal key times
                // are not ascending.
                if (!std::isfinite(track.m_aTimes[k]) || (k > 1 && !(track.m_aTimes[k] > track.m_aTimes[k - 1])))
                    return Refuse(At() + " (\"" + track.m_name + "\"): key times are not finite and ascending");
            }
            track.m_aValues.assign(header.GetData() + uiValues, header.GetData() + uiValues + uint64_t{n} * iValueSize);
        }
        chunk.m_aTracks.push_back(std::move(track));
        if (!header.Slot(uiTrack + 16, uiTrack, uiObjectSize))
            return Refuse(At() + ": the next track lies outside the header's image");
    }
    return true;
}

// Builds the playable tracks from the decoded copies, in file order, and hands the list to the
// chunk. One track that cannot be created refuses the whole file.
bool VnBinaryNodeFile::MakeTrackList(uint32_t uiIndex, VnBinaryNodeChunk& chunk)
{
    VnAttributeTrack* pLast = nullptr;
    for (const VnBinaryNodeTrack& track : chunk.m_aTracks) {
        VnAttributeTrack* pTrack = nullptr;
        // Data tracks must be sorted out first. DecodeTracks accepts them by name without checking
        // their kind, so the kind tests below do not apply to them.
        if (track.m_bData) {
            pTrack = VnAttributeTrack::CreateData(track.m_name.c_str(), track.m_aValues.data(),
                                                  static_cast<uint32_t>(track.m_aValues.size()));
        } else if (VnAttributeTrack::IsTextKind(track.m_uiKind) || VnAttributeTrack::IsNodeRefKind(track.m_uiKind)) {
            pTrack = VnAttributeTrack::CreateText(track.m_name.c_str(), track.m_uiKind, track.m_text.c_str());
        } else if (!track.m_bHasKeys) {
            pTrack = VnAttributeTrack::CreateFixed(track.m_name.c_str(), track.m_uiKind, track.m_aValues.data());
        } else {
            // Element 0 of each block is the duration and the current value.
            const size_t uiValueSize = track.m_aValues.size() / track.m_uiCount;
            pTrack = VnAttributeTrack::CreateKeyed(track.m_name.c_str(), track.m_uiKind, track.m_aTimes[0],
                                                   track.m_uiCount - 1, track.m_aTimes.data() + 1,
                                                   track.m_aValues.data() + uiValueSize, track.m_bHold);
        }
        if (!pTrack) return Refuse("chunk " + Num(uiIndex) + ": track \"" + track.m_name + "\" cannot be played");
        // The first track is the head that the chunk owns, and each later one is appended to the
        // track before it. The list-off flag is taken from the first track only.
        if (!pLast) {
            if (track.m_uiFlags & VN_TRACK_LIST_OFF) pTrack->SetFlagBits(VN_TRACK_LIST_OFF);
            chunk.m_pTrackList.reset(pTrack);
        } else {
            pLast->Append(pTrack);
        }
        pLast = pTrack;
    }
    return true;
}

// Reads one resource into chunk.m_pResource. An unknown class is no failure: the function returns
// true and leaves the pointer null, which DecodeChunk tests for. The offset counts from the start
// of the file, unlike the offsets inside a header.
bool VnBinaryNodeFile::DecodeResource(uint32_t uiIndex, uint32_t uiOffset, VnBinaryNodeChunk& chunk)
{
    const auto Where = [uiIndex, uiOffset] { return "chunk " + Num(uiIndex) + ": the resource at " + Num(uiOffset); };
    // Resources follow the file node's image.
    if (uiOffset < m_uiImageSize || uint64_t{uiOffset} + 24 > m_uiFileSize)
        return Refuse(Where() + " does not lie after the file node's image and inside the file");
    // This short view only serves to read the two sizes. The full view is made once they are known
    // to fit the file.
    const VnStoredImage head(m_pData + uiOffset, 24);
    const uint32_t uiSize = head.U32(12);
    const uint32_t uiObjectSize = head.U32(20);
    // The object size must lie between RESOURCE_MIN_SIZE and the image size, and the image must
    // end inside the file.
    if (uiSize < RESOURCE_MIN_SIZE || uint64_t{uiOffset} + uiSize > m_uiFileSize || uiObjectSize > uiSize ||
        uiObjectSize < RESOURCE_MIN_SIZE)
        return Refuse(Where() + ": image size " + Num(uiSize) + " and object size " + Num(uiObjectSize) +
                      " do not fit the file");
    const VnStoredImage image(m_pData + uiOffset, uiSize);
    chunk.m_cResourceClass = image.U32(8);

    const uint32_t uiFixups = image.U32(80);
    const uint32_t uiTable = image.U32(84);
    if (uiFixups && (uiTable < 24 || !image.Has(uiTable, uint64_t{uiFixups} * 12)))
        return Refuse(Where() + ": its fix-up table lies outside its image");
    // The rules are those of the file node's table, but slots and targets are measured against
    // this resource's own image.
    for (uint32_t i = 0; i < uiFixups; ++i) {
        const uint32_t uiEntry = uiTable + 12 * i;
        if ((image.U32(uiEntry) & 6u) == 6u) continue;
        if (!image.Has(image.U32(uiEntry + 4), 8) || image.U32(uiEntry + 8) >= uiSize)
            return Refuse(Where() + ": its fix-up " + Num(i) + " lies outside its image");
    }
    std::string name, tag;
    bool bName = false, bTag = false;
    // Name and tag are checked before the class lookup, so damage here refuses the file even if
    // the resource would be dropped.
    if (!image.Text(56, name, bName, uiObjectSize) || !image.Text(64, tag, bTag, uiObjectSize))
        return Refuse(Where() + ": its name or tag lies outside its image");

    const StoredClass storedClass = LookUpClass(chunk.m_cResourceClass, VN_TYPE_KIND_NODE, uiObjectSize);
    VnTypeRecord* pType = storedClass.m_pType;
    const VnImageDecodeFunction pfnResourceDecode = storedClass.m_pfnDecode;
    if (!pType) {
        VnLog("Binary node file: %s: no resource class \"%s\" of object size %u; the resource is dropped.",
              Where().c_str(), IdText(chunk.m_cResourceClass).c_str(), uiObjectSize);
        return true;
    }
    std::unique_ptr<VnObjectBase> pObject(pType->GetCreateFunction()());
    // The new object stays with pObject until it has proved to be a node; if it has not, it is
    // deleted on the refusal.
    VnNodeBase* pNode = pObject ? pObject->GetNodeBase() : nullptr;
    if (!pNode) return Refuse(Where() + ": class \"" + IdText(chunk.m_cResourceClass) + "\" is not a node");
    pObject.release();
    chunk.m_pResource.reset(pNode);
    pNode->SetSignature(pType->GetSignature());
    pNode->SetBaseFlags(image.U32(48));
    pNode->SetInstanceKey(image.U32(52));
    // All flags come from the file except the engine-owned bit, which keeps the value the new
    // object was created with. A file with that bit set cannot turn it on.
    pNode->SetExtFlags((image.U32(72) & ~VN_EF_ENGINE_OWNED) | (pNode->GetExtFlags() & VN_EF_ENGINE_OWNED));
    // A name that is present but empty is still assigned here; only an absent one is skipped.
    if (bName) pNode->AssignNameText(name.c_str());
    if (bTag) pNode->AssignTagText(tag.c_str());
    // This runs last, so the class's decoder finds the signature, flags, key and texts already in
    // place.
    if (pfnResourceDecode) {
        if (!pfnResourceDecode(pNode, image))
            return Refuse(Where() + ": the \"" + IdText(chunk.m_cResourceClass) + "\" resource's fields were refused");
    }
    return true;
}

bool VnBinaryNodeFile::CheckParents()
{
    // Parent links that loop would make a tree that never ends. A walk up
    // stops at the first chunk already known to reach the top, so each link
    // is followed once and a long chain of parents costs no more than a wide
    // tree of the same size.
    enum : uint8_t
    {
        kNotSeen,
        kOnWalk,
        kReachesTop,
    };
    const size_t uiCount = m_aChunks.size();
    std::vector<uint8_t> aState(uiCount, kNotSeen);
    std::vector<int32_t> aWalk;
    for (size_t i = 0; i < uiCount; ++i) {
        aWalk.clear();
        int32_t j = static_cast<int32_t>(i);
        // The walk ends at a chunk without a parent or at one already marked. The no-parent test
        // has to come first, since that value is not an index. Other parent values were limited to
        // the chunk count by DecodeChunk.
        while (j != VnChunkHeaderBase::NO_PARENT_CHUNK && aState[j] == kNotSeen) {
            aState[j] = kOnWalk;
            aWalk.push_back(j);
            // A skipped chunk has no header object and ends the walk like a chunk at the top.
            const VnChunkHeaderBase* pHeader = m_aChunks[j].m_pHeader.get();
            j = pHeader ? pHeader->m_iParentChunk : VnChunkHeaderBase::NO_PARENT_CHUNK;
        }
        // Finished walks leave no kOnWalk marks, so meeting one means that this walk has come back
        // to itself. With parents 0 to 1, 1 to 2 and 2 to 0, the walk from 0 marks all three and
        // then meets 0 again.
        if (j != VnChunkHeaderBase::NO_PARENT_CHUNK && aState[j] == kOnWalk)
            return Refuse("the parents of chunk " + Num(i) + " form a loop");
        // The whole walk is marked at once. If chunk 0 leads through 1 to 2 at the top, the later
        // rounds for 1 and 2 stop without a step.
        for (int32_t k : aWalk) aState[k] = kReachesTop;
    }
    return true;
}
