/*
 * Lets the user pick a row of in_orgs_contracts and turns a contract's id into a text for display.
 * GetContractInID runs the whole dialogue: it sets the organisation, loads the list, moves to the
 * current contract, shows the form and maps the result to an id. CheckDAta fills the grid, while
 * CurrentID and Locate read the id back from the text of column 0, so that column has to stay the
 * id. The text functions query the database themselves and need no form.
 */
#include "invoices_in/GetContractsInUnit.h"

#include "core/SysUtils.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TGetContractsInForm::TGetContractsInForm(TFbDatabase* DB, QWidget* Parent) : QDialog(Parent), FDB(DB)
{
    setObjectName(QStringLiteral("GetContractsInForm"));
    setWindowTitle(QStringLiteral("Договоры с поставщиками"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    top->addWidget(EditOrg, 1);
    top->addWidget(new QLabel(QStringLiteral("- организация"), this));
    layout->addLayout(top);
    // The callback reloads the list for the organisation now set. It uses OrgElement and Grid,
    // which are assigned only from here on, so it must not fire before both exist.
    OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgs"),
                                                  [this](TkmRefElement*) { CheckDAta(); });
    Grid = new QTableWidget(0, 8, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Дата договора"),
                                     QStringLiteral("Номер договора"), QStringLiteral("Сумма"),
                                     QStringLiteral("Старт договора"), QStringLiteral("Окончание действия договора"),
                                     QStringLiteral("Комментарии"), QStringLiteral("Идентификатор госконтракта")});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    BtnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    BtnNoChoice = new QPushButton(QStringLiteral("Без выбора"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    for (QPushButton* b : {BtnSelect, BtnNoChoice, BtnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(BtnSelect, &QPushButton::clicked, this, [this] {
        // With no rows CurrentID would be 0, which GetContractInID returns for "Без выбора"; the
        // notice keeps an empty list from passing as that answer.
        if (Grid->rowCount() == 0) {
            CreateHintW(QStringLiteral("Таблица договоров пуста"));
            return;
        }
        accept();
    });
    // mrNo differs from Accepted (1) and Rejected (0), which lets GetContractInID tell dropping
    // the contract from cancelling.
    connect(BtnNoChoice, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &QTableWidget::cellDoubleClicked, BtnSelect, &QPushButton::click);
    resize(760, 380);
}

void TGetContractsInForm::CheckDAta()
{
    const qint64 org = OrgElement->IDInt();
    // "1=1" keeps the where clause valid when no organisation is set.
    const QString where = org != 0 ? QStringLiteral("a.id_orgs=") + QString::number(org) : QStringLiteral("1=1");
    const QVariant data = FIBQueryValues2D(
        QStringLiteral("select a.id,a.date_doc,a.number_doc,a.summary,a.date_start,a.date_end,a.comments,a.id_public "
                       "from in_orgs_contracts a where ")
            + where + QStringLiteral(" order by a.date_doc desc"),
        {}, FDB);
    // The data is indexed by column first, then by row: cols[2][0] is the number of the first
    // contract. An empty result has no column 0, which value() turns into an empty list and so
    // into 0 rows.
    const QVariantList cols = data.toList();
    const int rows = cols.value(0).toList().size();
    Grid->setRowCount(rows);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < rows; ++r) {
            const QVariant v = cols.value(c).toList().value(r);
            // setItem takes ownership of the new item and deletes the one it replaces, so
            // reloading leaks nothing. The eight columns must keep the order of the select list.
            Grid->setItem(r, c,
                          new QTableWidgetItem(v.typeId() == QMetaType::QDate
                                                   ? DateToStr(v.toDate())
                                                   : v.toString()));
        }
    // Row 0 comes first by date_doc descending; selecting it gives the accept button a contract to
    // return at once.
    if (rows > 0)
        Grid->selectRow(0);
}

qint64 TGetContractsInForm::CurrentID() const
{
    const int row = Grid->currentRow();
    return row >= 0 && Grid->item(row, 0) ? Grid->item(row, 0)->text().toLongLong() : 0;
}

// Searches only the rows loaded by CheckDAta. When the id isn't among them the selection stays as
// it was, normally on the first row.
bool TGetContractsInForm::Locate(qint64 ID)
{
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->item(r, 0)->text().toLongLong() == ID) {
            Grid->selectRow(r);
            return true;
        }
    return false;
}

qint64 GetContractInID(bool AllowOrgChange, qint64 OrgID, qint64 CurrentID, TFbDatabase* DB)
{
    TGetContractsInForm form(DB);
    form.EditOrg->setEnabled(AllowOrgChange);
    form.OrgElement->SetIDInt(OrgID);
    // The list has to be filled before Locate can find the current contract in it.
    form.CheckDAta();
    if (CurrentID != 0)
        form.Locate(CurrentID);
    const int result = ShowModal(&form);
    // With CurrentID 15 and the row of contract 20 selected, accepting returns 20, "Без выбора"
    // returns 0 and cancelling returns 15, so a caller can store the result without asking how the
    // form closed.
    if (result == TGetContractsInForm::mrNo)
        return 0;
    if (result == QDialog::Accepted)
        return form.CurrentID();
    return CurrentID;
}

namespace {

// A table name can't be bound as a query parameter, so it is joined into the text; Table must be a
// fixed name, as in both callers below. The id is bound.
QString contractText(const QString& Table, qint64 ID, TFbDatabase* DB)
{
    const QVariantList row =
        FIBQueryValues(QStringLiteral("select a.number_doc, a.comments, a.date_doc from ") + Table + QStringLiteral(" a\nwhere id = :id"),
                       {ID}, DB);
    if (row.isEmpty())
        return {};
    QString text = row.value(0).toString();
    // A null comment also converts to an empty string, so the brackets are left out for it.
    if (!row.value(1).toString().isEmpty())
        text += QStringLiteral(" (") + row.value(1).toString() + QLatin1Char(')');
    return text + QStringLiteral(" от ") + DateToStr(row.value(2).toDate());
}

} // namespace

QString ContractInText(qint64 ID, TFbDatabase* DB)
{
    return contractText(QStringLiteral("in_orgs_contracts"), ID, DB);
}

QString ContractOutText(qint64 ID, TFbDatabase* DB)
{
    return contractText(QStringLiteral("out_orgs_contracts"), ID, DB);
}
