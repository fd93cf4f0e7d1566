/*
 * Loads a plot file block by block: the tokenizer cuts the bytes into instructions, and each is
 * carried out before the next is asked for. Load resets all state and measures the file first,
 * because its size sets the memory budget that StopReading checks after every instruction. Execute
 * turns instructions into changes of pen, transform and label settings or into entries in
 * m_records, so the meaning of one depends on those before it. Mnemonics it does not know are
 * counted and passed over. A failed load returns a result code and leaves its text in m_error.
 */
#include "hpgl/HpglFile.h"

#include "base/FileDescriptor.h"
#include "base/SystemError.h"
#include "hpgl/HpglCoordinate.h"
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

// Packs two letters into one number so that a switch can work on mnemonics: "PD" is 0x5044. The
// casts to unsigned keep a byte above 0x7F from becoming negative and spoiling the other half.
constexpr int Code(char first, char second)
{
    return (static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second);
}

// A mnemonic of any other length becomes 0, which no case label has, so Execute sends it to its
// default branch.
constexpr int Code(std::string_view mnemonic)
{
    return mnemonic.size() == 2 ? Code(mnemonic[0], mnemonic[1]) : 0;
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

// Everything is reset first, so the same object can load again without traces of the last file.
// The budget must be set before ReadBlocks, which compares against it from the first instruction
// on.
int CHpglFile::Load()
{
    ResetState();
    m_tokenizer.Reset();
    m_error.clear();
    m_fonts = Fonts::NotRead;
    // Opened without waiting (a FIFO or a device would block an open for reading); whatever the
    // name led to is judged by the descriptor.
    const FileDescriptor file(open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        // errno is saved before the message is built, since building strings may change it. fstat
        // is not called after a failed open, so the value belongs to the call that failed.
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
    m_drawingBudget = DrawingBudget(size);
    const int result = ReadBlocks(file.Get(), size);
    m_tokenizer.ReleaseNumbers();
    return result;
}

// Reads at most the size measured before: a file that grows while it is read is taken as it was.
int CHpglFile::ReadBlocks(int fd, std::uintmax_t size)
{
    std::array<char, kHpglBlockSize> block;
    std::uintmax_t offset = 0;
    while (offset < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(block.size(), size - offset));
        const ssize_t got = read(fd, block.data(), want);
        // A signal interrupted the read before any byte arrived, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            return Fail(kHpglCannotOpen,
                        SystemError(m_path + ": read failed at byte " + std::to_string(offset), error));
        }
        // The file became shorter than measured; what was read so far is taken as the whole.
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        m_tokenizer.SetInput(block.data(), n);
        while (const HpglInstruction* instruction = m_tokenizer.Next()) {
            Execute(instruction->Mnemonic(), instruction->params, instruction->text);
            // Checked after each instruction and not once per block, so that a drawing over its
            // budget is stopped at the instruction that went over.
            if (const int stop = StopReading(); stop != kHpglLoaded)
                return stop;
        }
        // RejectedAt counts from the start of this block and offset holds the bytes of the blocks
        // before it, so 10 in a block that starts at 4096 is reported as byte 4106. Therefore
        // offset may only advance afterwards.
        if (m_tokenizer.Rejected())
            return Fail(kHpglNumberAfterDF, m_path + ", byte " + std::to_string(offset + m_tokenizer.RejectedAt())
                                                + ": a number follows DF");
        offset += n;
    }
    // The bytes can end while an instruction is still open; it is carried out here and then
    // checked like the others.
    if (const HpglInstruction* last = m_tokenizer.Finish())
        Execute(last->Mnemonic(), last->params, last->text);
    return StopReading();
}

// kHpglLoaded to read on, or why the load ends after the instruction just carried out.
int CHpglFile::StopReading()
{
    if (m_fonts == Fonts::Failed)
        return kHpglFontsFailed;
    if (DrawingBytes() > m_drawingBudget)
        return Fail(kHpglDrawingTooLarge, TooLargeError());
    return kHpglLoaded;
}

// The fonts are read once in a load, at the first instruction that needs them: a file without
// labels neither reads them nor fails for them.
bool CHpglFile::FontsRead()
{
    // Without a renderer m_fonts stays NotRead, so labels are passed over and the load goes on.
    // Only a failed read of the fonts ends it.
    if (!m_renderer)
        return false;
    if (m_fonts == Fonts::NotRead) {
        const Result fonts = m_renderer->LoadFontIndexes();
        m_fonts = fonts.ok() ? Fonts::Read : Fonts::Failed;
        if (!fonts.ok())
            m_error = "cannot read the label fonts: " + fonts.message; // StopReading returns it
    }
    return m_fonts == Fonts::Read;
}

std::size_t CHpglFile::DrawingBudget(std::uintmax_t fileSize)
{
    // The allowance grows with the file. kImportOtherBytes is taken off, so the drawing gets less
    // than the full import allowance that TooLargeError quotes.
    return static_cast<std::size_t>(kImportBytesPerFileByte * fileSize + kImportFixedBytes - kImportOtherBytes);
}

// What the drawing read so far will take at most: the records and the tokenizer's buffers while
// reading, and what the pages add to them (their runs become the curves' points): a curve for
// every run that may start one, and room for the points of curves joined from several runs and
// for the preparation.
std::size_t CHpglFile::DrawingBytes() const
{
    return m_records.Bytes() + m_records.Points() * kPageBytesPerPoint + m_records.CurveStarts() * kPageBytesPerCurve
           + m_tokenizer.BufferBytes();
}

std::string CHpglFile::TooLargeError() const
{
    constexpr std::size_t kMegabyte = 1024 * 1024;
    return m_path + ": the drawing would take more than " + std::to_string(m_drawingBudget / kMegabyte)
           + " MB; an import may take " + std::to_string(kImportBytesPerFileByte) + " bytes per file byte and "
           + std::to_string(kImportFixedBytes / kMegabyte) + " MB";
}

// The character that ends a label is kept by the tokenizer and the other settings here, so both
// must be reset together.
void CHpglFile::SetLabelDefaults()
{
    m_tokenizer.ResetTerminator();
    m_label = LabelSettings{};
}

void CHpglFile::ResetState()
{
    SetPosition({});
    m_carriageReturn = {};
    m_penDown = false;
    m_relative = false;
    m_transform.Reset();
    SetLabelDefaults();
    m_records.clear();
    m_ignored.fill(0);
}

void CHpglFile::Execute(std::string_view mnemonic, std::span<const double> params, std::string_view text)
{
    switch (Code(mnemonic)) {
    case Code("PD"):
        Draw(params);
        m_penDown = true;
        break;
    case Code("PU"):
        Move(params);
        m_penDown = false;
        break;
    case Code("PA"):
    case Code("PR"):
        // The mode is set before the instruction's own points are handled, so it applies to them
        // as well as to later ones. The pen state decides whether they are drawn or only moved to.
        m_relative = mnemonic[1] == 'R';
        if (m_penDown)
            Draw(params);
        else
            Move(params);
        break;
    case Code("PE"):
        EncodedPolyline(text);
        break;
    case Code("CI"):
        if (!Circle(params))
            CountIgnored(mnemonic);
        break;
    case Code("AA"):
    case Code("AR"):
        if (!Arc(params, mnemonic[1] == 'R'))
            CountIgnored(mnemonic);
        break;
    // Only the second letter tells relative from absolute: RA is absolute although it begins with
    // R. Edged and filled forms give the same outline.
    case Code("EA"):
    case Code("RA"):
    case Code("ER"):
    case Code("RR"):
        if (!Rectangle(params, mnemonic[1] == 'R'))
            CountIgnored(mnemonic);
        break;
    case Code("EW"):
    case Code("WG"):
        if (!Wedge(params))
            CountIgnored(mnemonic);
        break;
    case Code("PG"):
    case Code("FR"):
        m_records.Add(REC_PAGE);
        break;
    case Code("SP"):
        // The pen number must follow its record directly. SP without a number selects pen 0, and a
        // fraction is rounded.
        m_records.Add(REC_PEN);
        m_records.AddValue(params.empty() ? 0 : TruncToInt(HpglRound(params[0])));
        break;
    case Code("IP"):
        if (!m_transform.SetScalingPoints(params))
            CountIgnored(mnemonic);
        break;
    case Code("SC"):
        if (!m_transform.SetScaling(params))
            CountIgnored(mnemonic);
        break;
    case Code("RO"):
        if (!m_transform.SetRotation(params))
            CountIgnored(mnemonic);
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
        DrawLabel();
        break;
    case Code("CP"):
        MoveByCharacters(params);
        break;
    // Unlike IN, DF leaves the pen's position and its up or down state alone and only switches
    // scaling off instead of resetting the whole transform.
    case Code("DF"):
        SetLabelDefaults();
        m_relative = false;
        m_transform.ScalingOff();
        break;
    // Resets the same plotting state as ResetState but keeps the records and the ignored counts,
    // since an IN in mid-file must not erase what is already drawn.
    case Code("IN"):
        SetLabelDefaults();
        SetPosition({});
        m_carriageReturn = {};
        m_penDown = false;
        m_relative = false;
        m_transform.Reset();
        break;
    case Code("CO"):
        break;
    default:
        CountIgnored(mnemonic);
        break;
    }
}

void CHpglFile::CountIgnored(std::string_view mnemonic)
{
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Each pair of capitals has its own slot: UC is 20 * 26 + 2 = 522. The letter test keeps the
    // index within 0 to 675; other mnemonics are not counted.
    if (mnemonic.size() == 2 && letter(mnemonic[0]) && letter(mnemonic[1]))
        ++m_ignored[static_cast<std::size_t>((mnemonic[0] - 'A') * 26 + (mnemonic[1] - 'A'))];
}

IgnoredCounts CHpglFile::Ignored() const
{
    IgnoredCounts counts;
    for (std::size_t i = 0; i < m_ignored.size(); ++i) {
        if (m_ignored[i] == 0)
            continue;
        // Undoes the index of CountIgnored: 522 / 26 = 20 is U and 522 % 26 = 2 is C. The array
        // has no terminating zero, so the string is made with an explicit length.
        const char mnemonic[2] = {static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26)};
        counts.emplace(std::string(mnemonic, 2), m_ignored[i]);
    }
    return counts;
}

// Labels are laid out in the drawing's own turn: RO turns the text with the coordinates.
LabelSettings CHpglFile::LabelOnPage() const
{
    // Works on a copy, because turning m_label itself would add the rotation again with every
    // label. A direction of 30 degrees under one quarter turn becomes 120.
    LabelSettings settings = m_label;
    settings.direction += kRightAngle * m_transform.QuarterTurns();
    return settings;
}

void CHpglFile::DrawLabel()
{
    // The renderer returns where the label ends, and that becomes the pen position, so a following
    // label continues there.
    if (FontsRead())
        SetPosition(m_renderer->LayoutLabel(m_tokenizer.LabelText(), m_position, LabelOnPage(), m_records));
}

// CP spaces, lines moves by character cells; CP alone is a carriage return and line feed: back
// to where the pen was last moved to, one line lower.
void CHpglFile::MoveByCharacters(std::span<const double> params)
{
    if (!FontsRead())
        return;
    if (params.empty()) {
        SetPosition(m_renderer->MoveByCharacters(m_carriageReturn, 0, -1, LabelOnPage()));
        // The new line start becomes the return point, so two CPs in a row go down two lines
        // instead of reaching the same one twice.
        m_carriageReturn = m_position;
        return;
    }
    const double lines = params.size() >= 2 ? params[1] : 0.0;
    SetPosition(m_renderer->MoveByCharacters(m_position, params[0], lines, LabelOnPage()));
}

void CHpglFile::SetOrigin(std::span<const double> params)
{
    if (params.empty()) {
        m_label.origin = kDefaultLabelOrigin;
        return;
    }
    const double k = HpglRound(params[0]);
    // The range is tested on the double, so the cast below never sees a value too large for
    // int32_t. LO 14.6 gives 15, while LO 10 falls back to the default.
    const bool valid = k >= kDefaultLabelOrigin && k <= kLastLabelOrigin && k != kUnusedLabelOrigin;
    m_label.origin = valid ? static_cast<int32_t>(k) : kDefaultLabelOrigin;
}

void CHpglFile::SetSize(std::span<const double> params)
{
    // A single value is not used on its own: width and height both return to their defaults.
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
    // A vector of no length has no direction, so the earlier one stays. DI 1,1 gives atan2(1, 1),
    // which is 45 degrees.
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
    // Any count other than none or two leaves the direction as it was, whereas DI goes back to the
    // default on one value and ignores values after the second.
    if (params.size() != 2)
        return;
    const double run = params[0];
    const double rise = params[1];
    if (run == 0 && rise == 0)
        return;
    // The axes are set without atan2 so that no rounding error gets in: DR 0,-5 gives exactly -90
    // and DR -3,0 exactly 180.
    if (run == 0)
        m_label.direction = rise > 0 ? kRightAngle : -kRightAngle;
    else if (rise == 0)
        m_label.direction = run > 0 ? 0.0 : kStraightAngle;
    else
        m_label.direction = std::atan2(rise, run) * kDegreesPerRadian;
}

} // namespace vantrel
