#include "record/Recorder.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The failing ends once the record has taken this many rows in a row and every row kept: a
// nearly full disk, where some commits get through and others not, fails for as long as that
// goes on and is told once.
constexpr size_t kRowsToEndFailing = 3;
// Names tried for a journal of this program's own before giving up.
constexpr int kMaxJournalNames = 1000;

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
      m_journalPrefix(m_options.path.empty() ? std::string() : m_options.path + std::string(kRecordJournalSuffix))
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
    if (m_journaledKept > 0)
        Log(LogLevel::Warning,
            m_journalPath + ": " + RowsText(m_journaledKept) +
                " not recorded yet, kept to be recorded at the next start");
    if (m_journaledKept < m_kept.size())
        Log(LogLevel::Error,
            RowsText(m_kept.size() - m_journaledKept) + " could not be recorded nor kept: they are lost");
}

void Recorder::Keep(JournalEntry entry)
{
    m_kept.push_back({std::move(entry), false});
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
        if (m_journaledKept > 0)
            --m_journaledKept;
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

// What is kept goes to this program's journal as it comes, each row appended whole and flushed;
// once nothing is kept the journal goes, and so do those taken over. A row in a journal may be
// recorded from there by a later program, so it is written only if the record does not hold it.
// A journal that cannot be written leaves the rows in memory only, which is told once.
void Recorder::SaveJournal()
{
    if (m_journalPrefix.empty())
        return;
    if (m_kept.empty()) {
        DropJournals();
        return;
    }
    if (m_journaledKept == m_kept.size())
        return;
    std::vector<JournalEntry> entries;
    for (size_t i = m_journaledKept; i < m_kept.size(); ++i)
        entries.push_back(m_kept[i].entry);
    const Result appended = AppendToJournal(entries);
    if (!appended.ok()) {
        Tell(appended.message + "; the pages not recorded are kept in memory only");
        return;
    }
    m_journaledKept = m_kept.size();
    for (Kept& kept : m_kept)
        kept.mayBeRecorded = true;
    DropTakenOver();
}

// A journal of this program's own, made at the first row it keeps under a name nobody has used,
// and held locked while the program runs, so that no other program takes it over.
Result Recorder::OpenJournal()
{
    if (m_journal.Get() >= 0)
        return {};
    for (int attempt = 0;; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "-%x-%x", static_cast<unsigned>(::getpid()), static_cast<unsigned>(attempt));
        const std::string path = m_journalPrefix + name;
        FileDescriptor journal(-1);
        const Result opened = OpenOwnFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, journal);
        const int error = errno;
        if (opened.ok() && ::flock(journal.Get(), LOCK_EX | LOCK_NB) == 0) {
            m_journal = std::move(journal);
            m_journalPath = path;
            return {};
        }
        if (opened.ok())
            ::unlink(path.c_str());
        if ((!opened.ok() && error != EEXIST) || attempt >= kMaxJournalNames)
            return opened.ok() ? Result::Failure(path + ": cannot be locked") : opened;
    }
}

// The lines go in one write; what a full disk cut short is taken back, so the journal holds
// whole lines only.
Result Recorder::AppendToJournal(const std::vector<JournalEntry>& entries)
{
    if (Result opened = OpenJournal(); !opened.ok())
        return opened;
    struct stat info {};
    if (::fstat(m_journal.Get(), &info) != 0)
        return Result::Failure(m_journalPath + ": " + ErrnoText(errno));
    const std::string text = JournalText(entries, info.st_size == 0);
    const ssize_t written = ::write(m_journal.Get(), text.data(), text.size());
    const int error = errno;
    if (written != static_cast<ssize_t>(text.size())) {
        if (::ftruncate(m_journal.Get(), info.st_size) != 0)
            Log(LogLevel::Error, m_journalPath + ": a line cut short stays in it: " + ErrnoText(errno));
        return Result::Failure(m_journalPath + ": " + (written < 0 ? ErrnoText(error) : "written in part"));
    }
    if (::fdatasync(m_journal.Get()) != 0)
        return Result::Failure(m_journalPath + ": " + ErrnoText(errno));
    return {};
}

void Recorder::DropTakenOver()
{
    for (const auto& [path, file] : m_takenOver)
        ::unlink(path.c_str());
    m_takenOver.clear();
}

void Recorder::DropJournals()
{
    if (m_journal.Get() >= 0) {
        ::unlink(m_journalPath.c_str());
        m_journal = FileDescriptor(-1);
    }
    m_journaledKept = 0;
    DropTakenOver();
}

// What earlier runs could not record comes first, before any row of this run: every journal
// beside the record that no running program holds is taken over, and stays, locked, until its
// rows are recorded or in this program's journal.
void Recorder::LoadJournal()
{
    if (m_journalPrefix.empty())
        return;
    const std::filesystem::path prefix(m_journalPrefix);
    const std::filesystem::path folder = prefix.has_parent_path() ? prefix.parent_path() : ".";
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(prefix.filename().string()))
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& path : names)
        TakeOver(path);
    if (!m_kept.empty())
        WriteKept();
}

void Recorder::TakeOver(const std::string& path)
{
    FileDescriptor journal(-1);
    if (const Result opened = OpenOwnFile(path, O_RDWR, journal); !opened.ok()) {
        Log(LogLevel::Error, opened.message + "; the pages kept there are not recorded");
        return;
    }
    if (::flock(journal.Get(), LOCK_EX | LOCK_NB) != 0)
        return; // the journal of a program that runs
    std::string text;
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(journal.Get());
    if (const Result read = ReadWholeFile(byDescriptor, kMaxJournalBytes, text); !read.ok()) {
        Log(LogLevel::Error, path + ": " + read.message + "; the pages kept there are not recorded");
        return;
    }
    size_t damaged = 0;
    const std::vector<JournalEntry> entries = ReadJournal(text, damaged);
    for (const JournalEntry& entry : entries)
        m_kept.push_back({entry, true});
    if (damaged > 0)
        Log(LogLevel::Error, path + ": " + std::to_string(damaged) + " damaged lines left out");
    Log(LogLevel::Info, path + ": " + RowsText(entries.size()) + " kept by an earlier run");
    m_takenOver.emplace_back(path, std::move(journal));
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
