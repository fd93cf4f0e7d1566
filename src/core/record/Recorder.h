#pragma once

#include "base/FileDescriptor.h"
#include "record/ProductionRecord.h"
#include "record/RecordJournal.h"
#include "record/ResultFile.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

// Knife-life limits in metres by wearing tool (Tool order); 0: no reminder for that tool.
using KnifeLimits = std::array<double, kWearingToolCount>;

struct RecorderOptions {
    std::string path{}; // the database file
    // The record cannot be written: each failure is told once (and logged) until the record is
    // written again. Called on the recorder's thread.
    std::function<void(const std::string&)> failed{};
    // The record is written again, the rows kept meanwhile with it: the end of the failures told.
    // Called on the recorder's thread.
    std::function<void(const std::string&)> recovered{};
    // A tool has passed its limit since its blade was changed; told once per blade. Called on the
    // recorder's thread.
    std::function<void(Tool tool, double metres, double limit)> remind{};
    // The limits of the moment; read on the recorder's thread after every page.
    std::function<KnifeLimits()> limits{};
    // A page was stored (or could not be): the record changed. Called on the recorder's thread.
    std::function<void()> changed{};
    // How long each try waits for a record another program holds, and how long after a failed
    // try the rows kept are tried again.
    std::chrono::milliseconds busyTimeout = kRecordBusyTimeout;
    std::chrono::milliseconds retry{5000};
};

// Records pages without standing in the way of cutting: Record, BladeChanged and DropEnded queue
// their work and return at once, and one thread of the recorder's own writes it, so a database
// that is locked, damaged, full or read-only costs the cutting nothing.
//
// No row is dropped: a row the record cannot take now is kept, in memory and in this program's
// journal beside the record (RecordJournal.h), and written, in order, once the record takes rows
// again: at the next row, at a try every `retry`, or at the next start, which begins with the
// journals no running program holds. The database is opened at the first row and again after a failure, so a record
// that comes back (space freed, lock released) is used again.
//
// Ending: the destructor handles what was queued and then ends the thread; after a failure at
// that point the record is not tried again, so a locked database delays the end by one busy
// timeout at most, and what it could not take stays in the journal.
class Recorder {
public:
    explicit Recorder(RecorderOptions options);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Record(PageRecord record);
    // Every page of a dropped file has ended: its result file is written from the record and the
    // rows kept for it (from this run's pages when the record cannot be read).
    void DropEnded(ResultFileTarget target);
    void BladeChanged(Tool tool, int64_t nowMs);
    // Returns once everything queued before it has been handled.
    void Flush();

    const std::string& Path() const { return m_options.path; }

private:
    using Task = std::function<void()>;
    // A row waiting for the record. One that may be there already (read back from the journal,
    // or whose commit failed) is written only if it is not.
    struct Kept {
        JournalEntry entry;
        bool mayBeRecorded = false;
    };

    void Post(Task task);
    void Run();
    bool EnsureOpen();
    void Keep(JournalEntry entry);
    void WriteKept();
    Result Write(Kept& kept);
    void SaveJournal();
    Result OpenJournal();
    Result AppendToJournal(const std::vector<JournalEntry>& entries);
    void DropTakenOver();
    void DropJournals();
    void LoadJournal();
    void TakeOver(const std::string& path);
    void Store(PageRecord& record);
    void CheckWear();
    void WriteResults(const ResultFileTarget& target);
    void Report(const Result& status);
    void Tell(const std::string& text);
    void TellRecovered();
    void TellLeftAtTheEnd();

    RecorderOptions m_options;
    std::string m_journalPrefix; // what the journals' names begin with; empty: no record, no journal
    // The recorder's thread only:
    ProductionRecord m_db;
    std::deque<Kept> m_kept;
    FileDescriptor m_journal{-1}; // this program's journal, locked; made at the first row kept
    std::string m_journalPath;
    size_t m_journaledKept = 0;                                      // how many of the first rows kept are in it
    std::vector<std::pair<std::string, FileDescriptor>> m_takenOver; // earlier runs' journals, locked
    bool m_failing = false;            // a failure was told, and the record has not taken every row since
    std::vector<std::string> m_told;   // the failures told since then
    size_t m_recordedSinceFailing = 0; // rows kept that the record took since then
    size_t m_rowsInARow = 0;           // rows the record took since its last failure
    bool m_givingUp = false;           // stopping after a failure: the record is not tried again
    std::map<std::string, std::vector<PageRecord>> m_dropPages; // by source

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace vantrel
