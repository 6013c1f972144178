// Attributes: every engine class describes its persistent and editable members
// as a tree of VnAttribute records (name, value type, offset in the object,
// element count). The same record is an element of an XML document: the tag is
// the attribute's name and the element's text its value text.
//
// The global VnAttributeTypeRegistry holds one text converter per value kind.
// The value texts are a file format (workspaces and projects are made of them):
// numbers are always written and read in the "C" locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/VnBase.h"
#include "core/containers/VnArray.h"
#include "core/containers/VnString.h"
#include "core/containers/Vn_TArray.h"
#include "core/memory/VnSpinLock.h"

class VnStream;
class VnMessage;
class VnNodeBase;
class VnAttribute;
class VnNodeRefFixupList;

// Type code: bits 0-7 the value kind, the bits above are flags.
using VnAttributeTypeCode = uint32_t;

// Value kinds (bits 0-7 of a type code).
enum VnAttributeKind : uint32_t
{
    VN_ATTR_NONE = 0,            // group or button: no member
    VN_ATTR_BYTES = 1,           // bytes, written as hex, not read
    VN_ATTR_CSTRING = 2,         // a char pointer, written, not read
    VN_ATTR_UINT32 = 5,          // unsigned 32-bit, "%08x " of (value AND mask)
    VN_ATTR_INT32 = 6,           // signed 32-bit, written as kind 5
    VN_ATTR_FLOAT = 7,           // float, "%f "
    VN_ATTR_CLASSID = 9,         // four-character class id, elements 16 bytes apart
    VN_ATTR_STRING = 11,         // VnString
    VN_ATTR_MATRIX_NOTEXT = 12,  // 64-byte matrix without a text form
    VN_ATTR_MATRIX44 = 13,       // 4x4 floats
    VN_ATTR_VECTOR2 = 14,        // two floats
    VN_ATTR_VECTOR3 = 15,        // three floats in a 16-byte element (w untouched)
    VN_ATTR_VECTOR4 = 16,        // four floats
    VN_ATTR_VECTOR4_DIRECT = 17, // four floats read straight into the element
    VN_ATTR_COLOUR = 18,         // 32-bit colour, "aarrggbb" high byte first
    VN_ATTR_PATH = 19,           // file path (VnString), written relative
    VN_ATTR_TAG = 20,            // text held by a char pointer, set through SetTag
    VN_ATTR_NODEREF = 22,        // counted node reference (VnNodeRef), resolved by name
    VN_ATTR_KIND_COUNT = 23,
};

// Flags above the kind.
constexpr uint32_t VN_ATTR_KIND_MASK = 0x000000FFu;
// Presentation (bits 8-15), for the editor.
constexpr uint32_t VN_ATTR_PRESENT_MASK = 0x0000FF00u;
constexpr uint32_t VN_ATTR_PRESENT_COLOUR = 0x00000200u;    // edited as a colour
constexpr uint32_t VN_ATTR_PRESENT_EDITOR_3 = 0x00000300u;  // the property editor's own (the material layers' alphas)
constexpr uint32_t VN_ATTR_PRESENT_BIT = 0x00000400u;       // a one-bit switch view of a word
constexpr uint32_t VN_ATTR_PRESENT_COLOUR4 = 0x00000500u;   // four floats edited as a colour
constexpr uint32_t VN_ATTR_PRESENT_ENUM = 0x00000700u;      // an enumeration with value names
constexpr uint32_t VN_ATTR_PRESENT_GROUP = 0x00000900u;     // a heading without value
constexpr uint32_t VN_ATTR_PRESENT_EDITOR_10 = 0x00000A00u; // the property editor's own (volumes, radii, delays)
constexpr uint32_t VN_ATTR_TRANSIENT = 0x00010000u;         // not written to files
constexpr uint32_t VN_ATTR_HIDDEN = 0x00020000u;            // written to files but not shown
constexpr uint32_t VN_ATTR_READONLY = 0x00040000u;          // shown, not editable
constexpr uint32_t VN_ATTR_EDITOR_BIT20 = 0x00100000u;      // a display flag kept for the property editor
constexpr uint32_t VN_ATTR_STATE = 0x00400000u;             // saved with the node's state (saved games)
constexpr uint32_t VN_ATTR_STATIC = 0x00800000u;            // static member: the address is absolute
constexpr uint32_t VN_ATTR_EDITOR_BIT25 = 0x02000000u;      // a display flag kept for the property editor

// A value type: the code, editor step and scale, the element size and limits.
class VnAttributeType
{
public:
    VnAttributeType() = default;
    // Limits as raw 32-bit words (integer kinds); kinds 5, 6 and 7 get fixed limits.
    VnAttributeType(VnAttributeTypeCode uiCode, uint32_t uiMin, uint32_t uiMax);
    VnAttributeType(VnAttributeTypeCode uiCode, int32_t iMin = 0, int32_t iMax = 0)
        : VnAttributeType(uiCode, static_cast<uint32_t>(iMin), static_cast<uint32_t>(iMax))
    {}
    // Limits as floats (float kinds).
    VnAttributeType(VnAttributeTypeCode uiCode, float fMin, float fMax);
    VnAttributeType(VnAttributeTypeCode uiCode, double dMin, double dMax)
        : VnAttributeType(uiCode, static_cast<float>(dMin), static_cast<float>(dMax))
    {}

    // Fixed element size of a kind, or -1 when the kind has none.
    static int GetElementSizeOfKind(uint32_t uiKind);

    VnAttributeTypeCode GetCode() const { return m_uiCode; }
    uint32_t GetKind() const { return m_uiCode & VN_ATTR_KIND_MASK; }
    uint32_t GetPresentation() const { return m_uiCode & VN_ATTR_PRESENT_MASK; }
    bool HasFlag(uint32_t uiFlag) const { return (m_uiCode & uiFlag) != 0; }
    void SetCode(VnAttributeTypeCode uiCode) { m_uiCode = uiCode; }

    uint32_t m_uiCode = 0;
    uint32_t m_uiFlags = 0;
    float m_fStep = 0.1f;
    float m_fScale = 1.0f;
    int32_t m_iElementSize = 0;
    uint32_t m_uiMin = 0; // integer or float bits by kind
    uint32_t m_uiMax = 0;

    int32_t GetMinInt() const { return static_cast<int32_t>(m_uiMin); }
    int32_t GetMaxInt() const { return static_cast<int32_t>(m_uiMax); }
    float GetMinFloat() const;
    float GetMaxFloat() const;
};

// The type of an attribute that binds no member (an XML element's).
inline constexpr VnAttributeType VN_ATTR_UNBOUND_TYPE{};

// What a class passes to AddChild for one member.
struct VnAttributeDesc
{
    VnAttributeDesc() = default;
    VnAttributeDesc(const char* pcName, const VnAttributeType& type, const void* pMember, int iElementCount = 1,
                    int iBitIndex = -1, uint32_t uiMask = 0xFFFFFFFFu, const VnMessage* pButtonMessage = nullptr)
        : name(pcName), type(type), pMember(pMember), iElementCount(iElementCount), iBitIndex(iBitIndex),
          uiMask(uiMask), pButtonMessage(pButtonMessage)
    {}

    VnString name;
    VnAttributeType type;
    const void* pMember = nullptr;
    int iElementCount = 1;
    int iBitIndex = -1;
    uint32_t uiMask = 0xFFFFFFFFu;
    const VnMessage* pButtonMessage = nullptr; // copied when given
};

// How a value is read: the object whose member is read and, for node
// references, where the deferred look-up goes.
struct VnAttributeReadContext
{
    void* pObjectBase = nullptr;           // the object the attribute is bound to
    VnNodeBase* pOwner = nullptr;          // the same object when it is a node, else null
    VnNodeRefFixupList* pFixups = nullptr; // null: the registry's shared list
};

class VnAttributeTypeHandler;

class VnAttribute
{
public:
    VnAttribute() : m_children(1) {}
    virtual ~VnAttribute();

    VnAttribute(const VnAttribute&) = delete;
    VnAttribute& operator=(const VnAttribute&) = delete;

    // Clamps the bound value through the custom handler, else the kind's handler.
    // 1 when the value was already valid.
    virtual int Validate();

    // Declaration: a child for the member the descriptor names; its offset is
    // the member's address minus this attribute's (the prototype's base).
    VnAttribute* AddChild(const VnAttributeDesc& desc);
    // A child copying name, value text, type, offset, address and element count.
    VnAttribute* AddChildCopy(const VnAttribute& source);
    // The same, bound to pObjectBase.
    VnAttribute* AddChildBound(void* pObjectBase, const VnAttribute& source);
    // Writes this element and its subtree as saved XML documents lay them out;
    // 1 when written, 0 when it cannot be written faithfully or a write failed.
    int WriteXml(VnStream& stream) const;
    void SetFromDesc(const VnAttributeDesc& desc);
    // Member address = object base + offset (the stored address for static members).
    void Bind(void* pObjectBase);
    // The first child with that name (case-sensitive), or null.
    VnAttribute* FindChild(const VnString& name) const;
    VnAttribute* FindChild(const char* pcName) const;
    // Assigns the text to the VnString at the member address.
    void SetStringValue(const char* pcText);

    // XML element use: a child with a tag and no member.
    VnAttribute* AddElement(const char* pcTag);
    // Deletes every child.
    void DeleteChildren();

    // Bit views: the bit of the 32-bit word at the member address.
    bool GetBit() const;
    void SetBit(bool bValue);
    // A switch that names one bit of a 32-bit flags word (a bit presentation
    // with a bit index): files hold its value as 0 or 1, never the whole word.
    bool IsBitProperty() const;

    // Editor buttons: sends a copy of the button message to the node; 0 when the
    // attribute has no button message.
    int PressButton(VnNodeBase* pTarget) const;

    const VnString& GetName() const { return m_name; }
    void SetName(const VnString& name) { m_name = name; }
    void SetName(const char* pcName) { m_name = pcName; }
    VnString& GetNameRef() { return m_name; }
    const VnString& GetValueText() const { return m_valueText; }
    void SetValueText(const VnString& text) { m_valueText = text; }
    void SetValueText(const char* pcText) { m_valueText = pcText; }
    VnString& GetValueTextRef() { return m_valueText; }

    VnAttribute* GetParent() const { return m_pParent; }
    uint32_t GetChildCount() const { return m_children.GetCount(); }
    VnAttribute* GetChild(uint32_t i) const { return m_children[i]; }
    // Appends an existing attribute as a child (takes ownership).
    void AppendChild(VnAttribute* pChild);
    // Makes room for uiCount more children at once, so that appending that
    // many (a reader that has gathered them) grows the list once.
    void ReserveChildren(uint32_t uiCount) { m_children.SetCapacity(m_children.GetCount() + uiCount); }
    // Appends uiCount existing attributes at once (takes ownership).
    void AppendChildren(VnAttribute* const* ppChildren, uint32_t uiCount);
    // Takes uiCount attributes as its children, their pointers kept in
    // ppStorage as they are: storage that the caller keeps until this
    // attribute is deleted (a loaded document's lists). Only for an attribute
    // without children; a later append copies the list out first.
    void AdoptChildren(VnAttribute** ppStorage, uint32_t uiCount);
    // The same for children whose parent was already set to this attribute
    // as each was made (SetParentAhead): the list is only copied from
    // ppChildren into ppStorage. Inline: a loaded document hangs every list of
    // children here.
    void AdoptChildrenParentedAhead(VnAttribute** ppStorage, VnAttribute* const* ppChildren, uint32_t uiCount)
    {
        VN_ASSERT(m_children.IsEmpty());
        std::memcpy(ppStorage, ppChildren, uiCount * sizeof(VnAttribute*));
        m_children.SetExternalStorage(ppStorage, uiCount, uiCount);
    }

    void* GetMember() const { return m_pBinding ? m_pBinding->pMember : nullptr; }
    void SetMember(void* pMember) { Bound().pMember = pMember; }
    intptr_t GetMemberOffset() const { return m_pBinding ? m_pBinding->iMemberOffset : -1; }
    void SetMemberOffset(intptr_t iOffset) { Bound().iMemberOffset = iOffset; }
    const VnAttributeType& GetType() const { return m_pBinding ? m_pBinding->type : VN_ATTR_UNBOUND_TYPE; }
    VnAttributeType& GetType() { return Bound().type; }
    void SetType(const VnAttributeType& type) { Bound().type = type; }
    uint32_t GetKind() const { return m_pBinding ? m_pBinding->type.GetKind() : VN_ATTR_NONE; }
    int GetElementCount() const { return m_pBinding ? m_pBinding->iElementCount : -1; }
    void SetElementCount(int iCount) { Bound().iElementCount = iCount; }
    int GetBitIndex() const { return m_pBinding ? m_pBinding->iBitIndex : -1; }
    void SetBitIndex(int iBit) { Bound().iBitIndex = iBit; }
    uint32_t GetMask() const { return m_pBinding ? m_pBinding->uiMask : 0xFFFFFFFFu; }
    void SetMask(uint32_t uiMask) { Bound().uiMask = uiMask; }
    VnAttributeTypeHandler* GetCustomHandler() const { return m_pBinding ? m_pBinding->pCustomHandler : nullptr; }
    void SetCustomHandler(VnAttributeTypeHandler* pHandler) { Bound().pCustomHandler = pHandler; }
    const VnMessage* GetButtonMessage() const { return m_pBinding ? m_pBinding->pButtonMessage : nullptr; }
    void SetButtonMessage(const VnMessage* pMessage);
    // Names of an enumeration's values.
    VnArray<VnString>& GetValueNames() { return Bound().valueNames; }
    const VnArray<VnString>& GetValueNames() const;

protected:
    // For attributes made for a known parent (a loaded document's elements):
    // the parent is set while the attribute is still cache-hot, and
    // AdoptChildrenParentedAhead hangs it later without touching it again.
    void SetParentAhead(VnAttribute* pParent) { m_pParent = pParent; }

private:
    // What ties an attribute to a member and describes its value. Declared
    // attributes have one; an XML element has none until something sets one
    // of these (a loaded document holds many elements and no members).
    struct Binding
    {
        void* pMember = nullptr;
        VnArray<VnString> valueNames{0, 8};
        VnAttributeType type;
        VnAttributeTypeHandler* pCustomHandler = nullptr; // not owned
        intptr_t iMemberOffset = -1;
        int iElementCount = -1;
        int iBitIndex = -1;
        uint32_t uiMask = 0xFFFFFFFFu;
        VnMessage* pButtonMessage = nullptr; // owned
    };
    // The binding, made on first use.
    Binding& Bound()
    {
        if (!m_pBinding) m_pBinding = new Binding();
        return *m_pBinding;
    }

    VnAttribute* m_pParent = nullptr;
    Vn_TArray<VnAttribute*> m_children;
    VnString m_name;
    VnString m_valueText;
    Binding* m_pBinding = nullptr; // owned
};

// Text converter of one value kind.
class VnAttributeTypeHandler
{
public:
    virtual ~VnAttributeTypeHandler() = default;
    // Writes the bound value's text.
    virtual void WriteText(VnStream& stream, const VnAttribute& attribute) = 0;
    // Parses the text attribute's value text into the destination. An unparsable
    // text leaves the destination unchanged; answers 1 when the value was stored.
    virtual int ReadText(const VnAttribute& attribute, const VnAttribute& text, void* pDestination,
                         const VnAttributeReadContext& context) = 0;
    // 1 when both attributes' bound values are equal (only integer kinds compare).
    virtual int Equals(const VnAttribute& attribute, const VnAttribute& other);
    // Brings the bound value into the type's limits; 1 when it already was.
    virtual int Clamp(VnAttribute& attribute);
};

// A node reference read from text, waiting for the node it names to exist.
// The owner is held counted so the resolve never writes into a destroyed node.
class VnNodeRefFixup
{
public:
    VnNodeRefFixup() = default;
    // pcAcceptType: the type name the found node must be kind of (null: any node).
    VnNodeRefFixup(const VnString& name, VnNodeBase* pOwner, void* pDestination, const char* pcAcceptType = nullptr);
    VnNodeRefFixup(const VnNodeRefFixup& other);
    VnNodeRefFixup& operator=(const VnNodeRefFixup& other);
    ~VnNodeRefFixup();

    // Finds the node by name through the application and assigns it, counted,
    // to the destination (null when no node has that name, or, logged, when it
    // is not of the accepted type). Skipped when the owner is being deleted.
    void Resolve() const;

    const VnString& GetName() const { return m_name; }
    VnNodeBase* GetOwner() const { return m_pOwner; }

private:
    VnString m_name;
    VnNodeBase* m_pOwner = nullptr; // counted; null for objects that are not nodes
    intptr_t m_iOffset = 0;         // destination relative to the owner, or its address without one
    VnString m_acceptType;          // empty: any node
};

// Pending fixups of one load. Locked, so the shared list can serve the loader
// thread and the main thread; a load that keeps its own list resolves it alone.
class VnNodeRefFixupList
{
public:
    VnNodeRefFixupList();
    ~VnNodeRefFixupList();

    VnNodeRefFixupList(const VnNodeRefFixupList&) = delete;
    VnNodeRefFixupList& operator=(const VnNodeRefFixupList&) = delete;

    void Add(const VnString& name, VnNodeBase* pOwner, void* pDestination, const char* pcAcceptType = nullptr);
    // Resolves every fixup in the order added, then empties the list.
    void Resolve();
    // Drops every fixup without resolving.
    void Clear();
    uint32_t GetCount() const;

private:
    Vn_TArray<VnNodeRefFixup> m_fixups;
    mutable VnSpinLockWord m_uiLock{0};
};

class VnAttributeTypeRegistry
{
public:
    // The one registry (built on first use).
    static VnAttributeTypeRegistry& GetInstance();

    // Nothing when the element count is -1; else the custom handler's or the kind's WriteText.
    static void WriteValue(VnStream& stream, const VnAttribute& attribute);
    // Parses the text attribute's value text into object base + member offset.
    // A node as object base becomes the owner of deferred node references.
    static int ReadValue(void* pObjectBase, const VnAttribute& attribute, const VnAttribute& text,
                         VnNodeRefFixupList* pFixups = nullptr);
    static int ReadValue(VnNodeBase* pNode, const VnAttribute& attribute, const VnAttribute& text,
                         VnNodeRefFixupList* pFixups = nullptr);
    // The kind's Equals; 0 for kind 0 or a kind without handler.
    static int Equals(const VnAttribute& attribute, const VnAttribute& other);
    // Parses one value of the kind from the text into the destination; 1 when stored.
    static int ParseText(const char* pcText, void* pDestination, uint32_t uiKind);
    // Resolves the shared list's fixups (after a workspace or saved game loaded).
    static void ResolveNodeReferences();

    VnAttributeTypeHandler* GetHandler(uint32_t uiKind) const;
    VnNodeRefFixupList& GetFixups() { return m_fixups; }

    ~VnAttributeTypeRegistry();

private:
    VnAttributeTypeRegistry();
    VnAttributeTypeRegistry(const VnAttributeTypeRegistry&) = delete;
    VnAttributeTypeRegistry& operator=(const VnAttributeTypeRegistry&) = delete;

    static int ReadValueWith(const VnAttribute& attribute, const VnAttribute& text,
                             const VnAttributeReadContext& context);

    VnAttributeTypeHandler* m_apHandlers[VN_ATTR_KIND_COUNT]; // owned; null for kinds without text
    VnNodeRefFixupList m_fixups;
};
