// The type registry a test or benchmark fills for itself: Begin empties it and
// puts the frame buffer indices back, End releases what the application made
// from it (after the delete queue has run dry) and empties it again.
//
//   VnTestRegistryBegin();       // SetUp, before the application and the types
//   VnTestRegistryEnd(m_pApp);   // TearDown, before the application goes
#pragma once

class VnApplicationBase;

void VnTestRegistryBegin();
void VnTestRegistryEnd(VnApplicationBase* pApp);
