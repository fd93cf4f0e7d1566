/*
 * Builds a page archive in memory, byte by byte, with the low byte of each number first. PageList
 * writes a count and the pages, each page writes its fields and then its curves, and everything
 * ends up in U8 or Raw, which append to one buffer. Object tags depend on what was written before,
 * so the order of calls decides the bytes.
 */
#include "ArchiveWriter.h"

namespace vantrel::test {

namespace {

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint16_t kBigTag = 0x7FFF;
constexpr uint32_t kBigClassBit = 0x80000000u;
constexpr uint16_t kBigCount = 0xFFFF;
constexpr uint8_t kLongString = 0xFF;
constexpr uint16_t kLongestWordString = 0xFFFD;
constexpr uint16_t kHugeString = 0xFFFF;
constexpr std::string_view kCurveTagText = "QVOR";

} // namespace

void ArchiveWriter::U8(uint8_t v)
{
    m_data.push_back(v);
}

void ArchiveWriter::U16(uint16_t v)
{
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::U32(uint32_t v)
{
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void ArchiveWriter::I32(int32_t v)
{
    U32(static_cast<uint32_t>(v));
}

void ArchiveWriter::Raw(std::string_view bytes)
{
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

// 65534 still takes two bytes; 65535 is the marker itself and is written as FF FF followed by FF
// FF 00 00.
void ArchiveWriter::Count(uint32_t n)
{
    if (n < kBigCount) {
        U16(static_cast<uint16_t>(n));
        return;
    }
    U16(kBigCount);
    U32(n);
}

// The length takes one, three or seven bytes: 254 is FE, 255 is FF FF 00, and 65534 is FF FF FF FE
// FF 00 00.
void ArchiveWriter::String(std::string_view bytes)
{
    const size_t n = bytes.size();
    if (n < kLongString) {
        U8(static_cast<uint8_t>(n));
    } else if (n <= kLongestWordString) {
        U8(kLongString);
        U16(static_cast<uint16_t>(n));
    } else {
        U8(kLongString);
        U16(kHugeString);
        U32(static_cast<uint32_t>(n));
    }
    Raw(bytes);
}

void ArchiveWriter::ObjectTag(const std::string& className, uint16_t schema)
{
    const auto known = m_classNumbers.find(className);
    if (known == m_classNumbers.end()) {
        U16(kNewClassTag);
        U16(schema);
        U16(static_cast<uint16_t>(className.size()));
        Raw(className);
        // Two pages with one curve each: COnePage is class 1 and its first object 2, CCurve is
        // class 3 and its object 4. The second page is then tagged 0x8001 and its curve 0x8003.
        m_classNumbers[className] = m_nextNumber++;
    } else if (known->second < kBigTag) {
        U16(static_cast<uint16_t>(kClassTagBit | known->second));
    } else {
        // From 0x7FFF on the short form is ruled out, as 0x8000 | 0x7FFF would equal the new-class
        // tag 0xFFFF.
        U16(kBigTag);
        U32(kBigClassBit | known->second);
    }
    ++m_nextNumber;
}

void ArchiveWriter::Curve(const CCurve& curve)
{
    ObjectTag("CCurve");
    String(kCurveTagText);
    I32(curve.m_nKind);
    I32(curve.m_nMaxX);
    I32(curve.m_nMaxY);
    I32(curve.m_nMinX);
    I32(curve.m_nMinY);
    Count(static_cast<uint32_t>(curve.m_pPoints.size()));
    for (const Point p : curve.m_pPoints) {
        I32(p.x);
        I32(p.y);
    }
}

void ArchiveWriter::Page(const COnePage& page)
{
    ObjectTag("COnePage");
    I32(page.m_nCutMaxX);
    I32(page.m_nCutMaxY);
    I32(page.m_nPenMaxX);
    I32(page.m_nPenMaxY);
    // The order here is maximum then minimum per axis, whereas a curve stores both maxima first.
    I32(page.m_nMaxX);
    I32(page.m_nMinX);
    I32(page.m_nMaxY);
    I32(page.m_nMinY);
    String(page.m_strName);
    I32(page.m_nPageNo);
    Count(static_cast<uint32_t>(page.m_Curves.size()));
    for (const CCurve& curve : page.m_Curves)
        Curve(curve);
}

void ArchiveWriter::PageList(const std::vector<COnePage>& pages)
{
    Count(static_cast<uint32_t>(pages.size()));
    for (const COnePage& page : pages)
        Page(page);
}

std::vector<uint8_t> WritePageArchive(const std::vector<COnePage>& pages)
{
    ArchiveWriter writer;
    writer.PageList(pages);
    return writer.Data();
}

} // namespace vantrel::test
