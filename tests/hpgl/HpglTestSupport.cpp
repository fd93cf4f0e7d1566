/*
 * Runs the HPGL reader on a plot and gathers what it produced into one value that tests can
 * compare. LoadBytes writes its bytes to a file and goes through LoadPath, which gives the reader
 * a recording renderer in place of real fonts. Describe then turns the built pages into text for
 * comparison.
 */
#include "HpglTestSupport.h"

#include "TestFiles.h"

namespace vantrel::test {

Result RecordingRenderer::LoadFontIndexes()
{
    if (!m_fontsReadable)
        return Result::Failure("fon_en.bin: no such file");
    return {};
}

Point RecordingRenderer::LayoutLabel(std::string_view text, Point position, const LabelSettings& settings,
                                     HpglRecordList& records)
{
    m_seen.push_back({std::string(text), position, settings});
    const Point end{position.x + kStrokeLength, position.y};
    // The stroke takes two records: a label at 100,200 gives a move to 100,200, then a line to
    // 110,200.
    records.Add(REC_MOVE);
    records.AddPoint(position);
    records.Add(REC_POINTS);
    records.AddPoint(end);
    return end;
}

Point RecordingRenderer::MoveByCharacters(Point from, double spaces, double lines, const LabelSettings&)
{
    // The settings are ignored, so text direction has no effect; the casts drop fractions towards
    // zero.
    return {from.x + static_cast<int32_t>(spaces * kCellSize), from.y + static_cast<int32_t>(lines * kCellSize)};
}

LoadOutcome LoadPath(const std::string& path, int fullCutPen, int halfCutPen)
{
    LoadOutcome out;
    // The renderer keeps a reference to out.labels, so out must be declared before file and
    // outlive it.
    CHpglFile file(std::make_unique<RecordingRenderer>(out.labels));
    file.SetPath(path);
    out.result = file.Load();
    out.error = file.LastError();
    out.fileName = file.FileName();
    for (const CHpglRecord record : file.Records()) {
        out.records.push_back(record.m_nType);
        // The count lets a test tell where each record ends in the flat list.
        out.records.push_back(static_cast<int32_t>(record.m_Values.size()));
        out.records.insert(out.records.end(), record.m_Values.begin(), record.m_Values.end());
    }
    if (out.result == kHpglLoaded)
        file.BuildPages(out.pages, fullCutPen, halfCutPen);
    return out;
}

LoadOutcome LoadBytes(std::string_view bytes, int fullCutPen, int halfCutPen)
{
    // Stays in scope until LoadPath has returned, as the load reads from this folder.
    const TempDir dir;
    return LoadPath(dir.Write("plot.plt", bytes), fullCutPen, halfCutPen);
}

std::string Describe(const std::vector<COnePage>& pages)
{
    std::string text;
    for (const COnePage& page : pages) {
        if (!text.empty())
            text += " | ";
        text += "#" + std::to_string(page.m_nPageNo);
        for (const CCurve& curve : page.m_Curves) {
            text += " k" + std::to_string(curve.m_nKind) + ":";
            for (std::size_t i = 0; i < curve.m_pPoints.size(); ++i) {
                text += i == 0 ? "" : " ";
                text += std::to_string(curve.m_pPoints[i].x) + "," + std::to_string(curve.m_pPoints[i].y);
            }
        }
    }
    return text;
}

} // namespace vantrel::test
