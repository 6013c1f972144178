#pragma once
// Address-space reservation of the host layer. A reservation costs no memory:
// pages become resident only when they are first written, so a large heap
// region can be reserved once at start-up and used as it grows.
#include <cstddef>

// Reserves uiBytes of readable and writable address space, page aligned and
// zero-filled on first touch; null when the system refuses.
void* VnHostReserveMemory(size_t uiBytes);

// Gives a reservation back. Only whole reservations made by VnHostReserveMemory.
void VnHostReleaseMemory(void* pBase, size_t uiBytes);

// Tells the system that the pages inside the range are no longer needed: they
// stay reserved and read as zero when touched again.
void VnHostDiscardMemory(void* pBase, size_t uiBytes);

// Asks the system to back the range with large pages where it can: a heap
// that a large load walks all over then takes far fewer page faults and
// address-translation misses. Nothing changes where the system cannot.
void VnHostAdviseLargePages(void* pBase, size_t uiBytes);

// The system's page size in bytes.
size_t VnHostPageSize();

// Bytes of the process that are resident in memory now (0 when unknown).
size_t VnHostResidentBytes();
