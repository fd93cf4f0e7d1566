/*
 * Edits the tools for DXF layers and SVG colours in two tables, each with a box for names the
 * table does not list. The constructor builds both groups with one lambda and then calls Fill,
 * which RestoreDefaults uses again with the default maps. Rows come in through AddRow alone, and
 * the helpers that read a row rely on the cells it creates. The settings are replaced in accept
 * once every row has passed its check, so Cancel leaves them as they were.
 */
#include "dialogs/DlgImportTools.h"

#include "ShellIds.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kNameColumn = 0;
constexpr int kToolColumn = 1;
// Runs in step with kToolNames: entry i there labels the code here, so 半刀 stands for 2 and 全刀 for
// 4. The codes are what the settings store, the positions matter only inside the boxes.
constexpr int kTools[] = {1, 2, 4};
// Marked for translation here and translated in NewToolBox. The context has to be the full class
// name, since that is where tr looks the text up.
const char* const kToolNames[] = {QT_TRANSLATE_NOOP("vantrel::CDlgImportTools", "笔"),
                                  QT_TRANSLATE_NOOP("vantrel::CDlgImportTools", "半刀"),
                                  QT_TRANSLATE_NOOP("vantrel::CDlgImportTools", "全刀")};

// The cast is unchecked: it holds because AddRow puts a box from NewToolBox into this column of
// every row. The code is read from the item's data, so translated labels do not matter.
int ToolAt(QTableWidget* table, int row)
{
    return static_cast<QComboBox*>(table->cellWidget(row, kToolColumn))->currentData().toInt();
}

// A cell without an item counts as empty, and so does one holding only spaces, which makes accept
// drop the row.
QString NameAt(QTableWidget* table, int row)
{
    const QTableWidgetItem* item = table->item(row, kNameColumn);
    return item ? item->text().trimmed() : QString();
}

} // namespace

CDlgImportTools::CDlgImportTools(CSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(ids::IdName(ids::kImportToolsDialog));
    setWindowTitle(tr("导入刀具"));
    auto* layout = new QVBoxLayout(this);

    // Table and box are references to the member pointers, which this lambda sets; nothing may use
    // those members before both calls below have run.
    const auto group = [&](const QString& title, const QString& header, QTableWidget*& table, QComboBox*& other) {
        auto* box = new QGroupBox(title, this);
        auto* boxLayout = new QVBoxLayout(box);
        table = NewTable(header);
        boxLayout->addWidget(table);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(tr("添加"), box);
        auto* remove = new QPushButton(tr("删除"), box);
        // Push buttons in a dialog are auto-default unless told otherwise; switched off so that
        // Enter does not add or delete a row.
        add->setAutoDefault(false);
        remove->setAutoDefault(false);
        // The pointer is copied into t because the handler outlives this call and its parameters.
        // The new row opens for typing at once; left empty, it is dropped on OK.
        connect(add, &QPushButton::clicked, this, [this, t = table] { AddRow(t, QString(), kTools[0]); t->editItem(t->item(t->rowCount() - 1, kNameColumn)); });
        // With no row selected currentRow is -1, and removeRow then does nothing.
        connect(remove, &QPushButton::clicked, this, [t = table] { t->removeRow(t->currentRow()); });
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch();
        boxLayout->addLayout(buttons);
        auto* form = new QFormLayout;
        other = NewToolBox(kTools[0]);
        form->addRow(tr("其它："), other);
        boxLayout->addLayout(form);
        layout->addWidget(box);
    };
    group(tr("DXF 图层"), tr("图层"), m_layers, m_otherLayers);
    group(tr("SVG 颜色"), tr("颜色 (#RRGGBB)"), m_colors, m_otherColors);
    m_layers->setObjectName(QStringLiteral("layerTools"));
    m_colors->setObjectName(QStringLiteral("colorTools"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgImportTools::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgImportTools::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, &CDlgImportTools::RestoreDefaults);
    layout->addWidget(buttons);
    Fill(m_settings.ImportTools);
}

QTableWidget* CDlgImportTools::NewTable(const QString& nameHeader)
{
    auto* table = new QTableWidget(0, 2, this);
    table->setHorizontalHeaderLabels({nameHeader, tr("刀具")});
    table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

// An unknown code falls back to the first tool: 4 is found at index 2, while 3 gives -1, which max
// turns into 0. OK then stores the tool shown, not the unknown code.
QComboBox* CDlgImportTools::NewToolBox(int tool)
{
    auto* box = new QComboBox(this);
    for (size_t i = 0; i < std::size(kTools); ++i)
        box->addItem(tr(kToolNames[i]), kTools[i]);
    box->setCurrentIndex(std::max(0, box->findData(tool)));
    return box;
}

void CDlgImportTools::AddRow(QTableWidget* table, const QString& name, int tool)
{
    // The count before the insertion is the index of the new last row. Sorting stays off in these
    // tables; otherwise setItem could move the row before its box is placed.
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, kNameColumn, new QTableWidgetItem(name));
    table->setCellWidget(row, kToolColumn, NewToolBox(tool));
}

void CDlgImportTools::Fill(const ImportToolMaps& tools)
{
    // AddRow only appends, so without clearing, restoring the defaults would put them below the
    // old rows.
    m_layers->setRowCount(0);
    m_colors->setRowCount(0);
    for (const LayerTool& l : tools.dxfLayers)
        AddRow(m_layers, QString::fromStdString(l.layer), l.tool);
    // The colour must be written in a form ParseColor accepts, because accept reads every cell
    // back even when nobody touched it.
    for (const ColorTool& c : tools.svgColors)
        AddRow(m_colors, QString::fromStdString(ColorText(c.color)), c.tool);
    m_otherLayers->setCurrentIndex(std::max(0, m_otherLayers->findData(tools.dxfOtherLayers)));
    m_otherColors->setCurrentIndex(std::max(0, m_otherColors->findData(tools.svgOtherColors)));
}

void CDlgImportTools::RestoreDefaults()
{
    Fill(DefaultImportTools());
}

// Empty rows are dropped; any other row must hold a layer name the list can keep or a colour.
void CDlgImportTools::accept()
{
    // Collected apart from the settings, so a return at a bad row changes nothing. Rows keep their
    // table order, and repeated names are neither merged nor refused.
    ImportToolMaps tools;
    for (int row = 0; row < m_layers->rowCount(); ++row) {
        const QString name = NameAt(m_layers, row);
        if (name.isEmpty())
            continue;
        if (!IsListableLayerName(name.toStdString())) {
            QMessageBox::warning(this, QString(), tr("图层名不能含有逗号：%1").arg(name));
            return;
        }
        tools.dxfLayers.push_back({name.toStdString(), ToolAt(m_layers, row)});
    }
    for (int row = 0; row < m_colors->rowCount(); ++row) {
        const QString name = NameAt(m_colors, row);
        if (name.isEmpty())
            continue;
        const std::optional<int32_t> color = ParseColor(name.toStdString());
        if (!color) {
            QMessageBox::warning(this, QString(), tr("颜色请写成 #RRGGBB：%1").arg(name));
            return;
        }
        tools.svgColors.push_back({*color, ToolAt(m_colors, row)});
    }
    tools.dxfOtherLayers = m_otherLayers->currentData().toInt();
    tools.svgOtherColors = m_otherColors->currentData().toInt();
    m_settings.ImportTools = std::move(tools);
    QDialog::accept();
}

} // namespace vantrel
