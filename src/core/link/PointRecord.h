#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <span>
#include <vector>

// One point of a page on the wire, 16 bytes, little-endian:
//
//   0  int32  X in machine pulses: trunc(x * X pulses per mm / 40)
//   4  int32  Y in machine pulses: trunc(y * Y pulses per mm / 40)
//   8  int32  reserved, 0
//  12  byte   tool letter: 'M' move with every tool raised, 'P' pen, 'H' half-cut, 'F' full-cut
//  13  3 bytes reserved, 0
//
// A data block is 4096 bytes: 256 consecutive records. The last block of a page is always sent
// whole; its bytes after the last record are zero (the page header gives the count).
namespace vantrel {

inline constexpr char kTagMove = 'M';
inline constexpr char kTagPen = 'P';
inline constexpr char kTagHalfCut = 'H';
inline constexpr char kTagFullCut = 'F';

inline constexpr int kRecordXOffset = 0;
inline constexpr int kRecordYOffset = 4;
inline constexpr int kRecordTagOffset = 12;

// One point to send, in plotter units (1/40 mm), knife offsets already applied.
struct PlotPoint {
    int32_t x = 0;
    int32_t y = 0;
    char tag = kTagMove;
};

// The two factors at the head of the machine's parameter block.
struct PulsesPerMm {
    double x = 0.0;
    double y = 0.0;
};

// Plotter units to pulses: the product in double, then divided by 40, truncated toward zero
// (saturating at the int32 range, NaN giving 0).
int32_t ToPulses(int32_t units, double pulsesPerMm);

// Writes record k of the page at out[16 k]; out must hold 16 bytes there. `shift` (pulses) is
// added to the converted position: a page resumed from another start point than the one it was
// begun from lands where it was begun.
void EncodeRecord(const PlotPoint& point, const PulsesPerMm& scale, uint8_t* out, HeadPosition shift = {});

// Number of blocks that carry n records: ceil(n / 256).
int BlockCount(size_t records);

// Lays the page out as whole blocks: the records one after another, the rest of the last block
// zero. The buffer is reused, so a caller that keeps it allocates it once.
void EncodePage(std::span<const PlotPoint> points, const PulsesPerMm& scale, std::vector<uint8_t>& out,
                HeadPosition shift = {});

// The largest x of the page in plotter units, 0 when there is none above 0.
int32_t LargestX(std::span<const PlotPoint> points);

// A record as it arrives: pulses and tool letter.
struct WireRecord {
    int32_t x = 0;
    int32_t y = 0;
    char tag = 0;
    friend bool operator==(const WireRecord&, const WireRecord&) = default;
};

WireRecord DecodeRecord(const uint8_t* record);

} // namespace vantrel
