// Turning the record list into pages of curves.
#include "hpgl/HpglFile.h"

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
    PageBuilder(std::vector<COnePage>& pages, const std::string& name) : m_pages(pages)
    {
        m_page.m_strName = name;
        m_page.m_nPageNo = kFirstPageNo;
    }

    void Points(std::span<const int32_t> values)
    {
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            m_curve.m_pPoints.push_back({values[i], values[i + 1]});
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

    std::vector<COnePage>& m_pages;
    COnePage m_page;
    CCurve m_curve;
    int m_kind = kKindPen;
};

} // namespace

void CHpglFile::BuildPages(std::vector<COnePage>& pages, int fullCutPen, int halfCutPen) const
{
    PageBuilder builder(pages, m_fileName);
    for (const CHpglRecord record : m_records) {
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
    }
    builder.Finish();
}

} // namespace vantrel
