// The presets the game's "-User" switch chooses from.
#pragma once

#include "core/containers/VnString.h"

// A user preset that "-User" selects by name.
class UserPreset
{
public:
    explicit UserPreset(const char* pcName) : m_name(pcName) {}
    virtual ~UserPreset() = default;
    virtual void Apply() {}
    VnString m_name;
};
