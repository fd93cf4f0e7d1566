#include "hpgl/PltExport.h"

#include "base/SystemError.h"
#include "settings/Settings.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

    const std::string& Text() const { return m_out; }

private:
    int PenNumber(int kind) const
    {
        if (kind == kKindPen)
            return kPenCurvePenNumber;
        return kind == kKindFullCut ? m_settings.FCPenNumber : m_settings.HCPenNumber;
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

// Written beside the target and renamed over it, so a failed export never leaves a half-written
// file in the place of the one that was there.
Result ExportPlt(const std::vector<COnePage>& pages, const CSettings& settings, const std::string& path, size_t* bytes)
{
    PltWriter writer(settings);
    for (const COnePage& page : pages)
        writer.Page(page);
    const std::string& text = writer.Text();

    const std::string temp = path + ".export-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        return Result::Failure("cannot create " + path + ": " + ErrnoText(error));
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = ErrnoText(errno);
        ::unlink(temp.c_str());
        return Result::Failure("cannot write " + path + ": " + reason);
    }
    if (bytes)
        *bytes = text.size();
    return {};
}

} // namespace vantrel
