// The saved page queue as a program reads it at start-up: a damaged file is refused whole, and a
// queue read is written back and reads again as the same queue, its pages' sources and stop points
// too; an input of the current version is also read with its checksum made right, so that the
// reader behind the checksum is fuzzed as well. The same bytes read as one page's geometry, as a
// cutting room hands it to a station, are refused or written back exactly as they came.
#include "FuzzSupport.h"

#include "job/QueueFile.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

using namespace vantrel;

namespace {

bool SamePages(const COnePage& a, const COnePage& b)
{
    if (a.m_strName != b.m_strName || a.m_nPageNo != b.m_nPageNo || a.m_nCopies != b.m_nCopies ||
        a.m_queue.mark != b.m_queue.mark || a.m_queue.claim != b.m_queue.claim || a.m_queue.stop != b.m_queue.stop ||
        a.m_source.path != b.m_source.path ||
        a.m_source.hash != b.m_source.hash || a.m_source.dropName != b.m_source.dropName || a.m_nMaxX != b.m_nMaxX ||
        a.m_nMinY != b.m_nMinY || a.m_nCutMaxY != b.m_nCutMaxY || a.m_Curves.size() != b.m_Curves.size())
        return false;
    for (size_t i = 0; i < a.m_Curves.size(); ++i)
        if (a.m_Curves[i].m_nKind != b.m_Curves[i].m_nKind || a.m_Curves[i].m_pPoints != b.m_Curves[i].m_pPoints)
            return false;
    return true;
}

// The claimed files no page refers to: those the queue keeps only to remove them.
std::vector<ClaimedFile> Released(const SavedQueue& queue)
{
    std::vector<ClaimedFile> released;
    for (const ClaimedFile& claim : queue.claims)
        if (std::none_of(queue.pages.begin(), queue.pages.end(),
                         [&](const COnePage& page) { return page.m_queue.claim == claim; }))
            released.push_back(claim);
    return released;
}

constexpr std::string_view kCurrentHeader{"VTQUEUE\x1A\x03\0\0\0", 12};
constexpr size_t kBodyAt = kCurrentHeader.size() + 4;

void ReadAndWriteBack(std::span<const uint8_t> bytes)
{
    SavedQueue queue;
    const QueueReadResult result = ReadQueue(bytes, queue);
    if (!result.ok) {
        FUZZ_REQUIRE(!result.error.empty());
        FUZZ_REQUIRE(queue.pages.empty() && queue.claims.empty());
        return;
    }
    const std::string written = WriteQueue(queue.pages, Released(queue));
    SavedQueue again;
    FUZZ_REQUIRE(ReadQueue({reinterpret_cast<const uint8_t*>(written.data()), written.size()}, again).ok);
    FUZZ_REQUIRE(again.pages.size() == queue.pages.size());
    for (size_t i = 0; i < queue.pages.size(); ++i)
        FUZZ_REQUIRE(SamePages(again.pages[i], queue.pages[i]));
    std::sort(queue.claims.begin(), queue.claims.end());
    queue.claims.erase(std::unique(queue.claims.begin(), queue.claims.end()), queue.claims.end());
    std::sort(again.claims.begin(), again.claims.end());
    FUZZ_REQUIRE(again.claims == queue.claims);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    COnePage page;
    if (ReadPageGeometry({data, size}, page).ok)
        FUZZ_REQUIRE(PageGeometry(page) == std::string(reinterpret_cast<const char*>(data), size));
    ReadAndWriteBack({data, size});
    if (size < kBodyAt || std::string_view(reinterpret_cast<const char*>(data), kCurrentHeader.size()) != kCurrentHeader)
        return 0;
    std::vector<uint8_t> sealed(data, data + size);
    const uint32_t checksum =
        static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), sealed.data() + kBodyAt, sealed.size() - kBodyAt));
    for (size_t i = 0; i < 4; ++i)
        sealed[kCurrentHeader.size() + i] = static_cast<uint8_t>(checksum >> (8 * i));
    ReadAndWriteBack(sealed);
    return 0;
}
