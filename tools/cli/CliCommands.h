#pragma once

#include "CliOptions.h"
#include "CliSession.h"
#include "JsonOut.h"

namespace vantrel {

class CVantrelDoc;

// Each command of vantrel-cli adds itself to the command line (see CliOptions.h).
void AddImportCommand(CLI::App& cli, CliSession& session);
void AddExportCommand(CLI::App& cli, CliSession& session);
void AddOpenArchiveCommand(CLI::App& cli, CliSession& session);
void AddPrepareCommand(CLI::App& cli, CliSession& session);
void AddEstimateCommand(CLI::App& cli, CliSession& session);
void AddSendCommand(CLI::App& cli, CliSession& session);
void AddResumeCommand(CLI::App& cli, CliSession& session);
void AddFrameCommand(CLI::App& cli, CliSession& session);
void AddWatchCommand(CLI::App& cli, CliSession& session);
void AddLogCommand(CLI::App& cli, CliSession& session);
void AddRoomCommand(CLI::App& cli, CliSession& session);

// Prints the JSON text and a line feed on stdout.
void Print(const JsonOut& json);

// The path a file argument is read from: the copy of standard input for "-".
std::string InputPath(CliSession& session, const std::string& file);

// Reads every file in order into one page list, as the add-file command does, and writes the
// member "loads", a list of {file, result, ignored}, ignored counting by mnemonic the instructions
// the reader did not carry out. True when every file was read.
bool ImportAll(CliSession& session, CVantrelDoc& doc, JsonOut& json);

} // namespace vantrel
