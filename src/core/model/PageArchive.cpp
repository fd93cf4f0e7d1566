#include "model/PageArchive.h"

#include "base/ByteOrder.h"
#include "base/Files.h"
#include "model/Encoding.h"

#include <algorithm>
#include <cstring>
#include <new>

// The page archive is the persistent-object format of the Windows program's framework. All
// integers are little-endian.
//
//   archive  = count, count × object(COnePage), and nothing after it
//   count    = u16 n when n < 0xFFFF, else u16 0xFFFF, u32 n
//   string   = u8 n when n < 0xFF; else u8 0xFF, u16 n when n < 0xFFFE;
//              else u8 0xFF, u16 0xFFFF, u32 n; then n bytes in the ANSI code page
//   object   = u16 tag, then the record:
//              0xFFFF      a class seen for the first time: u16 schema (1), u16 name length,
//                          the name ("COnePage" or "CCurve"), then the record
//              0x8000 | k  the class introduced under number k, then the record
//              0x7FFF      escape: u32 number, bit 31 set for a class
//              0           no object;  k < 0x7FFF  the object read under number k
//   One running number, starting at 1, counts each class introduced and each object read.
//
//   COnePage = i32 cutMaxX, cutMaxY, penMaxX, penMaxY, maxX, minX, maxY, minY, string name,
//              i32 pageNo, count n, n × object(CCurve)
//   CCurve   = string tag ("QVOR", ignored), i32 kind, maxX, maxY, minX, minY,
//              count n, n × (i32 x, i32 y)
//
// We read archives only. The writer never emits null objects or references to objects already
// written, so both mark a damaged file here (a reference would make two owners of one page).
namespace vantrel {

namespace {

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassBit = 0x80000000u;
constexpr uint16_t kSchema = 1;
constexpr std::string_view kPageClass = "COnePage";
constexpr std::string_view kCurveClass = "CCurve";
constexpr size_t kPageFixedBytes = 8 * 4 + 1 + 4 + 2; // ints, shortest name, page number, count
constexpr size_t kCurveFixedBytes = 1 + 5 * 4 + 2;     // shortest tag, ints, count
constexpr size_t kObjectTagBytes = 2;

class ArchiveReader {
public:
    explicit ArchiveReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool ReadList(std::vector<COnePage>& pages);
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& what);
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    bool Take(void* out, size_t n, const char* what);
    bool U8(uint8_t& v, const char* what) { return Take(&v, 1, what); }
    bool U16(uint16_t& v, const char* what);
    bool U32(uint32_t& v, const char* what);
    bool I32(int32_t& v, const char* what);
    bool Count(size_t& n, size_t minBytesEach, const char* what);
    bool String(std::string& s, const char* what);
    bool ObjectHeader(std::string_view expectedClass);
    bool Page(COnePage& page);
    bool Curve(CCurve& curve);

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    uint32_t m_nextNumber = 1;
    std::vector<std::pair<uint32_t, std::string>> m_classes; // number, name
    std::string m_error;
};

bool ArchiveReader::Fail(const std::string& what)
{
    if (m_error.empty())
        m_error = "damaged page archive at byte " + std::to_string(m_pos) + ": " + what;
    return false;
}

bool ArchiveReader::Take(void* out, size_t n, const char* what)
{
    if (Remaining() < n)
        return Fail(std::string("the file ends inside ") + what);
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
}

bool ArchiveReader::U16(uint16_t& v, const char* what)
{
    uint8_t b[2];
    if (!Take(b, 2, what))
        return false;
    v = GetLe16(b);
    return true;
}

bool ArchiveReader::U32(uint32_t& v, const char* what)
{
    uint8_t b[4];
    if (!Take(b, 4, what))
        return false;
    v = GetLe32(b);
    return true;
}

bool ArchiveReader::I32(int32_t& v, const char* what)
{
    uint32_t u = 0;
    if (!U32(u, what))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

// A count is checked against what the file still holds before anything is sized by it.
bool ArchiveReader::Count(size_t& n, size_t minBytesEach, const char* what)
{
    uint16_t word = 0;
    if (!U16(word, what))
        return false;
    n = word;
    if (word == 0xFFFF) {
        uint32_t big = 0;
        if (!U32(big, what))
            return false;
        n = big;
    }
    if (n > Remaining() / minBytesEach)
        return Fail(std::string(what) + " of " + std::to_string(n) + " is more than the " +
                    std::to_string(Remaining()) + " bytes left can hold");
    return true;
}

bool ArchiveReader::String(std::string& s, const char* what)
{
    uint8_t len8 = 0;
    if (!U8(len8, what))
        return false;
    size_t n = len8;
    if (len8 == 0xFF) {
        uint16_t len16 = 0;
        if (!U16(len16, what))
            return false;
        n = len16;
        if (len16 == 0xFFFE)
            return Fail(std::string(what) + " is in a wide-character form this program does not read");
        if (len16 == 0xFFFF) {
            uint32_t len32 = 0;
            if (!U32(len32, what))
                return false;
            n = len32;
        }
    }
    if (n > Remaining())
        return Fail(std::string(what) + " of " + std::to_string(n) + " bytes runs past the end of the file");
    s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return true;
}

// Reads an object tag and, for a new class, its class header; the object's fields follow.
bool ArchiveReader::ObjectHeader(std::string_view expectedClass)
{
    uint16_t tag = 0;
    if (!U16(tag, "an object tag"))
        return false;
    if (tag == kNewClassTag) {
        uint16_t schema = 0, nameLength = 0;
        if (!U16(schema, "a class header") || !U16(nameLength, "a class header"))
            return false;
        std::string name(std::min<size_t>(nameLength, Remaining()), '\0');
        if (!Take(name.data(), nameLength, "a class name"))
            return false;
        if (name != expectedClass)
            return Fail("class \"" + name + "\" where " + std::string(expectedClass) + " was expected");
        if (schema != kSchema)
            return Fail("class " + name + " has schema " + std::to_string(schema) + ", not 1");
        m_classes.emplace_back(m_nextNumber++, name);
        ++m_nextNumber;
        return true;
    }
    uint32_t number = tag;
    bool isClass = (tag & kClassTagBit) != 0;
    if (tag == kBigObjectTag) {
        if (!U32(number, "an object tag"))
            return false;
        isClass = (number & kBigClassBit) != 0;
        number &= ~kBigClassBit;
    } else {
        number &= ~uint32_t{kClassTagBit};
    }
    if (!isClass)
        return Fail(tag == 0 ? "an empty object where a " + std::string(expectedClass) + " was expected"
                             : "a second reference to object " + std::to_string(number));
    // Numbers are handed out in rising order, so the list is sorted; a damaged file may
    // introduce a class again and again, and a linear search would then take quadratic time.
    const auto known = std::lower_bound(m_classes.begin(), m_classes.end(), number,
                                        [](const auto& entry, uint32_t n) { return entry.first < n; });
    if (known == m_classes.end() || known->first != number)
        return Fail("reference to class number " + std::to_string(number) + ", which was never introduced");
    if (known->second != expectedClass)
        return Fail("class " + known->second + " where " + std::string(expectedClass) + " was expected");
    ++m_nextNumber;
    return true;
}

bool ArchiveReader::Curve(CCurve& curve)
{
    std::string tagText;
    size_t n = 0;
    if (!String(tagText, "the curve tag") || !I32(curve.m_nKind, "a curve") || !I32(curve.m_nMaxX, "a curve") ||
        !I32(curve.m_nMaxY, "a curve") || !I32(curve.m_nMinX, "a curve") || !I32(curve.m_nMinY, "a curve") ||
        !Count(n, sizeof(int32_t) * 2, "the point count"))
        return false;
    curve.m_pPoints.resize(n);
    for (Point& p : curve.m_pPoints)
        if (!I32(p.x, "a point") || !I32(p.y, "a point"))
            return false;
    return true;
}

bool ArchiveReader::Page(COnePage& page)
{
    std::string name;
    size_t n = 0;
    if (!I32(page.m_nCutMaxX, "a page") || !I32(page.m_nCutMaxY, "a page") || !I32(page.m_nPenMaxX, "a page") ||
        !I32(page.m_nPenMaxY, "a page") || !I32(page.m_nMaxX, "a page") || !I32(page.m_nMinX, "a page") ||
        !I32(page.m_nMaxY, "a page") || !I32(page.m_nMinY, "a page") || !String(name, "the page name") ||
        !I32(page.m_nPageNo, "a page") || !Count(n, kObjectTagBytes + kCurveFixedBytes, "the curve count"))
        return false;
    page.m_strName = AnsiToUtf8(name);
    // Grown as curves arrive, so that memory follows what the file really holds.
    for (size_t i = 0; i < n; ++i)
        if (!ObjectHeader(kCurveClass) || !Curve(page.m_Curves.emplace_back()))
            return false;
    return true;
}

bool ArchiveReader::ReadList(std::vector<COnePage>& pages)
{
    size_t n = 0;
    if (!Count(n, kObjectTagBytes + kPageFixedBytes, "the page count"))
        return false;
    // The count was checked against the bytes left, so this is a few bytes per file byte, and
    // less than the copies of a list grown one page at a time.
    pages.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (!ObjectHeader(kPageClass) || !Page(pages.emplace_back()))
            return false;
    if (Remaining() != 0)
        return Fail(std::to_string(Remaining()) + " bytes after the last page");
    return true;
}

} // namespace

// The pages read so far are let go before the message is made, so that there is memory for it.
Result ReadPageArchive(std::span<const uint8_t> bytes, std::vector<COnePage>& pages)
{
    try {
        ArchiveReader reader(bytes);
        std::vector<COnePage> read;
        if (!reader.ReadList(read))
            return Result::Failure(reader.Error());
        pages = std::move(read);
        return {};
    } catch (const std::bad_alloc&) {
    }
    return Result::Failure("not enough memory to read a page archive of " + std::to_string(bytes.size()) + " bytes");
}

Result ReadPageArchiveFile(const std::string& path, std::vector<COnePage>& pages)
{
    std::vector<uint8_t> bytes;
    if (Result read = ReadWholeFile(path, kMaxArchiveBytes, bytes); !read.ok())
        return read;
    Result result = ReadPageArchive(bytes, pages);
    if (!result.ok())
        result.message = path + ": " + result.message;
    return result;
}

} // namespace vantrel
