#include "base/HugePageHeap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vantrel {
namespace {

// Whether a mapping of the heap carries the kernel's flag for huge pages asked by madvise.
bool HeapAdvisedForHugePages()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(smaps, line)) {
        // A mapping's first line begins with its address in lower-case hex, its fields with a name.
        if (line.find_first_of("0123456789abcdef") == 0)
            inHeap = line.ends_with("[heap]");
        if (inHeap && line.starts_with("VmFlags:") && line.find(" hg") != std::string::npos)
            return true;
    }
    return false;
}

TEST(HugePageHeap, TheHeapGrowsNowAdvisedForHugePagesAndServesAllocations)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of its own to grow";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    ASSERT_TRUE(PrepareHugePageHeap(kImportHeapBytes));
    EXPECT_TRUE(HeapAdvisedForHugePages());
    // What comes after takes the prepared memory as any other.
    auto points = std::make_unique<int[]>(kImportHeapBytes / 2 / sizeof(int));
    points[0] = 1;
    points[kImportHeapBytes / 2 / sizeof(int) - 1] = 2;
    EXPECT_EQ(points[0] + points[kImportHeapBytes / 2 / sizeof(int) - 1], 3);
    EXPECT_FALSE(PrepareHugePageHeap(0));
}

} // namespace
} // namespace vantrel
