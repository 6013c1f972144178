// Connects the engine's seams (core/seams/VnSeams.h) before the application runs.
#pragma once

class VnApplication;

void VnInstallSeams(VnApplication& application);
