/*
 * Describes members of objects as a tree of named attributes and converts their values to and from
 * text through one handler per value kind. An attribute stores the offset of its member from an
 * object's start, so one description serves many objects: Bind turns the offset into an address,
 * and reading adds it to the object it is given. Writing goes from the registry to the handler and
 * into the stream; numeric reads check the whole text before storing any of it. Node references
 * are not set while reading: they are queued as fixups, and a later resolve looks the names up, so
 * it has to run once the named nodes exist.
 */
#include "core/object/VnAttribute.h"

#include <atomic>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/maths/VnMathUtil.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnAttributePathServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnCLocale.h"
#include "core/xml/VnStream.h"

// ---------------------------------------------------------------------------
// Value types

VnAttributeType::VnAttributeType(VnAttributeTypeCode uiCode, uint32_t uiMin, uint32_t uiMax)
    : m_uiCode(uiCode), m_iElementSize(GetElementSizeOfKind(uiCode & VN_ATTR_KIND_MASK)), m_uiMin(uiMin), m_uiMax(uiMax)
{
    // For these three kinds the range passed in is replaced by the fixed one below; the arguments
    // keep their effect only for the other kinds. The limits are held as raw 32-bit patterns
    // whatever the kind, so the signed minimum is stored as 0x80000000 and float limits as their
    // bits.
    switch (uiCode & VN_ATTR_KIND_MASK) {
    case VN_ATTR_UINT32:
        m_uiMin = 0;
        m_uiMax = 0xFFFFFFFFu;
        break;
    case VN_ATTR_INT32:
        m_uiMin = 0x80000000u; // -2147483648
        m_uiMax = 0x7FFFFFFFu;
        break;
    case VN_ATTR_FLOAT:
        // One tenth of the float range, as the editors have always used.
        m_uiMin = VnFloatBits(-3.4028235e37f);
        m_uiMax = VnFloatBits(3.4028235e37f);
        break;
    default:
        break;
    }
}

// Turns the float limits into their bit patterns and delegates, so the kind switch above applies
// here too.
VnAttributeType::VnAttributeType(VnAttributeTypeCode uiCode, float fMin, float fMax)
    : VnAttributeType(uiCode, VnFloatBits(fMin), VnFloatBits(fMax))
{}

// Bytes from one element to the next, or -1 for kinds without a size here, such as strings and
// class ids. A three-component vector still takes 16 bytes, because its fourth float is part of
// the slot.
int VnAttributeType::GetElementSizeOfKind(uint32_t uiKind)
{
    switch (uiKind) {
    case VN_ATTR_UINT32:
    case VN_ATTR_INT32:
    case VN_ATTR_FLOAT:
    case VN_ATTR_COLOUR:
        return 4;
    case VN_ATTR_MATRIX_NOTEXT:
    case VN_ATTR_MATRIX44:
        return 64;
    case VN_ATTR_VECTOR2:
        return 8;
    case VN_ATTR_VECTOR3:
    case VN_ATTR_VECTOR4:
    case VN_ATTR_VECTOR4_DIRECT:
        return 16;
    default:
        return -1;
    }
}

// Meaningful only where the limits were stored as float bits; for an integer kind this
// reinterprets the integer pattern as a float.
float VnAttributeType::GetMinFloat() const { return VnBitsFloat(m_uiMin); }

float VnAttributeType::GetMaxFloat() const { return VnBitsFloat(m_uiMax); }

// ---------------------------------------------------------------------------
// Attributes

VnAttribute::~VnAttribute()
{
    // The attribute owns its children, its binding and the button message in that binding, so
    // deleting the root of a tree frees the whole tree.
    DeleteChildren();
    if (m_pBinding) {
        delete m_pBinding->pButtonMessage;
        delete m_pBinding;
    }
}

const VnArray<VnString>& VnAttribute::GetValueNames() const
{
    // Unbound attributes share this one empty array, so the returned reference is valid without
    // creating a binding just to answer the question.
    static const VnArray<VnString> s_none;
    return m_pBinding ? m_pBinding->valueNames : s_none;
}

// Clamps the bound member to its range and answers 1 when nothing had to change, 0 when something
// did. A custom handler goes before the registry's; a kind with neither counts as in range.
int VnAttribute::Validate()
{
    VnAttributeTypeHandler* pHandler = GetCustomHandler();
    if (!pHandler) pHandler = VnAttributeTypeRegistry::GetInstance().GetHandler(GetKind());
    return pHandler ? pHandler->Clamp(*this) : 1;
}

VnAttribute* VnAttribute::AddChild(const VnAttributeDesc& desc)
{
    // The new child belongs to this attribute; the returned pointer is for further set-up and must
    // not be deleted by the caller.
    VnAttribute* pChild = new VnAttribute();
    pChild->m_name = desc.name;
    Binding& child = pChild->Bound();
    if (desc.type.HasFlag(VN_ATTR_STATIC)) {
        // A static member: its address is absolute and it never goes to files.
        child.iMemberOffset = reinterpret_cast<intptr_t>(desc.pMember);
        // The type is rebuilt to add the transient flag to the code. The range given here lasts
        // only for kinds whose range the constructor does not replace.
        child.type = VnAttributeType(desc.type.GetCode() | VN_ATTR_TRANSIENT, 0, 0x7FFFFFFF);
    } else {
        // Groups and buttons have no member and keep the offset -1 ("none").
        if (desc.pMember) {
            // The offset is measured from this attribute's own member, which therefore has to be
            // the start of the object before children are added. With the object at 0x1000 and the
            // member at 0x1010 the offset is 16.
            child.iMemberOffset = reinterpret_cast<intptr_t>(desc.pMember) - reinterpret_cast<intptr_t>(GetMember());
        }
        child.type = desc.type;
    }
    child.pMember = const_cast<void*>(desc.pMember);
    child.iElementCount = desc.iElementCount;
    child.iBitIndex = desc.iBitIndex;
    child.uiMask = desc.uiMask;
    // SetButtonMessage stores a copy, so the description's message stays with its owner.
    if (desc.pButtonMessage) pChild->SetButtonMessage(desc.pButtonMessage);
    AppendChild(pChild);
    return pChild;
}

// Carries over the name, a non-empty value text, the type, the offset, the member and the element
// count. The source's children are not copied. The copy still points at the source's object until
// Bind is called on it.
VnAttribute* VnAttribute::AddChildCopy(const VnAttribute& source)
{
    VnAttribute* pChild = new VnAttribute();
    pChild->m_name = source.m_name;
    if (!source.m_valueText.IsEmpty()) pChild->m_valueText = source.m_valueText;
    if (source.m_pBinding) {
        Binding& child = pChild->Bound();
        child.type = source.m_pBinding->type;
        child.iMemberOffset = source.m_pBinding->iMemberOffset;
        child.pMember = source.m_pBinding->pMember;
        child.iElementCount = source.m_pBinding->iElementCount;
    }
    AppendChild(pChild);
    return pChild;
}

// Applies a description made for one object to another of the same layout. A source offset of 16
// with a base of 0x2000 gives a child whose member is at 0x2010.
VnAttribute* VnAttribute::AddChildBound(void* pObjectBase, const VnAttribute& source)
{
    VnAttribute* pChild = AddChildCopy(source);
    pChild->Bind(pObjectBase);
    return pChild;
}

// Makes this attribute stand for the described member itself, not for a part of a parent's object.
// The offset of -1 says that no base can lead to it, so for a non-static type ReadValueWith
// refuses it and a later Bind would clear the member.
void VnAttribute::SetFromDesc(const VnAttributeDesc& desc)
{
    m_name = desc.name;
    Binding& binding = Bound();
    binding.type = desc.type;
    binding.pMember = const_cast<void*>(desc.pMember);
    binding.iElementCount = desc.iElementCount;
    binding.iMemberOffset = -1;
}

// Recomputes the address from the stored offset for this attribute only; children keep their
// members and need their own call. Static members ignore the base, since their offset field
// already holds the absolute address.
void VnAttribute::Bind(void* pObjectBase)
{
    // Without a binding there is no offset: the member stays none.
    if (!m_pBinding) return;
    Binding& binding = *m_pBinding;
    if (binding.type.HasFlag(VN_ATTR_STATIC)) {
        binding.pMember = reinterpret_cast<void*>(binding.iMemberOffset);
    } else if (binding.iMemberOffset == -1) {
        binding.pMember = nullptr;
    } else {
        binding.pMember = static_cast<char*>(pObjectBase) + binding.iMemberOffset;
    }
}

// Searches the direct children only, in list order, so with duplicate names the first one added is
// found.
VnAttribute* VnAttribute::FindChild(const VnString& name) const
{
    for (VnAttribute* pChild : m_children) {
        if (pChild->m_name.IsEqual(name)) return pChild;
    }
    return nullptr;
}

// Same search with a plain C string; the comparison is case-sensitive, and a null name finds
// nothing.
VnAttribute* VnAttribute::FindChild(const char* pcName) const
{
    if (!pcName) return nullptr;
    for (VnAttribute* pChild : m_children) {
        if (std::strcmp(pChild->m_name.GetCStr(), pcName) == 0) return pChild;
    }
    return nullptr;
}

// The member has to be a VnString: the kind is not checked before the cast. Without a member the
// call does nothing.
void VnAttribute::SetStringValue(const char* pcText)
{
    if (void* pMember = GetMember()) *static_cast<VnString*>(pMember) = pcText;
}

// Adds a child that has just a tag name, with no type or member set, as needed for trees that hold
// text and not object members.
VnAttribute* VnAttribute::AddElement(const char* pcTag)
{
    VnAttribute* pChild = new VnAttribute();
    pChild->m_name = pcTag;
    AppendChild(pChild);
    return pChild;
}

// Takes ownership, because DeleteChildren deletes what is in the list. The child is not removed
// from an earlier parent, so it must not be in another list, or it would be deleted twice.
void VnAttribute::AppendChild(VnAttribute* pChild)
{
    if (!pChild) return;
    pChild->m_pParent = this;
    m_children.Add(pChild);
}

void VnAttribute::AppendChildren(VnAttribute* const* ppChildren, uint32_t uiCount)
{
    // Reserving first avoids growing the list step by step; null entries are skipped, so fewer
    // than uiCount children may be added.
    ReserveChildren(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (!ppChildren[i]) continue;
        ppChildren[i]->m_pParent = this;
        m_children.Add(ppChildren[i]);
    }
}

void VnAttribute::AdoptChildren(VnAttribute** ppStorage, uint32_t uiCount)
{
    // The given storage takes the place of the list's own, so children already present would no
    // longer be reachable for deletion. Unlike in AppendChildren, null entries are not skipped
    // here: the loop writes through every pointer.
    VN_ASSERT(m_children.IsEmpty());
    for (uint32_t i = 0; i < uiCount; ++i) ppStorage[i]->m_pParent = this;
    m_children.SetExternalStorage(ppStorage, uiCount, uiCount);
}

void VnAttribute::DeleteChildren()
{
    // Recursive, since the destructor of a child calls this again for its own children. The list
    // is emptied afterwards because its pointers no longer lead to anything.
    for (VnAttribute* pChild : m_children) delete pChild;
    m_children.RemoveAll();
}

bool VnAttribute::GetBit() const
{
    void* pMember = GetMember();
    const int iBit = GetBitIndex();
    // A shift by a negative count or by more than 31 is undefined in C++, so such an index reads
    // as a cleared bit. For the word 0x14 and bit 2 the shift gives 5, whose lowest bit is 1: the
    // result is true.
    if (!pMember || iBit < 0 || iBit > 31) return false;
    uint32_t uiWord;
    std::memcpy(&uiWord, pMember, sizeof(uiWord));
    return ((uiWord >> iBit) & 1u) != 0;
}

// Reads the word, changes one bit and writes the word back, with the same checks as GetBit.
// Clearing bit 2 of 0x14 leaves 0x10. The three steps take no lock, so two threads changing bits
// of one word can lose a change.
void VnAttribute::SetBit(bool bValue)
{
    void* pMember = GetMember();
    const int iBit = GetBitIndex();
    if (!pMember || iBit < 0 || iBit > 31) return;
    uint32_t uiWord;
    std::memcpy(&uiWord, pMember, sizeof(uiWord));
    if (bValue) {
        uiWord |= 1u << iBit;
    } else {
        uiWord &= ~(1u << iBit);
    }
    std::memcpy(pMember, &uiWord, sizeof(uiWord));
}

// True only for a single 32-bit integer shown as a bit with an index from 0 to 31. If one
// condition fails, Int32Handler treats the member as whole words, so this test decides both the
// written form and how it is read.
bool VnAttribute::IsBitProperty() const
{
    const uint32_t uiKind = GetKind();
    const int iBit = GetBitIndex();
    return (uiKind == VN_ATTR_UINT32 || uiKind == VN_ATTR_INT32) &&
           GetType().GetPresentation() == VN_ATTR_PRESENT_BIT && iBit >= 0 && iBit <= 31 && GetElementCount() == 1;
}

// Sends a copy, because the target is filled in per press and the stored message serves as a
// template. The answer 1 says that the message was delivered, not what the target did with it.
int VnAttribute::PressButton(VnNodeBase* pTarget) const
{
    const VnMessage* pButton = GetButtonMessage();
    if (!pButton || !pTarget) return 0;
    VnMessage message(*pButton);
    message.SetTarget(pTarget);
    pTarget->OnMessage(message);
    return 1;
}

void VnAttribute::SetButtonMessage(const VnMessage* pMessage)
{
    // Copied before the old one goes: pMessage may be the attribute's own message.
    VnMessage* pCopy = pMessage ? new VnMessage(*pMessage) : nullptr;
    // Clearing the message of an unbound attribute needs no work, and returning here avoids
    // creating a binding just to hold null. With a binding, a null message removes the old one.
    if (!pCopy && !m_pBinding) return;
    Binding& binding = Bound();
    delete binding.pButtonMessage;
    binding.pButtonMessage = pCopy;
}

// ---------------------------------------------------------------------------
// Base handler behaviour

int VnAttributeTypeHandler::Equals(const VnAttribute&, const VnAttribute&) { return 0; }

// Kinds without a range count as in range, so Validate answers 1 for them.
int VnAttributeTypeHandler::Clamp(VnAttribute&) { return 1; }

// ---------------------------------------------------------------------------
// Text scanning. Each parser reads one value the way the matching scanf
// conversion does and answers the position after it, or null when the text
// holds no such value. Blanks are the C locale's white space.

namespace
{

// The C locale's white space, as scanf skips it: unlike XML's blanks
// (VnXmlIsBlank) it includes vertical tab and form feed.
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Stops at the terminating zero too, since that is not a blank; the result may therefore point at
// the end of the text.
const char* SkipBlanks(const char* pc)
{
    while (IsCSpace(*pc)) ++pc;
    return pc;
}

// The terminating zero also gives -1, which is what ends the digit loops at the end of the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%08x": blanks, then at most eight characters of sign, "0x" and hex digits.
const char* ParseHex32(const char* pc, uint32_t& uiOut)
{
    pc = SkipBlanks(pc);
    // The sign and the "0x" use up part of the width, as in scanf. "0x1234567" therefore reads as
    // 0x123456 and leaves "7" for the next element.
    int iWidth = 8;
    bool bNegative = false;
    if ((*pc == '+' || *pc == '-') && iWidth > 0) {
        bNegative = *pc == '-';
        ++pc;
        --iWidth;
    }
    // The prefix is skipped only when a hex digit follows it and the width has room for that
    // digit. Otherwise the "0" is read as a value of its own and parsing stops at the "x".
    if (iWidth >= 3 && pc[0] == '0' && (pc[1] == 'x' || pc[1] == 'X') && HexDigit(pc[2]) >= 0) {
        pc += 2;
        iWidth -= 2;
    }
    uint32_t uiValue = 0;
    int iDigits = 0;
    // At most eight digits are taken, which fill 32 bits exactly, so the shift never loses a
    // digit. "100000000" gives 0x10000000 and leaves the last "0" unread.
    while (iWidth > 0 && HexDigit(*pc) >= 0) {
        uiValue = (uiValue << 4) | static_cast<uint32_t>(HexDigit(*pc));
        ++pc;
        --iWidth;
        ++iDigits;
    }
    if (iDigits == 0) return nullptr;
    // Unsigned negation wraps, so "-1" gives 0xFFFFFFFF, the bit pattern of the signed value -1.
    uiOut = bNegative ? (0u - uiValue) : uiValue;
    return pc;
}

// "%02x": blanks, then one or two hex digits.
const char* ParseHexByte(const char* pc, uint8_t& ucOut)
{
    // Because it stops after two digits, bytes written without gaps can be read by repeated calls:
    // "ff80" gives 0xff, then 0x80. A lone digit is accepted, so "f" gives 0x0f.
    pc = SkipBlanks(pc);
    if (HexDigit(*pc) < 0) return nullptr;
    uint32_t uiValue = static_cast<uint32_t>(HexDigit(*pc++));
    if (HexDigit(*pc) >= 0) uiValue = (uiValue << 4) | static_cast<uint32_t>(HexDigit(*pc++));
    ucOut = static_cast<uint8_t>(uiValue);
    return pc;
}

// "%f": blanks, then a float in the C locale.
const char* ParseFloat(const char* pc, float& fOut)
{
    const char* pcEnd = nullptr;
    if (!VnParseFloatC(pc, fOut, &pcEnd)) return nullptr;
    return pcEnd;
}

// Where element i of a member lies.
void* ElementAt(void* pBase, int i, size_t uiStride)
{
    // The index is widened before the multiplication, so the byte offset is computed in size_t and
    // not in int.
    return static_cast<char*>(pBase) + static_cast<size_t>(i) * uiStride;
}

void ReportUnparsable(const VnAttribute& attribute, const VnAttribute& text, const char* pcWhat)
{
    // The text is cut to 200 characters, so that a long damaged value does not flood the log.
    VnLog("Attribute \"%s\": value text \"%.200s\" is not %s; the old value is kept", attribute.GetName().GetCStr(),
          text.GetValueText().GetCStr(), pcWhat);
}

// The numeric kinds' read: the whole text is parsed once as a check, then
// again into the member, so a value that does not parse keeps every element
// of the old one.
template <typename ParseFn>
int ReadAllOrNothing(const VnAttribute& attribute, const VnAttribute& text, void* pDestination, const char* pcWhat,
                     ParseFn parse)
{
    // The parse callback must accept a null destination as "check only" and give the same verdict
    // both times. It stops after the attribute's element count, so text after the last element is
    // ignored. Three floats with text for only two leave all three unchanged.
    const char* pcText = text.GetValueText().GetCStr();
    if (!parse(attribute, pcText, nullptr)) {
        ReportUnparsable(attribute, text, pcWhat);
        return 0;
    }
    parse(attribute, pcText, pDestination);
    return 1;
}

// Writes one piece of text formatted in the C locale.
void WriteC(VnStream& stream, const char* pcFormat, ...) VN_PRINTF_FORMAT(2, 3);
void WriteC(VnStream& stream, const char* pcFormat, ...)
{
    // Formatted here first and then passed through "%s", so the stream receives finished text and
    // the decimal point does not depend on the process locale. An empty or failed result writes
    // nothing.
    VnString text;
    va_list args;
    va_start(args, pcFormat);
    const int iLength = VnFormatC(text, pcFormat, args);
    va_end(args);
    if (iLength > 0) stream.Printf("%s", text.GetCStr());
}

// ---------------------------------------------------------------------------
// Handlers. Numeric kinds parse every element first and store only when the
// whole text parsed, so a damaged value never half-overwrites a member.

// Kind 1: bytes as hex, not read.
class BytesHandler : public VnAttributeTypeHandler
{
public:
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        const uint8_t* pBytes = static_cast<const uint8_t*>(attribute.GetMember());
        if (!pBytes) return;
        // Two digits and a blank per byte: 0x0a and 0xff become "0a ff ".
        for (int i = 0; i < attribute.GetElementCount(); ++i) stream.Printf("%02x ", pBytes[i]);
    }
    int ReadText(const VnAttribute&, const VnAttribute&, void*, const VnAttributeReadContext&) override { return 0; }
};

// Kind 2: a C string held by a char pointer, not read. Kind 20 writes the same way.
class CStringHandler : public VnAttributeTypeHandler
{
public:
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        // The member is itself a char pointer, so there is one more level to follow, and either
        // level may be null; in both cases nothing is written.
        const char* pcText = *static_cast<char* const*>(attribute.GetMember());
        if (pcText) stream.Printf("%s", pcText);
    }
    int ReadText(const VnAttribute&, const VnAttribute&, void*, const VnAttributeReadContext&) override { return 0; }
};

// Kind 20: written as kind 2, read through the owner's SetTag.
class TagHandler : public CStringHandler
{
public:
    // The destination is ignored: the tag goes through SetTag so that the node itself handles the
    // change. Only the node form of ReadValue fills in the owner; the plain-object form and
    // ParseText do not, so a tag read through them is refused.
    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void*,
                 const VnAttributeReadContext& context) override
    {
        if (!context.pOwner) {
            VnLog("Attribute \"%s\": a tag can only be set on a node", attribute.GetName().GetCStr());
            return 0;
        }
        context.pOwner->SetTag(text.GetValueText().GetCStr());
        return 1;
    }
};

// Kinds 5 and 6: 32-bit words as "%08x " of (value AND mask).
class Int32Handler : public VnAttributeTypeHandler
{
public:
    // The sign matters only to Clamp; reading and writing treat both kinds as the same 32-bit
    // pattern.
    explicit Int32Handler(bool bSigned) : m_bSigned(bSigned) {}

    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        if (attribute.IsBitProperty()) {
            // Only the named bit: the word's other bits belong to other switches.
            stream.Printf("%08x ", attribute.GetBit() ? 1u : 0u);
            return;
        }
        // The mask hides bits from the text: 0x12345678 with the mask 0x0000ffff is written as
        // "00005678 ". Copying with memcpy needs no particular alignment of the member.
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            uint32_t uiValue;
            std::memcpy(&uiValue, ElementAt(attribute.GetMember(), i, 4), 4);
            stream.Printf("%08x ", uiValue & attribute.GetMask());
        }
    }

    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        if (attribute.IsBitProperty()) {
            // A switch sets or clears its one bit (any value but 0 sets it); the
            // rest of the flags word keeps what the file's other switches gave it.
            uint32_t uiValue = 0;
            if (!ParseHex32(text.GetValueText().GetCStr(), uiValue)) {
                ReportUnparsable(attribute, text, "hexadecimal");
                return 0;
            }
            // The word is fetched from the destination object, not from the attribute's own
            // member, which may belong to another object. With 0x14 in the word, a value of 1 for
            // bit 0 stores 0x15.
            uint32_t uiWord;
            std::memcpy(&uiWord, pDestination, 4);
            const uint32_t uiBit = 1u << attribute.GetBitIndex();
            uiWord = uiValue != 0 ? (uiWord | uiBit) : (uiWord & ~uiBit);
            std::memcpy(pDestination, &uiWord, 4);
            return 1;
        }
        return ReadAllOrNothing(
            attribute, text, pDestination, "hexadecimal",
            [this](const VnAttribute& a, const char* pc, void* pTo) { return this->Parse(a, pc, pTo); });
    }

    // Compares as many elements as the first attribute has, so the other must have at least that
    // many. A missing member on either side counts as not equal.
    int Equals(const VnAttribute& attribute, const VnAttribute& other) override
    {
        if (!attribute.GetMember() || !other.GetMember()) return 0;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            if (std::memcmp(ElementAt(attribute.GetMember(), i, 4), ElementAt(other.GetMember(), i, 4), 4) != 0) {
                return 0;
            }
        }
        return 1;
    }

    int Clamp(VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return 1;
        const VnAttributeType& type = attribute.GetType();
        int iInRange = 1;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            void* pElement = ElementAt(attribute.GetMember(), i, 4);
            uint32_t uiValue;
            std::memcpy(&uiValue, pElement, 4);
            uint32_t uiNew = uiValue;
            // The same bits order differently with and without a sign. Compared as unsigned, the
            // value 5 would lie below the signed minimum 0x80000000 and be replaced by it.
            if (m_bSigned) {
                const int32_t iValue = static_cast<int32_t>(uiValue);
                if (iValue < type.GetMinInt()) uiNew = type.m_uiMin;
                if (iValue > type.GetMaxInt()) uiNew = type.m_uiMax;
            } else {
                if (uiValue < type.m_uiMin) uiNew = type.m_uiMin;
                if (uiValue > type.m_uiMax) uiNew = type.m_uiMax;
            }
            // Memory is written only when the value changes; one corrected element is enough to
            // make the result 0.
            if (uiNew != uiValue) {
                std::memcpy(pElement, &uiNew, 4);
                iInRange = 0;
            }
        }
        return iInRange;
    }

private:
    // A null destination means check only. Blanks between elements are optional for full-width
    // values, since ParseHex32 stops after eight characters.
    static bool Parse(const VnAttribute& attribute, const char* pc, void* pDestination)
    {
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            uint32_t uiValue = 0;
            pc = ParseHex32(pc, uiValue);
            if (!pc) return false;
            if (pDestination) std::memcpy(ElementAt(pDestination, i, 4), &uiValue, 4);
        }
        return true;
    }

    bool m_bSigned;
};

// Float kinds: kind 7 (one float), 13 (sixteen), 14 (two), 15 (three of a
// 16-byte element), 16 and 17 (four).
class FloatHandler : public VnAttributeTypeHandler
{
public:
    // The component count must not exceed 16, the size of the local buffers used for reading and
    // writing. The stride is separate because three-component vectors are 12 bytes of data in
    // 16-byte slots.
    FloatHandler(uint32_t uiKind, int iComponents, size_t uiStride)
        : m_uiKind(uiKind), m_iComponents(iComponents), m_uiStride(uiStride)
    {}

    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            float af[16];
            std::memcpy(af, ElementAt(attribute.GetMember(), i, m_uiStride), sizeof(float) * m_iComponents);
            switch (m_uiKind) {
            case VN_ATTR_FLOAT:
                // "%f" keeps six decimals, so a value such as 0.0000001 is written as 0.000000 and
                // reads back as zero.
                WriteC(stream, "%f ", af[0]);
                break;
            case VN_ATTR_MATRIX44:
                for (int r = 0; r < 4; ++r) {
                    // One row per call with a blank at its end, so the sixteen numbers form one
                    // flat list and also stay apart from the next matrix.
                    WriteC(stream, "%f %f %f %f ", af[4 * r], af[4 * r + 1], af[4 * r + 2], af[4 * r + 3]);
                }
                break;
            case VN_ATTR_VECTOR2:
                // Elements are separated by a blank so that they read back;
                // a single element is written exactly as before.
                if (i > 0) stream.Printf(" ");
                WriteC(stream, "%f %f", af[0], af[1]);
                break;
            case VN_ATTR_VECTOR3:
                if (i > 0) stream.Printf(" ");
                WriteC(stream, "%f %f %f", af[0], af[1], af[2]);
                break;
            default:
                if (i > 0) stream.Printf(" ");
                WriteC(stream, "%f %f %f %f", af[0], af[1], af[2], af[3]);
                break;
            }
        }
    }

    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        return ReadAllOrNothing(
            attribute, text, pDestination, m_iComponents == 1 ? "a number" : "a list of numbers",
            [this](const VnAttribute& a, const char* pc, void* pTo) { return this->Parse(a, pc, pTo); });
    }

    int Clamp(VnAttribute& attribute) override
    {
        // Only single floats have a range; vectors and matrices report 1 untouched.
        if (m_uiKind != VN_ATTR_FLOAT || !attribute.GetMember()) return 1;
        const float fMin = attribute.GetType().GetMinFloat();
        const float fMax = attribute.GetType().GetMaxFloat();
        int iInRange = 1;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            void* pElement = ElementAt(attribute.GetMember(), i, 4);
            float fValue;
            std::memcpy(&fValue, pElement, 4);
            float fNew = fValue;
            if (fValue < fMin) fNew = fMin;
            if (fValue > fMax) fNew = fMax;
            // A NaN passes both limit tests unchanged but is unequal to itself, so it keeps its
            // value and the result is 0.
            if (fNew != fValue) {
                std::memcpy(pElement, &fNew, 4);
                iInRange = 0;
            }
        }
        return iInRange;
    }

private:
    bool Parse(const VnAttribute& attribute, const char* pc, void* pDestination) const
    {
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            // Collected here first, so an element is stored only after its components have all
            // parsed.
            float af[16];
            for (int c = 0; c < m_iComponents; ++c) {
                pc = ParseFloat(pc, af[c]);
                if (!pc) return false;
            }
            // Kind 15 leaves w as it was: only x, y and z are stored.
            if (pDestination) {
                std::memcpy(ElementAt(pDestination, i, m_uiStride), af, sizeof(float) * m_iComponents);
            }
        }
        return true;
    }

    uint32_t m_uiKind;
    int m_iComponents;
    size_t m_uiStride;
};

// Kind 9: four characters in memory order; elements 16 bytes apart (signatures).
class ClassIdHandler : public VnAttributeTypeHandler
{
public:
    // GetElementSizeOfKind answers -1 for this kind, so the distance between elements is fixed
    // here; only the first four bytes of each slot are read or written.
    static constexpr size_t STRIDE = 16;

    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            const unsigned char* pc = static_cast<const unsigned char*>(ElementAt(attribute.GetMember(), i, STRIDE));
            stream.Printf("%c%c%c%c ", pc[0], pc[1], pc[2], pc[3]);
        }
    }

    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        return ReadAllOrNothing(
            attribute, text, pDestination, "a four-character class id",
            [this](const VnAttribute& a, const char* pc, void* pTo) { return this->Parse(a, pc, pTo); });
    }

private:
    // "%c%c%c%c ": four characters as they are, then blanks.
    static bool Parse(const VnAttribute& attribute, const char* pc, void* pDestination)
    {
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            for (int c = 0; c < 4; ++c) {
                // Checked character by character, so a text that ends early is refused before
                // anything past its terminating zero is read. "ABCD EFG" with two elements fails
                // at the last character.
                if (!pc[c]) return false;
            }
            if (pDestination) std::memcpy(ElementAt(pDestination, i, STRIDE), pc, 4);
            pc = SkipBlanks(pc + 4);
        }
        return true;
    }
};

// Kind 11: a VnString, the whole text.
class StringHandler : public VnAttributeTypeHandler
{
public:
    // The element count is not looked at: the member is one string, and its text is written
    // without a trailing blank.
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        stream.Printf("%s", static_cast<const VnString*>(attribute.GetMember())->GetCStr());
    }
    int ReadText(const VnAttribute&, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        *static_cast<VnString*>(pDestination) = text.GetValueText();
        return 1;
    }
};

// Kind 19: a file path, written relative to the loaded file with '/', read back absolute.
class PathHandler : public VnAttributeTypeHandler
{
public:
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        const VnString& path = *static_cast<const VnString*>(attribute.GetMember());
        VnString relative = path;
        VnString made;
        // When no relative form can be made, the path is written as it is.
        if (VnSeams::AttributePaths().MakeRelativePath(path.GetCStr(), made)) relative = made;
        VnString slashed = relative;
        if (!slashed.IsEmpty()) {
            // The characters are changed in place, so the string needs its own copy first; strings
            // sharing the buffer, such as the member itself, must keep their backslashes.
            slashed.MakeUnique();
            char* pc = slashed.GetBuffer(slashed.GetLength());
            for (; *pc; ++pc) {
                if (*pc == '\\') *pc = '/';
            }
        }
        stream.Printf("%s", slashed.GetCStr());
    }
    int ReadText(const VnAttribute&, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        VnString& member = *static_cast<VnString*>(pDestination);
        VnString absolute;
        // The counterpart of writing: when the seam cannot make an absolute path, the text is
        // stored unchanged and the read still counts as done.
        if (VnSeams::AttributePaths().MakeAbsolutePath(text.GetValueText().GetCStr(), absolute)) {
            member = absolute;
        } else {
            member = text.GetValueText();
        }
        return 1;
    }
};

// Kind 18: a colour word written high byte first.
class ColourHandler : public VnAttributeTypeHandler
{
public:
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            const uint8_t* pb = static_cast<const uint8_t*>(ElementAt(attribute.GetMember(), i, 4));
            // Memory bytes 11 22 33 44 are written as "44332211 ", which on a little-endian
            // machine is the word in its usual hex form.
            stream.Printf("%02x%02x%02x%02x ", pb[3], pb[2], pb[1], pb[0]);
        }
    }
    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext&) override
    {
        return ReadAllOrNothing(
            attribute, text, pDestination, "a colour",
            [this](const VnAttribute& a, const char* pc, void* pTo) { return this->Parse(a, pc, pTo); });
    }

private:
    static bool Parse(const VnAttribute& attribute, const char* pc, void* pDestination)
    {
        for (int i = 0; i < attribute.GetElementCount(); ++i) {
            uint8_t ab[4];
            for (int b = 0; b < 4; ++b) {
                pc = ParseHexByte(pc, ab[b]);
                if (!pc) return false;
            }
            if (pDestination) {
                uint8_t* pOut = static_cast<uint8_t*>(ElementAt(pDestination, i, 4));
                // Reverses the order used in writing: the first byte of the text goes to the
                // highest address, so "44332211" puts 11 22 33 44 back into memory.
                pOut[3] = ab[0];
                pOut[2] = ab[1];
                pOut[1] = ab[2];
                pOut[0] = ab[3];
            }
        }
        return true;
    }
};

// Kind 22: a counted node reference, written by name and resolved after loading.
class NodeRefHandler : public VnAttributeTypeHandler
{
public:
    void WriteText(VnStream& stream, const VnAttribute& attribute) override
    {
        if (!attribute.GetMember()) return;
        const VnNodeBase* pNode = static_cast<const VnNodeRef*>(attribute.GetMember())->Get();
        // An empty reference is written as "null". Reading gives that word no special treatment:
        // it is queued and looked up like a node name.
        stream.Printf("%s", pNode ? pNode->GetNameOrNoName() : "null");
    }
    int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                 const VnAttributeReadContext& context) override
    {
        // A reference that holds one kind of node names that type as its one value name.
        const VnArray<VnString>& accept = attribute.GetValueNames();
        const char* pcAccept = accept.IsEmpty() ? nullptr : accept[0].GetCStr();
        // A loader may pass its own list to resolve just its own references; without one the fixup
        // goes to the registry's shared list. The answer 1 means queued, not found.
        VnNodeRefFixupList& list =
            context.pFixups ? *context.pFixups : VnAttributeTypeRegistry::GetInstance().GetFixups();
        list.Add(text.GetValueText(), context.pOwner, pDestination, pcAccept);
        return 1;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Node-reference fixups

VnNodeRefFixup::VnNodeRefFixup(const VnString& name, VnNodeBase* pOwner, void* pDestination, const char* pcAcceptType)
    : m_name(name), m_pOwner(pOwner), m_acceptType(pcAcceptType ? pcAcceptType : "")
{
    // The counted reference keeps the owner alive until the fixup is dropped, so the offset into
    // it stays usable. Without an owner the address is kept as it is, and the caller must keep
    // that memory valid until the resolve.
    if (pOwner) {
        pOwner->AddRef();
        m_iOffset = reinterpret_cast<intptr_t>(pDestination) - reinterpret_cast<intptr_t>(pOwner);
    } else {
        m_iOffset = reinterpret_cast<intptr_t>(pDestination);
    }
}

VnNodeRefFixup::VnNodeRefFixup(const VnNodeRefFixup& other)
    : m_name(other.m_name), m_pOwner(other.m_pOwner), m_iOffset(other.m_iOffset), m_acceptType(other.m_acceptType)
{
    // Each copy releases its owner in its own destructor, so each needs its own reference.
    if (m_pOwner) m_pOwner->AddRef();
}

VnNodeRefFixup& VnNodeRefFixup::operator=(const VnNodeRefFixup& other)
{
    if (this != &other) {
        // The new owner is referenced before the old one is released, since both may be the same
        // node held by this last reference. The release comes at the end, when the fixup already
        // has its new values, because it may destroy a node and run other code.
        if (other.m_pOwner) other.m_pOwner->AddRef();
        VnNodeBase* pOld = m_pOwner;
        m_name = other.m_name;
        m_pOwner = other.m_pOwner;
        m_iOffset = other.m_iOffset;
        m_acceptType = other.m_acceptType;
        if (pOld) pOld->ReleaseRef();
    }
    return *this;
}

VnNodeRefFixup::~VnNodeRefFixup()
{
    // The field is cleared before the release, so code run by the node's destruction does not find
    // a half-destroyed fixup still naming an owner.
    VnNodeBase* pOwner = m_pOwner;
    m_pOwner = nullptr;
    if (pOwner) pOwner->ReleaseRef();
}

void VnNodeRefFixup::Resolve() const
{
    void* pDestination;
    if (m_pOwner) {
        if (m_pOwner->GetExtFlags() & VN_EF_PENDING_DELETE) return; // the owner is on its way out
        pDestination = reinterpret_cast<char*>(m_pOwner) + m_iOffset;
    } else {
        pDestination = reinterpret_cast<void*>(m_iOffset);
    }
    if (!pDestination) return;
    VnNodeRef found;
    VnApplicationBase* pApplication = VnGetApplication();
    // When no application exists or no node has the name, the result stays empty and is still
    // stored below, so an unresolved name clears whatever the reference held.
    if (pApplication) pApplication->FindNodeByName(found, m_name.GetCStr());
    if (found && !m_acceptType.IsEmpty() && !found->IsKindOfName(m_acceptType.GetCStr())) {
        // A typed reference never holds a node of another type.
        VnLog("Node reference \"%s\" of \"%s\" names a node that is not a %s: left unset", m_name.GetCStr(),
              m_pOwner ? m_pOwner->GetNameOrNoName() : "(object)", m_acceptType.GetCStr());
        found = nullptr;
    }
    *static_cast<VnNodeRef*>(pDestination) = found;
}

VnNodeRefFixupList::VnNodeRefFixupList() : m_fixups(1) {}

VnNodeRefFixupList::~VnNodeRefFixupList() { Clear(); }

void VnNodeRefFixupList::Add(const VnString& name, VnNodeBase* pOwner, void* pDestination, const char* pcAcceptType)
{
    // Built before the lock is taken, so copying the strings does not prolong the spin lock. Being
    // declared first, it is also destroyed after the guard, and its release of the owner runs
    // unlocked.
    VnNodeRefFixup fixup(name, pOwner, pDestination, pcAcceptType);
    VnSpinLockGuard guard(m_uiLock);
    m_fixups.Add(fixup);
}

void VnNodeRefFixupList::Resolve()
{
    // Taken out under the lock and resolved without it: the finds take the
    // managers' locks, and fixups added meanwhile wait for the next resolve.
    Vn_TArray<VnNodeRefFixup> taken(1);
    {
        VnSpinLockGuard guard(m_uiLock);
        taken = std::move(m_fixups);
        // A fresh array is assigned so that the list is in a known empty state after the move,
        // ready for the next Add.
        m_fixups = Vn_TArray<VnNodeRefFixup>(1);
    }
    // Resolved in the order of adding, so if two fixups name the same destination, the later one
    // decides. The owners' references are released when the local array goes at the end.
    for (const VnNodeRefFixup& fixup : taken) fixup.Resolve();
}

// Drops the pending fixups without resolving them. They are destroyed with the local array after
// the lock is free, because releasing an owner can destroy a node, and code run by that may need
// this list's lock.
void VnNodeRefFixupList::Clear()
{
    Vn_TArray<VnNodeRefFixup> taken(1);
    {
        VnSpinLockGuard guard(m_uiLock);
        taken = std::move(m_fixups);
        m_fixups = Vn_TArray<VnNodeRefFixup>(1);
    }
}

uint32_t VnNodeRefFixupList::GetCount() const
{
    // The count is exact only while the lock is held; another thread may have added or taken
    // fixups by the time the caller uses it.
    VnSpinLockGuard guard(m_uiLock);
    return m_fixups.GetCount();
}

// ---------------------------------------------------------------------------
// Registry

VnAttributeTypeRegistry& VnAttributeTypeRegistry::GetInstance()
{
    // Built on first use, so static initialisers in other files can call it without depending on
    // the order of initialisation.
    static VnAttributeTypeRegistry s_registry;
    return s_registry;
}

VnAttributeTypeRegistry::VnAttributeTypeRegistry()
{
    // Kinds that get no handler below, such as matrices without text, stay null; callers take that
    // as "no text form" and skip the value. A new kind with text needs an entry here.
    for (uint32_t i = 0; i < VN_ATTR_KIND_COUNT; ++i) m_apHandlers[i] = nullptr;
    m_apHandlers[VN_ATTR_BYTES] = new BytesHandler();
    m_apHandlers[VN_ATTR_CSTRING] = new CStringHandler();
    m_apHandlers[VN_ATTR_UINT32] = new Int32Handler(false);
    m_apHandlers[VN_ATTR_INT32] = new Int32Handler(true);
    // The arguments are the kind, the number of floats per element and the bytes from one element
    // to the next; the last two must match the member's layout, because raw memory is copied with
    // them.
    m_apHandlers[VN_ATTR_FLOAT] = new FloatHandler(VN_ATTR_FLOAT, 1, 4);
    m_apHandlers[VN_ATTR_CLASSID] = new ClassIdHandler();
    m_apHandlers[VN_ATTR_STRING] = new StringHandler();
    m_apHandlers[VN_ATTR_MATRIX44] = new FloatHandler(VN_ATTR_MATRIX44, 16, 64);
    m_apHandlers[VN_ATTR_VECTOR2] = new FloatHandler(VN_ATTR_VECTOR2, 2, 8);
    m_apHandlers[VN_ATTR_VECTOR3] = new FloatHandler(VN_ATTR_VECTOR3, 3, 16);
    m_apHandlers[VN_ATTR_VECTOR4] = new FloatHandler(VN_ATTR_VECTOR4, 4, 16);
    m_apHandlers[VN_ATTR_VECTOR4_DIRECT] = new FloatHandler(VN_ATTR_VECTOR4_DIRECT, 4, 16);
    m_apHandlers[VN_ATTR_COLOUR] = new ColourHandler();
    m_apHandlers[VN_ATTR_PATH] = new PathHandler();
    m_apHandlers[VN_ATTR_TAG] = new TagHandler();
    m_apHandlers[VN_ATTR_NODEREF] = new NodeRefHandler();
}

VnAttributeTypeRegistry::~VnAttributeTypeRegistry()
{
    m_fixups.Clear();
    for (uint32_t i = 0; i < VN_ATTR_KIND_COUNT; ++i) {
        delete m_apHandlers[i];
        m_apHandlers[i] = nullptr;
    }
}

VnAttributeTypeHandler* VnAttributeTypeRegistry::GetHandler(uint32_t uiKind) const
{
    // The bound is checked because a kind taken from a type code can be larger than the table.
    return uiKind < VN_ATTR_KIND_COUNT ? m_apHandlers[uiKind] : nullptr;
}

void VnAttributeTypeRegistry::WriteValue(VnStream& stream, const VnAttribute& attribute)
{
    // An element count of -1 marks an attribute without a value, so nothing is written for it.
    // Otherwise a custom handler goes before the registry's.
    if (attribute.GetElementCount() == -1) return;
    VnAttributeTypeHandler* pHandler = attribute.GetCustomHandler();
    if (!pHandler) pHandler = GetInstance().GetHandler(attribute.GetKind());
    if (pHandler) pHandler->WriteText(stream, attribute);
}

int VnAttributeTypeRegistry::ReadValueWith(const VnAttribute& attribute, const VnAttribute& text,
                                           const VnAttributeReadContext& context)
{
    // The destination is worked out from the offset and the object in the context, not from the
    // attribute's member. One set of attributes can thus be read into many objects without binding
    // it again.
    VnAttributeTypeHandler* pHandler = GetInstance().GetHandler(attribute.GetKind());
    if (!pHandler) return 0;
    void* pDestination;
    if (attribute.GetType().HasFlag(VN_ATTR_STATIC)) {
        // For static members the offset field holds the address itself, so they can be read
        // without an object.
        pDestination = reinterpret_cast<void*>(attribute.GetMemberOffset());
    } else if (attribute.GetMemberOffset() == -1 || !context.pObjectBase) {
        return 0; // nothing to read into
    } else {
        pDestination = static_cast<char*>(context.pObjectBase) + attribute.GetMemberOffset();
    }
    if (!pDestination) return 0;
    return pHandler->ReadText(attribute, text, pDestination, context);
}

int VnAttributeTypeRegistry::ReadValue(void* pObjectBase, const VnAttribute& attribute, const VnAttribute& text,
                                       VnNodeRefFixupList* pFixups)
{
    // No owner is set for a plain object, so tags are refused and node references are queued with
    // an absolute address; the object has to stay in place until they are resolved.
    VnAttributeReadContext context;
    context.pObjectBase = pObjectBase;
    context.pFixups = pFixups;
    return ReadValueWith(attribute, text, context);
}

int VnAttributeTypeRegistry::ReadValue(VnNodeBase* pNode, const VnAttribute& attribute, const VnAttribute& text,
                                       VnNodeRefFixupList* pFixups)
{
    VnAttributeReadContext context;
    context.pObjectBase = pNode;
    // Naming the node as owner lets tags go through SetTag and lets queued references hold the
    // node until they are resolved.
    context.pOwner = pNode;
    context.pFixups = pFixups;
    return ReadValueWith(attribute, text, context);
}

// Of the built-in handlers only the 32-bit integer one compares values; the others inherit the
// answer 0. Callers must therefore take 0 as "not known to be equal", not as "different".
int VnAttributeTypeRegistry::Equals(const VnAttribute& attribute, const VnAttribute& other)
{
    if (attribute.GetKind() == VN_ATTR_NONE) return 0;
    VnAttributeTypeHandler* pHandler = GetInstance().GetHandler(attribute.GetKind());
    return pHandler ? pHandler->Equals(attribute, other) : 0;
}

int VnAttributeTypeRegistry::ParseText(const char* pcText, void* pDestination, uint32_t uiKind)
{
    VnAttributeTypeHandler* pHandler = GetInstance().GetHandler(uiKind);
    if (!pHandler || !pDestination) return 0;
    // Wraps the destination and the text in two temporary attributes, so that a lone value goes
    // through the same handler as a member. "ff" read as an unsigned integer stores 0x000000ff.
    // The destination must have the type that the kind implies, as nothing here can check it.
    VnAttribute attribute;
    attribute.SetType(VnAttributeType(uiKind, 0u, 0u));
    attribute.SetElementCount(1);
    attribute.SetMember(pDestination);
    attribute.SetMemberOffset(0);
    VnAttribute text;
    text.SetValueText(pcText);
    text.SetElementCount(1);
    VnAttributeReadContext context;
    context.pObjectBase = pDestination;
    return pHandler->ReadText(attribute, text, pDestination, context);
}

// Resolves the shared list only; fixups collected in a list that a caller passed in wait for that
// list's own Resolve.
void VnAttributeTypeRegistry::ResolveNodeReferences() { GetInstance().m_fixups.Resolve(); }
