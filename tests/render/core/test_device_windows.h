// A window the window manager makes, as the device window it is: the render core's tests set its target, present
// window or viewport through it.
#pragma once

#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "render/core/VnWindowManager.h"

// A new window of the manager, held by ref; null, and a failure, when it is not a device window.
inline VnDeviceWindowNode* VnTestNewDeviceWindow(VnWindowManager& manager, VnNodeRef& ref)
{
    manager.NewWindow(ref);
    auto* pWindow = dynamic_cast<VnDeviceWindowNode*>(ref.Get());
    EXPECT_NE(pWindow, nullptr);
    return pWindow;
}
