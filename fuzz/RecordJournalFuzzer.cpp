// The production record's journal as a start reads it: whatever the file holds, every line is
// either an entry or counted as damaged, and the entries read write back as a journal that reads
// again as the same text.
#include "FuzzSupport.h"

#include "record/RecordJournal.h"

#include <algorithm>
#include <string_view>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t damaged = 0;
    const std::vector<JournalEntry> entries = ReadJournal(text, damaged);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    FUZZ_REQUIRE(entries.size() + damaged <= lines);
    const std::string written = JournalText(entries);
    size_t again = 0;
    const std::vector<JournalEntry> reread = ReadJournal(written, again);
    FUZZ_REQUIRE(again == 0);
    FUZZ_REQUIRE(reread.size() == entries.size());
    FUZZ_REQUIRE(JournalText(reread) == written);
    return 0;
}
