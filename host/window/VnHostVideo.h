#pragma once
// Start and end of the host's video and event services (SDL2). Headless, with
// no DISPLAY and no WAYLAND_DISPLAY or with VN_HEADLESS=1, SDL's "offscreen"
// video driver and "dummy" audio driver are chosen before SDL starts.

// True when the program runs without a display (decided once, on first call).
bool VnHostIsHeadless();
// Starts video and events once per process; each call is matched by
// VnHostVideoRelease, which leaves them running until the process ends.
// False when SDL cannot start (the reason is logged to standard error).
bool VnHostVideoAcquire();
void VnHostVideoRelease();
