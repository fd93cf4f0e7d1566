#include "record/Recorder.h"

#include "base/Log.h"

namespace vantrel {

namespace {

constexpr int kRecordsBeforeTellingAgain = 100;

} // namespace

Recorder::Recorder(RecorderOptions options) : m_options(std::move(options))
{
    m_thread = std::thread([this] { Run(); });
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
        if (EnsureOpen())
            Report(m_db.BladeChanged(tool, nowMs));
        if (m_options.changed)
            m_options.changed();
    });
}

void Recorder::Flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

// Once told to stop, the queue is still handled, but after a failure the record is not tried
// again: the result files are written from this run's pages.
void Recorder::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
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
    m_idle.notify_all();
}

bool Recorder::EnsureOpen()
{
    if (m_db.IsOpen())
        return true;
    if (m_givingUp)
        return false;
    const Result opened = m_db.Open(m_options.path, ProductionRecord::Mode::ReadWrite);
    Report(opened);
    return opened.ok();
}

// A failure is told once; another is told only after the record has taken many pages again, so
// a disk that is nearly full, where some commits get through and others not, is told once.
void Recorder::Report(const Result& status)
{
    if (status.ok())
        return;
    // A connection that failed may hold a stale view of a file that was replaced or repaired.
    m_db.Close();
    if (!m_failing) {
        Log(LogLevel::Error, "the page is not recorded: " + status.message);
        if (m_options.failed)
            m_options.failed(status.message);
    }
    m_failing = true;
    m_recordedSinceTold = 0;
}

void Recorder::Store(PageRecord& record)
{
    if (!record.source.empty())
        m_dropPages[record.source].push_back(record);
    if (EnsureOpen()) {
        const Result added = m_db.Add(record);
        Report(added);
        if (added.ok()) {
            if (m_failing && ++m_recordedSinceTold >= kRecordsBeforeTellingAgain)
                m_failing = false;
            CheckWear();
        }
    }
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

// The record knows every start of the drop, also those before a restart; without it, this run's
// starts are all there is.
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
    if (!fromRecord) {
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
