#pragma once

#include <cstdint>

// What the PC and the plotter-cutter say to each other: command codes, status values and the sizes
// of the fixed payloads. Framing is in Frames.h, the records of a page in PointRecord.h and the
// parameter block in MachinePara.h.
namespace vantrel {

// Command codes. The comment names the exchange that carries each group.
namespace cmd {
enum : uint8_t {
    // Command: a two-byte frame answered by the status byte.
    JogStop = 0,
    JogUp = 1,
    JogDown = 2,
    JogLeft = 3,
    JogRight = 4,
    PumpOn = 5,
    PumpOff = 6,
    PenDown = 7,
    PenUp = 8,
    FullKnifeDown = 9,
    FullKnifeUp = 10,
    HalfKnifeDown = 11,
    HalfKnifeUp = 12,
    SetStartPoint = 13,
    GoOrigin = 14,
    Pause = 17,
    Run = 18,
    Cancel = 19,
    QueryState = 58,
    // Read: the reply is the data asked for.
    ReadPara = 32,
    ReadHeadPos = 33,
    ReadStartPoint = 34,
    // Write: a payload, answered by the status byte.
    WritePara = 50,
    StartWithConfirm = 51,
    StartNow = 52,
    BlockIndex = 53,
};
} // namespace cmd

// The machine's status byte. NotConnected is never sent by the machine: the PC sets it when the
// link counts as lost.
namespace mstate {
enum : uint8_t {
    Initialising = 0,
    SeekingOrigin = 1,
    Ready = 2,
    Working = 3,
    Paused = 4,
    Stopped = 5,
    Finished = 6,
    Processing = 7,
    MemoryError = 8,
    NotConnected = 255,
};
} // namespace mstate

// Where the machine is reached.
inline constexpr uint16_t kMachinePort = 5737;
inline constexpr uint16_t kUsbVendorId = 0xA728;
inline constexpr uint16_t kUsbProductId = 0x0737;
inline constexpr int kUsbInterface = 0;
inline constexpr int kFrameEndpoint = 0x02;  // OUT: command, read-request and write frames
inline constexpr int kBlockEndpoint = 0x03;  // OUT: data blocks
inline constexpr int kReplyEndpoint = 0x81;  // IN: replies
// Over TCP a data block goes out in four quarters, each acknowledged by the status byte.
inline constexpr int kQuarterSize = 1024;

inline constexpr int kParaWireSize = 60;     // ReadPara reply and WritePara payload
inline constexpr int kPositionSize = 8;      // ReadHeadPos and ReadStartPoint replies: int32 x, y
inline constexpr int kPageHeaderSize = 8;    // int32 record count, int32 largest x
inline constexpr int kBlockIndexSize = 4;    // int32

inline constexpr int kRecordSize = 16;
inline constexpr int kBlockSize = 4096;
inline constexpr int kRecordsPerBlock = kBlockSize / kRecordSize;
// The largest page the machine takes: at most 2048 blocks.
inline constexpr int kMaxPagePoints = 524286;

// A position on the machine in pulses, X first: the head, or the start point of the next work.
// Aligned on its whole 8 bytes, so that LinkState's atomic of it is lock-free with every compiler:
// clang makes an atomic of a 4-aligned struct call the atomic library instead.
struct alignas(8) HeadPosition {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const HeadPosition&, const HeadPosition&) = default;
};

// Whether a TCP exchange may open a connection when none is open. A page header goes only on the
// connection that carried the page's blocks. USB keeps no connection and ignores it.
enum class Connection : uint8_t { MayOpen, MustBeOpen };

// Result codes of the exchanges.
inline constexpr int kLinkOk = 0;
inline constexpr int kLinkFailed = -1;
inline constexpr int kStatusReplyMissing = -2;  // Command only: the reply was not exactly one byte

// Result codes of sending a page.
inline constexpr int kPageOk = 0;
inline constexpr int kPageTransferFailed = -2;
inline constexpr int kPageHeaderFailed = -3;

} // namespace vantrel
