// The program's start-up as main() makes it, for the tests that run the program whole: the types registered, the
// application made with the program's seams installed and (when asked) its front end, the data folder set and
// StartUp given its command line. Going, it shuts a started program down, drops the front end, the application and
// the types, in that order, as the program's own end does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "game/ui/menus/VnFrontEnd.h"

// The switches that give the window its size and keep it a window.
inline std::string VnTestWindowSwitches(uint32_t uiWidth, uint32_t uiHeight)
{
    return "-resx " + std::to_string(uiWidth) + " -resy " + std::to_string(uiHeight) + " -fullscreen false";
}

class VnTestProgramStart
{
public:
    enum FrontEnd
    {
        NO_FRONT_END,
        WITH_FRONT_END
    };
    explicit VnTestProgramStart(FrontEnd eFrontEnd)
    {
        VnRegisterAllTypes();
        m_pApplication = std::make_unique<Halvix_Application>();
        VnInstallSeams(*m_pApplication);
        if (eFrontEnd == WITH_FRONT_END) m_pFrontEnd = VnInstallFrontEnd(*m_pApplication);
    }
    ~VnTestProgramStart()
    {
        Shutdown();
        m_pFrontEnd.reset();
        m_pApplication.reset();
        VnTypeRecord::DestroyAll();
    }
    VnTestProgramStart(const VnTestProgramStart&) = delete;
    VnTestProgramStart& operator=(const VnTestProgramStart&) = delete;

    // Set what must be set before the start (SetCheckSeams, SetQuitWhenStartFails) on App() first. 1 when it started.
    int StartUp(const std::string& dataFolder, const std::string& commandLine)
    {
        m_pApplication->SetBaseFolder(dataFolder.c_str());
        const int iStarted = m_pApplication->StartUp(nullptr, commandLine.c_str());
        m_bStarted = iStarted == 1;
        return iStarted;
    }
    // The program's end where the test wants it (before what it made after the start goes); once.
    void Shutdown()
    {
        if (!m_bStarted) return;
        m_bStarted = false;
        m_pApplication->Shutdown();
    }

    bool IsStarted() const { return m_bStarted; }
    Halvix_Application& App() { return *m_pApplication; }
    // Null without the front end.
    VnFrontEnd* FrontEnd() { return m_pFrontEnd.get(); }

private:
    std::unique_ptr<Halvix_Application> m_pApplication;
    std::unique_ptr<VnFrontEnd> m_pFrontEnd;
    bool m_bStarted = false;
};
