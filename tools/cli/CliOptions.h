#pragma once

#include "CliSession.h"

#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

// The pieces every command of vantrel-cli is declared from. A command is one file: it adds itself
// with AddCommand, takes the shared options it needs (each fills its field of the session and
// checks its value while the line is read), adds options of its own with CLI11's add_option or
// add_flag, and its run function gives the exit code. An option a command does not declare is
// refused, and so is an option given twice that takes one value.
namespace vantrel {

// A command `name`; `run` is called once the whole line has been read and checked.
CLI::App& AddCommand(CLI::App& cli, CliSession& session, const std::string& name, const std::string& summary,
                     CliRun run);

// FILE...: one or more plot files, drawings or page archives, read in order.
void AddPlotFiles(CLI::App& command, CliSession& session);
// --set KEY=VALUE, any number of times: a setting.ini key, applied in order.
void AddSettingOption(CLI::App& command, CliSession& session);
// --para NAME=VALUE, any number of times: the machine parameters a command assumes.
void AddParaOption(CLI::App& command, CliSession& session);
// --ip HOST (or --host), required, and --port P: the machine.
void AddMachineOptions(CLI::App& command, CliSession& session);
// --db FILE: the production record.
void AddRecordOption(CLI::App& command, CliSession& session);
// --room CONNINFO: the cutting room's database, checked as it is read (a password in it is
// refused); the option, for a command to say how it goes with others.
CLI::Option* AddRoomOption(CLI::App& command, CliSession& session, const std::string& what);
// --queue FILE: the saved page queue.
CLI::Option* AddQueueOption(CLI::App& command, CliSession& session, const std::string& help);

} // namespace vantrel
