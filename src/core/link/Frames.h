#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Command frames, the same on both transports. Byte 0 always holds the frame's total length:
//
//   command       2 | code                      2 bytes
//   read request  3 | code | n (reply length)   3 bytes
//   write         n+2 | code | n payload bytes  n + 2 bytes
//
// A frame is built in a 64-byte buffer, so a write payload holds at most 62 bytes. Replies are
// taken into a 64-byte buffer too: a status reply is exactly one byte, a read reply exactly n.
namespace vantrel {

inline constexpr int kFrameBufferSize = 64;
inline constexpr int kMaxWritePayload = kFrameBufferSize - 2;
inline constexpr int kReplyBufferSize = 64;
inline constexpr int kCommandFrameSize = 2;
inline constexpr int kReadFrameSize = 3;

struct Frame {
    std::array<uint8_t, kFrameBufferSize> bytes{};
    int size = 0;

    std::span<const uint8_t> View() const { return {bytes.data(), static_cast<size_t>(size)}; }
};

Frame CommandFrame(uint8_t code);
Frame ReadFrame(uint8_t code, uint8_t replyLength);
// Empty when the payload does not fit the frame buffer.
std::optional<Frame> WriteFrame(uint8_t code, std::span<const uint8_t> payload);

} // namespace vantrel
