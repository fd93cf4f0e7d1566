// vantrel-cli: the core's own code paths from the command line, JSON on standard output.
#include "CliCommands.h"

#include "base/HugePageHeap.h"
#include "base/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace vantrel {

namespace {

constexpr const char* kProgram = "vantrel-cli";

using AddCommandFunction = void (*)(CLI::App& cli, CliSession& session);

// In the order the help lists them.
constexpr AddCommandFunction kCommands[] = {
    AddImportCommand, AddExportCommand, AddOpenArchiveCommand, AddPrepareCommand,
    AddEstimateCommand, AddSendCommand, AddResumeCommand, AddFrameCommand, AddWatchCommand, AddLogCommand,
    AddRoomCommand,
};

// The command the line names (a command of a command: "room status"), or the tool itself.
const CLI::App& NamedCommand(const CLI::App& cli)
{
    for (const CLI::App* command : cli.get_subcommands({}))
        if (command->parsed())
            return NamedCommand(*command);
    return cli;
}

std::string CommandName(const CLI::App& cli, const CLI::App& command)
{
    std::string name;
    for (const CLI::App* at = &command; at != &cli && at != nullptr; at = at->get_parent())
        name = " " + at->get_name() + name;
    return std::string(kProgram) + name;
}

bool IsCommand(const CLI::App& cli, const std::string& name)
{
    const auto commands = cli.get_subcommands({});
    return std::any_of(commands.begin(), commands.end(), [&](const CLI::App* c) { return c->check_name(name); });
}

// What is wrong, in the words of the command line's user.
std::string ErrorText(const CLI::App& command, const CLI::Error& error)
{
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        const std::vector<std::string> left = command.remaining();
        for (const std::string& arg : left)
            if (arg.size() > 1 && arg.starts_with('-'))
                return arg.substr(0, arg.find('=')) + " is not an option of " + command.get_name();
        return "unexpected argument \"" + left.front() + "\"";
    }
    const std::string text = error.what();
    constexpr std::string_view kTwice = ": At Most 1 required but received ";
    if (const size_t at = text.find(kTwice); dynamic_cast<const CLI::ArgumentMismatch*>(&error) && at != std::string::npos)
        return text.substr(0, at) + " may be given once";
    return text;
}

// A usage error: what is wrong, then where the right form is told; exit code 2.
int UsageError(const CLI::App& cli, const CLI::Error& error)
{
    const CLI::App& command = NamedCommand(cli);
    const std::string name = CommandName(cli, command);
    std::cerr << name << ": " << ErrorText(command, error) << "\n"
              << "Run '" << name << " --help' for the options.\n";
    return kExitUsage;
}

int Run(int argc, char** argv)
{
    CliSession session;
    CLI::App cli("vantrel-cli: the core's own code paths from the command line, JSON on standard output", kProgram);
    cli.set_version_flag("--version", std::string(kProgram) + " " + VANTREL_VERSION, "print the version and exit");
    cli.set_help_flag("-h,--help", "print this help and exit");
    cli.require_subcommand(1);
    for (const AddCommandFunction add : kCommands)
        add(cli, session);
    // After the commands, which would otherwise take it over.
    cli.footer("Run 'vantrel-cli COMMAND --help' for a command's options.\n"
               "Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.");
    if (argc < 2) {
        std::cerr << cli.help();
        return kExitUsage;
    }
    if (const std::string_view first = argv[1]; !first.starts_with('-') && !IsCommand(cli, std::string(first))) {
        std::cerr << kProgram << ": unknown command \"" << first << "\"\n"
                  << "Run '" << kProgram << " --help' for the commands.\n";
        return kExitUsage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& done) { // --help or --version
        return cli.exit(done);
    } catch (const CLI::Error& error) {
        return UsageError(cli, error);
    }
    // The tool speaks English, whatever the window's language.
    session.display.Language = kLanguageEnglish;
    return session.run(session);
}

} // namespace

} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    // A write past the file size limit fails and is handled where it is made, instead of ending
    // the program.
    std::signal(SIGXFSZ, SIG_IGN);
    SetLogSink(CliLogSink(), LogLevel::Warning);
    // The allocator, for the whole process: the heap grown by 32 MB now and at every growth, up to
    // 64 MB of freed memory kept, the heap advised for huge pages. A first import of the largest
    // plot file takes 8-19% less CPU (bench/import).
    PrepareHugePageHeap(kImportHeapBytes);
    return Run(argc, argv);
}
