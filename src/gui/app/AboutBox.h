#pragma once

class QWidget;

namespace vantrel {

// The about box: program icon, name and version, release date, OK.
void ShowAboutBox(QWidget* parent);

} // namespace vantrel
