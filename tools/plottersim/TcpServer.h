#pragma once

#include "Machine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::sim {

// The machine's network side: one client at a time, and a new connection replaces the old one
// as the machine's own network stack does.
//
// Frames carry their length in byte 0. After a block announcement the next 4096 bytes are data,
// sent as four 1024-byte quarters, each answered by the status byte. Other exchanges may come
// between the announcement and the block, and the PC may give a block up half way. It sends every
// frame and every quarter in one piece and waits for the answer, so input that holds exactly one
// whole frame while a quarter is expected is that frame. A new connection expects no quarter:
// data sent on it without an announcement counts as a protocol error (Machine::ProtocolErrors).
//
// The machine's connection faults are carried out here: replies split in two segments, silence,
// a flood of garbage, and a link dropped by an orderly close or by a reset.
class TcpServer {
public:
    // Listens on address:port; port 0 takes a free one (see Port). Null, with the reason, when it
    // cannot.
    static std::unique_ptr<TcpServer> Start(Machine& machine, const std::string& address, uint16_t port,
                                            std::string& error);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    int Connections() const { return m_connections; }
    // Drops the client's connection now, as a machine that restarts or takes another client does;
    // with reset, the client sees a reset rather than the end of the stream. Returns once dropped.
    void CloseClient(bool reset);

private:
    // What the loop is woken for, as the byte written to its pipe.
    enum Wake : char { kStop = 0, kClose = 1, kReset = 2 };


    TcpServer(Machine& machine, int listenFd, uint16_t port, int wakeRead, int wakeWrite);
    void Loop();
    void WakeLoop(Wake why);
    void AcceptClient();
    void ReadClient();
    void ProcessInput();
    bool Answer(const Reply& reply);
    void SendFlood();
    void DropClient(bool reset = false);

    Machine& m_machine;
    int m_listen;
    uint16_t m_port;
    int m_wakeRead;
    int m_wakeWrite;
    int m_client = -1;
    std::vector<uint8_t> m_input;
    int m_quartersLeft = 0;
    bool m_flooding = false;
    bool m_down = false; // dropped, and connections are refused while the fault stays
    std::mutex m_closeMutex;
    std::condition_variable m_closed;
    int m_closesAsked = 0;
    int m_closesDone = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace vantrel::sim
