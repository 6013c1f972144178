// Connects the engine's seams (core/seams/VnSeams.h) before the application runs.
#pragma once

#include <string>
#include <vector>

class VnApplication;

void VnInstallSeams(VnApplication& application);

// After start-up: every seam of the registry and every library service interface
// against the seam table. A seam whose provider is built but not installed, one
// the table does not know (or knows wrongly) and a table row without its seam
// are each one problem text; empty when all is well.
std::vector<std::string> VnCheckSeams();
