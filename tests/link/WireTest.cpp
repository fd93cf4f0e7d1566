/*
 * Pins the exact bytes that frames, page records and the machine parameters have on the wire, by
 * comparing encoder output with arrays worked out by hand. The record and parameter tests also
 * decode those bytes, so an encoder and a decoder that share the same mistake still fail. Page
 * buffers are prefilled with 0xAA or reused, which exposes bytes the encoder leaves unwritten. The
 * number tests cover truncation, saturation and NaN, because these decide what reaches the bytes.
 */
#include "base/ByteOrder.h"
#include "link/Frames.h"
#include "link/MachinePara.h"
#include "link/PointRecord.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantrel;

// The length byte counts itself, the code and the payload: a bare command has 2, and a four-byte
// write has 1 + 1 + 4 = 6.
TEST(Frames, LengthComesFirstThenTheCode)
{
    const Frame command = CommandFrame(58);
    EXPECT_EQ(std::vector(command.View().begin(), command.View().end()), (std::vector<uint8_t>{2, 58}));
    const Frame read = ReadFrame(33, 8);
    EXPECT_EQ(std::vector(read.View().begin(), read.View().end()), (std::vector<uint8_t>{3, 33, 8}));
    const uint8_t payload[4] = {1, 2, 3, 4};
    const auto write = WriteFrame(53, payload);
    ASSERT_TRUE(write);
    EXPECT_EQ(std::vector(write->View().begin(), write->View().end()), (std::vector<uint8_t>{6, 53, 1, 2, 3, 4}));
}

TEST(Frames, PayloadFillsAtMostTheBuffer)
{
    // 62 payload bytes plus length and code fill the 64-byte frame exactly; one byte more yields
    // no frame at all instead of a shortened one.
    EXPECT_EQ(WriteFrame(50, std::vector<uint8_t>(62))->size, 64);
    EXPECT_FALSE(WriteFrame(50, std::vector<uint8_t>(63)));
}

TEST(PointRecord, PulsesAreTruncatedTowardZero)
{
    struct Case {
        int32_t units;
        double pulsesPerMm;
        int32_t pulses;
    };
    // A unit is 1/40 mm, so 1000 units at 104.16 pulses per mm are 25 mm, or 2604 pulses. -1 unit
    // is -2.604 and becomes -2, not -3. Results outside int32 stop at its limits, and NaN gives 0.
    const Case cases[] = {
        {1000, 104.16, 2604},
        {-1, 104.16, -2},
        {39, 40.0, 39},
        {std::numeric_limits<int32_t>::max(), 400.0, std::numeric_limits<int32_t>::max()},
        {std::numeric_limits<int32_t>::min(), 400.0, std::numeric_limits<int32_t>::min()},
        {5, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToPulses(c.units, c.pulsesPerMm), c.pulses) << c.units << " at " << c.pulsesPerMm;
}

TEST(PointRecord, LayoutIsLittleEndianWithZeroedReserves)
{
    uint8_t out[kRecordSize];
    std::fill(std::begin(out), std::end(out), 0xAA);
    EncodeRecord({1000, -1, kTagFullCut}, {104.16, 104.16}, out);
    // 2604 is 0x0A2C, stored low byte first, and -2 is FE FF FF FF.
    const uint8_t expected[kRecordSize] = {0x2C, 0x0A, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'F', 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), expected));
    EXPECT_EQ(DecodeRecord(out), (WireRecord{2604, -2, 'F'}));
}

TEST(PointRecord, PageIsWholeBlocksWithZeroAfterTheLastRecord)
{
    struct Case {
        int points;
        int blocks;
    };
    // The buffer is kept from page to page: the last page is smaller than the one before.
    std::vector<uint8_t> wire(10, 0xAA);
    // A block holds 256 records, so 257 points need a second one; going from 257 to 2 points
    // checks that old records are cleared and the buffer shrinks.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{256, 1}, Case{257, 2}, Case{2, 1}}) {
        const std::vector<PlotPoint> points(c.points, PlotPoint{3, 4, kTagPen});
        EncodePage(points, {40.0, 40.0}, wire);
        ASSERT_EQ(wire.size(), static_cast<size_t>(c.blocks) * kBlockSize) << c.points;
        for (size_t at = c.points * kRecordSize; at < wire.size(); ++at)
            ASSERT_EQ(wire[at], 0) << at;
        // Without points there is no last record, and the index would be -1.
        if (c.points) {
            EXPECT_EQ(DecodeRecord(wire.data() + (c.points - 1) * kRecordSize), (WireRecord{3, 4, 'P'}));
        }
    }
}

TEST(PointRecord, LargestXIsNeverBelowZero)
{
    EXPECT_EQ(LargestX(std::vector<PlotPoint>{}), 0);
    EXPECT_EQ(LargestX(std::vector<PlotPoint>{{-5, 1}, {-2, 9}}), 0);
    EXPECT_EQ(LargestX(std::vector<PlotPoint>{{-5, 1}, {7, 9}, {3, 100}}), 7);
}

// Every field at its place, written by hand.
TEST(MachinePara, FieldsSitAtTheirOffsets)
{
    // Neighbouring fields get different values, so two swapped offsets show up as a mismatch.
    std::array<uint8_t, kParaWireSize> wire{};
    PutLeDouble(&wire[0], 104.16);
    PutLeDouble(&wire[8], -0.5);
    const uint8_t unused[4] = {0xAB, 0xCD, 0xEF, 0x01};
    std::copy(std::begin(unused), std::end(unused), &wire[16]);
    const uint16_t words[] = {10010, 9990, 2500, 1600, 100, 1500, 33, 44};
    for (int k = 0; k < 8; ++k)
        PutLe16(&wire[20 + 2 * k], words[k]);
    const int16_t offsets[] = {-15, 20, -2000, 2000};
    for (int k = 0; k < 4; ++k)
        PutLeI16(&wire[36 + 2 * k], offsets[k]);
    // Each byte holds its own offset, so the loop below can expect 44 + k for field k.
    for (int k = 44; k < 56; ++k)
        wire[k] = static_cast<uint8_t>(k);
    std::fill(wire.begin() + 56, wire.end(), 0x77);

    const MachinePara p = DecodeMachinePara(std::span(wire).first<kParaSize>());
    EXPECT_EQ(p.xPulsesPerMm, 104.16);
    EXPECT_EQ(p.yPulsesPerMm, -0.5);
    EXPECT_EQ(p.unused16, (std::array<uint8_t, 4>{0xAB, 0xCD, 0xEF, 0x01}));
    EXPECT_EQ(p.xOutputPerMetre, 10010);
    EXPECT_EQ(p.yOutputPerMetre, 9990);
    EXPECT_EQ(p.tableLengthX, 2500);
    EXPECT_EQ(p.tableLengthY, 1600);
    EXPECT_EQ(p.paperCutStartY, 100);
    EXPECT_EQ(p.paperCutEndY, 1500);
    EXPECT_EQ(p.headStopX, 33);
    EXPECT_EQ(p.headStopY, 44);
    EXPECT_EQ(p.fullKnifeOffsetX, -15);
    EXPECT_EQ(p.fullKnifeOffsetY, 20);
    EXPECT_EQ(p.halfKnifeOffsetX, -2000);
    EXPECT_EQ(p.halfKnifeOffsetY, 2000);
    const uint8_t bytes[] = {p.penPressure, p.fullKnifePressure, p.halfKnifePressure, p.drawSpeed,
                             p.fullCutSpeed, p.halfCutSpeed, p.travelSpeed, p.squareness,
                             p.headStopPlace, p.panelLanguage, p.fullKnifeDelay, p.halfKnifeDelay};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(bytes[k], 44 + k);

    // Encoding writes zeros after the parameters, so the 0x77 filler that decoding ignored must be
    // cleared before the whole image is compared.
    std::fill(wire.begin() + 56, wire.end(), 0);
    EXPECT_EQ(EncodeMachinePara(p), wire);
}
