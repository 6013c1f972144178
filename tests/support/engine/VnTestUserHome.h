// The user's folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME) pointed at a temporary
// folder while the object lives, so that settings, profiles and saves written
// by a test never touch the real home; the previous values come back after.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

class VnTestUserHome
{
public:
    VnTestUserHome() : m_folder("vn_user_home")
    {
        Keep("XDG_DATA_HOME", m_data, m_bHadData);
        Keep("XDG_CONFIG_HOME", m_config, m_bHadConfig);
        ::setenv("XDG_DATA_HOME", m_folder.P("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_folder.P("config").c_str(), 1);
    }
    ~VnTestUserHome()
    {
        Restore("XDG_DATA_HOME", m_data, m_bHadData);
        Restore("XDG_CONFIG_HOME", m_config, m_bHadConfig);
    }
    VnTestUserHome(const VnTestUserHome&) = delete;
    VnTestUserHome& operator=(const VnTestUserHome&) = delete;

    // The game's folder in the local data: "<home>/data/Corvane/".
    std::string GameFolder() const { return m_folder.P("data/Corvane/"); }
    const std::string& Path() const { return m_folder.Path(); }
    // Writes the game's settings document with a display size (and quality), so
    // that a started program renders at the size a test or benchmark expects.
    bool WriteDisplaySettings(unsigned uiWidth, unsigned uiHeight, int iQuality = 3) const
    {
        std::error_code error;
        std::filesystem::create_directories(GameFolder(), error);
        std::ofstream out(GameFolder() + "settings.xml", std::ios::binary);
        out << "<Corvane_Settings><m_uiWidth>" << uiWidth << "</m_uiWidth><m_uiHeight>" << uiHeight
            << "</m_uiHeight><m_uiGraphicsQuality>" << iQuality << "</m_uiGraphicsQuality></Corvane_Settings>\n";
        return static_cast<bool>(out);
    }

private:
    static void Keep(const char* pcName, std::string& value, bool& bHad)
    {
        const char* pc = std::getenv(pcName);
        bHad = pc != nullptr;
        if (pc) value = pc;
    }
    static void Restore(const char* pcName, const std::string& value, bool bHad)
    {
        if (bHad)
            ::setenv(pcName, value.c_str(), 1);
        else
            ::unsetenv(pcName);
    }

    VnTestTempFolder m_folder;
    std::string m_data, m_config;
    bool m_bHadData = false, m_bHadConfig = false;
};
