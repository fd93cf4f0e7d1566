/*
 * Builds a small modal dialog from translated texts and the version and date macros, and returns
 * once the user closes it.
 */
#include "app/AboutBox.h"

#include "ShellIds.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>

namespace vantrel {

namespace {

constexpr int kIconSize = 48;

} // namespace

void ShowAboutBox(QWidget* parent)
{
    // The box can live on the stack because exec() blocks until it is closed; the child widgets
    // belong to it and are deleted with it.
    QDialog box(parent);
    box.setObjectName(ids::IdName(ids::kAboutBox));
    box.setWindowTitle(QCoreApplication::translate("AboutBox", "关于 Vantrel"));
    auto* icon = new QLabel(&box);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/vantrel.svg")).pixmap(kIconSize, kIconSize));
    auto* name = new QLabel(QCoreApplication::translate("AboutBox", "Vantrel %1 版").arg(QStringLiteral(VANTREL_VERSION)), &box);
    auto* date = new QLabel(QCoreApplication::translate("AboutBox", "发布日期 %1").arg(QStringLiteral(VANTREL_RELEASE_DATE)), &box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QGridLayout(&box);
    // The icon spans both text rows, and the buttons below span both columns.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(name, 0, 1);
    layout->addWidget(date, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    box.exec();
}

} // namespace vantrel
