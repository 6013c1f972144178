// The fragment side of the shader generator: the buffers that collect the code of one token, and the entry
// that runs a named generator over a template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/materials/VnShaderGenerator.h"

// The code collected for one token. It starts as a single space, so that a token nobody writes expands to " ".
// Appends that would pass the capacity are refused and remembered; the run that owns the buffer then fails
// instead of producing a cut text.
class VnShaderFragment
{
public:
    static constexpr size_t kSmall = 1024;
    static constexpr size_t kMedium = 4096;
    static constexpr size_t kLarge = 51200;

    explicit VnShaderFragment(size_t uiCapacity = kMedium) : m_uiCapacity(uiCapacity) { Reset(); }
    virtual ~VnShaderFragment() = default;

    // Appends a zero-terminated text; false (and nothing appended) when it would not fit.
    virtual bool Append(const char* pcText);
    // Formats (at most the 50 KB formatting buffer) and appends.
    bool AppendF(const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));

    void Reset()
    {
        m_sText.assign(1, ' ');
        m_bOverflow = false;
    }
    void SetCapacity(size_t uiCapacity) { m_uiCapacity = uiCapacity; }
    const char* Text() const { return m_sText.c_str(); }
    size_t Length() const { return m_sText.size(); }
    bool Overflowed() const { return m_bOverflow; }

private:
    std::string m_sText;
    size_t m_uiCapacity;
    bool m_bOverflow = false;
};

// Runs the generator named pcGenerator ("copy", "uber", "land", "forced per-pixel", "refraction", "water",
// "car paint", "projector", "projection paint") over the template: the generated text (without header) goes
// to rsOut and the constant-usage word to ruiUsage. False (logged) when the key asks for more than the
// fragment tables, the constant layout or the buffers hold.
bool VnShaderRunGenerator(const char* pcGenerator, const char* pcTemplate, const VnShaderKey& rKey,
                          const VnShaderGenSettings& rSettings, std::string& rsOut, uint32_t& ruiUsage,
                          size_t uiExpansionLimit);
