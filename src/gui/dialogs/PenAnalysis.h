#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <span>

namespace vantrel {

// Only the start of a plot file is looked at.
inline constexpr size_t kPenAnalysisBytes = 102400;

// The pen selections "SP<c>" in the bytes, in the order each character first occurs, as
// "Find  SP1, SP4,". Only the character after the letters counts (SP10 is pen 1); '.', '-' and
// '+' are listed by their code minus 48, as -2, -3 and -5; at most ten are listed.
QString PenAnalysisText(std::span<const char> bytes);

// The same for the first kPenAnalysisBytes of a file; nothing when it cannot be opened.
std::optional<QString> AnalysePenFile(const QString& path);

} // namespace vantrel
