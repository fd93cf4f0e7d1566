#pragma once

#include <cstddef>

namespace vantrel {

// What the import of the largest plot file takes at its peak (13 MB for 8 MB), with room.
inline constexpr std::size_t kImportHeapBytes = std::size_t{32} << 20;

// Grows the heap by `bytes` now, kept rather than trimmed, and asks the kernel for huge pages
// there. An import writes every point it reads into fresh heap memory: on 4 KB pages a large
// plot file costs thousands of page faults, a third of its time; on 2 MB pages a few. The
// allocations that follow take that memory first. False where the heap could not be prepared
// (another C library, no room), which changes nothing but the speed.
bool PrepareHugePageHeap(std::size_t bytes);

} // namespace vantrel
