/*
 * Edits a ";"-separated list of prices as a table with the single column PRICE. SetPrices turns
 * the list into records, the grid edits them, and Prices walks the records to build the list
 * again. ensureDataSet creates the table when it isn't active, so SetPrices can rely on it. A
 * price still being typed reaches the records only when it is posted, which the accept button does
 * before it closes the dialog.
 */
#include "invoices_in/GetAdvPricesInUnit.h"

#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TGetAdvPricesInForm::TGetAdvPricesInForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TGetAdvPricesInForm"));
    setWindowTitle(QStringLiteral("Список цен"));
    DataSet = new TClientDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->SetDataSet(DataSet);
    BitBtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    layout->addLayout(buttons);

    auto* menu = new QMenu(this);
    QAction* del = menu->addAction(QStringLiteral("Удалить"), this, &TGetAdvPricesInForm::DeleteCurrent);
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    // Together with addAction on the grid, this context makes the key work while the focus is in
    // the grid or its child widgets, but not on the dialog's buttons.
    del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action clicks the button instead of calling accept, so the key and the menu also post
    // the pending price.
    QAction* ok = menu->addAction(QStringLiteral("Принять"), BitBtnOk, &QPushButton::click);
    ok->setShortcut(QKeySequence(Qt::Key_Return));
    ok->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Grid->addAction(del);
    Grid->addAction(ok);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, menu, [this, menu](const QPoint& at) {
        menu->popup(Grid->viewport()->mapToGlobal(at));
    });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] {
        // Without this Post, a price typed just before accepting would be missing from Prices.
        if (DataSet->Active() && (DataSet->State() == dsEdit || DataSet->State() == dsInsert))
            DataSet->Post();
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    const int height = AppIniFile().ReadInteger(QStringLiteral("TGetAdvPricesInForm"), QStringLiteral("height"), 0);
    // Only the height is remembered; the width starts at 260 each time. A missing or non-positive
    // height gives 300.
    resize(260, height > 0 ? height : 300);
    ensureDataSet();
}

TGetAdvPricesInForm::~TGetAdvPricesInForm()
{
    AppIniFile().WriteInteger(QStringLiteral("TGetAdvPricesInForm"), QStringLiteral("height"), height());
}

void TGetAdvPricesInForm::ensureDataSet()
{
    // An active table is left alone, with its records.
    if (DataSet->Active())
        return;
    DataSet->ClearFields();
    DataSet->AddField(QStringLiteral("PRICE"), ftCurrency);
    DataSet->CreateDataSet();
    DataSet->SetLogChanges(false);
}

QString TGetAdvPricesInForm::Prices() const
{
    QStringList values;
    if (!DataSet->Active())
        return {};
    TField* price = DataSet->FieldByName(QStringLiteral("PRICE"));
    // The walk moves the current record that the grid shows, so its number is kept and restored
    // afterwards. An empty table has no record to return to, hence the check for a positive
    // number.
    const int current = DataSet->RecNo();
    DataSet->First();
    while (!DataSet->Eof()) {
        const Currency value = price->AsCurrency();
        // Zero rows, such as a line left unfilled, are dropped: records 12.5, 0 and 3 give two
        // values with one ";" between them.
        if (!value.isZero())
            values << kmFormatFloat(QStringLiteral("#.00##"), value.toDouble());
        DataSet->Next();
    }
    if (current > 0)
        DataSet->SetRecNo(current);
    return values.join(u';');
}

void TGetAdvPricesInForm::SetPrices(const QString& Value)
{
    ensureDataSet();
    // The old records go first, so a second call replaces the list instead of extending it.
    DataSet->EmptyDataSet();
    for (const Currency& value : TDMHelpers::GetCurrencyArrFromList(Value)) {
        DataSet->Append();
        DataSet->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(value);
        DataSet->Post();
    }
    DataSet->First();
}

void TGetAdvPricesInForm::DeleteCurrent()
{
    if (DataSet->Active() && !DataSet->IsEmpty())
        DataSet->Delete();
}
