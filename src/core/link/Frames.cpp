/*
 * Builds the request frames in a zero-filled buffer and records in size how many of its bytes go
 * on the wire.
 */
#include "link/Frames.h"

#include <algorithm>

namespace vantrel {

Frame CommandFrame(uint8_t code)
{
    Frame f;
    f.bytes[0] = kCommandFrameSize;
    f.bytes[1] = code;
    f.size = kCommandFrameSize;
    return f;
}

Frame ReadFrame(uint8_t code, uint8_t replyLength)
{
    Frame f;
    f.bytes[0] = kReadFrameSize;
    f.bytes[1] = code;
    f.bytes[2] = replyLength;
    f.size = kReadFrameSize;
    return f;
}

std::optional<Frame> WriteFrame(uint8_t code, std::span<const uint8_t> payload)
{
    // The limit also keeps byte 0 exact: 62 payload bytes make a size of 64, and an empty payload
    // is still a valid two-byte frame.
    if (payload.size() > static_cast<size_t>(kMaxWritePayload))
        return std::nullopt;
    Frame f;
    f.size = static_cast<int>(payload.size()) + 2;
    f.bytes[0] = static_cast<uint8_t>(f.size);
    f.bytes[1] = code;
    std::copy(payload.begin(), payload.end(), f.bytes.begin() + 2);
    return f;
}

} // namespace vantrel
