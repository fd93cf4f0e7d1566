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
//
// It changes the C library's allocator for the whole process, so only a program's main calls it,
// first: every later growth of the heap adds `bytes` too (M_TOP_PAD), up to twice `bytes` of freed
// memory is kept rather than given back (M_TRIM_THRESHOLD), the heap is grown now by allocating
// and freeing probes, and its range is advised for huge pages (madvise). Only the main thread's
// heap is prepared: a worker thread's allocations (the drop folder's imports) come from arenas of
// their own, as before. bench/import's import_bench measures what it is worth.
bool PrepareHugePageHeap(std::size_t bytes);

} // namespace vantrel
