/*
 * Asks which rows to print and whether to keep only goods without prescription, and hands both
 * answers back in one result. The form class only builds the widgets. ShowPrintSetupKartDialog
 * presets them, runs the form modally and reads them back, so the form needs no state beyond its
 * widgets.
 */
#include "invoices_in/PrintSetupKartUnit.h"

#include "gui/Forms.h"
#include "invoices_in/DialogButtons.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

TPrintSetupKartForm::TPrintSetupKartForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("PrintSetupKartForm"));
    setWindowTitle(QStringLiteral("Печать карточек"));
    auto* layout = new QVBoxLayout(this);
    const auto radio = [this, layout](const char* Name, const QString& Caption) {
        auto* r = new QRadioButton(Caption, this);
        r->setObjectName(QString::fromLatin1(Name));
        layout->addWidget(r);
        return r;
    };
    RadioAll = radio("RadioAll", QStringLiteral("Печатать все позиции"));
    RadioNotNull = radio("RadioNotNull", QStringLiteral("Печатать позиции с ненулевым остатком"));
    RadioSelected = radio("RadioSelected", QStringLiteral("Печатать одну/выделенные позиции"));
    CheckOnlyNotRecepted = new QCheckBox(QStringLiteral("Выбрать только безрецептурные товары"), this);
    CheckOnlyNotRecepted->setObjectName(QStringLiteral("CheckOnlyNotRecepted"));
    layout->addWidget(CheckOnlyNotRecepted);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);
}

TPrintSetupKartResult ShowPrintSetupKartDialog(bool IsPriceTags, bool DisableThird, int DefaultChoice, QWidget* Parent)
{
    const QString section = QStringLiteral("TPrintSetupKartForm");
    // Each of the two uses remembers its check box under its own key, so ticking it in one does
    // not change the other.
    const QString key = IsPriceTags ? QStringLiteral("cennikreceptedonly") : QStringLiteral("kartreceptonly");
    TPrintSetupKartForm dialog(Parent);
    dialog.CheckOnlyNotRecepted->setChecked(AppIniFile().ReadBool(section, key, false));
    dialog.RadioSelected->setEnabled(!DisableThird);
    // Any default without a usable button falls to RadioAll: DefaultChoice 3 with DisableThird
    // true gives all rows, as does 0.
    if (DefaultChoice == 2)
        dialog.RadioNotNull->setChecked(true);
    else if (DefaultChoice == 3 && !DisableThird)
        dialog.RadioSelected->setChecked(true);
    else
        dialog.RadioAll->setChecked(true);
    TPrintSetupKartResult result;
    // Choice stays 0 unless the dialog is accepted, so callers test it before using the rest.
    if (ShowModal(&dialog) == QDialog::Accepted)
        result.Choice = dialog.RadioAll->isChecked() ? 1 : dialog.RadioNotNull->isChecked() ? 2 : 3;
    // Read after either outcome, so a cancelled dialog also returns and stores the check box.
    result.OnlyNotRecepted = dialog.CheckOnlyNotRecepted->isChecked();
    AppIniFile().WriteBool(section, key, result.OnlyNotRecepted);
    return result;
}
