/*
 * Two modal dialogs collect what the user wants to answer and leave sending and storing to the
 * caller. Their widgets are public: the caller fills the edits before showing a dialog, and after
 * acceptance reads them back along with the number from Answer() or AnswerType(). The EDO dialog
 * accepts only when both INNs are filled, and its "..." buttons copy an organisation's INN and KPP
 * from the orgs table into the chosen side. The EGAIS dialog accepts without checks. Both build
 * their bottom row with the same helper.
 */
#include "import/ImportAnswersForms.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a query with one :id parameter in its own transaction and returns the first column of the
// first row. With no row the result is an invalid QVariant, which SelectOrg turns into empty text.
QVariant OrgValue(const QString& sql, qint64 id)
{
    TFbTransaction tr(DM->FibDB());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    const QVariant value = q.eof() ? QVariant() : q.value(0);
    scope.commit();
    return value;
}

// Connects only the cancel button; each dialog connects ok itself, because one must validate first
// and the other accepts at once. The pointers are set before return, so callers can connect them
// right after. The row has no parent until the caller adds it to a layout.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("Принять"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace

TEDOAnswerDialogForm::TEDOAnswerDialogForm(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("EDOAnswerDialogForm"));
    setWindowTitle(QStringLiteral("Формирование ответа по накладной в ЭДО"));
    auto* layout = new QVBoxLayout(this);
    RadioConfirm = new QRadioButton(QStringLiteral("Подтвердить(подписать) накладную"), this);
    // Both radio buttons share the dialog as parent, so Qt keeps them exclusive. With this one
    // checked from the start, an untouched dialog answers 1.
    RadioConfirm->setChecked(true);
    RadioRefuse = new QRadioButton(QStringLiteral("Отказ по накладной"), this);
    layout->addWidget(RadioConfirm);
    layout->addWidget(RadioRefuse);
    auto* comment = new QFormLayout;
    EditComment = new QLineEdit(this);
    comment->addRow(new QLabel(QStringLiteral("-комментарий"), this), EditComment);
    layout->addLayout(comment);

    auto* sides = new QGroupBox(QStringLiteral("Реквизиты контрагентов:"), this);
    auto* grid = new QFormLayout(sides);
    // Builds the same block for either side and stores the new widgets in the members passed by
    // reference. It must therefore run for both sides before the select buttons are connected
    // below.
    const auto side = [&](const QString& caption, QLineEdit*& inn, QLineEdit*& kpp, QToolButton*& select) {
        grid->addRow(new QLabel(caption, sides));
        inn = new QLineEdit(sides);
        kpp = new QLineEdit(sides);
        select = new QToolButton(sides);
        select->setText(QStringLiteral("..."));
        auto* innRow = new QHBoxLayout;
        innRow->addWidget(inn, 1);
        innRow->addWidget(select);
        grid->addRow(new QLabel(QStringLiteral("-ИНН"), sides), innRow);
        grid->addRow(new QLabel(QStringLiteral("-КПП"), sides), kpp);
    };
    side(QStringLiteral("Поставщик:"), EditInnOrg, EditKppOrg, BtnSelectOrg);
    side(QStringLiteral("Покупатель (наши данные):"), EditInnConsignee, EditKppConsignee, BtnSelectConsignee);
    layout->addWidget(sides);
    layout->addLayout(OkCancel(this, BtnOk, BtnCancel));
    connect(BtnOk, &QPushButton::clicked, this, &TEDOAnswerDialogForm::BtnOkClick);
    connect(BtnSelectOrg, &QToolButton::clicked, this, [this] { SelectOrg(false); });
    connect(BtnSelectConsignee, &QToolButton::clicked, this, [this] { SelectOrg(true); });
}

int TEDOAnswerDialogForm::Answer() const
{
    return RadioConfirm->isChecked() ? 1 : 2;
}

// Closes the dialog only through accept(), so a missing INN leaves it open with the input intact.
// Spaces alone count as missing, and the KPP fields may stay empty.
void TEDOAnswerDialogForm::BtnOkClick()
{
    if (EditInnOrg->text().trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Необходим ИНН поставщика!"));
        return;
    }
    if (EditInnConsignee->text().trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Необходим ИНН покупателя!"));
        return;
    }
    accept();
}

void TEDOAnswerDialogForm::SplitInnKpp(QString& Inn, QString& Kpp)
{
    // A KPP of its own wins: the INN is then left as it is, slash included.
    if (!Kpp.trimmed().isEmpty() || !Inn.contains(u'/'))
        return;
    const qsizetype slash = Inn.indexOf(u'/');
    // The KPP is taken first because the next line overwrites the text it comes from.
    // "1234567890/123456789" gives the INN "1234567890" and the KPP "123456789"; with several
    // slashes the first one divides.
    Kpp = Inn.mid(slash + 1).trimmed();
    Inn = Inn.left(slash).trimmed();
}

void TEDOAnswerDialogForm::SelectOrg(bool Buyer)
{
    if (!DM)
        return;
    // The organisation type limits the choice to the side being filled. A result of 0 means
    // nothing was chosen, and the edits keep their text.
    const qint64 id = DM->Orgs().SelectOrg(Buyer ? TOrgType::atOutOrg : TOrgType::atInOrg, QString(), 0, QString(), QString());
    if (id == 0)
        return;
    QString inn = OrgValue(QStringLiteral("select inn from orgs where id = :id"), id).toString();
    QString kpp = OrgValue(QStringLiteral("select kpp from orgs where id = :id"), id).toString();
    // Done before the edits are filled, so a combined value lands in the two separate fields. Both
    // edits are overwritten, and an organisation without a KPP empties that field.
    SplitInnKpp(inn, kpp);
    (Buyer ? EditInnConsignee : EditInnOrg)->setText(inn);
    (Buyer ? EditKppConsignee : EditKppOrg)->setText(kpp);
}

TEgaisAnswerDialogForm::TEgaisAnswerDialogForm(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("EgaisAnswerDialogForm"));
    setWindowTitle(QStringLiteral("Формирование ответа по накладной в ЕГАИС"));
    auto* layout = new QVBoxLayout(this);
    RadioConfirm = new QRadioButton(QStringLiteral("Подтвердить всю накладную"), this);
    RadioConfirm->setChecked(true);
    RadioDiscrepancy = new QRadioButton(
        QStringLiteral("Подтвердить с актом расхождений (отказанные позиции указаны в детализации накладной)"), this);
    RadioRefuse = new QRadioButton(QStringLiteral("Полный отказ по накладной"), this);
    RadioWithdraw = new QRadioButton(QStringLiteral("Распроведение подтвержденной ранее накладной"), this);
    // This list sets the order on screen, which differs from the order of the answer numbers: from
    // top to bottom they are 1, 3, 2, 4.
    for (QRadioButton* radio : {RadioConfirm, RadioDiscrepancy, RadioRefuse, RadioWithdraw})
        layout->addWidget(radio);
    auto* comment = new QFormLayout;
    EditComment = new QLineEdit(this);
    comment->addRow(new QLabel(QStringLiteral(": комментарий"), this), EditComment);
    layout->addLayout(comment);
    layout->addLayout(OkCancel(this, BtnOk, BtnCancel));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Tests the three special answers and falls back to 1, so full confirmation needs no test of its
// own. The numbers are the ones ExportEGAISInvoiceConfirm expects.
int TEgaisAnswerDialogForm::AnswerType() const
{
    if (RadioDiscrepancy->isChecked())
        return 3;
    if (RadioRefuse->isChecked())
        return 2;
    if (RadioWithdraw->isChecked())
        return 4;
    return 1;
}
