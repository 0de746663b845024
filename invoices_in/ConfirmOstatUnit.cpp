/*
 * Asks which goods go to an outgoing document, where to and under which basis, starting from the
 * answers given last time. The constructor builds the controls and then has FormCreate set them
 * from the workstation settings; the destructor has FormDestroy write them back. Filter,
 * Destination and DocReasonID turn the controls into the numbers that callers read and the
 * settings store, so the meaning of those numbers must stay the same in both directions.
 */
#include "invoices_in/ConfirmOstatUnit.h"

#include "gui/kmComboEdit.h"
#include "invoices_in/DialogButtons.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString confirmSection = QStringLiteral("TConfirmOstatForm");

// The box needs its layout before the first call, as the button is added through it. Radio buttons
// exclude each other within one parent, so the two boxes keep two independent choices.
QRadioButton* addRadio(QGroupBox* Box, const QString& Name, const QString& Caption)
{
    auto* radio = new QRadioButton(Caption, Box);
    radio->setObjectName(Name);
    Box->layout()->addWidget(radio);
    return radio;
}

} // namespace

TConfirmOstatForm::TConfirmOstatForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ConfirmOstatForm"));
    setWindowTitle(QStringLiteral("Подтвердите:"));
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QGroupBox(this);
    filter->setLayout(new QVBoxLayout);
    CheckNotNull = addRadio(filter, QStringLiteral("CheckNotNull"), QStringLiteral("Товар с ненулевым остатком"));
    CheckKOL_RS = addRadio(filter, QStringLiteral("CheckKOL_RS"), QStringLiteral("По колонке \"Отписать в расход\""));
    CheckALL = addRadio(filter, QStringLiteral("CheckALL"), QStringLiteral("Весь товар"));
    layout->addWidget(filter);
    auto* destination = new QGroupBox(this);
    destination->setLayout(new QVBoxLayout);
    CheckNewNakl = addRadio(destination, QStringLiteral("CheckNewNakl"), QStringLiteral("В новую накладную"));
    CheckExistNakl =
        addRadio(destination, QStringLiteral("CheckExistNakl"), QStringLiteral("В открытую расх. накладную"));
    destination->layout()->addWidget(
        new QLabel(QStringLiteral("Накладная должна быть\nоткрыта в данный момент"), destination));
    CheckNewCash = addRadio(destination, QStringLiteral("CheckNewCash"), QStringLiteral("В новый чек розницы"));
    layout->addWidget(destination);
    EditOsn = new TkmComboEdit(this);
    EditOsn->setObjectName(QStringLiteral("EditOsn"));
    EditOsn->setMinimumWidth(250);
    layout->addWidget(EditOsn);
    OsnElement = InitComboEdit<tr7RefElementDocReasons>(EditOsn, QStringLiteral("FilterIsOutDocReason"));
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);
    // Runs last because it checks the radio buttons and sets the basis element created above.
    FormCreate();
}

TConfirmOstatForm::~TConfirmOstatForm()
{
    // The child widgets still exist here, as QWidget deletes them only after this body, so their
    // state can be read.
    FormDestroy();
}

void TConfirmOstatForm::FormCreate()
{
    TAppIniFile& ini = AppIniFile();
    // Any stored number other than 0 or 1 selects "Весь товар", and below any destination other
    // than 1 or 2 selects a new invoice; a stored 7 therefore gives the default in both cases.
    const int filter = ini.ReadInteger(confirmSection, QStringLiteral("filter"), 2);
    (filter == 0 ? CheckNotNull : filter == 1 ? CheckKOL_RS : CheckALL)->setChecked(true);
    const int destination = ini.ReadInteger(confirmSection, QStringLiteral("destination"), 0);
    (destination == 1 ? CheckExistNakl : destination == 2 ? CheckNewCash : CheckNewNakl)->setChecked(true);
    const qint64 reason = ini.ReadInt64(confirmSection, QStringLiteral("doc_reason"), 0);
    if (reason != 0)
        OsnElement->SetIDInt(reason);
}

// Runs however the dialog was closed, so cancelled choices are remembered too. Nothing may be
// thrown out of a destructor, hence the failure is only logged.
void TConfirmOstatForm::FormDestroy()
{
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteInteger(confirmSection, QStringLiteral("filter"), Filter());
        ini.WriteInteger(confirmSection, QStringLiteral("destination"), Destination());
        ini.WriteInt64(confirmSection, QStringLiteral("doc_reason"), DocReasonID());
    } catch (...) {
        LogCurrentException(QStringLiteral("remembering the choices of the outgoing document question"));
    }
}

int TConfirmOstatForm::Filter() const
{
    return CheckNotNull->isChecked() ? 0 : CheckKOL_RS->isChecked() ? 1 : 2;
}

int TConfirmOstatForm::Destination() const
{
    return CheckExistNakl->isChecked() ? 1 : CheckNewCash->isChecked() ? 2 : 0;
}

qint64 TConfirmOstatForm::DocReasonID() const
{
    // An empty or non-numeric id converts to 0, the value FormCreate treats as no basis.
    return OsnElement ? OsnElement->ID().trimmed().toLongLong() : 0;
}
