// Fuzz target: the circuit game's catalogue ("data.xml") through the engine's
// XML reader. Any text must read or be refused with a message, never crash,
// hang or overrun; every type kept has a size on the grid.
//
// Input: the document's text. Run with scripts/fuzz circuit_catalogue [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/minigames/CircuitData.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnFuzzQuietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    VnXmlDocument document;
    VnStringStream stream(VnString(text.c_str()), "data.xml");
    document.Load(&stream);
    std::vector<CircuitComponent> types{CircuitEmptyType()};
    CircuitReadCatalogue(document.GetRoot(), "data.xml", types);
    for (size_t i = 1; i < types.size(); ++i) {
        const CircuitComponent& c = types[i];
        if (c.m_iWidth < 1 || c.m_iWidth > CIRCUIT_GRID_COLUMNS || c.m_iHeight < 1 || c.m_iHeight > CIRCUIT_GRID_ROWS)
            std::abort();
        if (c.m_iKind < CIRCUIT_BLOCKADE || c.m_iKind > CIRCUIT_BUZZER) std::abort();
    }
    return 0;
}
