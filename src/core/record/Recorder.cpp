#include "record/Recorder.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vantrel {

namespace {

// The failing ends once the record has taken this many rows in a row and every row kept: a
// nearly full disk, where some commits get through and others not, fails for as long as that
// goes on and is told once.
constexpr size_t kRowsToEndFailing = 3;

std::string PagesText(size_t count)
{
    return std::to_string(count) + (count == 1 ? " page" : " pages");
}

std::string RowsText(size_t count)
{
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

} // namespace

Recorder::Recorder(RecorderOptions options)
    : m_options(std::move(options)),
      m_journalPath(m_options.path.empty() ? std::string() : m_options.path + std::string(kRecordJournalSuffix))
{
    m_thread = std::thread([this] { Run(); });
    Post([this] { LoadJournal(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Recorder::Post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void Recorder::Record(PageRecord record)
{
    Post([this, record = std::move(record)]() mutable { Store(record); });
}

void Recorder::DropEnded(ResultFileTarget target)
{
    Post([this, target = std::move(target)] { WriteResults(target); });
}

void Recorder::BladeChanged(Tool tool, int64_t nowMs)
{
    Post([this, tool, nowMs] {
        Keep(BladeChange{tool, nowMs});
        if (m_options.changed)
            m_options.changed();
    });
}

void Recorder::Flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

// Rows kept are tried again every `retry` while nothing else comes. Once told to stop, the queue
// is still handled, but after a failure the record is not tried again: the result files are
// written from this run's pages, and the rows left stay in the journal.
void Recorder::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto ready = [this] { return m_stop || !m_tasks.empty(); };
        if (m_kept.empty() || m_stop)
            m_wake.wait(lock, ready);
        else if (!m_wake.wait_for(lock, m_options.retry, ready))
            m_tasks.push_back([this] { WriteKept(); });
        if (m_tasks.empty())
            break;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        m_givingUp = m_stop && m_failing;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
    TellLeftAtTheEnd();
    m_idle.notify_all();
}

bool Recorder::EnsureOpen()
{
    if (m_db.IsOpen())
        return true;
    if (m_givingUp)
        return false;
    const Result opened = m_db.Open(m_options.path, ProductionRecord::Mode::ReadWrite, m_options.busyTimeout);
    Report(opened);
    return opened.ok();
}

// Each failure is told once until the failing ends, which is told too.
void Recorder::Report(const Result& status)
{
    if (status.ok())
        return;
    // A connection that failed may hold a stale view of a file that was replaced or repaired.
    m_db.Close();
    m_failing = true;
    m_rowsInARow = 0;
    Tell(status.message + "; the pages are kept and recorded once it can be written");
}

void Recorder::Tell(const std::string& text)
{
    if (std::find(m_told.begin(), m_told.end(), text) != m_told.end())
        return;
    m_told.push_back(text);
    Log(LogLevel::Error, "the production record cannot be written: " + text);
    if (m_options.failed)
        m_options.failed(text);
}

void Recorder::TellRecovered()
{
    const std::string text =
        m_options.path + ": the " + PagesText(m_recordedSinceFailing) + " kept meanwhile are recorded";
    m_failing = false;
    m_told.clear();
    m_recordedSinceFailing = 0;
    Log(LogLevel::Warning, "the production record is written again: " + text);
    if (m_options.recovered)
        m_options.recovered(text);
}

void Recorder::TellLeftAtTheEnd()
{
    if (m_kept.empty())
        return;
    if (m_journalSaved && !m_journalPath.empty())
        Log(LogLevel::Warning,
            m_journalPath + ": " + RowsText(m_kept.size()) +
                " not recorded yet, kept to be recorded at the next start");
    else
        Log(LogLevel::Error, RowsText(m_kept.size()) + " could not be recorded nor kept: they are lost");
}

void Recorder::Keep(JournalEntry entry)
{
    m_kept.push_back({std::move(entry), false});
    m_journalStale = true;
    WriteKept();
}

// The rows go in order: one the record does not take holds back those after it.
void Recorder::WriteKept()
{
    size_t written = 0;
    while (!m_kept.empty() && EnsureOpen()) {
        if (const Result stored = Write(m_kept.front()); !stored.ok()) {
            m_kept.front().mayBeRecorded = true; // a failed commit may still have reached the disk
            Report(stored);
            break;
        }
        m_kept.pop_front();
        m_journalStale = true;
        ++written;
        ++m_rowsInARow;
        if (m_failing)
            ++m_recordedSinceFailing;
    }
    if (written > 0 && m_db.IsOpen())
        CheckWear();
    SaveJournal();
    if (m_kept.empty() && m_failing && m_rowsInARow >= kRowsToEndFailing)
        TellRecovered();
}

Result Recorder::Write(Kept& kept)
{
    if (PageRecord* page = std::get_if<PageRecord>(&kept.entry))
        return m_db.Add(*page, kept.mayBeRecorded);
    const BladeChange& change = std::get<BladeChange>(kept.entry);
    if (kept.mayBeRecorded) {
        std::array<KnifeWear, kWearingToolCount> knives;
        if (m_db.Wear(knives).ok() && knives[static_cast<size_t>(change.tool)].changedMs >= change.atMs)
            return {};
    }
    return m_db.BladeChanged(change.tool, change.atMs);
}

// The journal holds what is kept, whole or not at all; none when nothing is. A journal that
// cannot be written leaves the rows in memory only, which is told once.
void Recorder::SaveJournal()
{
    if (!m_journalStale || m_journalPath.empty())
        return;
    Result saved;
    if (m_kept.empty()) {
        if (::unlink(m_journalPath.c_str()) != 0 && errno != ENOENT)
            saved = Result::Failure(m_journalPath + ": " + ErrnoText(errno));
    } else {
        std::vector<JournalEntry> entries;
        for (const Kept& kept : m_kept)
            entries.push_back(kept.entry);
        saved = WriteFileSafely(m_journalPath, JournalText(entries), FileOwner::ThisUser);
    }
    m_journalSaved = saved.ok();
    m_journalStale = !saved.ok();
    if (!saved.ok())
        Tell(saved.message + "; the pages not recorded are kept in memory only");
}

// What an earlier run could not record comes first, before any row of this run.
void Recorder::LoadJournal()
{
    if (m_journalPath.empty())
        return;
    std::string text;
    if (const Result read = ReadWholeFile(m_journalPath, kMaxJournalBytes, text, FileOwner::ThisUser); !read.ok()) {
        if (read.code != kFileMissing)
            Log(LogLevel::Error, read.message + "; the pages kept there are not recorded");
        return;
    }
    size_t damaged = 0;
    for (JournalEntry& entry : ReadJournal(text, damaged))
        m_kept.push_back({std::move(entry), true});
    if (damaged > 0)
        Log(LogLevel::Error, m_journalPath + ": " + std::to_string(damaged) + " damaged lines left out");
    Log(LogLevel::Info, m_journalPath + ": " + RowsText(m_kept.size()) + " kept by an earlier run");
    m_journalStale = damaged > 0;
    WriteKept();
}

void Recorder::Store(PageRecord& record)
{
    if (!record.source.empty())
        m_dropPages[record.source].push_back(record);
    Keep(std::move(record));
    if (m_options.changed)
        m_options.changed();
}

void Recorder::CheckWear()
{
    if (!m_options.limits)
        return;
    const KnifeLimits limits = m_options.limits();
    std::array<KnifeWear, kWearingToolCount> knives;
    if (const Result read = m_db.Wear(knives); !read.ok()) {
        Report(read);
        return;
    }
    for (size_t tool = 0; tool < kWearingToolCount; ++tool) {
        const KnifeWear& knife = knives[tool];
        if (limits[tool] <= 0.0 || knife.metres < limits[tool] || knife.reminded)
            continue;
        if (const Result marked = m_db.MarkReminded(knife.tool); !marked.ok()) {
            Report(marked);
            return;
        }
        if (m_options.remind)
            m_options.remind(knife.tool, knife.metres, limits[tool]);
    }
}

// The record knows every start of the drop, also those before a restart, and the rows kept for
// it know the rest; without the record, this run's starts are all there is.
void Recorder::WriteResults(const ResultFileTarget& target)
{
    std::vector<PageRecord> starts;
    bool fromRecord = false;
    if (!target.source.empty() && EnsureOpen()) {
        RecordFilter filter;
        filter.source = target.source;
        const Result read = m_db.Query(filter, [&starts](const PageRecord& page) {
            starts.push_back(page);
            return true;
        });
        Report(read);
        fromRecord = read.ok();
    }
    if (fromRecord) {
        for (const Kept& kept : m_kept)
            if (const PageRecord* page = std::get_if<PageRecord>(&kept.entry); page && page->source == target.source)
                starts.push_back(*page);
    } else {
        starts.clear();
        if (const auto it = m_dropPages.find(target.source); it != m_dropPages.end())
            starts = it->second;
    }
    m_dropPages.erase(target.source);
    const Result written = WriteResultFile(target, LastStartOfEachPage(starts));
    if (written.ok())
        return;
    Log(LogLevel::Error, "no result file for " + target.fileName + ": " + written.message);
    if (m_options.failed)
        m_options.failed(written.message);
}

} // namespace vantrel
