#pragma once
// Message boxes without an owner window. With no display (or when the box
// cannot be shown) the caption and text go to standard error instead.

enum VnHostMessageBoxIcon
{
    VN_HOST_MB_INFORMATION = 0,
    VN_HOST_MB_WARNING = 1,
    VN_HOST_MB_ERROR = 2,
};

// Shows the box and waits until it is closed. True when a box was shown,
// false when the text went to standard error.
bool VnHostMessageBox(const char* pcCaption, const char* pcText, VnHostMessageBoxIcon eIcon);
