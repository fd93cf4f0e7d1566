#include "job/QueueFile.h"

#include "base/ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string_view>

// The saved queue, all integers little-endian:
//
//   queue   = magic "VTQUEUE" 0x1A, u32 version (3; 1 and 2 are read too),
//             u32 checksum: CRC-32 (zlib's) of every byte after it   (not in versions 1 and 2),
//             u32 n, n × claimed, u32 m, m × page; nothing after the last page
//   claimed = string dataDir, string name            (the file's name in the claim folder)
//   page    = string name (UTF-8), i32 pageNo, i32 copies,
//             u8 outcome (PageOutcome, 0 to 6), i32 code, string text,
//             u32 claimed (index into the claimed list + 1; 0 for none),
//             string path, string hash, string dropName  (the page's source; not in version 1),
//             u8 stopped (0 or 1), stop if 1                                 (not in versions 1, 2),
//             i32 minX, maxX, minY, maxY, penMaxX, penMaxY, cutMaxX, cutMaxY,
//             u32 k, k × curve
//   stop    = u32 move, i32 x, i32 y, u32 points, u64 digest, i32 startX, i32 startY,
//             i64 startedMs, i64 continuesMs, i32 permille (0 to 1000),
//             4 × f64 carried (pen, half cut, full cut, travel; finite, not below 0)
//             (StopPoint: the place within the page's point list, move at most points)
//   curve   = i32 kind, u32 p, p × (i32 x, i32 y)
//   string  = u32 length, that many bytes
//
// Curves keep their kind and points; their boxes are computed again when read, their selection is
// not kept. A page read from version 1 has no source: its file's hash and dropped name are
// unknown; one read from version 1 or 2 has no stop point. The checksum finds every change of up
// to four bytes in a row, and any other damage but once in four billion times: a byte changed in a
// point would otherwise be read as a page of another size. Every count is checked against the
// bytes left before anything is sized by it, so a reader holds at most the file and about nine
// bytes per file byte of pages.
namespace vantrel {

namespace {

constexpr std::string_view kMagic{"VTQUEUE\x1A", 8};
constexpr uint32_t kVersion = 3;
constexpr uint32_t kVersionWithoutStops = 2;
constexpr uint32_t kVersionWithoutSources = 1;
constexpr size_t kChecksumAt = kMagic.size() + 4;
constexpr size_t kBodyAt = kChecksumAt + 4;
constexpr size_t kStringBytes = 4;
constexpr size_t kClaimBytes = 2 * kStringBytes;
constexpr size_t kSourceBytes = 3 * kStringBytes;
constexpr size_t kStopFlagBytes = 1;
constexpr size_t kStopBytes = 4 * 4 + 8 + 2 * 4 + 2 * 8 + 4 + 4 * 8;
// Strings, ints, outcome, source, the stop's flag.
constexpr size_t kHeaderBytes = 2 * kStringBytes + 4 * 4 + 1 + kSourceBytes + kStopFlagBytes;
constexpr size_t kGeometryBytes = 8 * 4 + 4; // box, curve count
constexpr size_t kPageBytes = kHeaderBytes + kGeometryBytes;
constexpr size_t kPageBytesWithoutStops = kPageBytes - kStopFlagBytes;
constexpr size_t kPageBytesWithoutSources = kPageBytesWithoutStops - kSourceBytes;
constexpr size_t kCurveBytes = 8;
constexpr size_t kPointBytes = 8;
constexpr uint8_t kLastOutcome = static_cast<uint8_t>(PageOutcome::Interrupted);
constexpr int32_t kMostPermille = 1000;

uint32_t Checksum(std::span<const uint8_t> bytes)
{
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

// Writes into a buffer sized beforehand: a queue holds millions of points, and the window saves
// it after every change.
class QueueWriter {
public:
    // The size must be exactly what will be written: no call checks for the end of the buffer, and
    // surplus bytes would stay as zeros after the last page, which the reader refuses.
    explicit QueueWriter(size_t size) : m_bytes(size, '\0'), m_at(reinterpret_cast<uint8_t*>(m_bytes.data())) {}

    void U8(uint8_t v) { *m_at++ = v; }
    void U32(uint32_t v)
    {
        PutLe32(m_at, v);
        m_at += 4;
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void String(std::string_view s)
    {
        U32(static_cast<uint32_t>(s.size()));
        Raw(s);
    }
    void Raw(std::string_view s)
    {
        std::copy(s.begin(), s.end(), m_at);
        m_at += s.size();
    }
    // The bytes, with the checksum of everything after it at its place.
    std::string TakeSealed()
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(m_bytes.data());
        PutLe32(bytes + kChecksumAt, Checksum({bytes + kBodyAt, m_bytes.size() - kBodyAt}));
        return std::move(m_bytes);
    }
    std::string Take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
    // Declared after m_bytes because the constructor takes its start from that buffer, and members
    // are initialized in the order of their declaration.
    uint8_t* m_at;
};

// Writes 36 bytes, then 8 for each curve and 8 for each point, the same sum PageGeometry makes
// beforehand. The order of the eight box values must match the list in QueueReader::Page.
void WriteGeometry(QueueWriter& out, const COnePage& page)
{
    for (const int32_t v : {page.m_nMinX, page.m_nMaxX, page.m_nMinY, page.m_nMaxY, page.m_nPenMaxX, page.m_nPenMaxY,
                            page.m_nCutMaxX, page.m_nCutMaxY})
        out.I32(v);
    out.U32(static_cast<uint32_t>(page.m_Curves.size()));
    for (const CCurve& curve : page.m_Curves) {
        out.I32(curve.m_nKind);
        out.U32(static_cast<uint32_t>(curve.m_pPoints.size()));
        for (const Point& p : curve.m_pPoints) {
            out.I32(p.x);
            out.I32(p.y);
        }
    }
}

void WriteStop(QueueWriter& out, const std::optional<StopPoint>& stop)
{
    out.U8(stop ? 1 : 0);
    if (!stop)
        return;
    out.U32(stop->place.move);
    out.I32(stop->place.at.x);
    out.I32(stop->place.at.y);
    out.U32(stop->points);
    out.U64(stop->digest);
    out.I32(stop->start.x);
    out.I32(stop->start.y);
    out.U64(static_cast<uint64_t>(stop->startedMs));
    out.U64(static_cast<uint64_t>(stop->continuesMs));
    out.I32(stop->permille);
    for (const double length : stop->carried)
        out.U64(std::bit_cast<uint64_t>(length));
}

// The part of a page record before its geometry.
void WriteHeader(QueueWriter& out, const QueueEntry& entry, uint32_t claim)
{
    out.String(entry.name);
    out.I32(entry.pageNo);
    out.I32(entry.copies);
    out.U8(static_cast<uint8_t>(entry.mark.outcome));
    out.I32(entry.mark.code);
    out.String(entry.mark.text);
    out.U32(claim);
    out.String(entry.source.path);
    out.String(entry.source.hash);
    out.String(entry.source.dropName);
    WriteStop(out, entry.stop);
}

class QueueReader {
public:
    // `what` names the bytes in the error: "page queue", "page geometry".
    QueueReader(std::span<const uint8_t> bytes, std::string_view what) : m_bytes(bytes), m_what(what) {}

    bool Read(SavedQueue& queue);
    // A page's box and curves, and nothing after them.
    bool ReadGeometry(COnePage& page);
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& what);
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    bool U8(uint8_t& v, const char* what);
    bool U32(uint32_t& v, const char* what);
    bool I32(int32_t& v, const char* what);
    bool U64(uint64_t& v, const char* what);
    bool Checked();
    bool Stop(std::optional<StopPoint>& stop);
    bool Count(uint32_t& n, size_t minBytesEach, const char* what);
    bool String(std::string& s, const char* what);
    bool Claim(ClaimedFile& claim);
    bool Page(COnePage& page, const std::vector<ClaimedFile>& claims);
    bool Mark(PageResult& mark);
    bool Source(PageSource& source);
    bool Geometry(COnePage& page);
    bool Curve(CCurve& curve);

    std::span<const uint8_t> m_bytes;
    std::string_view m_what;
    size_t m_pos = 0;
    uint32_t m_version = kVersion;
    std::string m_error;
};

bool QueueReader::Fail(const std::string& what)
{
    if (m_error.empty())
        m_error = "damaged " + std::string(m_what) + " at byte " + std::to_string(m_pos) + ": " + what;
    return false;
}

bool QueueReader::U8(uint8_t& v, const char* what)
{
    if (Remaining() < 1)
        return Fail(std::string("the file ends inside ") + what);
    v = m_bytes[m_pos++];
    return true;
}

bool QueueReader::U32(uint32_t& v, const char* what)
{
    if (Remaining() < 4)
        return Fail(std::string("the file ends inside ") + what);
    v = GetLe32(m_bytes.data() + m_pos);
    m_pos += 4;
    return true;
}

bool QueueReader::I32(int32_t& v, const char* what)
{
    uint32_t u = 0;
    if (!U32(u, what))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool QueueReader::U64(uint64_t& v, const char* what)
{
    uint32_t low = 0;
    uint32_t high = 0;
    if (!U32(low, what) || !U32(high, what))
        return false;
    v = uint64_t{high} << 32 | low;
    return true;
}

bool QueueReader::Checked()
{
    uint32_t checksum = 0;
    if (!U32(checksum, "the checksum"))
        return false;
    if (checksum != Checksum(m_bytes.subspan(m_pos)))
        return Fail("the checksum does not match: the file was changed or damaged after it was written");
    return true;
}

bool QueueReader::Stop(std::optional<StopPoint>& stop)
{
    stop.reset();
    if (m_version < kVersion)
        return true;
    uint8_t stopped = 0;
    if (!U8(stopped, "a page's stop point"))
        return false;
    if (stopped > 1)
        return Fail("a page's stop flag is " + std::to_string(stopped));
    if (stopped == 0)
        return true;
    StopPoint s;
    uint64_t startedMs = 0;
    uint64_t continuesMs = 0;
    constexpr const char* kWhat = "a page's stop point";
    if (!U32(s.place.move, kWhat) || !I32(s.place.at.x, kWhat) || !I32(s.place.at.y, kWhat) ||
        !U32(s.points, kWhat) || !U64(s.digest, kWhat) || !I32(s.start.x, kWhat) || !I32(s.start.y, kWhat) ||
        !U64(startedMs, kWhat) || !U64(continuesMs, kWhat) || !I32(s.permille, kWhat))
        return false;
    for (double& length : s.carried) {
        uint64_t bits = 0;
        if (!U64(bits, kWhat))
            return false;
        length = std::bit_cast<double>(bits);
        if (!std::isfinite(length) || length < 0.0)
            return Fail("a page's stop point carries a length that is no length");
    }
    if (s.place.move > s.points)
        return Fail("a page's stop point lies past its " + std::to_string(s.points) + " points");
    if (s.permille < 0 || s.permille > kMostPermille)
        return Fail("a page's stop point is at " + std::to_string(s.permille) + " per mille");
    s.startedMs = static_cast<int64_t>(startedMs);
    s.continuesMs = static_cast<int64_t>(continuesMs);
    stop = s;
    return true;
}

// Reads a count and refuses it unless that many items of the smallest possible size fit in the
// rest. With 60 bytes left and 8 for a point, 60 / 8 = 7, so 10 points are refused before memory
// is taken for them. Dividing leaves no product that could overflow; minBytesEach must not be 0.
bool QueueReader::Count(uint32_t& n, size_t minBytesEach, const char* what)
{
    if (!U32(n, what))
        return false;
    if (n > Remaining() / minBytesEach)
        return Fail(std::to_string(n) + " " + what + " do not fit in the " + std::to_string(Remaining()) +
                    " bytes left");
    return true;
}

bool QueueReader::String(std::string& s, const char* what)
{
    uint32_t n = 0;
    // The length is a count of one-byte items, so after this check all n bytes are known to be
    // there.
    if (!Count(n, 1, what))
        return false;
    s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return true;
}

bool QueueReader::Claim(ClaimedFile& claim)
{
    if (!String(claim.dataDir, "a claimed file's folder") || !String(claim.name, "a claimed file's name"))
        return false;
    // The name is later removed relative to the claim folder, so a slash, "." or ".." must not get
    // through: it would name something other than a file directly in that folder.
    if (claim.name.empty() || claim.name.find('/') != std::string::npos || claim.name == "." || claim.name == "..")
        return Fail("a claimed file's name is not a plain file name: \"" + claim.name + "\"");
    return true;
}

bool QueueReader::Mark(PageResult& mark)
{
    uint8_t outcome = 0;
    if (!U8(outcome, "a page's mark"))
        return false;
    // Checked before the cast, so that no number outside the known outcomes becomes a PageOutcome.
    if (outcome > kLastOutcome)
        return Fail("unknown page mark " + std::to_string(outcome));
    mark.outcome = static_cast<PageOutcome>(outcome);
    return I32(mark.code, "a page's mark") && String(mark.text, "a page's mark");
}

bool QueueReader::Source(PageSource& source)
{
    // Nothing is consumed for version 1 and the source stays as the new page has it, so m_version
    // must be set before the first page is read.
    if (m_version == kVersionWithoutSources)
        return true;
    return String(source.path, "a page's source") && String(source.hash, "a page's source") &&
           String(source.dropName, "a page's source");
}

bool QueueReader::Curve(CCurve& curve)
{
    uint32_t n = 0;
    if (!I32(curve.m_nKind, "a curve") || !Count(n, kPointBytes, "points"))
        return false;
    // Count has shown that n × 8 bytes are left, so the loop reads the points without a check for
    // each one.
    curve.m_pPoints.resize(n);
    for (Point& p : curve.m_pPoints) {
        p.x = GetLeI32(m_bytes.data() + m_pos);
        p.y = GetLeI32(m_bytes.data() + m_pos + 4);
        m_pos += kPointBytes;
    }
    // The box is not in the file, so it has to be made from the points once they are all in place.
    curve.CalcBoundingBox();
    return true;
}

bool QueueReader::Page(COnePage& page, const std::vector<ClaimedFile>& claims)
{
    uint32_t claim = 0;
    if (!String(page.m_strName, "a page's name") || !I32(page.m_nPageNo, "a page") || !I32(page.m_nCopies, "a page") ||
        !Mark(page.m_queue.mark) || !U32(claim, "a page"))
        return false;
    if (claim > claims.size())
        return Fail("a page refers to claimed file " + std::to_string(claim) + " of " + std::to_string(claims.size()));
    if (claim > 0)
        page.m_queue.claim = claims[claim - 1];
    return Source(page.m_source) && Stop(page.m_queue.stop) && Geometry(page);
}

bool QueueReader::Geometry(COnePage& page)
{
    for (int32_t* v : {&page.m_nMinX, &page.m_nMaxX, &page.m_nMinY, &page.m_nMaxY, &page.m_nPenMaxX, &page.m_nPenMaxY,
                       &page.m_nCutMaxX, &page.m_nCutMaxY})
        if (!I32(*v, "a page's box"))
            return false;
    uint32_t curves = 0;
    if (!Count(curves, kCurveBytes, "curves"))
        return false;
    page.m_Curves.resize(curves);
    return std::all_of(page.m_Curves.begin(), page.m_Curves.end(), [this](CCurve& c) { return Curve(c); });
}

bool QueueReader::Read(SavedQueue& queue)
{
    if (Remaining() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), m_bytes.begin()))
        return Fail("not a page queue");
    m_pos = kMagic.size();
    uint32_t n = 0;
    if (!U32(m_version, "the version"))
        return false;
    if (m_version != kVersion && m_version != kVersionWithoutStops && m_version != kVersionWithoutSources)
        return Fail("version " + std::to_string(m_version) + " is not known here");
    if (m_version == kVersion && !Checked())
        return false;
    if (!Count(n, kClaimBytes, "claimed files"))
        return false;
    queue.claims.resize(n);
    for (ClaimedFile& claim : queue.claims)
        if (!Claim(claim))
            return false;
    const size_t pageBytes = m_version == kVersionWithoutSources ? kPageBytesWithoutSources
                             : m_version == kVersionWithoutStops ? kPageBytesWithoutStops
                                                                  : kPageBytes;
    if (!Count(n, pageBytes, "pages"))
        return false;
    queue.pages.resize(n);
    for (COnePage& page : queue.pages)
        if (!Page(page, queue.claims))
            return false;
    if (Remaining() != 0)
        return Fail(std::to_string(Remaining()) + " bytes after the last page");
    return true;
}

bool QueueReader::ReadGeometry(COnePage& page)
{
    if (!Geometry(page))
        return false;
    if (Remaining() != 0)
        return Fail(std::to_string(Remaining()) + " bytes after the last curve");
    return true;
}

} // namespace

// Sizes the buffer first: a page with one curve of 3 points takes 36 + 8 + 24 = 68 bytes.
std::string PageGeometry(const COnePage& page)
{
    size_t size = kGeometryBytes;
    for (const CCurve& curve : page.m_Curves)
        size += kCurveBytes + curve.m_pPoints.size() * kPointBytes;
    QueueWriter out(size);
    WriteGeometry(out, page);
    return out.Take();
}

QueueEntry EntryOf(const COnePage& page, std::shared_ptr<const std::string> geometry)
{
    if (!geometry)
        geometry = std::make_shared<const std::string>(PageGeometry(page));
    return {.name = page.m_strName,
            .pageNo = page.m_nPageNo,
            .copies = page.m_nCopies,
            .mark = page.m_queue.mark,
            .claim = page.m_queue.claim,
            .source = page.m_source,
            .stop = page.m_queue.stop,
            .geometry = std::move(geometry)};
}

std::string WriteQueue(const std::vector<QueueEntry>& entries, const std::vector<ClaimedFile>& released)
{
    std::map<ClaimedFile, uint32_t> index; // claimed file -> its place in the list + 1
    std::vector<const ClaimedFile*> claims;
    const auto add = [&](const ClaimedFile& claim) {
        const auto [it, added] = index.try_emplace(claim, static_cast<uint32_t>(claims.size() + 1));
        if (added)
            claims.push_back(&it->first);
    };
    for (const QueueEntry& entry : entries)
        if (!entry.claim.empty())
            add(entry.claim);
    for (const ClaimedFile& claim : released)
        add(claim);

    size_t size = kBodyAt + 2 * 4;
    for (const ClaimedFile* claim : claims)
        size += kClaimBytes + claim->dataDir.size() + claim->name.size();
    for (const QueueEntry& entry : entries)
        size += kHeaderBytes + entry.name.size() + entry.mark.text.size() + entry.source.path.size() +
                entry.source.hash.size() + entry.source.dropName.size() + (entry.stop ? kStopBytes : 0) +
                entry.geometry->size();
    QueueWriter out(size);
    out.Raw(kMagic);
    out.U32(kVersion);
    out.U32(0); // the checksum, once the rest is written
    out.U32(static_cast<uint32_t>(claims.size()));
    for (const ClaimedFile* claim : claims) {
        out.String(claim->dataDir);
        out.String(claim->name);
    }
    out.U32(static_cast<uint32_t>(entries.size()));
    for (const QueueEntry& entry : entries) {
        WriteHeader(out, entry, entry.claim.empty() ? 0 : index.at(entry.claim));
        out.Raw(*entry.geometry);
    }
    return out.TakeSealed();
}

std::string WriteQueue(const std::vector<COnePage>& pages, const std::vector<ClaimedFile>& released)
{
    std::vector<QueueEntry> entries;
    entries.reserve(pages.size());
    for (const COnePage& page : pages)
        entries.push_back(EntryOf(page));
    return WriteQueue(entries, released);
}

QueueReadResult ReadQueue(std::span<const uint8_t> bytes, SavedQueue& queue)
{
    queue = {};
    QueueReader reader(bytes, "page queue");
    if (reader.Read(queue))
        return {};
    queue = {};
    return {false, reader.Error()};
}

QueueReadResult ReadPageGeometry(std::span<const uint8_t> bytes, COnePage& page)
{
    COnePage read;
    QueueReader reader(bytes, "page geometry");
    if (!reader.ReadGeometry(read))
        return {false, reader.Error()};
    page.m_Curves = std::move(read.m_Curves);
    for (const auto member : {&COnePage::m_nMinX, &COnePage::m_nMaxX, &COnePage::m_nMinY, &COnePage::m_nMaxY,
                              &COnePage::m_nPenMaxX, &COnePage::m_nPenMaxY, &COnePage::m_nCutMaxX, &COnePage::m_nCutMaxY})
        page.*member = read.*member;
    return {};
}

} // namespace vantrel
