// VnShaderCache: finds the compiled program of a shader key, and makes, generates and compiles it the first
// time the key is seen.
//
// Programs sit in 50 buckets, one per shader kind and custom flag (key word 0 & 0x7F). A bucket keeps its
// entries in descending order of key word 0, so a bisection finds the run of programs sharing a word 0 and a
// short scan compares the whole keys. A new program goes in front of the older ones with its word 0, and
// released entries are kept for reuse so that steady frames allocate nothing.
//
// The program class is the renderer's; the cache reaches it through VnShaderCacheProgramTraits, whose default
// form expects these members:
//     VnShaderKey m_Key;  uint32_t m_uiCreationNumber;  bool m_bCompiled;
//     int Compile(const void* pBatch, const void* pMaterial, int iFlags);   // nonzero on success
// A failed compile is kept: later lookups of its key answer the same program with m_bCompiled clear, and it is
// not compiled again until the cache is emptied.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/seams/VnShaderServices.h"
#include "render/core/VnShaderProgram.h"
#include "render/materials/VnShaderGenerator.h"
#include "render/materials/VnShaderKey.h"

template <class TProgram>
struct VnShaderCacheProgramTraits
{
    static std::unique_ptr<TProgram> Create() { return std::make_unique<TProgram>(); }
    static void SetKey(TProgram& rProgram, const VnShaderKey& rKey) { rProgram.m_Key = rKey; }
    static const VnShaderKey& GetKey(const TProgram& rProgram) { return rProgram.m_Key; }
    static void SetCreationNumber(TProgram& rProgram, uint32_t uiNumber) { rProgram.m_uiCreationNumber = uiNumber; }
    static void SetCompiled(TProgram& rProgram, bool bCompiled) { rProgram.m_bCompiled = bCompiled; }
    static int Compile(TProgram& rProgram, const void* pBatch, const void* pMaterial)
    {
        return rProgram.Compile(pBatch, pMaterial, 0);
    }
};

template <class TProgram, class TTraits = VnShaderCacheProgramTraits<TProgram>>
class VnTShaderCache
{
public:
    static constexpr uint32_t kBuckets = 50;

    VnTShaderCache() = default;
    virtual ~VnTShaderCache() { RemoveAll(); }
    VnTShaderCache(const VnTShaderCache&) = delete;
    VnTShaderCache& operator=(const VnTShaderCache&) = delete;

    // Clears both counters: creation numbers start again at 0.
    virtual void Reset()
    {
        m_uiProgramCounter = 0;
        m_uiResetCounter = 0;
    }

    // Destroys every program of every bucket (and the entries kept for reuse).
    virtual void RemoveAll()
    {
        for (Bucket& rBucket : m_Buckets) {
            rBucket.m_Sorted.clear();
            rBucket.m_Free.clear();
        }
    }

    // The program of the key, made and compiled when the key is new; null only for a kind above 24. The
    // program may have failed to compile: the caller checks its compiled flag.
    TProgram* GetProgram(const void* pBatch, const VnShaderKey& rKey, const void* pMaterial, int /*iUnused*/ = 0)
    {
        if (rKey.GetKind() > VnShaderKey::kMaxKind) return nullptr;
        Bucket& rBucket = m_Buckets[rKey.GetBucket()];
        const uint32_t uiWord0 = rKey.m_Words[0];
        const size_t uiAt = FindFirstNotGreater(rBucket, uiWord0);
        for (size_t i = uiAt; i < rBucket.m_Sorted.size() && rBucket.m_Sorted[i]->m_Key.m_Words[0] == uiWord0; ++i) {
            Entry& rEntry = *rBucket.m_Sorted[i];
            if (SameKey(rEntry.m_Key, rKey)) return rEntry.m_pProgram.get();
        }

        std::unique_ptr<TProgram> pProgram = TTraits::Create();
        TTraits::SetKey(*pProgram, rKey);
        TTraits::SetCreationNumber(*pProgram, m_uiProgramCounter);
        const bool bCompiled = TTraits::Compile(*pProgram, pBatch, pMaterial) != 0;
        TTraits::SetCompiled(*pProgram, bCompiled);
        // The generator may have rewritten key words while it built the text; the program keeps the real key.
        TTraits::SetKey(*pProgram, rKey);
        TTraits::SetCreationNumber(*pProgram, m_uiProgramCounter);
        ++m_uiProgramCounter;

        std::unique_ptr<Entry> pEntry;
        if (!rBucket.m_Free.empty()) {
            pEntry = std::move(rBucket.m_Free.back());
            rBucket.m_Free.pop_back();
        } else {
            pEntry = std::make_unique<Entry>();
        }
        pEntry->m_Key = rKey;
        pEntry->m_pProgram = std::move(pProgram);
        TProgram* pResult = pEntry->m_pProgram.get();
        // Compile may have added programs (a stand-in for a failed one): search the place again.
        const size_t uiInsertAt = FindFirstNotGreater(rBucket, uiWord0);
        rBucket.m_Sorted.insert(rBucket.m_Sorted.begin() + static_cast<std::ptrdiff_t>(uiInsertAt), std::move(pEntry));
        return pResult;
    }

    uint32_t GetProgramCounter() const { return m_uiProgramCounter; }
    size_t GetProgramCount() const
    {
        size_t uiCount = 0;
        for (const Bucket& rBucket : m_Buckets) uiCount += rBucket.m_Sorted.size();
        return uiCount;
    }

private:
    struct Entry
    {
        std::unique_ptr<TProgram> m_pProgram;
        VnShaderKey m_Key;
    };
    struct Bucket
    {
        std::vector<std::unique_ptr<Entry>> m_Sorted; // descending key word 0 (unsigned)
        std::vector<std::unique_ptr<Entry>> m_Free;
    };

    // The index of the first entry whose word 0 is not greater than uiWord0 (the count when there is none).
    static size_t FindFirstNotGreater(const Bucket& rBucket, uint32_t uiWord0)
    {
        std::ptrdiff_t iLo = -1;
        std::ptrdiff_t iHi = static_cast<std::ptrdiff_t>(rBucket.m_Sorted.size());
        while (iHi - iLo > 1) {
            const std::ptrdiff_t iMid = (iLo + iHi) / 2;
            if (rBucket.m_Sorted[static_cast<size_t>(iMid)]->m_Key.m_Words[0] > uiWord0)
                iLo = iMid;
            else
                iHi = iMid;
        }
        return static_cast<size_t>(iHi);
    }

    // Word 7 (the mesh layout) and the layer words differ most often between keys sharing word 0.
    static bool SameKey(const VnShaderKey& rA, const VnShaderKey& rB)
    {
        static constexpr uint32_t kOrder[VnShaderKey::kWords] = {0, 7, 1, 2, 3, 4, 6, 5};
        for (uint32_t uiWord : kOrder)
            if (rA.m_Words[uiWord] != rB.m_Words[uiWord]) return false;
        return true;
    }

    uint32_t m_uiProgramCounter = 0;
    uint32_t m_uiResetCounter = 0;
    Bucket m_Buckets[kBuckets];
};

// The renderer's programs in the cache: the compiled flag is the program's state word, the creation number its
// program number, and Compile gets the render node the batch draws for.
struct VnShaderProgramCacheTraits
{
    static std::unique_ptr<VnShaderProgram> Create() { return std::make_unique<VnShaderProgram>(); }
    static void SetKey(VnShaderProgram& rProgram, const VnShaderKey& rKey) { rProgram.SetKey(rKey.m_Words); }
    static void SetCreationNumber(VnShaderProgram& rProgram, uint32_t uiNumber) { rProgram.SetProgramNumber(uiNumber); }
    static void SetCompiled(VnShaderProgram& rProgram, bool bCompiled) { rProgram.SetState(bCompiled ? 1 : 0); }
    static int Compile(VnShaderProgram& rProgram, const void* pBatch, const void*)
    {
        return rProgram.Compile(static_cast<VnNodeBase*>(const_cast<void*>(pBatch)), nullptr, nullptr);
    }
};

// The one shader cache of the program. While open it is the Shaders seam's provider: the renderer's programs
// get their text, cache-file names and settings from it.
class VnShaderCache : public VnTShaderCache<VnShaderProgram, VnShaderProgramCacheTraits>, public VnShaderServices
{
public:
    static VnShaderCache& GetInstance();

    // Empties the cache, starts the creation numbers at 0 and installs the seam provider.
    void Open();
    // Destroys every program and takes the provider out.
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // What changes the generated text besides the key (the material manager's switches and shader model).
    void SetGenSettings(const VnShaderGenSettings& rSettings) { m_Settings = rSettings; }
    const VnShaderGenSettings& GetGenSettings() const { return m_Settings; }
    // The applied graphics quality 0..3: it picks the compile profiles and is part of the cache-file names.
    void SetGraphicsQuality(uint32_t uiQuality) { m_uiGraphicsQuality = uiQuality; }
    // Who answers for the debug material's program (the material manager); without one, the untextured
    // 3D program of the built-in list stands in.
    void SetDebugProgramSource(std::function<VnShaderProgram*()> Source) { m_DebugProgram = std::move(Source); }
    // Whether a render node's mesh has interleaved vertices (the mesh code); without one, never.
    void SetInterleavedQuery(std::function<int(VnNodeBase*)> Query) { m_Interleaved = std::move(Query); }

    // The settings a text is generated with: the shader model is held to the profiles' model.
    VnShaderGenSettings TextSettings() const;

    // --- VnShaderServices ---
    VnString GenerateShaderSource(uint32_t uiKind, uint32_t uiVariant, uint32_t uiNumber,
                                  VnShaderProgram* pProgram) override;
    VnString MakeShaderFileName(const uint32_t (&auiKey)[8]) override;
    uint32_t GetGraphicsQuality() override { return m_uiGraphicsQuality; }
    // The generator's settings and the hash of its texts, so that the programs' code files match its own.
    void GetCodeStamp(uint32_t& ruiSettings, uint32_t& ruiTextsHash) override;
    uint32_t GetEnableNormalMaps() override { return m_Settings.m_uiEnableNormalMaps; }
    int HasInterleavedVertices(VnNodeBase* pRenderNode) override
    {
        return m_Interleaved ? m_Interleaved(pRenderNode) : 0;
    }
    VnShaderProgram* GetDebugMaterialProgram() override;

private:
    VnShaderGenSettings m_Settings;
    uint32_t m_uiGraphicsQuality = 2;
    bool m_bOpen = false;
    std::function<VnShaderProgram*()> m_DebugProgram;
    std::function<int(VnNodeBase*)> m_Interleaved;
};
