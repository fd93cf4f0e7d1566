// Turning the record list into pages of curves.
#include "hpgl/HpglFile.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

constexpr int kFirstPageNo = 1;

int KindOfPen(int32_t pen, int fullCutPen, int halfCutPen)
{
    if (pen == fullCutPen)
        return kKindFullCut;
    if (pen == halfCutPen)
        return kKindHalfCut;
    return kKindPen;
}

// Keeps the page and the curve being built. Drawing after the start and after every page break
// is done with the pen until the next pen selection.
class PageBuilder {
public:
    // curvesPerPage: at most as many curves as each part of the file between page breaks gets.
    PageBuilder(std::vector<COnePage>& pages, const std::string& name, std::vector<std::size_t> curvesPerPage)
        : m_pages(pages), m_curvesPerPage(std::move(curvesPerPage))
    {
        m_page.m_strName = name;
        m_page.m_nPageNo = kFirstPageNo;
        ReserveCurves();
    }

    // Room for the run's points at once, growing as push_back would.
    void Points(std::span<const int32_t> values)
    {
        std::vector<Point>& points = m_curve.m_pPoints;
        const std::size_t needed = points.size() + values.size() / 2;
        if (needed > points.capacity())
            points.reserve(std::max(needed, 2 * points.capacity()));
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            points.push_back({values[i], values[i + 1]});
    }

    // A move to where the curve ends, with the same tool, continues the curve.
    void Move(Point p)
    {
        if (!m_curve.m_pPoints.empty() && (m_curve.m_pPoints.back() != p || m_curve.m_nKind != m_kind))
            StartCurve(m_kind);
        m_curve.m_pPoints.push_back(p);
    }

    void Pen(int kind)
    {
        if (kind != m_curve.m_nKind)
            StartCurve(kind);
        m_kind = kind;
    }

    // Two breaks in a row make no empty page.
    void PageBreak()
    {
        EndPage();
        m_kind = kKindPen;
        ++m_pageOfFile;
        ReserveCurves();
    }

    void Finish() { EndPage(); }

private:
    // The curve goes to the page only when it holds points.
    void StartCurve(int kind)
    {
        if (!m_curve.m_pPoints.empty())
            m_page.m_Curves.push_back(std::move(m_curve));
        m_curve = CCurve{};
        m_curve.m_nKind = kind;
    }

    // The page goes to the list only when it holds a curve.
    void EndPage()
    {
        StartCurve(kKindPen);
        if (m_page.m_Curves.empty())
            return;
        COnePage next;
        next.m_strName = m_page.m_strName;
        next.m_nPageNo = m_page.m_nPageNo + 1;
        m_pages.push_back(std::move(m_page));
        m_page = std::move(next);
    }

    void ReserveCurves()
    {
        if (m_pageOfFile < m_curvesPerPage.size())
            m_page.m_Curves.reserve(m_page.m_Curves.size() + m_curvesPerPage[m_pageOfFile]);
    }

    std::vector<COnePage>& m_pages;
    std::vector<std::size_t> m_curvesPerPage;
    std::size_t m_pageOfFile = 0; // page breaks passed
    COnePage m_page;
    CCurve m_curve;
    int m_kind = kKindPen;
};

// The curves each page of the file may get, counted as HpglRecordList::CurveStarts counts them.
std::vector<std::size_t> CurvesPerPage(const HpglRecordList& records)
{
    std::vector<std::size_t> curves(1, 0);
    std::span<const int32_t> before;
    int32_t beforeType = 0;
    for (const CHpglRecord record : records) {
        const std::span<const int32_t> v = record.m_Values;
        if (record.m_nType == REC_MOVE && v.size() >= 2) {
            const bool continues = beforeType == REC_POINTS && before.size() >= 2 && before[before.size() - 2] == v[0]
                                   && before.back() == v[1];
            curves.back() += continues ? 0 : 1;
        } else if (record.m_nType == REC_PAGE) {
            curves.push_back(0);
        }
        beforeType = record.m_nType;
        before = v;
    }
    return curves;
}

} // namespace

void CHpglFile::BuildPages(std::vector<COnePage>& pages, int fullCutPen, int halfCutPen)
{
    PageBuilder builder(pages, m_fileName, CurvesPerPage(m_records));
    m_records.Drain([&](const CHpglRecord record) {
        const std::span<const int32_t> values = record.m_Values;
        switch (record.m_nType) {
        case REC_POINTS:
            if (values.size() >= 2)
                builder.Points(values);
            break;
        case REC_MOVE:
            if (values.size() >= 2)
                builder.Move({values[0], values[1]});
            break;
        case REC_PAGE:
            builder.PageBreak();
            break;
        case REC_PEN:
            if (!values.empty())
                builder.Pen(KindOfPen(values[0], fullCutPen, halfCutPen));
            break;
        default:
            break;
        }
    });
    builder.Finish();
}

} // namespace vantrel
