// log: the production record, oldest start first. A readable table by default; with --json
//   {"db":PATH,"pages":[{...},...]}
// one object per start (see WritePageJson). --since DATE keeps the starts from that local date
// (or date and time) on, --file NAME those of files whose name holds NAME. Printed in blocks, in
// constant memory whatever the record's size.
#include "CliCommands.h"

#include "record/ProductionRecord.h"
#include "record/RecordText.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace vantrel {

namespace {

int RunLog(CliSession& session)
{
    RecordFilter filter;
    filter.file = session.file;
    if (!session.since.empty())
        filter.fromMs = ParseLocalTime(session.since);
    ProductionRecord db;
    if (const Result opened = db.Open(session.db, ProductionRecord::Mode::ReadOnly); !opened.ok()) {
        Complain(opened.message);
        return kExitFailed;
    }
    const Result read = WriteLog(db, filter, session.json, session.db, [](std::string_view block) {
        std::fwrite(block.data(), 1, block.size(), stdout);
    });
    if (!read.ok()) {
        Complain(read.message);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

void AddLogCommand(CLI::App& cli, CliSession& session)
{
    CLI::App& command = AddCommand(cli, session, "log", "print the production record", RunLog);
    AddRecordOption(command, session);
    command.add_flag("--json", session.json, "one JSON object instead of the table");
    command.add_option("--since", session.since, "the starts from this local date, or date and time, on")
        ->type_name("DATE")
        ->check([](const std::string& text) {
            return ParseLocalTime(text) ? std::string() : "\"" + text + "\" is not YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]";
        });
    command.add_option("--file", session.file, "the starts of files whose name holds NAME")->type_name("NAME");
}

} // namespace vantrel
