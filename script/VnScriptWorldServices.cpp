#include "script/VnScriptWorldServices.h"

namespace
{
VnScriptWorldServices g_standIn;
VnScriptWorldServices* g_pProvider = &g_standIn;
} // namespace

VnScriptWorldServices& VnScriptWorldServices::Get() { return *g_pProvider; }

void VnScriptWorldServices::Set(VnScriptWorldServices* pProvider) { g_pProvider = pProvider ? pProvider : &g_standIn; }
