#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One row of the production record: what became of one start of one page.
namespace vantrel {

// How a page's start ended, as the record and the result files spell it.
enum class RecordOutcome : uint8_t { Done, Failed, Cancelled, Refused };

inline constexpr std::string_view kResultDone = "done";
inline constexpr std::string_view kResultFailed = "failed";
inline constexpr std::string_view kResultCancelled = "cancelled";
inline constexpr std::string_view kResultRefused = "refused";

std::string_view OutcomeName(RecordOutcome outcome);
// The result a stored name stands for; nullopt for any other text.
std::optional<RecordOutcome> OutcomeFromName(std::string_view name);

// The tools whose travelled length is recorded; the first three wear (knife life).
enum class Tool : uint8_t { Pen, HalfCut, FullCut, Travel };
inline constexpr size_t kToolCount = 4;
inline constexpr size_t kWearingToolCount = 3;
inline constexpr std::array<std::string_view, kToolCount> kToolNames = {"pen", "halfCut", "fullCut", "travel"};

// Metres by tool, indexed by Tool.
using ToolMetres = std::array<double, kToolCount>;

struct PageRecord {
    int64_t id = 0;             // given by the database; 0 until stored
    std::string file;           // the plot file's name, without its folder
    std::string filePath;       // where it was read from, for "cut again"
    std::string fileHash;       // SHA-256 of its bytes, lower-case hex; empty when unknown
    int pageIndex = 0;          // the page's number within its file, from 1
    std::string pageName;       // the page's name as the list shows it
    int copiesLeft = 0;         // after this start was counted
    int64_t startedMs = 0;      // Unix time, milliseconds
    int64_t endedMs = 0;
    RecordOutcome outcome = RecordOutcome::Done;
    int code = 0;               // the failure code, or the machine state the page ended in
    std::string text;           // the reason, as the operator was told it
    int64_t records = 0;        // points sent
    int64_t blocks = 0;         // 4096-byte blocks sent
    ToolMetres metres{};        // length drawn, cut and travelled, by Tool
    std::string link;           // "ADDRESS:PORT" over TCP, "USB" over USB
    std::optional<double> estimatedSeconds; // the estimate made at the start, when there was one
    std::string source;         // links the pages of one dropped file; empty for others
    // A start that ended unfinished after carrying something out: how far it certainly came, as
    // the points of the page's whole list passed and that share of the page's path in per cent.
    std::optional<int64_t> stopRecord;
    std::optional<double> stopPercent;
    // A resumed start: the row of the start it continues; none for one from the page's start, or
    // when that row is not in the record. Found when the row is stored, from continuesMs (when
    // the start it continues began), which is not stored itself.
    std::optional<int64_t> continues;
    int64_t continuesMs = 0;

    double ActualSeconds() const { return static_cast<double>(endedMs - startedMs) / 1000.0; }
};

} // namespace vantrel
