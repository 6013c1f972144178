// What loading workspaces, projects and node files needs of the renderer: the
// window manager's default window, where node files named by records put the
// scenes they create, and the window manager's list of windows, which window
// instances read from records join. With none installed records still load:
// such scenes and windows are made but attached to nothing.
#pragma once

class VnNodeBase;

class VnLoadServices
{
public:
    virtual ~VnLoadServices() = default;
    // The window manager's default window instance, or null.
    virtual VnNodeBase* GetDefaultWindow() { return nullptr; }
    // A window instance read from a record takes the camera named
    // "VnDefaultCamera" and joins the window manager's windows.
    virtual void AddLoadedWindow(VnNodeBase*) {}
};
