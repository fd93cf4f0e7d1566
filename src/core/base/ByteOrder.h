#pragma once

#include <bit>
#include <cstdint>

// Every multi-byte number on the wire is little-endian two's complement. These helpers write and
// read it byte by byte, so the layout does not depend on the host.
namespace vantrel {

inline void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t GetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetLe32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint64_t GetLe64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline void PutLeI16(uint8_t* p, int16_t v) { PutLe16(p, static_cast<uint16_t>(v)); }
inline void PutLeI32(uint8_t* p, int32_t v) { PutLe32(p, static_cast<uint32_t>(v)); }
inline int16_t GetLeI16(const uint8_t* p) { return static_cast<int16_t>(GetLe16(p)); }
inline int32_t GetLeI32(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

// Doubles travel as their IEEE-754 bit pattern, little-endian.
inline void PutLeDouble(uint8_t* p, double v) { PutLe64(p, std::bit_cast<uint64_t>(v)); }
inline double GetLeDouble(const uint8_t* p) { return std::bit_cast<double>(GetLe64(p)); }

} // namespace vantrel
