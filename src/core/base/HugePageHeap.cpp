#include "base/HugePageHeap.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantrel {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below the size the allocator maps on its own, so that a probe comes from the heap; a few of
// them use up what is left at the top of the heap and make it grow.
constexpr std::size_t kProbe = 64 * 1024;
constexpr std::size_t kMostProbes = 64;

} // namespace

bool PrepareHugePageHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    if (bytes == 0 || bytes > INT_MAX / 2)
        return false;
    // Every growth of the heap adds `bytes` from now on, and a free keeps up to twice that.
    if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0 || mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes)) == 0)
        return false;
    char* const before = static_cast<char*>(sbrk(0));
    char* after = before;
    std::array<void*, kMostProbes> probes{};
    std::size_t taken = 0;
    while (after == before && taken < probes.size()) {
        probes[taken++] = std::malloc(kProbe);
        after = static_cast<char*>(sbrk(0));
    }
    for (std::size_t i = 0; i < taken; ++i)
        std::free(probes[i]);
    if (before == reinterpret_cast<char*>(-1) || after <= before)
        return false;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    return last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
#else
    (void)bytes;
    return false;
#endif
}

} // namespace vantrel
