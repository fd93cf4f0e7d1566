/*
 * Converts the parameter block between its wire bytes and MachinePara, one field at a time through
 * a shared table of offsets. Decoding and encoding mirror each other, so a field added or moved
 * has to change in both and in the table. Values pass through without range checks; code that
 * calculates with them, such as SpeedsOf, deals with zeros itself.
 */
#include "link/MachinePara.h"

#include "base/ByteOrder.h"

#include <algorithm>

namespace vantrel {

namespace {

// Field offsets in the block.
enum : int {
    // Each offset is the previous one plus that field's width: the four bytes at 16 put the next
    // field at 20. The last field, one byte at 55, ends the block at 56, which is kParaSize.
    kOffXPulses = 0,
    kOffYPulses = 8,
    kOffUnused16 = 16,
    kOffXOutput = 20,
    kOffYOutput = 22,
    kOffTableX = 24,
    kOffTableY = 26,
    kOffPaperStart = 28,
    kOffPaperEnd = 30,
    kOffHeadStopX = 32,
    kOffHeadStopY = 34,
    kOffFullKnifeX = 36,
    kOffFullKnifeY = 38,
    kOffHalfKnifeX = 40,
    kOffHalfKnifeY = 42,
    kOffPenPressure = 44,
    kOffFullPressure = 45,
    kOffHalfPressure = 46,
    kOffDrawSpeed = 47,
    // Full cut comes before half cut here as in the pressures and delays; swapping them would
    // still decode but give each knife the other's value.
    kOffFullSpeed = 48,
    kOffHalfSpeed = 49,
    kOffTravelSpeed = 50,
    kOffSquareness = 51,
    kOffHeadStopPlace = 52,
    kOffLanguage = 53,
    kOffFullDelay = 54,
    kOffHalfDelay = 55,
};

} // namespace

MachinePara DecodeMachinePara(std::span<const uint8_t, kParaSize> bytes)
{
    const uint8_t* b = bytes.data();
    MachinePara p;
    p.xPulsesPerMm = GetLeDouble(b + kOffXPulses);
    p.yPulsesPerMm = GetLeDouble(b + kOffYPulses);
    // Kept as raw bytes so that a block read, edited and written back returns them unchanged.
    std::copy_n(b + kOffUnused16, p.unused16.size(), p.unused16.begin());
    p.xOutputPerMetre = GetLe16(b + kOffXOutput);
    p.yOutputPerMetre = GetLe16(b + kOffYOutput);
    p.tableLengthX = GetLe16(b + kOffTableX);
    p.tableLengthY = GetLe16(b + kOffTableY);
    p.paperCutStartY = GetLe16(b + kOffPaperStart);
    p.paperCutEndY = GetLe16(b + kOffPaperEnd);
    p.headStopX = GetLe16(b + kOffHeadStopX);
    p.headStopY = GetLe16(b + kOffHeadStopY);
    // Knife offsets can be negative, so they use the signed reader: bytes FB FF mean -5, that is
    // -0.5 mm, where an unsigned read would give 65531.
    p.fullKnifeOffsetX = GetLeI16(b + kOffFullKnifeX);
    p.fullKnifeOffsetY = GetLeI16(b + kOffFullKnifeY);
    p.halfKnifeOffsetX = GetLeI16(b + kOffHalfKnifeX);
    p.halfKnifeOffsetY = GetLeI16(b + kOffHalfKnifeY);
    p.penPressure = b[kOffPenPressure];
    p.fullKnifePressure = b[kOffFullPressure];
    p.halfKnifePressure = b[kOffHalfPressure];
    p.drawSpeed = b[kOffDrawSpeed];
    p.fullCutSpeed = b[kOffFullSpeed];
    p.halfCutSpeed = b[kOffHalfSpeed];
    p.travelSpeed = b[kOffTravelSpeed];
    p.squareness = b[kOffSquareness];
    p.headStopPlace = b[kOffHeadStopPlace];
    p.panelLanguage = b[kOffLanguage];
    p.fullKnifeDelay = b[kOffFullDelay];
    p.halfKnifeDelay = b[kOffHalfDelay];
    return p;
}

std::array<uint8_t, kParaWireSize> EncodeMachinePara(const MachinePara& p)
{
    // The zero fill is what sets bytes 56 to 59, since no line below writes them; without it they
    // would go out with undefined contents.
    std::array<uint8_t, kParaWireSize> out{};
    uint8_t* b = out.data();
    PutLeDouble(b + kOffXPulses, p.xPulsesPerMm);
    PutLeDouble(b + kOffYPulses, p.yPulsesPerMm);
    std::copy(p.unused16.begin(), p.unused16.end(), b + kOffUnused16);
    PutLe16(b + kOffXOutput, p.xOutputPerMetre);
    PutLe16(b + kOffYOutput, p.yOutputPerMetre);
    PutLe16(b + kOffTableX, p.tableLengthX);
    PutLe16(b + kOffTableY, p.tableLengthY);
    PutLe16(b + kOffPaperStart, p.paperCutStartY);
    PutLe16(b + kOffPaperEnd, p.paperCutEndY);
    PutLe16(b + kOffHeadStopX, p.headStopX);
    PutLe16(b + kOffHeadStopY, p.headStopY);
    PutLeI16(b + kOffFullKnifeX, p.fullKnifeOffsetX);
    PutLeI16(b + kOffFullKnifeY, p.fullKnifeOffsetY);
    PutLeI16(b + kOffHalfKnifeX, p.halfKnifeOffsetX);
    PutLeI16(b + kOffHalfKnifeY, p.halfKnifeOffsetY);
    b[kOffPenPressure] = p.penPressure;
    b[kOffFullPressure] = p.fullKnifePressure;
    b[kOffHalfPressure] = p.halfKnifePressure;
    b[kOffDrawSpeed] = p.drawSpeed;
    b[kOffFullSpeed] = p.fullCutSpeed;
    b[kOffHalfSpeed] = p.halfCutSpeed;
    b[kOffTravelSpeed] = p.travelSpeed;
    b[kOffSquareness] = p.squareness;
    b[kOffHeadStopPlace] = p.headStopPlace;
    b[kOffLanguage] = p.panelLanguage;
    b[kOffFullDelay] = p.fullKnifeDelay;
    b[kOffHalfDelay] = p.halfKnifeDelay;
    return out;
}

} // namespace vantrel
