// vantrel-cli: the core's own code paths from the command line, JSON on standard output.
#include "CliCommands.h"

#include "base/HugePageHeap.h"
#include "base/Log.h"

#include <iostream>
#include <string_view>

namespace vantrel {

namespace {

constexpr std::string_view kUsage =
    "usage: vantrel-cli import [--set KEY=VALUE]... [--summary] FILE...\n"
    "       vantrel-cli export [--set KEY=VALUE]... -o OUT FILE...\n"
    "       vantrel-cli open-archive FILE\n"
    "       vantrel-cli prepare [--set KEY=VALUE]... [--para NAME=VALUE]... [--page I] [--start X,Y] FILE...\n"
    "       vantrel-cli estimate [--set KEY=VALUE]... [--para NAME=VALUE]... FILE...\n"
    "       vantrel-cli send [--set KEY=VALUE]... --ip A.B.C.D [--port P] [--db FILE] FILE...\n"
    "       vantrel-cli watch --ip A.B.C.D [--port P] [--queue FILE] [--set KEY=VALUE]... [--db FILE]\n"
    "       vantrel-cli log [--db FILE] [--json] [--since DATE] [--file NAME]\n"
    "       vantrel-cli --help\n"
    "--db FILE: the production record, by default vantrel.db beside the tool\n";

} // namespace

// Printed on stderr so that standard output carries nothing but results, and returned as an exit
// code so that a caller can end with "return Usage()".
int Usage()
{
    std::cerr << kUsage;
    return kExitUsage;
}

// Help that was asked for is a result, so it goes to standard output and ends with kExitOk, unlike
// the same text from Usage.
int Help()
{
    std::cout << kUsage;
    return kExitOk;
}

} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    SetLogSink(StderrLogSink("vantrel-cli"), LogLevel::Warning);
    PrepareHugePageHeap(kImportHeapBytes);
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    // Tested before Parse, which gets only what follows the command and so would not see a help
    // option standing in the command's place.
    if (IsHelpOption(command))
        return Help();
    CliSession session;
    // At least two arguments are certain here, so the length cannot go below 0; "vantrel-cli log"
    // gives an empty span.
    if (!session.Parse(std::span<char*>(argv + 2, static_cast<size_t>(argc - 2))))
        return kExitUsage;
    if (session.help)
        return Help();
    if (command == "import")
        return RunImport(session);
    if (command == "export")
        return RunExport(session);
    if (command == "open-archive")
        return RunOpenArchive(session);
    if (command == "prepare")
        return RunPrepare(session);
    if (command == "estimate")
        return RunEstimate(session);
    if (command == "send")
        return RunSend(session);
    if (command == "watch")
        return RunWatch(session);
    if (command == "log")
        return RunLog(session);
    // An unknown command is noticed only after its options have parsed, so a bad option ends the
    // run first.
    return Usage();
}
