// Fuzz target: the engine's XML reader. Any text must load into a tree or be
// refused with a message, never crash, hang or overrun; a tree that loads and
// that the writer says it can write must write and load again.
//
// Input: the document's text. Run with scripts/fuzz xml [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/containers/VnString.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzXml.h"

namespace
{
// Element names and texts of two trees, in order.
void Flatten(const VnAttribute& element, std::string& out)
{
    out += element.GetName().GetCStr();
    out += '\x01';
    out += element.GetValueText().GetCStr();
    out += '\x02';
    for (uint32_t i = 0; i < element.GetChildCount(); ++i) Flatten(*element.GetChild(i), out);
    out += '\x03';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnXmlDocument document;
    if (!VnFuzzLoadXml(data, size, "fuzz.xml", document)) return 0;
    if (!VnXmlDocument::CanWrite(document.GetRoot())) return 0;
    VnStringStream out("fuzz-out.xml");
    if (document.Save(&out) != 1) std::abort();
    VnXmlDocument again;
    VnStringStream back(out.GetText(), "fuzz-out.xml");
    if (again.Load(&back) != 1) std::abort();
    std::string a, b;
    Flatten(document.GetRoot(), a);
    Flatten(again.GetRoot(), b);
    if (a != b) std::abort();
    return 0;
}
