// The script machine's host for the targets that run scripts: an application
// with the core, platform, logic and script types (then the target's own), the
// log quiet, and the script clock never paused, stepping by the frame time the
// function gives. Made once, at a target's first input.
#pragma once

#include <initializer_list>

#include "core/VnCoreTypes.h"
#include "logic/VnLogicTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnScriptTypes.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

// The platform's application: the scripts reach it as VnApplication::GetInstance().
class VnFuzzScriptApp : public VnApplication
{};

inline VnFuzzScriptApp* VnFuzzStartScripts(std::initializer_list<void (*)()> moreTypes,
                                           VnLuaScriptManager::FrameTimeFunction pfnFrameTime)
{
    VnFuzzQuietLog();
    auto* pApp = new VnFuzzScriptApp();
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterLogicTypes();
    VnRegisterScriptTypes();
    for (void (*pfnRegister)() : moreTypes) pfnRegister();
    pApp->InstantiateTypes();
    VnLuaScriptManager::SetClockFunctions([] { return false; }, pfnFrameTime);
    return pApp;
}
