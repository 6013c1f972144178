// Fuzz target: attribute value texts (the values of workspace, project and
// saved-game records). Any text read into a member of any value kind and
// element count must be stored or refused, never crash or write outside the
// member; what is stored must write out again.
//
// Input: one byte choosing the kind and one the element count (1 to 4), then
// the value text. Run with scripts/fuzz attribute_text [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/VnString.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
// The kinds that have a text form and a plain member (node references and
// tags need a node, C strings and bytes are not read).
constexpr uint32_t kKinds[] = {VN_ATTR_UINT32,  VN_ATTR_INT32,          VN_ATTR_FLOAT,   VN_ATTR_CLASSID,
                               VN_ATTR_STRING,  VN_ATTR_MATRIX44,       VN_ATTR_VECTOR2, VN_ATTR_VECTOR3,
                               VN_ATTR_VECTOR4, VN_ATTR_VECTOR4_DIRECT, VN_ATTR_COLOUR,  VN_ATTR_PATH};

// Room for four elements of the largest kind, with guard bytes after it.
struct alignas(16) Member
{
    uint8_t ab[4 * 64];
    uint8_t abGuard[64];
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    if (size < 2) return 0;
    const uint32_t uiKind = kKinds[data[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
    const int iCount = 1 + data[1] % 4;
    // Text kinds hold one VnString element.
    const bool bString = uiKind == VN_ATTR_STRING || uiKind == VN_ATTR_PATH;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    Member member;
    std::memset(&member, 0x5A, sizeof(member));
    VnString* pString = nullptr;
    void* pMember = member.ab;
    if (bString) pString = new (member.ab) VnString();
    {
        VnAttribute root;
        root.SetMember(&member);
        VnAttribute* pAttribute =
            root.AddChild(VnAttributeDesc("value", VnAttributeType(uiKind, 0u, 0u), pMember, bString ? 1 : iCount));
        VnAttribute value;
        value.SetValueText(VnString(text.c_str()));
        VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&member), *pAttribute, value);
        pAttribute->Bind(&member);
        VnStringStream out("fuzz-out");
        VnAttributeTypeRegistry::WriteValue(out, *pAttribute);
    }
    for (uint8_t b : member.abGuard)
        if (b != 0x5A) std::abort();
    if (pString) pString->~VnString();
    return 0;
}
