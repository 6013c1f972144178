// Fuzz target: the speech and subtitle table (each element's tag a speech id, its text the speaker, "::" and
// the line). Any text must be read or refused with a message, never crash, hang or overrun, nor size the table
// past its largest id however large the ids the file names; each entry is then asked for as the speech
// recordings ask for it.
//
// Input: the table document's text. Run with scripts/fuzz speech_table [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VnXmlDocument document;
    if (!VnFuzzLoadXml(data, size, "fuzz.xml", document)) return 0;
    VnAdventureGame_NarrativeManager narrative;
    narrative.LoadSpeechTable(document.GetRoot());
    const int iSize = narrative.GetSpeechTableSize();
    if (iSize < 0 || iSize > VnAdventureGame_NarrativeManager::LARGEST_SPEECH_ID + 1) std::abort();
    // A table holds no more entries than the document has elements, the rest empty.
    uint32_t uiFilled = 0;
    for (int i = 0; i < iSize; ++i) {
        const char* pcEntry = narrative.GetSpeechEntry(i).GetCStr();
        if (!pcEntry) std::abort();
        if (*pcEntry) ++uiFilled;
    }
    if (uiFilled > document.GetRoot().GetChildCount()) std::abort();
    return 0;
}
