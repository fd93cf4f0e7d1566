#include "record/PageEndRecord.h"

#include "record/PathLengths.h"
#include "record/Recorder.h"

#include <algorithm>
#include <filesystem>

namespace vantrel {

namespace {

// A page interrupted while it was worked did not end as it should: it failed. None and Working
// never end a page.
RecordOutcome OutcomeOf(PageOutcome outcome)
{
    switch (outcome) {
    case PageOutcome::Done:
        return RecordOutcome::Done;
    case PageOutcome::Cancelled:
        return RecordOutcome::Cancelled;
    case PageOutcome::Refused:
        return RecordOutcome::Refused;
    case PageOutcome::None:
    case PageOutcome::Working:
    case PageOutcome::Failed:
    case PageOutcome::Interrupted:
        break;
    }
    return RecordOutcome::Failed;
}

// The file as the operator knows it: the name it was dropped under, else the name it was read by.
std::string FileNameOf(const COnePage& page)
{
    if (!page.m_source.dropName.empty())
        return page.m_source.dropName;
    if (!page.m_source.path.empty())
        return std::filesystem::path(page.m_source.path).filename().string();
    return page.m_strName;
}

// What links the pages of one dropped file in the record: the same file dropped again with the
// same bytes continues the same result. A page restored from the saved queue keeps its source and
// continues its drop's result after a restart. Empty for a page that was not dropped, and for one
// restored from a queue saved before pages kept their source: its dropped name and hash are
// unknown, so it is recorded by its page name and no result file is written for it.
std::string DropSourceOf(const ClaimedFile& claim, const PageSource& source)
{
    if (claim.empty() || source.dropName.empty())
        return {};
    return (std::filesystem::path(claim.dataDir) / source.dropName).string() + '\n' + source.hash;
}

constexpr double kPermillePerPercent = 10.0;

int64_t UnixMs(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

PageRecord RecordOfPageEnd(const PageEnd& end, std::string link)
{
    PageRecord record;
    const COnePage& page = end.page;
    record.filePath = page.m_source.path;
    record.file = FileNameOf(page);
    record.fileHash = page.m_source.hash;
    record.pageIndex = page.m_nPageNo;
    record.pageName = page.m_strName;
    // The runner tells the end before it counts the copy a page carried out.
    record.copiesLeft = std::max(0, page.m_nCopies - (end.result.outcome == PageOutcome::Done ? 1 : 0));
    record.startedMs = UnixMs(end.started);
    record.endedMs = UnixMs(end.ended);
    record.outcome = OutcomeOf(end.result.outcome);
    record.code = end.result.code;
    record.text = end.result.text;
    record.records = static_cast<int64_t>(end.points.size());
    record.blocks = end.points.empty() ? 0 : BlockCount(end.points.size());
    record.metres = MetresOf(end.carried);
    if (end.stop) {
        record.stopRecord = end.stop->place.move;
        record.stopPercent = end.stop->permille / kPermillePerPercent;
    }
    record.continuesMs = end.continuesMs;
    record.link = std::move(link);
    record.estimatedSeconds = end.estimatedSeconds;
    record.source = DropSourceOf(page.m_queue.claim, page.m_source);
    return record;
}

void RecordPageEnd(Recorder& recorder, const PageEnd& end, std::string link)
{
    recorder.Record(RecordOfPageEnd(end, std::move(link)));
}

void RecordFileLeft(Recorder& recorder, const ClaimedFile& claim, const PageSource& source)
{
    std::string drop = DropSourceOf(claim, source);
    if (drop.empty())
        return;
    recorder.DropEnded(
        {.dataDir = claim.dataDir, .fileName = source.dropName, .fileHash = source.hash, .source = std::move(drop)});
}

} // namespace vantrel
