#pragma once
// The mouse cursor over the main window.

struct SDL_Window;

// Raises (bShow) or lowers the cursor's display count and shows the cursor
// while the count is not negative; returns the new count. The count starts at 0.
int VnHostShowCursor(bool bShow);
// Hides the cursor over the client area regardless of the count (a null
// cursor), or gives the count back its say.
void VnHostSetCursorHidden(bool bHidden);
// Keeps the cursor inside the window (or releases it).
void VnHostClipCursor(SDL_Window* pWindow, bool bClip);
// Keeps reporting the mouse to the focused window while it is outside it (or stops).
void VnHostCaptureMouse(bool bCapture);
// Holds the pointer in the window (bHold) so that the mouse's movement is
// reported without end and the cursor stays hidden, or gives it back where it
// was. Headless runs have no pointer to hold: false, and nothing changes.
// True when the pointer is held after the call.
bool VnHostHoldPointer(bool bHold);
// Moves the cursor to a position in client pixels.
void VnHostSetCursorPos(SDL_Window* pWindow, int iX, int iY);
// The cursor position in client pixels of the window with the mouse focus.
void VnHostGetCursorPos(int& iX, int& iY);
