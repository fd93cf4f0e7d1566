// A page archive as Ctrl+O opens it, and each page it yields prepared for the machine as a job
// would prepare it: archives carry any int32 coordinates, unlike plot files, whose reader keeps
// them within a billion.
#include "FuzzSupport.h"

#include "model/CutPath.h"
#include "model/PageArchive.h"

using namespace vantrel;

namespace {

// The list the operator already had: a failed open must leave it as it was.
std::vector<COnePage> HeldPages()
{
    COnePage page;
    page.m_strName = "held.plt";
    page.m_nPageNo = 7;
    page.m_Curves.emplace_back().m_pPoints = {{1, 2}, {3, 4}};
    return {page};
}

bool IsHeldList(const std::vector<COnePage>& pages)
{
    return pages.size() == 1 && pages[0].m_strName == "held.plt" && pages[0].m_nPageNo == 7 &&
           pages[0].m_Curves.size() == 1 && pages[0].m_Curves[0].m_pPoints == std::vector<Point>{{1, 2}, {3, 4}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<COnePage> pages = HeldPages();
    const Result result = ReadPageArchive({data, size}, pages);
    if (!result.ok()) {
        FUZZ_REQUIRE(!result.message.empty());
        FUZZ_REQUIRE(IsHeldList(pages));
        return 0;
    }
    // Both ways of treating sharp corners, chosen by a bit the archive itself does not use.
    PrepareInputs inputs;
    inputs.CutUpAtSA = static_cast<int32_t>(size % 2);
    for (const COnePage& page : pages) {
        FUZZ_REQUIRE(page.m_nCopies == 1);
        COnePage work;
        work.CopyFrom(page);
        PrepareWorkPage(work, inputs);
    }
    return 0;
}
