#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>

namespace vantrel {

// Only the start of a plot file is looked at.
inline constexpr size_t kPenAnalysisBytes = 102400;

inline constexpr const char* kFindPrefix = "Find ";

// The pen selections "SP<c>" in the bytes, in the order each character first occurs, after the
// prefix, as "Find  SP1, SP4,". Only the character after the letters counts (SP10 is pen 1); '.',
// '-' and '+' are listed by their code minus 48, as -2, -3 and -5; at most ten are listed.
QString PenAnalysisText(std::span<const char> bytes, const QString& prefix = QString::fromUtf8(kFindPrefix));

// The same for the first kPenAnalysisBytes of a file; nothing when it cannot be opened.
std::optional<QString> AnalysePenFile(const QString& path, const QString& prefix = QString::fromUtf8(kFindPrefix));

} // namespace vantrel
