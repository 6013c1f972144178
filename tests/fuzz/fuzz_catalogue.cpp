// Fuzz target: the inventory and collectables catalogues (".VCO", root "CollectablesEditor"). Any text must be
// read or refused (an empty list), never crash, hang or overrun; the entries read are at most the number
// asked for and each has an ID. Both kinds are read from every input.
//
// Input: the catalogue's text. Run with scripts/fuzz catalogue [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnCatalogue.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnXmlDocument document;
    if (!VnFuzzLoadXml(data, size, "fuzz.VCO", document)) return 0;
    for (const char* pcKind : {"Inventory", "Collectables"})
        for (const size_t uiLargest : {size_t{0}, size_t{3}, size_t{256}}) {
            std::vector<VnCatalogueEntry> entries;
            if (!VnReadCatalogue(document.GetRoot(), pcKind, uiLargest, entries)) {
                if (!entries.empty()) std::abort();
                continue;
            }
            if (entries.size() > uiLargest) std::abort();
            for (const VnCatalogueEntry& entry : entries)
                if (!entry.m_id.GetCStr()) std::abort();
        }
    return 0;
}
