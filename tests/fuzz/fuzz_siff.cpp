// Fuzz target: UI-tool packages. Any .dat and .rel bytes must install or be
// refused whole with a message, never crash, hang or read outside the files;
// everything a package that installs registers must be found again and read
// within its files, and its scenes must come to life, animate and go.
//
// Input: the .dat file's length (4 bytes, little-endian, taken modulo what
// follows), the .dat bytes, then the .rel bytes. Seeds in tests/fuzz/seeds/siff
// are packages of vn_siff_writer. Run with scripts/fuzz siff [SECONDS].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/SiffText.h"
#include "host/os/VnHostLog.h"
#include "tests/fuzz/VnFuzzQuietLog.h"
#include "tests/fuzz/VnFuzzSiffBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bOnce = VnFuzzSiffHandlers();
    (void)s_bOnce;
    if (size < 4) return 0;
    const size_t uiDat = SiffRead32(data) % (size - 4 + 1);
    auto package = std::make_unique<SiffPackage>("fuzz");
    package->m_files[SIFF_DAT] = VnFuzzSiffBlock(data + 4, uiDat);
    package->m_files[SIFF_REL] = VnFuzzSiffBlock(data + 4 + uiDat, size - 4 - uiDat);
    const uint8_t* pBegin = package->m_files[SIFF_DAT].data.get();
    const uint8_t* pEnd = pBegin + uiDat;
    auto inside = [&](const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        if (n && (q < pBegin || q + n > pEnd)) std::abort();
    };
    if (!SiffPackageLoader::Install(package.get())) std::abort();
    if (package->IsRefused() == package->IsRegistered()) std::abort();
    for (const auto& chunk : package->GetChunks()) {
        // Lookups skip chunks whose header counts no record.
        const bool bListed = package->IsRegistered() && chunk->uiCount >= 1;
        for (const SiffObjectRecord& o : chunk->aObjects) {
            if (bListed && !package->FindObjectRecord(o.uiNameHash)) std::abort();
            inside(o.pDefinition, 8);
            for (uint32_t i = 0; i < o.uiChildCount; ++i) inside(o.pChildren + 4 * i, 4);
        }
        for (const SiffTrackRecord& t : chunk->aTracks) {
            if (package->m_pTracks == chunk->aTracks.data() && !package->FindTrack(t.uiId)) std::abort();
            inside(t.pKeyFrames, size_t(t.usKeyFrameCount) * 40);
        }
        for (const SiffTextEntry& t : chunk->aTexts) {
            const char* pc = package->FindText(t.uiHash);
            if (bListed && !pc) std::abort();
            if (pc) inside(pc, std::strlen(pc) + 1);
        }
        for (const SiffSceneRecord& s : chunk->aScenes) inside(s.pObjects, size_t(s.uiObjectCount) * 4);
        for (const SiffFontRecord& f : chunk->aFonts) {
            if (bListed && !SiffFindFont(f.uiHash)) std::abort();
            SiffGlyph g;
            f.FindGlyph('A', g);
            f.FindGlyph(0xFFFF, g);
            f.Kerning('A', 'V');
            // Every text of the package measured and wrapped in every font.
            for (const auto& other : package->GetChunks())
                for (const SiffTextEntry& t : other->aTexts) {
                    uint16_t aus[256], ausWrapped[256];
                    SiffDecodeUtf8(aus, 256, t.pcText);
                    SiffMeasureWidestLine(&f, aus);
                    SiffWrapText(&f, aus, ausWrapped, 256, float(t.uiHash % 200));
                    size_t n = 0;
                    while (ausWrapped[n]) ++n;
                    if (n >= 256) std::abort();
                }
        }
        for (const PtexPage& p : chunk->ptex.aPages) inside(p.pImage, 128);
    }
    // Every scene comes to life, plays a few steps and goes.
    for (const auto& chunk : package->GetChunks())
        for (const SiffSceneRecord& s : chunk->aScenes) {
            SceneManager& scenes = SceneManager::GetInstance();
            if (!scenes.InstantiateScene(s.uiId, true, 0)) continue;
            for (uint32_t i = 0; i < s.uiObjectCount && i < 8; ++i)
                if (CObjectEntry* p = ToolFindObjectByHash(s.ObjectHash(i))) p->SetAnimRange(0, 3, 6, i & 1, 2, true);
            for (int i = 0; i < 8; ++i) {
                scenes.Update();
                scenes.Render();
            }
            scenes.UnloadScene(s.uiId);
        }
    SiffPackageLoader::Release(package);
    if (ObjectManager::GetInstance().GetCount() != 0 || SiffUpdateList().pFirst) std::abort();
    return 0;
}
