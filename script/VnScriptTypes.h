// Registration of the script host's types (one line per type, in the
// engine's order). The program calls it from its one registration list.
#pragma once

void VnRegisterScriptTypes();
