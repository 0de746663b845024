/*
 * Lets the user edit one contact and, in a second dialog, answer about its completion mark;
 * nothing is written to the database here. The caller reads the public controls and the dialog's
 * result and does the storing. In the editor a choice of client drives the rest: its id is read
 * from the combo edit, the client is fetched through the data module, and its manager and phones
 * fill their boxes. The time box and its tick work as a pair that TimeValue turns into a value or
 * Null. Accepting passes through the date check first, so a refused date keeps the dialog open.
 */
#include "clients/EditContactUnit.h"

#include "clients/ClientsControls.h"
#include "clients/ContactsWrite.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/r7RefElementContactTypesUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

// The check takes a moment, so the day is passed as its start. The answer rests on the date alone,
// not on the contact's other values.
bool ContactDateEditable(TDM& Dm, const QDate& Date, bool ShowWarning)
{
    return Dm.DocReasons().CheckMinDateDocsEdit(Date.startOfDay(), ShowWarning);
}

// Each control has the dialog as its parent and is deleted with it. FDm is only a reference, so
// the data module must outlive the form.
TEditContactForm::TEditContactForm(TDM& Dm, QWidget* Owner) : QDialog(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("EditContactForm"));
    setWindowTitle(QStringLiteral("Контакт"));
    EditDateDoc = new QDateEdit(QDate::currentDate(), this);
    EditDateDoc->setObjectName(QStringLiteral("EditDateDoc"));
    EditDateDoc->setCalendarPopup(true);
    // 00:00 is the resting value: EditTimeDocChange takes a move away from it as the choice of a
    // time.
    EditTimeDoc = new QTimeEdit(QTime(0, 0), this);
    EditTimeDoc->setObjectName(QStringLiteral("EditTimeDoc"));
    EditTimeDoc->setDisplayFormat(QStringLiteral("HH:mm"));
    CheckTimeDoc = new QCheckBox(QStringLiteral("время"), this);
    CheckTimeDoc->setObjectName(QStringLiteral("CheckTimeDoc"));
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditManager = new TkmComboEdit(this);
    EditManager->setObjectName(QStringLiteral("EditManager"));
    EditContactType = new TkmComboEdit(this);
    EditContactType->setObjectName(QStringLiteral("EditContactType"));
    EditInfo = new QPlainTextEdit(this);
    EditInfo->setObjectName(QStringLiteral("EditInfo"));
    EditTelephone = new QPlainTextEdit(this);
    EditTelephone->setObjectName(QStringLiteral("EditTelephone"));
    // For display only: OrgChanged fills it from the client, and the user cannot type here.
    EditTelephone->setReadOnly(true);
    EditTelephone->setMaximumHeight(60);
    CheckCloseOld = new QCheckBox(QStringLiteral("Закрыть старый"), this);
    CheckCloseOld->setObjectName(QStringLiteral("CheckCloseOld"));
    CheckCloseOld->setToolTip(QStringLiteral("Пометить старый контакт как выполненный с пометкой [Перенос]"));
    // Hidden by default, since closing the old contact has a meaning only when a new one follows
    // it, as with CloseOld of MoveContactToParent.
    CheckCloseOld->setVisible(false);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* when = new QHBoxLayout;
    when->addWidget(EditDateDoc);
    when->addWidget(CheckTimeDoc);
    when->addWidget(EditTimeDoc);
    when->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("дата:"), when);
    form->addRow(QStringLiteral("клиент:"), EditOrg);
    form->addRow(QStringLiteral("менеджер:"), EditManager);
    form->addRow(QStringLiteral("тип контакта:"), EditContactType);
    form->addRow(QStringLiteral("информация:"), EditInfo);
    form->addRow(QStringLiteral("телефоны (рабочий, домашний, мобильный):"), EditTelephone);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckCloseOld);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TEditContactForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // timeChanged also fires when code sets a different time, so loading a stored 14:30 into the
    // box ticks "время" without further work.
    connect(EditTimeDoc, &QTimeEdit::timeChanged, this, &TEditContactForm::EditTimeDocChange);

    // FormCreate: Enter does not open the choosers here.
    InitComboEdit<tr7RefElementContactTypes>(EditContactType, QString(), {}, {}, false);
    // The callback ignores the element it is given, because OrgChanged reads the chosen id from
    // EditOrg itself.
    InitComboEdit<tr7RefElementClubMans>(EditOrg, QString(), [this](TkmRefElement*) { OrgChanged(); }, {}, false);
    InitComboEdit<tr7RefElementManagers>(EditManager, QString(), {}, {}, false);
}

void TEditContactForm::BtnOkClick()
{
    // On refusal nothing is closed or reset, so the user can correct the date and keep the other
    // entries.
    if (ContactDateEditable(FDm, EditDateDoc->date(), true))
        accept();
}

void TEditContactForm::EditTimeDocChange()
{
    // Works one way only: a return to 00:00 leaves the tick, which is how midnight can be entered.
    // After 09:30 and back to 00:00, TimeValue(false) gives 00:00 while TimeValue(true) gives
    // Null.
    if (EditTimeDoc->time() != QTime(0, 0))
        CheckTimeDoc->setChecked(true);
}

void TEditContactForm::OrgChanged()
{
    const qint64 org = ComboEditID(EditOrg);
    if (org == 0)
        return;
    const std::optional<TContactClient> client = ReadContactClient(FDm.FibDB(), org);
    if (!client)
        return;
    // A client without a manager (0) must not wipe out the manager already chosen in the form.
    if (client->Manager != 0)
        SetComboEditID(EditManager, client->Manager);
    // Set even when the list is empty, so that a client without phones clears those of the client
    // before. Otherwise one phone stands on each line.
    EditTelephone->setPlainText(client->Phones.join(u'\n'));
}

// The tick decides first: without it the result is Null whatever the box shows. ZeroIsNull is for
// callers to whom 00:00 means "no time".
QVariant TEditContactForm::TimeValue(bool ZeroIsNull) const
{
    if (!CheckTimeDoc->isChecked() || (ZeroIsNull && EditTimeDoc->time() == QTime(0, 0)))
        return VarNull();
    return EditTimeDoc->time();
}

TEditContactCheckForm::TEditContactCheckForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditContactCheckForm"));
    setWindowTitle(QStringLiteral("Отметка о выполнении контакта"));
    EditInfo = new QPlainTextEdit(this);
    EditInfo->setObjectName(QStringLiteral("EditInfo"));
    EditInfo->setMaximumHeight(40);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnDelete = new QPushButton(QStringLiteral("Удалить отметку"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("информация:"), EditInfo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnDelete);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Accept equals QDialog::Accepted (1), but RemoveMark (2) is neither Accepted nor Rejected. A
    // caller must compare the result with it explicitly, and QDialog emits only finished for it,
    // not accepted.
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(Accept); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { done(RemoveMark); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
