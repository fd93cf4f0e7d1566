/*
 * Scans bytes for the letters S and P in either case and lists the distinct characters that follow
 * them. AnalysePenFile reads the start of a file and hands it to PenAnalysisText, which does the
 * scan and builds the text.
 */
#include "dialogs/PenAnalysis.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

constexpr size_t kMaxPens = 10;
constexpr const char* kPenEntry = " SP%1,";
constexpr int kDigitZero = 48;

bool IsPenCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
}

} // namespace

// A pair that starts within the last three bytes is not examined.
QString PenAnalysisText(std::span<const char> bytes, const QString& prefix)
{
    std::array<char, kMaxPens> pens{};
    size_t found = 0;
    size_t i = 0;
    // Written as an addition because size() is unsigned: size() - 3 would wrap to a huge number
    // for fewer than three bytes.
    while (i + 3 < bytes.size()) {
        if (bytes[i] != 's' && bytes[i] != 'S') {
            i += 1;
            continue;
        }
        if (bytes[i + 1] != 'p' && bytes[i + 1] != 'P') {
            i += 2;
            continue;
        }
        const char c = bytes[i + 2];
        // End of the filled part of the array. The search stops there, so the unused zero entries
        // are never compared.
        const auto known = pens.begin() + static_cast<std::ptrdiff_t>(found);
        if (IsPenCharacter(c) && std::find(pens.begin(), known, c) == known && found < kMaxPens)
            pens[found++] = c;
        i += 3;
    }
    QString text = prefix;
    // Works on character codes: '4' is 52, and 52 - 48 gives 4.
    for (size_t k = 0; k < found; ++k)
        text += QString::fromUtf8(kPenEntry).arg(static_cast<int>(pens[k]) - kDigitZero);
    return text;
}

std::optional<QString> AnalysePenFile(const QString& path, const QString& prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A shorter file gives fewer bytes, and an empty one gives the prefix alone.
    const QByteArray head = file.read(static_cast<qint64>(kPenAnalysisBytes));
    return PenAnalysisText(std::span<const char>(head.constData(), static_cast<size_t>(head.size())), prefix);
}

} // namespace vantrel
