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

    // A drawn run, its start first. A run from where the curve ends, with the same tool,
    // continues the curve (its start repeats the curve's end); any other starts a curve, which
    // takes the run's points over.
    void Run(std::vector<Point>&& points)
    {
        if (points.empty())
            return;
        std::vector<Point>& curve = m_curve.m_pPoints;
        if (!curve.empty() && (curve.back() != points.front() || m_curve.m_nKind != m_kind))
            StartCurve(m_kind);
        if (curve.empty()) {
            curve = std::move(points);
            return;
        }
        if (curve.size() + points.size() > curve.capacity())
            curve.reserve(std::max(curve.size() + points.size(), 2 * curve.capacity()));
        curve.insert(curve.end(), points.begin(), points.end());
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
std::vector<std::size_t> CurvesPerPage(const std::deque<HpglRecordList::Entry>& entries)
{
    std::vector<std::size_t> curves(1, 0);
    const HpglRecordList::Entry* before = nullptr;
    for (const HpglRecordList::Entry& entry : entries) {
        if (entry.type == REC_MOVE && !entry.points.empty()) {
            const bool continues = before && before->type == REC_MOVE && !before->points.empty()
                                   && before->points.back() == entry.points.front();
            curves.back() += continues ? 0 : 1;
        } else if (entry.type == REC_PAGE) {
            curves.push_back(0);
        }
        before = &entry;
    }
    return curves;
}

} // namespace

// Each run's points are taken over by the curve it starts, or appended to the curve it continues
// and freed: the points are never held twice for long.
void CHpglFile::BuildPages(std::vector<COnePage>& pages, int fullCutPen, int halfCutPen)
{
    std::deque<HpglRecordList::Entry> entries = m_records.TakeEntries();
    PageBuilder builder(pages, m_fileName, CurvesPerPage(entries));
    for (HpglRecordList::Entry& entry : entries) {
        switch (entry.type) {
        case REC_MOVE:
            builder.Run(std::move(entry.points));
            break;
        case REC_PAGE:
            builder.PageBreak();
            break;
        case REC_PEN:
            builder.Pen(KindOfPen(entry.value, fullCutPen, halfCutPen));
            break;
        default:
            break;
        }
        entry.points = {};
    }
    builder.Finish();
}

} // namespace vantrel
