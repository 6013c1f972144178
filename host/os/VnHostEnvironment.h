#pragma once
// The process environment, read only. The host layer's own settings for
// headless and test runs are variables beginning with "VN_".

// The variable's value, or null when it is not set.
const char* VnHostGetEnvironment(const char* pcName);
// Whether the variable is set to exactly "1".
bool VnHostIsSettingOn(const char* pcName);
