#include "link/PointRecord.h"

#include "base/ByteOrder.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

int32_t ToPulses(int32_t units, double pulsesPerMm)
{
    return TruncToInt(static_cast<double>(units) * pulsesPerMm / static_cast<double>(kUnitsPerMm));
}

void EncodeRecord(const PlotPoint& point, const PulsesPerMm& scale, uint8_t* out, HeadPosition shift)
{
    std::memset(out, 0, kRecordSize);
    PutLeI32(out + kRecordXOffset, SaturatingAdd(ToPulses(point.x, scale.x), shift.x));
    PutLeI32(out + kRecordYOffset, SaturatingAdd(ToPulses(point.y, scale.y), shift.y));
    out[kRecordTagOffset] = static_cast<uint8_t>(point.tag);
}

int BlockCount(size_t records)
{
    return static_cast<int>((records + kRecordsPerBlock - 1) / kRecordsPerBlock);
}

void EncodePage(std::span<const PlotPoint> points, const PulsesPerMm& scale, std::vector<uint8_t>& out,
                HeadPosition shift)
{
    // Each record writes all of its bytes: only the last block's room past the page is zeroed,
    // and a buffer kept from a page as large is not filled first.
    out.resize(static_cast<size_t>(BlockCount(points.size())) * kBlockSize);
    uint8_t* p = out.data();
    for (const PlotPoint& point : points) {
        EncodeRecord(point, scale, p, shift);
        p += kRecordSize;
    }
    std::fill(p, out.data() + out.size(), uint8_t{0});
}

int32_t LargestX(std::span<const PlotPoint> points)
{
    int32_t largest = 0;
    for (const PlotPoint& point : points)
        largest = std::max(largest, point.x);
    return largest;
}

WireRecord DecodeRecord(const uint8_t* record)
{
    return {GetLeI32(record + kRecordXOffset), GetLeI32(record + kRecordYOffset),
            static_cast<char>(record[kRecordTagOffset])};
}

} // namespace vantrel
