// The node-file writer's description reader: a <VnNodeFile> document in the
// engine's XML form (docs/formats.md, "Writer description").
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "core/object/VnAttribute.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "tools/VnAnimWriter.h"
#include "tools/VnCollisionWriter.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnNavMeshWriter.h"
#include "tools/VnTextureWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
// Entity render-flag bit 14: the entity is drawn into shadow maps.
constexpr uint32_t kShadowMapCast = 1u << 14;

// Stored object sizes of the header classes a description may name without
// giving <ObjectSize> (the engine's type tables).
struct KnownHeader
{
    // Read as exactly four characters, indexes 0 to 3, when Chunk compares it with the parsed
    // header id.
    const char* m_pcClass;
    // The size Chunk takes when the description gives no <ObjectSize>; a given one replaces it.
    uint32_t m_uiSize;
};
// A header class missing from this table is not an error: Chunk starts from 104 bytes and changes
// that only on a match, so such a class needs an <ObjectSize> if its object is larger.
constexpr KnownHeader kKnownHeaders[] = {
    {"VCHB", 104}, {"VSDH", 208}, {"VTEH", 120}, {"VCEH", 224}, {"VCIH", 192}, {"VMOH", 104}, {"VADH", 136},
    {"VMAD", 208}, {"VLDH", 208}, {"VAUH", 176}, {"VODH", 176}, {"VIDH", 176}, {"VPVH", 176}, {"VLLH", 120},
    {"VVPH", 152}, {"VLPH", 184}, {"VMAH", 352}, {"VTDH", 360}, {"VRDH", 360}, {"VCVH", 360}, {"VPDH", 352},
    {"VSHH", 352}, {"VMSH", 176}, {"MEMH", 352}, {"MPFH", 288}, {"MPAH", 320},
};

// The elements of a <Mesh> that make it an entity rendering a view of its
// own: the header and definition classes, the header's object size and
// whether the header stores render flags after the view.
struct ViewKind
{
    // The child of <Mesh> that View searches for; finding two different ones in the same mesh is
    // refused.
    const char* m_pcElement;
    const char* m_pcHeader;
    const char* m_pcDefinition;
    // The entity's 336 bytes, four view numbers of 4 bytes each (352), and for the kinds with
    // render flags 8 more bytes (360), the flag word being at 352.
    uint32_t m_uiSize;
    // Where this is false a <ViewFlags> element is an error instead of being dropped silently.
    bool m_bFlags;
};
constexpr ViewKind kViewKinds[] = {
    {"RenderTarget", "VTDH", "VTDN", 360, true},     {"Reflector", "VRDH", "VRDN", 360, true},
    {"CubeEnv", "VCVH", "VCVD", 360, true},          {"Projector", "VPDH", "VPDN", 352, false},
    {"ShadowProjector", "VSHH", "VSHD", 352, false},
};

// The comma counts as blank, so "1,2, 3" and "1 2 3" read as the same list. The terminating zero
// does not count, which is what stops the skipping loops at the end of a text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// Strips the same characters the number lists skip, commas included: " ,ab\n" gives b = 2 and e =
// 4, so "ab". A null pointer, or a text of blanks alone, gives an empty string.
std::string Trimmed(const char* pc)
{
    std::string s = pc ? pc : "";
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    size_t e = s.size();
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

const VnAttribute* Child(const VnAttribute& element, const char* pcName) { return element.FindChild(pcName); }

// A missing element and a blank one both come back empty. Callers that must tell them apart ask
// Child first.
std::string TextOf(const VnAttribute& element, const char* pcName)
{
    const VnAttribute* p = Child(element, pcName);
    return p ? Trimmed(p->GetValueText().GetCStr()) : std::string();
}

// A description element that becomes a fixed-value track of an attribute.
struct FixedField
{
    const char* m_pcElement;
    // Becomes the track's name, so it has to be spelled as the attribute is.
    const char* m_pcAttribute;
    // FixedTracks reads VN_ATTR_UINT32 as a whole number and anything else as a float; either way
    // the value must fit in 4 bytes.
    uint32_t m_uiKind; // 5: a whole number (a flag word), 7: a number
};
// A controller state's and animation's own attributes.
const FixedField kStateFields[] = {
    {"Flags", "m_uiFlagStorage", VN_ATTR_UINT32},
    {"BlendInTime", "m_fBlendInTime", VN_ATTR_FLOAT},
};
// The two m_b attributes travel as 32-bit words, so they are read by the whole-number path and any
// value from 0 to UINT32_MAX passes.
const FixedField kAnimFields[] = {
    {"DepthStart", "m_fDepthStart", VN_ATTR_FLOAT},
    {"DepthDuration", "m_fDepthDuration", VN_ATTR_FLOAT},
    {"Flags", "m_uiFlagStorage", VN_ATTR_UINT32},
    {"SpeedMul", "m_fPlaybackSpeedMul", VN_ATTR_FLOAT},
    {"BlendInTime", "m_fBlendInTime", VN_ATTR_FLOAT},
    {"BlendOutTime", "m_fBlendOutTime", VN_ATTR_FLOAT},
    {"MoveDistance", "m_fMoveDistance", VN_ATTR_FLOAT},
    {"PhaseInDelay", "m_fPhaseInDelay", VN_ATTR_FLOAT},
    {"PhaseOutDelay", "m_fPhaseOutDelay", VN_ATTR_FLOAT},
    {"BlendInBeforePlay", "m_bBlend_In_BeforePlay", VN_ATTR_UINT32},
    {"BlendOutAfterPlay", "m_bBlend_Out_AfterPlay", VN_ATTR_UINT32},
};

// Turns description elements into chunks and tracks. Methods return false after a message has been
// put in m_error, and the caller then stops and passes the false on. For an optional element that
// is absent, the single-value helpers return true and leave the output alone, so a default set
// beforehand survives.
class Reader
{
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit Reader(std::string& error) : m_error(error) {}

    // Returns false so that a caller can report and leave in one statement. It replaces the
    // earlier message; ReadDescription later puts the chunk's number in front.
    bool Fail(const std::string& where, const std::string& what)
    {
        m_error = where + " " + what;
        return false;
    }

    // Reads a list of any length. Null or blank text succeeds with an empty list, so the callers
    // check the count themselves. After a failure the output still holds the numbers read before
    // the bad one.
    bool Floats(const std::string& where, const char* pcText, std::vector<float>& out)
    {
        out.clear();
        const char* p = pcText ? pcText : "";
        for (;;) {
            while (IsBlank(*p)) ++p;
            if (!*p) return true;
            float f;
            const char* pcEnd = nullptr;
            // The test for pcEnd == p catches text that yields no number, which would otherwise
            // keep the loop at the same place for ever. Infinities and NaN are refused here, so
            // later range checks deal with finite values alone.
            if (!VnParseFloatC(p, f, &pcEnd) || pcEnd == p || !std::isfinite(f))
                return Fail(where, "holds something that is not a finite number");
            out.push_back(f);
            p = pcEnd;
        }
    }

    // The whole-number counterpart of Floats, with an inclusive range applied to each value. Base
    // 0 makes the prefix count: "0x10" is 16 and "010" is 8.
    bool Integers(const std::string& where, const char* pcText, long long llMin, long long llMax,
                  std::vector<long long>& out)
    {
        out.clear();
        const char* p = pcText ? pcText : "";
        for (;;) {
            while (IsBlank(*p)) ++p;
            if (!*p) return true;
            char* pcEnd = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so a value left
            // from an earlier call would look like a failure.
            errno = 0;
            const long long ll = std::strtoll(p, &pcEnd, 0);
            // A number must be followed by a blank or the end of the text: "12abc" and "1.5" are
            // refused, not read as 12 and 1.
            if (errno || pcEnd == p || (*pcEnd && !IsBlank(*pcEnd)) || ll < llMin || ll > llMax)
                return Fail(where, "holds something that is not a whole number in range");
            out.push_back(ll);
            p = pcEnd;
        }
    }

    // An optional single whole number.
    template <typename T>
    bool Integer(const VnAttribute& element, const char* pcName, long long llMin, long long llMax, T& out)
    {
        // Absence is success and keeps the caller's default, but an element that is present must
        // hold a value: an empty one reaches the count check below with no values and fails.
        const VnAttribute* p = Child(element, pcName);
        if (!p) return true;
        std::vector<long long> values;
        const std::string where = std::string("<") + pcName + ">";
        if (!Integers(where, p->GetValueText().GetCStr(), llMin, llMax, values)) return false;
        if (values.size() != 1) return Fail(where, "needs one whole number");
        // The cast does not check anything, so the caller has to pass a range that fits T.
        out = static_cast<T>(values[0]);
        return true;
    }

    bool ClassId(const VnAttribute& element, const char* pcName, VnClassId& out)
    {
        const VnAttribute* p = Child(element, pcName);
        if (!p) return true;
        // Trimming comes before the length check, so an id that begins or ends with a blank or a
        // comma is counted without it and refused as too short.
        const std::string text = Trimmed(p->GetValueText().GetCStr());
        if (text.size() != 4) return Fail(std::string("<") + pcName + ">", "needs four characters");
        out = VnMakeClassId(text[0], text[1], text[2], text[3]);
        return true;
    }

    // <Fields>: values laid out one after the other from uiStart; <At> moves
    // forward to an offset of the object.
    bool Fields(const VnAttribute& fields, uint32_t uiStart, VnImageBuilder& image)
    {
        // The offset at which the next value goes. With uiStart 104, a <Float> of "1 2" writes at
        // 104 and 108, and the following element begins at 112.
        uint32_t uiAt = uiStart;
        for (uint32_t i = 0; i < fields.GetChildCount(); ++i) {
            const VnAttribute& field = *fields.GetChild(i);
            const std::string name = field.GetName().GetCStr();
            const std::string where = "<Fields><" + name + ">";
            const char* pcText = field.GetValueText().GetCStr();
            if (name == "Float" || name == "Matrix") {
                std::vector<float> values;
                if (!Floats(where, pcText, values)) return false;
                // The count is the one difference from <Float>; the 16 numbers are then written
                // the same way and take 64 bytes.
                if (name == "Matrix" && values.size() != 16) return Fail(where, "needs 16 numbers");
                for (float f : values) {
                    image.F32(uiAt, f);
                    uiAt += 4;
                }
            } else if (name == "Int" || name == "Word" || name == "Skip" || name == "At" || name == "Byte") {
                std::vector<long long> values;
                const long long llMin = name == "Int" ? INT32_MIN : 0;
                // <Word>, <Skip> and <At> share the full unsigned range here; the tighter limit of
                // 0x1000000 for the last two is applied per value below.
                const long long llMax = name == "Int" ? INT32_MAX : name == "Byte" ? 255 : UINT32_MAX;
                if (!Integers(where, pcText, llMin, llMax, values)) return false;
                // Every value of a list is applied in turn, so a <Skip> of "4 8" moves on by 12
                // bytes.
                for (long long ll : values) {
                    if (name == "Skip") {
                        if (ll > 0x1000000) return Fail(where, "skips too far");
                        uiAt += static_cast<uint32_t>(ll);
                        // Writing the last skipped byte makes the image reach uiAt even if no
                        // field follows: skipping 4 from 104 gives uiAt 108 and writes byte 107. A
                        // skip of 0 must not write, since uiAt - 1 is then the last byte of the
                        // previous field.
                        if (ll > 0) image.U8(uiAt - 1, 0); // the skipped bytes exist, as zeros
                    } else if (name == "At") {
                        // Moving to the present offset is allowed. Unlike <Skip>, this writes
                        // nothing, so the image grows only once a later field is written.
                        if (ll < uiAt || ll > 0x1000000) return Fail(where, "cannot move back or that far");
                        uiAt = static_cast<uint32_t>(ll);
                    } else if (name == "Byte") {
                        image.U8(uiAt, static_cast<uint8_t>(ll));
                        uiAt += 1;
                    } else {
                        // A negative <Int> keeps its two's complement bits: -1 is stored as
                        // 0xFFFFFFFF.
                        image.U32(uiAt, static_cast<uint32_t>(ll));
                        uiAt += 4;
                    }
                }
            } else if (name == "Text") {
                // A zero-terminated text (the element's text as it stands).
                const std::string text = pcText ? pcText : "";
                // The text is not trimmed, and its terminator is written separately: "abc" at 104
                // fills 104 to 106, the zero goes to 107 and the next field starts at 108. No
                // alignment is added, so a number that follows may need a <Skip> or an <At>.
                image.Bytes(uiAt, text.data(), text.size());
                image.U8(uiAt + static_cast<uint32_t>(text.size()), 0);
                uiAt += static_cast<uint32_t>(text.size()) + 1;
            } else {
                return Fail(where, "is not a field kind (Float, Matrix, Int, Word, Byte, Text, Skip, At)");
            }
        }
        return true;
    }

    // Reads one track in three steps: the name, kind, hold flag and duration; then the number of
    // components the kind implies; then either a node's name or the values from <Keys> or <Value>.
    // The kind has to be settled before any value is read, because it fixes both the expected
    // count and the stored form.
    bool Track(const VnAttribute& element, VnVpcWriterTrack& track)
    {
        track.m_name = TextOf(element, "Name");
        if (track.m_name.empty()) return Fail("<Track>", "needs a <Name>");
        const std::string where = "<Track> \"" + track.m_name + "\"";
        if (VnVpcWriter::IsChannelListName(track.m_name))
            return Fail(where, "is named as an animation stream's channel list, which a <Track> cannot be");
        // The range only rejects nonsense early; the switch below decides which kinds are
        // accepted. Without <Kind> the track's default kind goes through the same switch.
        if (!Integer(element, "Kind", 0, 63, track.m_uiKind)) return false;
        int iHold = 0;
        if (!Integer(element, "Hold", 0, 1, iHold)) return false;
        track.m_bHold = iHold != 0;
        // Used in turn for the duration, the keys and the value; this works because Floats clears
        // it on entry.
        std::vector<float> values;
        if (!Floats(where + " <Duration>",
                    Child(element, "Duration") ? Child(element, "Duration")->GetValueText().GetCStr() : "", values))
            return false;
        // No number at all is accepted here and leaves the track's default duration; whether that
        // will do is decided later, when there are keys.
        if (values.size() > 1) return Fail(where + " <Duration>", "needs one number");
        if (values.size() == 1) track.m_fDuration = values[0];

        uint32_t uiComponents = 0;
        bool bInteger = false;
        switch (track.m_uiKind) {
        case 5:
        case 6:
            // These kinds are still read as floats, like the others; the flag makes PutValue
            // convert them to 32-bit integers when storing.
            uiComponents = 1, bInteger = true;
            break;
        case 7:
            uiComponents = 1;
            break;
        case 14:
            uiComponents = 2;
            break;
        case 15:
            uiComponents = 3;
            break;
        case 16:
            uiComponents = 4;
            break;
        case 3:
        case 11:
        case 19:
        case 22: // a node reference: <Text> is the node's name
            // The text is taken as it stands, without trimming. The return skips the part below,
            // so <Keys> and <Value> are not looked at for these kinds.
            if (!Child(element, "Text")) return Fail(where, "of a text kind needs a <Text>");
            track.m_text = Child(element, "Text")->GetValueText().GetCStr();
            return true;
        default:
            return Fail(where, "has a value kind a track cannot carry");
        }
        // For kind 15 a value of "1 2 3" is stored as the four floats 1, 2, 3, 0. For the other
        // kinds the stored size is simply the number of components times 4.
        const uint32_t uiStride = track.m_uiKind == 15 ? 4 : uiComponents; // vector3 values fill 16 bytes
        // Appends one value to the track's bytes. It reads uiComponents floats from pf, so both
        // callers check their counts before calling it.
        auto PutValue = [&](const float* pf) {
            for (uint32_t c = 0; c < uiStride; ++c) {
                const float f = c < uiComponents ? pf[c] : 0.0f;
                uint8_t ab[4];
                if (bInteger) {
                    const uint32_t ui =
                        track.m_uiKind == 6 ? static_cast<uint32_t>(static_cast<int32_t>(f)) : static_cast<uint32_t>(f);
                    std::memcpy(ab, &ui, 4);
                } else {
                    std::memcpy(ab, &f, 4);
                }
                track.m_aValues.insert(track.m_aValues.end(), ab, ab + 4);
            }
        };
        // If an element holds both <Keys> and <Value>, the keys are used and the value is not
        // read.
        if (const VnAttribute* pKeys = Child(element, "Keys")) {
            if (!Floats(where + " <Keys>", pKeys->GetValueText().GetCStr(), values)) return false;
            // One number more than the value, for the time. For kind 15 that is 4, so "0 1 2 3 0.5
            // 4 5 6" is two keys, at 0 and 0.5, with 32 bytes of values.
            const uint32_t uiPer = uiComponents + 1;
            if (values.empty() || values.size() % uiPer != 0)
                return Fail(where + " <Keys>", "needs a time and " + std::to_string(uiComponents) + " numbers per key");
            // The remainder check above guarantees that a whole key is left at every step, so the
            // value that starts at k + 1 lies inside the list.
            for (size_t k = 0; k < values.size(); k += uiPer) {
                if (!track.m_aTimes.empty() && values[k] < track.m_aTimes.back())
                    return Fail(where + " <Keys>", "has times that go back");
                // The engine takes only keys whose times go strictly forward.
                if (!track.m_aTimes.empty() && values[k] == track.m_aTimes.back())
                    return Fail(where + " <Keys>", "has two keys at one time");
                // Times and values are appended together, so entry n of m_aTimes belongs to the
                // n-th value of m_aValues.
                track.m_aTimes.push_back(values[k]);
                PutValue(&values[k + 1]);
            }
            // The keys are known to be in ascending order by now, so comparing just the first and
            // the last time with the duration covers those between.
            if (!(track.m_fDuration > 0.0f)) return Fail(where, "with keys needs a <Duration> above 0");
            // The engine plays keys from 0 to the duration and refuses the whole file for one outside.
            if (track.m_aTimes.front() < 0.0f || track.m_aTimes.back() > track.m_fDuration)
                return Fail(where + " <Keys>", "has a time outside 0 to its <Duration>");
        } else if (const VnAttribute* pValue = Child(element, "Value")) {
            // A constant: the one value is stored and m_aTimes stays empty.
            if (!Floats(where + " <Value>", pValue->GetValueText().GetCStr(), values)) return false;
            if (values.size() != uiComponents)
                return Fail(where + " <Value>", "needs " + std::to_string(uiComponents) + " numbers");
            PutValue(values.data());
        } else {
            return Fail(where, "needs <Keys> or a <Value>");
        }
        return true;
    }

    // The fields of the table the element gives, each as a fixed-value track.
    template <size_t N>
    bool FixedTracks(const VnAttribute& element, const std::string& where, const FixedField (&fields)[N],
                     VnVpcWriterChunk& chunk)
    {
        // Tracks come out in the table's order, whatever the order of the elements in the
        // description. A field that is not given makes no track at all, instead of one with a
        // default.
        for (const FixedField& field : fields) {
            const VnAttribute* p = Child(element, field.m_pcElement);
            if (!p) continue;
            const std::string at = where + " <" + field.m_pcElement + ">";
            VnVpcWriterTrack track;
            track.m_name = field.m_pcAttribute;
            track.m_uiKind = field.m_uiKind;
            // Both branches copy their value here bit for bit, so the track stores 4 bytes whether
            // the field is a flag word or a float.
            uint8_t ab[4];
            if (field.m_uiKind == VN_ATTR_UINT32) {
                std::vector<long long> values;
                if (!Integers(at, p->GetValueText().GetCStr(), 0, UINT32_MAX, values)) return false;
                if (values.size() != 1) return Fail(at, "needs one whole number");
                const uint32_t ui = static_cast<uint32_t>(values[0]);
                std::memcpy(ab, &ui, 4);
            } else {
                std::vector<float> values;
                if (!Floats(at, p->GetValueText().GetCStr(), values)) return false;
                if (values.size() != 1) return Fail(at, "needs one number");
                std::memcpy(ab, &values[0], 4);
            }
            track.m_aValues.assign(ab, ab + 4);
            chunk.m_aTracks.push_back(std::move(track));
        }
        return true;
    }

    bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out)
    {
        // A folder opens as a stream and throws on the first read; only plain files are read.
        std::error_code ec;
        // The overload with an error code returns false when the path cannot be examined, where
        // the other one would throw through the reader.
        if (!std::filesystem::is_regular_file(path, ec))
            return Fail("<ResourceFile>", "\"" + path + "\" cannot be read");
        std::ifstream stream(path, std::ios::binary);
        if (!stream) return Fail("<ResourceFile>", "\"" + path + "\" cannot be read");
        // Replaces what the vector held with the file's bytes. An empty file succeeds and gives an
        // empty vector.
        out.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        return true;
    }

    // Relative paths count from the description's folder: base "data" and path "models/a.obj" give
    // "data/models/a.obj". A path starting with '/' is left alone, and with no base folder the
    // path is used as written.
    std::string PathOf(const std::string& baseFolder, const std::string& path) const
    {
        if (!path.empty() && path[0] != '/' && !baseFolder.empty()) return baseFolder + "/" + path;
        return path;
    }

    // Exactly N numbers from an optional element.
    bool FloatsOf(const VnAttribute& element, const char* pcName, size_t uiCount, float* pfOut)
    {
        const VnAttribute* p = Child(element, pcName);
        if (!p) return true;
        // The numbers go through a local list so that the caller's array, which usually holds
        // defaults, is changed only when the count is right.
        std::vector<float> values;
        const std::string where = std::string("<") + pcName + ">";
        if (!Floats(where, p->GetValueText().GetCStr(), values)) return false;
        if (values.size() != uiCount) return Fail(where, "needs " + std::to_string(uiCount) + " numbers");
        for (size_t i = 0; i < uiCount; ++i) pfOut[i] = values[i];
        return true;
    }

    // <Mesh>: an entity definition whose mesh comes from a Wavefront OBJ model.
    // <Materials> names the chunk of each of the model's materials, in the
    // model's order (a model without materials takes the first one listed).
    bool Mesh(const VnAttribute& element, const std::string& baseFolder, VnVpcWriterChunk& chunk)
    {
        // The chunk's name, tag and flags must be filled in before this call: they go into the
        // message here and into the entity header further down.
        const std::string where = "<Mesh> \"" + chunk.m_name + "\"";
        const std::string obj = TextOf(element, "Obj");
        if (obj.empty()) return Fail(where, "needs an <Obj>");
        VnMeshWriterMesh mesh;
        std::string reason;
        if (!VnMeshWriter::ReadObjFile(PathOf(baseFolder, obj), mesh, reason)) return Fail(where, reason);
        std::vector<long long> materials;
        if (const VnAttribute* p = Child(element, "Materials")) {
            // -1 is allowed in the list and leaves the batches of that material without a material
            // chunk.
            if (!Integers(where + " <Materials>", p->GetValueText().GetCStr(), -1, INT32_MAX, materials)) return false;
        }
        for (VnMeshWriterSection& section : mesh.m_aSections)
            for (VnMeshWriterBatch& batch : section.m_aBatches) {
                // Batches leave the model reader with an index into the model's own materials and
                // are rewritten here to chunk numbers. With <Materials> "7 9", a batch of material
                // 1 gets chunk 9, and a batch with no material (negative) is treated as index 0
                // and gets 7.
                const long long llModel = batch.m_iMaterial < 0 ? 0 : batch.m_iMaterial;
                if (materials.empty()) {
                    // Without a <Materials> list every batch ends up with no material, even if the
                    // model names some.
                    batch.m_iMaterial = -1;
                } else if (llModel >= static_cast<long long>(materials.size())) {
                    // A longer list than needed passes; an index beyond its end would read past
                    // the vector in the branch below.
                    return Fail(where + " <Materials>", "names fewer materials than the model uses");
                } else {
                    batch.m_iMaterial = static_cast<int32_t>(materials[static_cast<size_t>(llModel)]);
                }
            }
        // <Colour>: one ARGB colour stream, the same word for every vertex (the
        // models carry no colours; lit materials multiply by it).
        if (Child(element, "Colour")) {
            uint32_t uiColour = 0;
            if (!Integer(element, "Colour", 0, UINT32_MAX, uiColour)) return false;
            // The vertex count comes from the model, so the stream can only be made after
            // ReadObjFile, and it needs one word for each vertex.
            mesh.m_aColours.assign(1, std::vector<uint32_t>(mesh.m_uiVertexCount, uiColour));
        }
        // Collects what goes into the entity header. The elements read below are optional, and the
        // structure's defaults stand for those not given.
        VnMeshWriterEntity entity;
        entity.m_name = chunk.m_name;
        entity.m_tag = chunk.m_tag;
        entity.m_uiBaseFlags = chunk.m_uiBaseFlags;
        entity.m_uiExtFlags = chunk.m_uiExtFlags;
        if (!FloatsOf(element, "Matrix", 16, entity.m_afMatrix)) return false;
        if (!Integer(element, "TransformFlags", 0, UINT32_MAX, entity.m_uiTransformFlags)) return false;
        if (!Integer(element, "RenderFlags", 0, UINT32_MAX, entity.m_uiRenderDefFlags)) return false;
        // <AnimatorChannel>: the rig channel that carries the entity (a figure's limb), -1 for none.
        if (!Integer(element, "AnimatorChannel", -1, INT32_MAX, entity.m_iAnimatorChannel)) return false;
        // An entity that casts into shadow maps has every section of its mesh drawn there.
        if (entity.m_uiRenderDefFlags & kShadowMapCast)
            for (VnMeshWriterSection& section : mesh.m_aSections) section.m_uiShadowWord |= 1u;
        // Material numbers, colours and shadow words have to be in the mesh by this point, since
        // this call lays the mesh out as the chunk's resource.
        if (!VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, reason)) return Fail(where, reason);
        VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
        chunk.m_cHeaderClass = VN_CLASSID("VEDH");
        // The plain entity header. Area and View build on its first 336 bytes and set a larger
        // size when they change the chunk's kind.
        chunk.m_uiObjectSize = 336;
        chunk.m_cDefClass = VN_CLASSID("VMDE");
        // The order matters: Area changes the header class when it applies, and View recognises
        // from that class that the mesh is already an area and refuses the combination. If Area
        // fails, View is not run.
        return Area(element, where, chunk) && View(element, where, chunk);
    }

    // <RenderTarget>, <Reflector> or <CubeEnv> (VertFov, HorizFov, NearZ,
    // FarZ; the render flags in <ViewFlags>) and <Projector> or
    // <ShadowProjector> (HorizFov, VertFov, NearZ, FarZ) turn a <Mesh> into
    // that kind: the entity header's fields at their offsets, the view's from 336.
    bool View(const VnAttribute& element, const std::string& where, VnVpcWriterChunk& chunk)
    {
        // The search runs through the whole table instead of stopping at the first hit, so that a
        // second kind of view in the same mesh is noticed.
        const ViewKind* pKind = nullptr;
        const VnAttribute* pView = nullptr;
        for (const ViewKind& kind : kViewKinds) {
            const VnAttribute* p = Child(element, kind.m_pcElement);
            if (!p) continue;
            if (pView) return Fail(where, "names more than one kind of view");
            pKind = &kind;
            pView = p;
        }
        if (!pView) return true;
        const std::string at = where + " <" + pKind->m_pcElement + ">";
        // Mesh has just set this class, so anything else means that Area has turned the chunk into
        // an area.
        if (chunk.m_cHeaderClass != VN_CLASSID("VEDH")) return Fail(at, "cannot be given with <Door> or <Fog>");
        std::vector<float> values;
        if (!Floats(at, pView->GetValueText().GetCStr(), values)) return false;
        if (values.size() != 4) return Fail(at, "needs 4 numbers");
        const auto Id = [](const char* pc) { return VnMakeClassId(pc[0], pc[1], pc[2], pc[3]); };
        // A reference into the chunk's present header, not a copy. Its bytes must be taken over
        // before m_aHeaderImage is replaced at the end.
        const std::vector<uint8_t>& entity = chunk.m_aHeaderImage;
        VnImageBuilder image;
        // The fixed part is sized first so that the texts appended later land behind it and not
        // inside the view's fields.
        image.Grow(pKind->m_uiSize);
        // Carries over the entity's fields from 24 to 335 at the same offsets. The first 24 bytes
        // are left out because the class, object size and total size in them differ for the new
        // kind; they are written at 8, 20 and 12.
        image.Bytes(24, entity.data() + 24, 336 - 24);
        image.U32(8, Id(pKind->m_pcHeader));
        image.U32(20, pKind->m_uiSize);
        // Offset 24 lies inside the range just copied, so the definition class has to be written
        // after the copy or the entity's own would stand.
        image.U32(24, Id(pKind->m_pcDefinition));
        // The numbers go to 336, 340, 344 and 348 in the order given, without checks on their
        // meaning. The order differs between kinds: the first number is the vertical angle for the
        // flagged kinds and the horizontal one for the projectors.
        for (int i = 0; i < 4; ++i) image.F32(336 + 4 * i, values[static_cast<size_t>(i)]);
        if (pKind->m_bFlags) {
            uint32_t uiFlags = 0;
            if (!Integer(element, "ViewFlags", 0, UINT32_MAX, uiFlags)) return false;
            image.U32(352, uiFlags);
        } else if (Child(element, "ViewFlags")) {
            return Fail(at, "takes no <ViewFlags>");
        }
        // The copied slots at 32 and 40 describe texts of the old image, so the name and tag are
        // appended again and both slots set anew.
        image.Slot(32, image.AppendOptionalText(chunk.m_name));
        image.Slot(40, image.AppendOptionalText(chunk.m_tag));
        image.Align(4);
        // The total size comes last: the texts and the padding before it are part of it.
        image.U32(12, image.Size());
        // From here on the old entity bytes are gone, and the class, size and definition that
        // follow must agree with the ids written into the image.
        chunk.m_aHeaderImage = image.Take();
        chunk.m_cHeaderClass = Id(pKind->m_pcHeader);
        chunk.m_uiObjectSize = pKind->m_uiSize;
        chunk.m_cDefClass = Id(pKind->m_pcDefinition);
        return true;
    }

    // <Door> (twelve numbers: four corners, top-left first, clockwise as seen
    // from inside) and <Fog> (FogNear, FogFar, FogMin, FogMax, colour) turn a
    // <Mesh> into an area: the entity header's fields at their offsets, the
    // door count at 336 and a slot at 344 reaching the doors (64 bytes each).
    bool Area(const VnAttribute& element, const std::string& where, VnVpcWriterChunk& chunk)
    {
        // A flat list of 16 floats per door: four corners of x, y, z and a zero. That gives the 64
        // bytes a door takes and lets the count be the size divided by 16.
        std::vector<float> doors;
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            const VnAttribute& child = *element.GetChild(i);
            // The children are walked one by one because a mesh may have several doors, and their
            // order is kept.
            if (std::strcmp(child.GetName().GetCStr(), "Door") != 0) continue;
            std::vector<float> values;
            if (!Floats(where + " <Door>", child.GetValueText().GetCStr(), values)) return false;
            if (values.size() != 12) return Fail(where + " <Door>", "needs 12 numbers (four corners)");
            for (int c = 0; c < 4; ++c) {
                // Corner c takes the numbers from 3c to 3c + 2, so the second corner (c = 1) is
                // made of values 3, 4 and 5.
                doors.insert(doors.end(), values.begin() + 3 * c, values.begin() + 3 * c + 3);
                doors.push_back(0.0f);
            }
        }
        const bool bFog = Child(element, "Fog") != nullptr;
        // With neither doors nor fog the chunk stays the plain entity Mesh made, and View may
        // still change it.
        if (doors.empty() && !bFog) return true;
        if (doors.size() / 16 > 255) return Fail(where, "has more than 255 doors");
        // What an area with doors but no <Fog> stores: -1 for the near and far distances and zeros
        // for the rest. The colour takes the last four numbers, which is why a given <Fog> needs
        // 8.
        float afFog[8] = {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        if (!FloatsOf(element, "Fog", 8, afFog)) return false;
        const std::vector<uint8_t>& entity = chunk.m_aHeaderImage;
        VnImageBuilder image;
        // The 336 entity bytes, the door count at 336 and the 8-byte slot at 344 end at 352; doors
        // and texts follow after that.
        image.Grow(352);
        image.Bytes(24, entity.data() + 24, 336 - 24);
        image.U32(8, VN_CLASSID("VMAH"));
        image.U32(20, 352);
        image.U32(24, VN_CLASSID("VDAN"));
        // The fog overwrites bytes 140 to 171 of the copied entity fields, so it too must come
        // after the copy.
        for (int i = 0; i < 8; ++i) image.F32(140 + 4 * i, afFog[i]);
        image.U32(336, static_cast<uint32_t>(doors.size() / 16));
        // An area with fog alone stores a door count of 0 and leaves this slot as Grow made it.
        if (!doors.empty()) image.Slot(344, image.Append(doors.data(), doors.size() * 4, 8));
        // As in View, the copied name and tag slots belong to the old image and are set again, and
        // the total size is written once everything has been appended.
        image.Slot(32, image.AppendOptionalText(chunk.m_name));
        image.Slot(40, image.AppendOptionalText(chunk.m_tag));
        image.Align(4);
        image.U32(12, image.Size());
        chunk.m_aHeaderImage = image.Take();
        chunk.m_cHeaderClass = VN_CLASSID("VMAH");
        chunk.m_uiObjectSize = 352;
        chunk.m_cDefClass = VN_CLASSID("VDAN");
        return true;
    }

    // <Texture>: a texture definition with its pixels from a PNG image, or
    // (<RenderTarget> width and height) one level the renderer draws into.
    bool Texture(const VnAttribute& element, const std::string& baseFolder, VnVpcWriterChunk& chunk)
    {
        // Picks one of three sources, a target, a cube target or a PNG, and fills the image and
        // the options from it. The options common to all follow, and the texture writer then makes
        // the chunk.
        const std::string where = "<Texture> \"" + chunk.m_name + "\"";
        const std::string png = TextOf(element, "Png");
        VnTextureWriterImage image;
        VnTextureWriterOptions options;
        // Mip levels are made by default for a PNG image. Both target branches set this to 0, and
        // <Mips> is read only in the PNG branch.
        int iMips = 1;
        if (const VnAttribute* pTarget = Child(element, "RenderTarget")) {
            if (!png.empty()) return Fail(where, "takes a <Png> or a <RenderTarget>, not both");
            std::vector<float> size;
            if (!Floats(where + " <RenderTarget>", pTarget->GetValueText().GetCStr(), size)) return false;
            // The sizes are read as floats, so the comparison with floor is what refuses 1.5. The
            // range check also keeps the conversion to uint32_t below well defined.
            if (size.size() != 2 || !(size[0] >= 1.0f && size[0] <= 4096.0f) ||
                !(size[1] >= 1.0f && size[1] <= 4096.0f) || size[0] != std::floor(size[0]) ||
                size[1] != std::floor(size[1]))
                return Fail(where + " <RenderTarget>", "needs a width and a height from 1 to 4096");
            image.m_uiWidth = static_cast<uint32_t>(size[0]);
            image.m_uiHeight = static_cast<uint32_t>(size[1]);
            // Opaque black until the first drawing.
            image.m_bgra.assign(size_t{image.m_uiWidth} * image.m_uiHeight * 4, 0);
            // The texels are stored as B, G, R, A, so every fourth byte from index 3 is an alpha;
            // the colours stay 0.
            for (size_t i = 3; i < image.m_bgra.size(); i += 4) image.m_bgra[i] = 255;
            options.m_bRenderTarget = true;
            iMips = 0;
        } else if (const VnAttribute* pCube = Child(element, "CubeRenderTarget")) {
            if (!png.empty()) return Fail(where, "takes a <Png> or a <CubeRenderTarget>, not both");
            std::vector<float> edge;
            if (!Floats(where + " <CubeRenderTarget>", pCube->GetValueText().GetCStr(), edge)) return false;
            if (edge.size() != 1 || !(edge[0] >= 1.0f && edge[0] <= 2048.0f) || edge[0] != std::floor(edge[0]))
                return Fail(where + " <CubeRenderTarget>", "needs one face edge from 1 to 2048");
            // One number gives both sides, because a cube's faces are square.
            image.m_uiWidth = image.m_uiHeight = static_cast<uint32_t>(edge[0]);
            // One face of opaque black: the reader's size check; a cube target's
            // faces are drawn before they are read.
            image.m_bgra.assign(size_t{image.m_uiWidth} * image.m_uiHeight * 4, 0);
            for (size_t i = 3; i < image.m_bgra.size(); i += 4) image.m_bgra[i] = 255;
            // A cube target sets both flags: it is a render target first, and m_bCube adds the six
            // faces.
            options.m_bRenderTarget = true;
            options.m_bCube = true;
            iMips = 0;
        } else {
            if (png.empty()) return Fail(where, "needs a <Png> (or a <RenderTarget> or <CubeRenderTarget>)");
            if (!VnTextureWriter::ReadPngFile(PathOf(baseFolder, png).c_str(), image))
                return Fail(where, "\"" + png + "\" cannot be read as a PNG image");
            if (!Integer(element, "Mips", 0, 1, iMips)) return false;
        }
        // The options carry the name and tag because the texture writer puts them into the header
        // image and the chunk.
        options.m_name = chunk.m_name;
        options.m_tag = chunk.m_tag;
        options.m_bMips = iMips != 0;
        if (!Integer(element, "Sampling", 0, UINT32_MAX, options.m_uiSamplingState)) return false;
        int iScreenCopy = 0;
        if (!Integer(element, "ScreenCopy", 0, 1, iScreenCopy)) return false;
        options.m_bScreenCopy = iScreenCopy != 0;
        // The texture writer receives the whole chunk as its output, and its options have no place
        // for the parent or the flags. They are kept here and put back after the call, so the
        // values read by Chunk hold.
        const int32_t iParent = chunk.m_iParent;
        const uint32_t uiBase = chunk.m_uiBaseFlags, uiExt = chunk.m_uiExtFlags;
        if (!VnTextureWriter::WriteChunk(image, options, chunk)) return Fail(where, "cannot be written");
        chunk.m_iParent = iParent;
        chunk.m_uiBaseFlags = uiBase;
        chunk.m_uiExtFlags = uiExt;
        return true;
    }

    // <Material>: a material header; each <Layer> is "state-word texture-chunk".
    bool Material(const VnAttribute& element, VnVpcWriterChunk& chunk)
    {
        const std::string where = "<Material> \"" + chunk.m_name + "\"";
        VnMaterialWriterDesc desc;
        desc.m_name = chunk.m_name;
        desc.m_tag = chunk.m_tag;
        // The chain stops at the first element that fails, so the message names that one. Elements
        // that are not given leave the defaults of the description structure.
        if (!Integer(element, "ShaderCodeState", 0, UINT32_MAX, desc.m_uiShaderCodeState) ||
            !Integer(element, "State0", 0, UINT32_MAX, desc.m_uiState0) ||
            !Integer(element, "State1", 0, UINT32_MAX, desc.m_uiState1) ||
            !Integer(element, "SpecularPower", 0, 65535, desc.m_uiSpecularPower) ||
            !Integer(element, "SpecularMul", 0, 65535, desc.m_uiSpecularMul) ||
            !FloatsOf(element, "ColourMul", 4, desc.m_afColourMul) ||
            !FloatsOf(element, "ColourAdd", 4, desc.m_afColourAdd) ||
            !FloatsOf(element, "ShaderFactors", 3, desc.m_afShaderFactor) ||
            !FloatsOf(element, "PsEffect", 4, desc.m_afPsEffect))
            return false;
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            const VnAttribute& child = *element.GetChild(i);
            if (std::strcmp(child.GetName().GetCStr(), "Layer") != 0) continue;
            std::vector<long long> values;
            // One range has to cover both numbers, from -1 for the texture to UINT32_MAX for the
            // state word. The next check narrows each: "-1 5" fails for its state, and a texture
            // above INT32_MAX fails before the cast.
            if (!Integers(where + " <Layer>", child.GetValueText().GetCStr(), -1, UINT32_MAX, values)) return false;
            if (values.size() != 2 || values[0] < 0 || values[1] > INT32_MAX)
                return Fail(where + " <Layer>", "needs a state word and a texture chunk (-1: none)");
            VnMaterialWriterLayer layer;
            layer.m_uiState = static_cast<uint32_t>(values[0]);
            layer.m_iTexture = static_cast<int32_t>(values[1]);
            // Layers keep the order in which the description lists them.
            desc.m_aLayers.push_back(layer);
        }
        // The material consists of a header image alone; no resource is set for it.
        chunk.m_aHeaderImage = VnMaterialWriter::WriteHeader(desc);
        chunk.m_cHeaderClass = VN_CLASSID("VMDH");
        chunk.m_uiObjectSize = 256;
        chunk.m_cDefClass = VN_CLASSID("VMDN");
        return true;
    }

    // <CollisionMesh> or <NavigationMesh>: the mesh's surface records, then its
    // own definition, from a Wavefront OBJ model; several chunks at once, since
    // the triangles name their records by chunk index.
    bool MeshWithSurfaces(const VnAttribute& element, const std::string& baseFolder, bool bNavigation,
                          VnVpcWriter& writer)
    {
        // Unlike Mesh, this gets the writer itself and adds its chunks directly. If it fails after
        // adding some, ReadDescription removes them again.
        const std::string name = TextOf(element, "Name");
        const std::string where =
            std::string(bNavigation ? "<NavigationMesh>" : "<CollisionMesh>") + " \"" + name + "\"";
        if (name.empty()) return Fail(where, "needs a <Name>");
        const std::string obj = TextOf(element, "Obj");
        if (obj.empty()) return Fail(where, "needs an <Obj>");
        // The .mtl file is optional; without one its bytes stay empty and the model reader is
        // given an empty text. A named file that cannot be read is an error, and ReadHostFile has
        // already set the message.
        std::vector<uint8_t> objBytes, mtlBytes;
        if (!ReadHostFile(PathOf(baseFolder, obj), objBytes)) return false;
        const std::string mtl = TextOf(element, "Mtl");
        if (!mtl.empty() && !ReadHostFile(PathOf(baseFolder, mtl), mtlBytes)) return false;
        VnCollisionWriterMesh mesh;
        std::string reason;
        if (!VnCollisionWriter::ReadObjText(std::string(objBytes.begin(), objBytes.end()),
                                            std::string(mtlBytes.begin(), mtlBytes.end()), mesh, reason))
            return Fail(where, reason);
        // The <Surface> children in the description's order. Each starts from the structure's
        // defaults, and a <Surface> without a <Material> passes on an empty name.
        std::vector<VnCollisionWriterSurface> surfaces;
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            const VnAttribute& child = *element.GetChild(i);
            if (std::strcmp(child.GetName().GetCStr(), "Surface") != 0) continue;
            VnCollisionWriterSurface surface;
            surface.m_material = TextOf(child, "Material");
            if (!Integer(child, "Number", 0, 255, surface.m_uiSurfaceNumber) ||
                !Integer(child, "LogicFlags", 0, UINT32_MAX, surface.m_uiLogicFlags))
                return false;
            surfaces.push_back(surface);
        }
        // Both writers take the same mesh, surfaces and reason, so the two elements differ only in
        // the call made here.
        const bool bDone = bNavigation ? VnNavMeshWriter::AddNavigationMesh(writer, name, mesh, surfaces, reason)
                                       : VnCollisionWriter::AddCollisionMesh(writer, name, mesh, surfaces, reason);
        return bDone || Fail(where, reason);
    }

    // <AnimStream> or <Rig>: an animation stream (header and keys) or an
    // animator's rig, laid out by the animation writer.
    bool Animation(const VnAttribute& element, bool bRig, VnVpcWriterChunk& chunk)
    {
        const std::string kind = bRig ? "<Rig>" : "<AnimStream>";
        const std::string where = kind + " \"" + TextOf(element, "Name") + "\"";
        if (TextOf(element, "Name").empty()) return Fail(kind, "needs a <Name>");
        if (!Integer(element, "Parent", -1, INT32_MAX, chunk.m_iParent)) return false;
        if (bRig) {
            VnAnimWriterRig rig;
            // The header is laid out only if the rig was read. These calls give no reason text,
            // hence the pointer to the log in the message.
            if (!VnAnimWriter::ReadRig(element, rig) || !VnAnimWriter::WriteAnimatorHeader(rig, chunk.m_aHeaderImage))
                return Fail(where, "is malformed (the log says where)");
            // The name comes from what the animation reader stored, not from the text checked
            // above.
            chunk.m_name = rig.m_name;
            chunk.m_cHeaderClass = VN_CLASSID("VMAD");
            chunk.m_uiObjectSize = 208;
            chunk.m_cDefClass = VN_CLASSID("VAMD");
            return true;
        }
        VnAnimWriterStream stream;
        // The header and the resource are made from the same stream structure, and a failure in
        // any of the three steps discards the chunk.
        if (!VnAnimWriter::ReadStream(element, stream) ||
            !VnAnimWriter::WriteStreamHeader(stream, chunk.m_aHeaderImage) ||
            !VnAnimWriter::WriteStreamResource(stream, chunk.m_aResource))
            return Fail(where, "is malformed (the log says where)");
        chunk.m_name = stream.m_name;
        chunk.m_cHeaderClass = VN_CLASSID("VADH");
        chunk.m_uiObjectSize = 136;
        chunk.m_cDefClass = VN_CLASSID("VADN");
        // The channels' rig names, which map them onto the rig and find the root-motion channel.
        VnVpcWriterTrack names;
        // Unlike the tracks read by Track, this one has its data in m_aKeyBlock, filled by the
        // animation writer; its times, values and text are left at their defaults.
        names.m_name = "RigChannelNames";
        names.m_uiKind = 3;
        VnAnimWriter::WriteRigChannelNames(stream, names.m_aKeyBlock);
        chunk.m_aTracks.push_back(std::move(names));
        return true;
    }

    // <Controller>: an animation controller, its states and their animations,
    // one chunk each ("VATD", "VASD" children, "VAAD" grandchildren, in the
    // description's order); the attributes given travel as fixed-value
    // tracks, the animation's stream as a node reference by name.
    bool Controller(const VnAttribute& element, VnVpcWriter& writer)
    {
        // Collects the controller, states and animations in a local list whose order fixes their
        // file indices, so parents can be numbered before anything is added to the writer.
        VnVpcWriterChunk controller;
        controller.m_cDefClass = VN_CLASSID("VATD");
        controller.m_name = TextOf(element, "Name");
        const std::string where = "<Controller> \"" + controller.m_name + "\"";
        if (controller.m_name.empty()) return Fail("<Controller>", "needs a <Name>");
        if (!Integer(element, "Parent", -1, INT32_MAX, controller.m_iParent)) return false;
        // The chunks are added only once the whole controller reads well.
        std::vector<VnVpcWriterChunk> chunks{controller};
        std::vector<std::string> stateNames;
        // The index the controller will have once added. It holds because nothing is added to the
        // writer between here and the loop at the end.
        const int iFirst = static_cast<int>(writer.GetChunkCount());
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            const VnAttribute& stateElement = *element.GetChild(i);
            if (std::strcmp(stateElement.GetName().GetCStr(), "State") != 0) continue;
            VnVpcWriterChunk state;
            state.m_cDefClass = VN_CLASSID("VASD");
            state.m_name = TextOf(stateElement, "Name");
            state.m_iParent = iFirst;
            const std::string stateWhere = where + " <State> \"" + state.m_name + "\"";
            if (state.m_name.empty()) return Fail(where + " <State>", "needs a <Name>");
            // State names must differ within one controller; the names of animations are not
            // compared.
            for (const std::string& other : stateNames)
                if (other == state.m_name) return Fail(stateWhere, "is named twice");
            stateNames.push_back(state.m_name);
            if (!FixedTracks(stateElement, stateWhere, kStateFields, state)) return false;
            // Taken before the state is pushed, so that the list's size is the state's own
            // position. With iFirst 10, the first state is 11; if it has two animations they are
            // 12 and 13, and the next state is 14.
            const int iState = iFirst + static_cast<int>(chunks.size());
            chunks.push_back(std::move(state));
            for (uint32_t j = 0; j < stateElement.GetChildCount(); ++j) {
                const VnAttribute& animElement = *stateElement.GetChild(j);
                if (std::strcmp(animElement.GetName().GetCStr(), "Anim") != 0) continue;
                VnVpcWriterChunk anim;
                anim.m_cDefClass = VN_CLASSID("VAAD");
                anim.m_name = TextOf(animElement, "Name");
                anim.m_iParent = iState;
                const std::string animWhere = stateWhere + " <Anim> \"" + anim.m_name + "\"";
                if (anim.m_name.empty()) return Fail(stateWhere + " <Anim>", "needs a <Name>");
                VnVpcWriterTrack stream;
                // The link to the animation stream is by name. That a stream of this name exists
                // is not checked here, so it may also stand later in the description.
                stream.m_name = "m_AnimNode";
                stream.m_uiKind = VN_ATTR_NODEREF;
                stream.m_text = TextOf(animElement, "Stream");
                if (stream.m_text.empty()) return Fail(animWhere, "needs a <Stream> (the stream's name)");
                anim.m_aTracks.push_back(std::move(stream));
                if (!FixedTracks(animElement, animWhere, kAnimFields, anim)) return false;
                chunks.push_back(std::move(anim));
            }
        }
        if (stateNames.empty()) return Fail(where, "needs at least one <State>");
        // Added in list order, which is what makes the parent indices worked out above come true.
        for (const VnVpcWriterChunk& chunk : chunks) writer.AddChunk(chunk);
        return true;
    }

    // Reads a <Chunk> in one of two ways. With a <Mesh>, <Texture> or <Material>, that element's
    // method makes the header and any resource. Otherwise the header's class, fields, blocks,
    // tracks and resource are taken literally from the description.
    bool Chunk(const VnAttribute& element, const std::string& baseFolder, VnVpcWriterChunk& chunk)
    {
        if (!ClassId(element, "Header", chunk.m_cHeaderClass)) return false;
        // The smallest header: 104 bytes is where a description's own fields begin. A known class
        // raises the size, and an <ObjectSize> has the last word.
        chunk.m_uiObjectSize = 104;
        for (const KnownHeader& known : kKnownHeaders) {
            if (chunk.m_cHeaderClass ==
                VnMakeClassId(known.m_pcClass[0], known.m_pcClass[1], known.m_pcClass[2], known.m_pcClass[3]))
                chunk.m_uiObjectSize = known.m_uiSize;
        }
        // The lower limit of 104 keeps the subtraction of 104 further down from wrapping round.
        if (!Integer(element, "ObjectSize", 104, 0x100000, chunk.m_uiObjectSize)) return false;
        const VnAttribute* pMesh = Child(element, "Mesh");
        const VnAttribute* pTexture = Child(element, "Texture");
        const VnAttribute* pMaterial = Child(element, "Material");
        const int iMade = (pMesh ? 1 : 0) + (pTexture ? 1 : 0) + (pMaterial ? 1 : 0);
        if (iMade) {
            // A header another writer makes: the chunk gives its name, tag, parent and flags.
            if (iMade > 1 || Child(element, "Header") || Child(element, "Fields") || Child(element, "Resource") ||
                Child(element, "ResourceFile"))
                return Fail("<Chunk>", "with a <Mesh>, <Texture> or <Material> takes no other header or resource");
            // Name, tag and flags must be in the chunk before the call, because the methods for
            // meshes, textures and materials copy them into what they build.
            chunk.m_name = TextOf(element, "Name");
            chunk.m_tag = TextOf(element, "Tag");
            if (!Integer(element, "Parent", -1, INT32_MAX, chunk.m_iParent)) return false;
            if (!Integer(element, "BaseFlags", 0, UINT32_MAX, chunk.m_uiBaseFlags)) return false;
            if (!Integer(element, "ExtFlags", 0, UINT32_MAX, chunk.m_uiExtFlags)) return false;
            if (pMesh) return Mesh(*pMesh, baseFolder, chunk);
            if (pTexture) return Texture(*pTexture, baseFolder, chunk);
            return Material(*pMaterial, chunk);
        }
        if (!Child(element, "Class")) return Fail("<Chunk>", "needs a <Class>");
        if (!ClassId(element, "Class", chunk.m_cDefClass)) return false;
        chunk.m_name = TextOf(element, "Name");
        chunk.m_tag = TextOf(element, "Tag");
        if (!Integer(element, "Parent", -1, INT32_MAX, chunk.m_iParent)) return false;
        if (!Integer(element, "BaseFlags", 0, UINT32_MAX, chunk.m_uiBaseFlags)) return false;
        if (!Integer(element, "ExtFlags", 0, UINT32_MAX, chunk.m_uiExtFlags)) return false;
        if (!Integer(element, "PackedWord", 0, UINT32_MAX, chunk.m_uiPackedWord)) return false;
        if (const VnAttribute* pFields = Child(element, "Fields")) {
            // Offsets (<At>) count from the header's start, like the layout tables.
            VnImageBuilder fields(0, 104);
            if (!Fields(*pFields, 104, fields)) return false;
            // The builder's offsets include the 104 header bytes, but m_aFields starts after them,
            // so they are cut off here.
            chunk.m_aFields.assign(fields.Data().begin() + 104, fields.Data().end());
            // Checked after reading, since texts and skips make the length hard to know
            // beforehand. An object size of 120 leaves room for 16 bytes of fields.
            if (chunk.m_aFields.size() > chunk.m_uiObjectSize - 104)
                return Fail("<Chunk> \"" + chunk.m_name + "\" <Fields>", "run past the object size");
        }
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            // <Block>: <Slot> the header offset of the slot that reaches it, then its fields from 0.
            const VnAttribute& child = *element.GetChild(i);
            if (std::strcmp(child.GetName().GetCStr(), "Block") != 0) continue;
            uint32_t uiSlot = 0;
            if (!Child(child, "Slot")) return Fail("<Block>", "needs a <Slot>");
            // A slot is 8 bytes and must lie between the header and the object's end. For an
            // object of 104 bytes the range is 104 to 96, which is empty, so such a chunk cannot
            // have a block.
            if (!Integer(child, "Slot", 104, chunk.m_uiObjectSize - 8, uiSlot)) return false;
            VnImageBuilder block;
            // Fields refuses any element that is not a field kind, so the block's children are
            // copied without <Slot> before being handed over.
            VnAttribute fields;
            for (uint32_t k = 0; k < child.GetChildCount(); ++k)
                if (std::strcmp(child.GetChild(k)->GetName().GetCStr(), "Slot") != 0)
                    fields.AddChildCopy(*child.GetChild(k));
            if (!Fields(fields, 0, block)) return false;
            // The block is kept as bytes of its own together with the offset of its slot.
            chunk.m_aBlocks.emplace_back(uiSlot, block.Take());
        }
        for (uint32_t i = 0; i < element.GetChildCount(); ++i) {
            const VnAttribute& child = *element.GetChild(i);
            if (std::strcmp(child.GetName().GetCStr(), "Track") != 0) continue;
            VnVpcWriterTrack track;
            if (!Track(child, track)) return false;
            chunk.m_aTracks.push_back(std::move(track));
        }
        if (const VnAttribute* pResource = Child(element, "Resource")) {
            // Used when the <Resource> gives no class or size of its own. The 96 bytes are the
            // start of the resource image, and its fields are laid out from there.
            VnClassId cClass = VN_CLASSID("VMUK");
            uint32_t uiSize = 96;
            if (!ClassId(*pResource, "Class", cClass) || !Integer(*pResource, "ObjectSize", 96, 0x1000000, uiSize))
                return false;
            VnImageBuilder image = VnImageBuilder::NodeImage(cClass, uiSize);
            if (const VnAttribute* pFields = Child(*pResource, "Fields")) {
                if (!Fields(*pFields, 96, image)) return false;
            }
            chunk.m_aResource = image.Finish();
        } else if (Child(element, "ResourceFile")) {
            // The same rule for relative paths as PathOf. The file's bytes become the resource as
            // they are, and a <Resource> element, if present, takes precedence over the file.
            std::string path = TextOf(element, "ResourceFile");
            if (!path.empty() && path[0] != '/' && !baseFolder.empty()) path = baseFolder + "/" + path;
            if (!ReadHostFile(path, chunk.m_aResource)) return false;
        }
        return true;
    }

private:
    // The caller's string; ReadDescription adds the chunk number to it after a failure.
    std::string& m_error;
};
} // namespace

// Loads the XML, checks the root and version, turns the children into chunks one after another and
// last looks for parents that form a loop. The function-level try also covers memory running out
// while the document or the chunks are built, and reports it as an ordinary failure.
bool VnVpcWriter::ReadDescription(const char* pcXml, size_t uiLength, const char* pcBaseFolder, std::string& error)
try {
    // The length is cast to 32 bits below, so a longer text must be refused before its length is
    // cut.
    if (uiLength > 0xFFFFFFF0u) {
        error = "the description (" + std::to_string(uiLength) + " bytes) is too large to read";
        return false;
    }
    VnXmlDocument document;
    // A null text becomes an empty one, so the XML reader decides on it like on any other input.
    VnStringStream stream(pcXml ? VnString(pcXml, static_cast<uint32_t>(uiLength)) : VnString(""),
                          "node file description");
    if (document.Load(&stream) != 1) {
        // Running out of memory also makes Load fail, and is asked about first so that a
        // well-formed but huge description is not reported as malformed.
        if (document.WasOutOfMemory()) {
            error =
                "the description (" + std::to_string(uiLength) + " bytes) is too large: not enough memory to read it";
            return false;
        }
        error = std::string("the description is not well-formed XML: ") + document.GetErrorText().GetCStr() +
                std::string(" (line ") + std::to_string(document.GetErrorLine()) + ")";
        return false;
    }
    const VnAttribute& root = document.GetRoot();
    const VnAttribute* pTop = &root;
    if (std::strcmp(pTop->GetName().GetCStr(), "VnNodeFile") != 0) {
        error = "the description's root is not <VnNodeFile>";
        return false;
    }
    // Shares the caller's error string, so the messages of both end up in one place. <Version> is
    // optional: without it the writer keeps the version it has.
    Reader reader(error);
    // Only the versions the engine's reader takes: a file of another one would build and then be refused.
    if (!reader.Integer(*pTop, "Version", 46, 47, m_uiVersion)) return false;
    const std::string baseFolder = pcBaseFolder ? pcBaseFolder : "";
    // Chunks go straight into the file (mesh records need their file indices);
    // a failure takes back everything this description added.
    const size_t uiFirst = m_aChunks.size();
    // Keeps the chunks that were in the writer before this call: the erasure starts at uiFirst. It
    // returns false so that the callers can return it directly.
    auto refuse = [&]() {
        m_aChunks.erase(m_aChunks.begin() + static_cast<std::ptrdiff_t>(uiFirst), m_aChunks.end());
        return false;
    };
    // Per chunk added: the element that made it, and whether its parent is the element's <Parent> (an
    // element's other chunks hang under its first).
    std::vector<std::string> aElements;
    // Runs in step with aElements: entry n of both describes chunk uiFirst + n. That holds only if
    // noteElement is called once for each element, after its chunks are in the list.
    std::vector<bool> aParentGiven;
    auto noteElement = [&](const char* pcElement, size_t uiBefore) {
        // An element that added no chunk has no name to look up; the size check avoids reading
        // past the end, and the loop below then records nothing.
        const std::string element = std::string("<") + pcElement + "> \"" +
                                    (uiBefore < m_aChunks.size() ? m_aChunks[uiBefore].m_name : "") + "\"";
        for (size_t k = uiBefore; k < m_aChunks.size(); ++k) {
            aElements.push_back(element);
            aParentGiven.push_back(k == uiBefore);
        }
    };
    for (uint32_t i = 0; i < pTop->GetChildCount(); ++i) {
        const VnAttribute& child = *pTop->GetChild(i);
        const char* pcName = child.GetName().GetCStr();
        // Already read above, so it is passed over wherever it stands among the children.
        if (std::strcmp(pcName, "Version") == 0) continue;
        const size_t uiBefore = m_aChunks.size();
        const bool bNavigation = std::strcmp(pcName, "NavigationMesh") == 0;
        if (bNavigation || std::strcmp(pcName, "CollisionMesh") == 0) {
            // Taken before the call, because the element may have added some chunks before
            // failing. Numbers in messages count from 0 at this description's first chunk, not
            // from the start of the file.
            const size_t uiAt = m_aChunks.size() - uiFirst;
            if (!reader.MeshWithSurfaces(child, baseFolder, bNavigation, *this)) {
                error = "chunk " + std::to_string(uiAt) + ": " + error;
                return refuse();
            }
            noteElement(pcName, uiBefore);
            continue;
        }
        if (std::strcmp(pcName, "Controller") == 0) {
            const size_t uiAt = m_aChunks.size() - uiFirst;
            if (!reader.Controller(child, *this)) {
                error = "chunk " + std::to_string(uiAt) + ": " + error;
                return refuse();
            }
            noteElement(pcName, uiBefore);
            continue;
        }
        const bool bRig = std::strcmp(pcName, "Rig") == 0;
        const bool bAnimation = bRig || std::strcmp(pcName, "AnimStream") == 0;
        // An unknown element is an error, so a misspelt name cannot silently leave a chunk out.
        if (!bAnimation && std::strcmp(pcName, "Chunk") != 0) {
            error = std::string("<") + pcName +
                    "> is not a <Chunk>, <AnimStream>, <Rig>, <Controller>, <CollisionMesh> or <NavigationMesh>";
            return refuse();
        }
        VnVpcWriterChunk chunk;
        if (bAnimation ? !reader.Animation(child, bRig, chunk) : !reader.Chunk(child, baseFolder, chunk)) {
            error = "chunk " + std::to_string(m_aChunks.size() - uiFirst) + ": " + error;
            return refuse();
        }
        // The chunk must be in the list before noteElement runs, which takes the element's name
        // from there.
        m_aChunks.push_back(std::move(chunk));
        noteElement(pcName, uiBefore);
    }
    // The engine refuses a file whose parents loop (a chunk its own ancestor); the <Parent> that closes the
    // loop is named.
    std::vector<size_t> aLoop = FirstParentLoop(m_aChunks);
    // Checked only now because a <Parent> may name a chunk that comes later. The search goes
    // through the loop for a member this description added with a <Parent> of its own, since that
    // is what its writer can change.
    for (size_t k = 0; k < aLoop.size(); ++k) {
        const size_t uiChunk = aLoop[k];
        if (uiChunk < uiFirst || !aParentGiven[uiChunk - uiFirst]) continue;
        // Brings the named chunk to the front so that the printed loop starts with it: for 4, 7, 9
        // and k = 1 the order becomes 7, 9, 4.
        std::rotate(aLoop.begin(), aLoop.begin() + static_cast<std::ptrdiff_t>(k), aLoop.end());
        const std::string parent = std::to_string(m_aChunks[uiChunk].m_iParent);
        // The chunk's own number counts within the description, while the parent is printed as
        // stored, an index into the whole file.
        error = "chunk " + std::to_string(uiChunk - uiFirst) + ": " + aElements[uiChunk - uiFirst] + " <Parent> " +
                parent +
                (aLoop.size() == 1 ? " is the chunk itself"
                                   : " makes the chunk its own ancestor: " + ParentLoopText(aLoop));
        return refuse();
    }
    return true;
} catch (const std::bad_alloc&) {
    error = "the description (" + std::to_string(uiLength) + " bytes) is too large: not enough memory to read it";
    return false;
}
