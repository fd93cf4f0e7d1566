#pragma once

#include "link/PointRecord.h"
#include "link/Protocol.h"

#include <array>
#include <cstdint>
#include <span>

// The machine's parameter block. On the wire (ReadPara reply, WritePara payload) it is 60 bytes,
// little-endian; the PC keeps the first 56:
//
//   0  double  X pulses per mm          32  uint16  head stop X, mm
//   8  double  Y pulses per mm          34  uint16  head stop Y, mm
//  16  4 bytes not used on the PC,      36  int16   full-cut knife offset X, 0.1 mm
//              written back as read     38  int16   full-cut knife offset Y, 0.1 mm
//  20  uint16  X output for 1 m, 0.1 mm 40  int16   half-cut knife offset X, 0.1 mm
//  22  uint16  Y output for 1 m, 0.1 mm 42  int16   half-cut knife offset Y, 0.1 mm
//  24  uint16  table length X, mm       44  uint8   pen pressure
//  26  uint16  table length Y, mm       45  uint8   full-cut knife pressure
//  28  uint16  paper-cut start Y, mm    46  uint8   half-cut knife pressure
//  30  uint16  paper-cut end Y, mm      47..50 uint8 speeds, cm/s: drawing, full cut, half cut,
//                                                    travel with the tools raised
//  51  uint8   squareness correction, 100 = none
//  52  uint8   head stop place after work: 0 lower right of the page, 1 the head stop X/Y
//  53  uint8   panel language: 0 Chinese, 1 English
//  54  uint8   full-cut knife-down delay, ms
//  55  uint8   half-cut knife-down delay, ms
//  56  4 bytes reserved: ignored when read, sent as zeros
namespace vantrel {

inline constexpr int kParaSize = 56;
// Knife offsets come in 0.1 mm; times this they are plotter units.
inline constexpr int32_t kOffsetUnitsPerTenthMm = 4;
static_assert(kParaSize <= kParaWireSize);

struct MachinePara {
    double xPulsesPerMm = 0.0;
    double yPulsesPerMm = 0.0;
    std::array<uint8_t, 4> unused16{};
    uint16_t xOutputPerMetre = 0;
    uint16_t yOutputPerMetre = 0;
    uint16_t tableLengthX = 0;
    uint16_t tableLengthY = 0;
    uint16_t paperCutStartY = 0;
    uint16_t paperCutEndY = 0;
    uint16_t headStopX = 0;
    uint16_t headStopY = 0;
    int16_t fullKnifeOffsetX = 0;
    int16_t fullKnifeOffsetY = 0;
    int16_t halfKnifeOffsetX = 0;
    int16_t halfKnifeOffsetY = 0;
    uint8_t penPressure = 0;
    uint8_t fullKnifePressure = 0;
    uint8_t halfKnifePressure = 0;
    uint8_t drawSpeed = 0;
    uint8_t fullCutSpeed = 0;
    uint8_t halfCutSpeed = 0;
    uint8_t travelSpeed = 0;
    uint8_t squareness = 0;
    uint8_t headStopPlace = 0;
    uint8_t panelLanguage = 0;
    uint8_t fullKnifeDelay = 0;
    uint8_t halfKnifeDelay = 0;

    PulsesPerMm Pulses() const { return {xPulsesPerMm, yPulsesPerMm}; }
    friend bool operator==(const MachinePara&, const MachinePara&) = default;
};

// The values the machine parameters dialog accepts for a field, both ends included.
struct ParaRange {
    int low;
    int high;
};
inline constexpr ParaRange kKnifeOffsetRange{-2000, 2000}; // 0.1 mm
inline constexpr ParaRange kTableLengthXRange{200, 8000};  // mm
inline constexpr ParaRange kTableLengthYRange{200, 5000};  // mm
inline constexpr ParaRange kOutputPerMetreRange{5000, 20000}; // 0.1 mm
inline constexpr ParaRange kSquarenessRange{50, 150};
inline constexpr ParaRange kPressureRange{10, 100};
inline constexpr ParaRange kKnifeDelayRange{0, 250}; // ms
inline constexpr ParaRange kSpeedRange{1, 100};      // cm/s
inline constexpr ParaRange kPanelLanguageRange{0, 1};

// Reads the first 56 bytes of a block of at least that size.
MachinePara DecodeMachinePara(std::span<const uint8_t, kParaSize> bytes);
// The 60 wire bytes, the reserved tail zero.
std::array<uint8_t, kParaWireSize> EncodeMachinePara(const MachinePara& para);

} // namespace vantrel
