#pragma once

#include "CliSession.h"
#include "record/JsonWriter.h"

namespace vantrel {

class CVantrelDoc;

// Each command of vantrel-cli; the result is the exit code.
int RunImport(CliSession& session);
int RunExport(CliSession& session);
int RunOpenArchive(CliSession& session);
int RunPrepare(CliSession& session);
int RunEstimate(CliSession& session);
int RunSend(CliSession& session);
int RunWatch(CliSession& session);
int RunLog(CliSession& session);

// Prints the usage on stderr and gives the exit code of a misuse.
int Usage();

// Prints the JSON text and a line feed on stdout.
void Print(const JsonWriter& json);

// Reads every file in order into one page list, as the add-file command does, and writes the
// "loads" list of {file, result, ignored}, ignored counting by mnemonic the instructions the
// reader did not carry out. True when every file was read.
bool ImportAll(CliSession& session, CVantrelDoc& doc, JsonWriter& json);

} // namespace vantrel
