#pragma once

#include <QString>

namespace vantrel {

// The name the list is saved under: a chosen name longer than four characters that ends in
// ".plt" (in any case) is kept, any other gets ".plt" appended, a bare ".plt" included.
QString WithPltExtension(const QString& chosen);

} // namespace vantrel
