// log: the production record, oldest start first. A readable table by default; with --json
//   {"db":PATH,"pages":[{...},...]}
// one object per start (see WritePageJson). --since DATE keeps the starts from that local date
// (or date and time) on, --file NAME those of files whose name holds NAME. Printed in blocks, in
// constant memory whatever the record's size.
#include "CliCommands.h"

#include "record/ProductionRecord.h"
#include "record/RecordText.h"

#include <cstdio>

namespace vantrel {

int RunLog(CliSession& session)
{
    if (!session.files.empty())
        return Usage();
    RecordFilter filter;
    filter.file = session.file;
    if (!session.since.empty()) {
        const std::optional<int64_t> since = ParseLocalTime(session.since);
        if (!since) {
            Complain("bad date for --since: \"" + session.since + "\" (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS])");
            return kExitUsage;
        }
        filter.fromMs = *since;
    }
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

} // namespace vantrel
