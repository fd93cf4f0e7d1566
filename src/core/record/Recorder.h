#pragma once

#include "record/ProductionRecord.h"
#include "record/ResultFile.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

// Knife-life limits in metres by wearing tool (Tool order); 0: no reminder for that tool.
using KnifeLimits = std::array<double, kWearingToolCount>;

struct RecorderOptions {
    std::string path{}; // the database file
    // A failure to record, told once (and logged): the next one is told only after many pages
    // were recorded again. Called on the recorder's thread.
    std::function<void(const std::string&)> failed{};
    // A tool has passed its limit since its blade was changed; told once per blade. Called on the
    // recorder's thread.
    std::function<void(Tool tool, double metres, double limit)> remind{};
    // The limits of the moment; read on the recorder's thread after every page.
    std::function<KnifeLimits()> limits{};
    // A page was stored (or could not be): the record changed. Called on the recorder's thread.
    std::function<void()> changed{};
};

// Records pages without standing in the way of cutting: Record and DropEnded queue their work and
// return at once, and one thread of the recorder's own writes it, so a database that is locked,
// damaged, full or read-only costs the cutting nothing. The database is opened at the first page
// and again after a failure, so a record that comes back (space freed, lock released) is used
// again.
//
// Ending: the destructor handles what was queued and then ends the thread; after a failure at
// that point the record is not tried again, so a locked database delays the end by one busy
// timeout at most.
class Recorder {
public:
    explicit Recorder(RecorderOptions options);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Record(PageRecord record);
    // Every page of a dropped file has ended: its result file is written from the record (from
    // this run's pages when the record cannot be read).
    void DropEnded(ResultFileTarget target);
    void BladeChanged(Tool tool, int64_t nowMs);
    // Returns once everything queued before it has been handled.
    void Flush();

    const std::string& Path() const { return m_options.path; }

private:
    using Task = std::function<void()>;

    void Post(Task task);
    void Run();
    bool EnsureOpen();
    void Store(PageRecord& record);
    void CheckWear();
    void WriteResults(const ResultFileTarget& target);
    void Report(const Result& status);

    RecorderOptions m_options;
    ProductionRecord m_db;               // the recorder's thread only
    bool m_failing = false;              // a failure was told; the recorder's thread only
    int m_recordedSinceTold = 0;         // pages recorded since then
    bool m_givingUp = false;             // stopping after a failure: the record is not tried again
    std::map<std::string, std::vector<PageRecord>> m_dropPages; // by source, the recorder's thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace vantrel
