/*
 * Runs the simulator as a command-line process: it parses the options, starts a machine, puts a
 * TCP server in front of it, then handles control lines on the main thread. Signals and input
 * share one poll loop, and leaving that loop ends the process with exit code 0. Bad options exit
 * with 2, a failed start with 1.
 */
#include "Machine.h"
#include "Options.h"
#include "TcpServer.h"

#include <csignal>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace vantrel::sim;

namespace {

// Reads control lines from standard input until "quit", SIGINT or SIGTERM. The end of the input
// only stops the reading: started in the background with no input, the machine keeps running.
void ServeControlInput(Machine& machine, TcpServer& server, int signals)
{
    std::string pending;
    bool inputOpen = true;
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // After end of input only the signal descriptor is polled, since a closed stdin would
        // report ready at once and spin the loop.
        if (::poll(fds, inputOpen ? 2 : 1, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        if (!fds[1].revents)
            continue;
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            inputOpen = false;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(got));
        // A read can end mid-line: "a\nb" runs "a" and keeps "b" until its newline arrives.
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            std::cout << ApplyControl(machine, server, std::string_view(pending).substr(0, end), quit) << std::endl;
            pending.erase(0, end + 1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Scanned before parsing, so --help works even beside invalid options.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << Usage();
            return 0;
        }
        if (a == "--version") {
            std::cout << "plottersim " << VANTREL_VERSION << "\n";
            return 0;
        }
    }
    SimOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::cerr << "plottersim: " << error << "\n" << Usage();
        return 2;
    }

    // Blocked before any thread starts, so that only the signal descriptor sees them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    // Writing to a closed pipe or socket then returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    const int signals = signalfd(-1, &mask, SFD_CLOEXEC);

    auto machine = Machine::Start(options.machine, error);
    if (!machine) {
        std::cerr << "plottersim: " << error << "\n";
        return 1;
    }
    machine->SetFaults(options.faults);
    // Declared after the machine it refers to, so it is destroyed first.
    auto server = TcpServer::Start(*machine, options.bind, options.port, error);
    if (!server) {
        std::cerr << "plottersim: " << error << "\n";
        return 1;
    }
    // Prints the bound port, which differs from the option when that is 0, and flushes for readers
    // on a pipe.
    std::cout << "listening on " << options.bind << ":" << server->Port() << std::endl;
    ServeControlInput(*machine, *server, signals);
    return 0;
}
