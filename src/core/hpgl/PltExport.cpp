#include "hpgl/PltExport.h"

#include "base/Files.h"
#include "settings/Settings.h"

#include <charconv>
#include <new>

// The export writes plain HP-GL without separators or line ends: per page, a tool header
// "IN;SP<pen>;" before the first curve and wherever the tool changes, each curve as
// "PU<x>,<y>;PD<x>,<y>,...;" (its first point again in the PD list), and "PG;" at the page end.
namespace vantrel {

namespace {

constexpr int kPenCurvePenNumber = 0;
constexpr double kScaleUnit = 1000.0; // the export scales are per mille

class PltWriter {
public:
    PltWriter(const CSettings& settings)
        : m_settings(settings), m_scaleX(settings.XPltExportScale), m_scaleY(settings.YPltExportScale)
    {
    }

    void Page(const COnePage& page)
    {
        const CCurve* previous = nullptr;
        for (const CCurve& curve : page.m_Curves) {
            if (!previous || previous->m_nKind != curve.m_nKind) {
                m_out += "IN;SP";
                Number(PenNumber(curve.m_nKind));
                m_out += ';';
            }
            if (!curve.m_pPoints.empty())
                Curve(curve);
            previous = &curve;
        }
        m_out += "PG;";
    }

    std::string Take() { return std::move(m_out); }

private:
    int PenNumber(int kind) const
    {
        if (IsPenTool(kind))
            return kPenCurvePenNumber;
        return IsFullCutTool(kind) ? m_settings.FCPenNumber : m_settings.HCPenNumber;
    }

    void Curve(const CCurve& curve)
    {
        m_out += "PU";
        Coordinates(curve.m_pPoints.front());
        m_out += ";PD";
        for (const Point p : curve.m_pPoints) {
            Coordinates(p);
            m_out += ',';
        }
        m_out.back() = ';';
    }

    void Coordinates(Point p)
    {
        Number(TruncToInt(p.x * m_scaleX / kScaleUnit));
        m_out += ',';
        Number(TruncToInt(p.y * m_scaleY / kScaleUnit));
    }

    void Number(int32_t value)
    {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    const CSettings& m_settings;
    double m_scaleX;
    double m_scaleY;
    std::string m_out;
};

} // namespace

// A list too large to be held as text changes nothing, as a target that cannot be written.
Result PltText(const std::vector<COnePage>& pages, const CSettings& settings, std::string& text)
{
    PltWriter writer(settings);
    try {
        for (const COnePage& page : pages)
            writer.Page(page);
        text = writer.Take();
    } catch (const std::bad_alloc&) {
        return Result::Failure("not enough memory to write the page list");
    }
    return {};
}

Result ExportPlt(const std::vector<COnePage>& pages, const CSettings& settings, const std::string& path, size_t* bytes)
{
    std::string text;
    if (Result made = PltText(pages, settings, text); !made.ok())
        return Result::Failure(path + ": " + made.message);
    Result written = WriteFileSafely(path, text);
    if (written.ok() && bytes)
        *bytes = text.size();
    return written;
}

} // namespace vantrel
