#include "hpgl/HpglFile.h"

#include "base/FileDescriptor.h"
#include "base/SystemError.h"
#include "model/Encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr double kDegreesPerRadian = 180 / kPi;
constexpr double kRightAngle = 90.0;
constexpr double kStraightAngle = 180.0;
constexpr int32_t kLastLabelOrigin = 19;
constexpr int32_t kUnusedLabelOrigin = 10;

constexpr int Code(char first, char second)
{
    return (static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second);
}

constexpr int Code(std::string_view mnemonic)
{
    return mnemonic.size() == 2 ? Code(mnemonic[0], mnemonic[1]) : 0;
}

// A coordinate as stored: HpglRound, then kept within kCoordLimit so that no later sum or
// difference of two coordinates overflows. Within the limits floor(v + 0.5) comes from a
// truncation instead of a call into the maths library: a file holds millions of coordinates.
int32_t ToCoordinate(double v)
{
    const double shifted = v + 0.5;
    if (shifted >= -kCoordLimit && shifted < kCoordLimit + 1) {
        const auto truncated = static_cast<int32_t>(shifted);
        return truncated > shifted ? truncated - 1 : truncated;
    }
    return TruncToInt(std::clamp(HpglRound(v), -kCoordLimit, kCoordLimit));
}

std::string SystemError(const std::string& what, int error)
{
    return what + ": " + ErrnoText(error);
}

} // namespace

CHpglFile::CHpglFile(std::unique_ptr<LabelRenderer> renderer) : m_renderer(std::move(renderer)) {}

int CHpglFile::Fail(int result, std::string error)
{
    m_error = std::move(error);
    return result;
}

int CHpglFile::Load()
{
    ResetState();
    m_tokenizer.Reset();
    m_error.clear();
    if (m_renderer) {
        if (Result fonts = m_renderer->LoadFontIndexes(); !fonts.ok())
            return Fail(kHpglFontsFailed, "cannot read the label fonts: " + fonts.message);
    }
    // Opened without waiting (a FIFO or a device would block an open for reading); whatever the
    // name led to is judged by the descriptor.
    const FileDescriptor file(open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        const int error = errno;
        return Fail(kHpglCannotOpen, SystemError(m_path + ": cannot open", error));
    }
    if (!S_ISREG(info.st_mode))
        return Fail(kHpglCannotOpen, m_path + ": not a plain file");
    m_fileName = AnsiToUtf8(std::filesystem::path(m_path).filename().string());
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size < kHpglMinFileSize || size > kHpglMaxFileSize)
        return Fail(kHpglBadSize, m_path + ": " + std::to_string(size) + " bytes; a plot file holds "
                                      + std::to_string(kHpglMinFileSize) + " to "
                                      + std::to_string(kHpglMaxFileSize) + " bytes");
    // Drawing instructions as short as "PD1,1;" make the most records per byte: 8 numbers in 6
    // bytes. Reserving one number per byte spares the copies of a growing list almost always,
    // and the part of the reservation never written costs no memory.
    m_records.Reserve(static_cast<std::size_t>(size));
    return ReadBlocks(file.Get(), size);
}

// Reads at most the size measured before: a file that grows while it is read is taken as it was.
int CHpglFile::ReadBlocks(int fd, std::uintmax_t size)
{
    std::array<char, kHpglBlockSize> block;
    std::uintmax_t offset = 0;
    while (offset < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(block.size(), size - offset));
        const ssize_t got = read(fd, block.data(), want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            return Fail(kHpglCannotOpen,
                        SystemError(m_path + ": read failed at byte " + std::to_string(offset), error));
        }
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        m_tokenizer.SetInput(block.data(), n);
        while (const HpglInstruction* instruction = m_tokenizer.Next())
            Execute(instruction->Mnemonic(), instruction->params);
        if (m_tokenizer.Rejected())
            return Fail(kHpglNumberAfterDF, m_path + ", byte " + std::to_string(offset + m_tokenizer.RejectedAt())
                                                + ": a number follows DF");
        offset += n;
    }
    if (const HpglInstruction* last = m_tokenizer.Finish())
        Execute(last->Mnemonic(), last->params);
    return kHpglLoaded;
}

void CHpglFile::SetLabelDefaults()
{
    m_tokenizer.ResetTerminator();
    m_label = LabelSettings{};
}

void CHpglFile::ResetState()
{
    m_position = {};
    m_penDown = false;
    SetLabelDefaults();
    m_records.clear();
}

void CHpglFile::Execute(std::string_view mnemonic, std::span<const double> params)
{
    switch (Code(mnemonic)) {
    case Code("PD"):
        Draw(params);
        m_penDown = true;
        break;
    case Code("PU"):
        MoveToLastTwo(params);
        m_penDown = false;
        break;
    case Code("PA"):
        if (m_penDown)
            Draw(params);
        else
            MoveToLastTwo(params);
        break;
    case Code("PG"):
    case Code("FR"):
        m_records.Add(REC_PAGE);
        break;
    case Code("SP"):
        m_records.Add(REC_PEN);
        m_records.AddValue(params.empty() ? 0 : TruncToInt(HpglRound(params[0])));
        break;
    case Code("LO"):
        SetOrigin(params);
        break;
    case Code("SI"):
        SetSize(params);
        break;
    case Code("DI"):
        SetDirection(params);
        break;
    case Code("DR"):
        SetRelativeDirection(params);
        break;
    case Code("LB"):
        if (m_renderer)
            m_renderer->LayoutLabel(m_tokenizer.LabelText(), m_position, m_label, m_records);
        break;
    case Code("DF"):
        SetLabelDefaults();
        break;
    case Code("IN"):
        SetLabelDefaults();
        m_position = {};
        m_penDown = false;
        break;
    default:
        break;
    }
}

// A drawn run from the current position through every pair; an odd last number is no point.
void CHpglFile::Draw(std::span<const double> params)
{
    if (params.size() < 2)
        return;
    m_records.Add(REC_MOVE);
    m_records.AddPoint(m_position);
    m_records.Add(REC_POINTS);
    const std::span<int32_t> values = m_records.AddValues(params.size() / 2 * 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = ToCoordinate(params[i]);
    m_position = {values[values.size() - 2], values[values.size() - 1]};
}

// The last two numbers, even when their count is odd.
void CHpglFile::MoveToLastTwo(std::span<const double> params)
{
    if (params.size() < 2)
        return;
    const std::size_t n = params.size();
    m_position = {ToCoordinate(params[n - 2]), ToCoordinate(params[n - 1])};
}

void CHpglFile::SetOrigin(std::span<const double> params)
{
    if (params.empty()) {
        m_label.origin = kDefaultLabelOrigin;
        return;
    }
    const double k = HpglRound(params[0]);
    const bool valid = k >= kDefaultLabelOrigin && k <= kLastLabelOrigin && k != kUnusedLabelOrigin;
    m_label.origin = valid ? static_cast<int32_t>(k) : kDefaultLabelOrigin;
}

void CHpglFile::SetSize(std::span<const double> params)
{
    if (params.size() < 2) {
        m_label.width = kDefaultCharWidth;
        m_label.height = kDefaultCharHeight;
        return;
    }
    m_label.width = params[0];
    m_label.height = params[1];
}

void CHpglFile::SetDirection(std::span<const double> params)
{
    if (params.size() < 2) {
        m_label.direction = kDefaultLabelDirection;
        return;
    }
    const double run = params[0];
    const double rise = params[1];
    if (run == 0 && rise == 0)
        return;
    m_label.direction = std::atan2(rise, run) * kDegreesPerRadian;
}

// Along an axis the direction is exact; off the axes it is the angle of (run, rise), as for DI.
void CHpglFile::SetRelativeDirection(std::span<const double> params)
{
    if (params.empty()) {
        m_label.direction = kDefaultLabelDirection;
        return;
    }
    if (params.size() != 2)
        return;
    const double run = params[0];
    const double rise = params[1];
    if (run == 0 && rise == 0)
        return;
    if (run == 0)
        m_label.direction = rise > 0 ? kRightAngle : -kRightAngle;
    else if (rise == 0)
        m_label.direction = run > 0 ? 0.0 : kStraightAngle;
    else
        m_label.direction = std::atan2(rise, run) * kDegreesPerRadian;
}

} // namespace vantrel
