/*
 * Turns SIGTERM and SIGINT into the Qt signal Received through a socket pair, which must exist
 * before OnSignal is installed because the handler writes to it.
 */
#include "app/ShutdownSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT};

// [0] written by the handler, [1] read by the event loop.
int g_pair[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking ends keep the handler from stalling on a full buffer and let Drain's loop stop
    // at an empty one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        ::sigaction(signal, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    // The default actions return before the close, so no handler writes to a closed descriptor.
    for (const int signal : kEndSignals)
        std::signal(signal, SIG_DFL);
    for (int& fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void ShutdownSignals::Drain()
{
    char bytes[16];
    // Signals that pile up before the loop runs end in one Received.
    while (::read(g_pair[1], bytes, sizeof bytes) > 0) {
    }
    emit Received();
}

} // namespace vantrel
