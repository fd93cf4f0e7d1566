/*
 * Completes a chosen file name with the plot extension.
 */
#include "app/PltFileName.h"

namespace vantrel {

namespace {

constexpr QLatin1StringView kPltExtension(".plt");

} // namespace

QString WithPltExtension(const QString& chosen)
{
    // With ".plt", 4 > 4 fails, giving ".plt.plt"; "a.PLT" passes unchanged.
    if (chosen.size() > kPltExtension.size() && chosen.endsWith(kPltExtension, Qt::CaseInsensitive))
        return chosen;
    return chosen + kPltExtension;
}

} // namespace vantrel
