/*
 * Builds three small dialogs that load an organisation's settings into their controls on
 * construction and write them back in a separate Save step. The accept button closes the dialog
 * and stores nothing, so the caller has to check the dialog's result and then call Save. The pack
 * and export dialogs work through an element held by reference, which must outlive them. The
 * shipping dialog goes to the data module with the organisation's id instead.
 */
#include "refbooks/r7RefOrgsUnitDialogs.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace r7RefOrgsUnitDialogs {
namespace {

// Both buttons just end the dialog with a result. The box is a child of Dialog and is freed with
// it.
QDialogButtonBox* dialogButtons(QDialog* Dialog)
{
    auto* buttons = new QDialogButtonBox(Dialog);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}

// Throws when there is no data module, so callers can use the returned reference without a test.
TDMOrgs& orgs()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7RefOrgsUnit)"));
    return DM->Orgs();
}

// "- не указано - " and the packs of the kind, the current one chosen.
void fillPacks(QComboBox* Combo, const QList<TOrgPrintPack>& Packs, qint64 Current)
{
    // The first entry carries the id 0 and stays selected when Current is 0 or matches no pack.
    // With packs 3 and 7 and Current 7, the count is 3 once pack 7 is added, so index 2 is chosen.
    Combo->addItem(QStringLiteral("- не указано - "), qint64(0));
    for (const TOrgPrintPack& p : Packs) {
        Combo->addItem(p.Name, p.ID);
        if (p.ID == Current)
            Combo->setCurrentIndex(Combo->count() - 1);
    }
}

} // namespace
} // namespace r7RefOrgsUnitDialogs

TOrgsPrintPackForm::TOrgsPrintPackForm(tr7RefElementOrgs& Element, QWidget* AOwner) : QDialog(AOwner), FElement(Element)
{
    setWindowTitle(QStringLiteral("Параметры пакетной печати"));
    EditIn = new QComboBox(this);
    EditOut = new QComboBox(this);
    // Kind 0 is the incoming pack and kind 1 the outgoing one. The values read here are kept
    // because Save hands them over beside the new choices.
    FOldIn = FElement.GetPrintPack(0);
    FOldOut = FElement.GetPrintPack(1);
    r7RefOrgsUnitDialogs::fillPacks(EditIn, FElement.PrintPacks(0), FOldIn);
    r7RefOrgsUnitDialogs::fillPacks(EditOut, FElement.PrintPacks(1), FOldOut);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Приходные документы:"), EditIn);
    form->addRow(QStringLiteral("Расходные документы:"), EditOut);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(r7RefOrgsUnitDialogs::dialogButtons(this));
}

void TOrgsPrintPackForm::Save()
{
    // The item data is the id that fillPacks stored, so the "- не указано - " entry passes 0 as
    // the new pack.
    FElement.SetPrintPacks(FOldIn, EditIn->currentData().toLongLong(), FOldOut, EditOut->currentData().toLongLong());
}

TOrgsExportPreqForm::TOrgsExportPreqForm(tr7RefElementOrgs& Element, QWidget* AOwner) : QDialog(AOwner), FElement(Element)
{
    setWindowTitle(QStringLiteral("Параметры экспорта заявки данному поставщику"));
    EditFileName = new QLineEdit(FElement.AsString(QStringLiteral("EXPORT_OUT_PREQ_FILENAME")), this);
    EditReportName = new QLineEdit(FElement.AsString(QStringLiteral("EXPORT_OUT_PREQ_REPORTNAME")), this);
    EditEmail = new QLineEdit(FElement.AsString(QStringLiteral("EXPORT_OUT_PREQ_EMAIL")), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Скрипт экспорта:"), this));
    layout->addWidget(EditFileName);
    layout->addWidget(new QLabel(QStringLiteral("Вариант печатной формы для экспорта:"), this));
    layout->addWidget(EditReportName);
    layout->addWidget(new QLabel(QStringLiteral("Электронная почта для отправки заявок:"), this));
    layout->addWidget(EditEmail);
    layout->addWidget(r7RefOrgsUnitDialogs::dialogButtons(this));
}

void TOrgsExportPreqForm::Save()
{
    FElement.SetValue(QStringLiteral("EXPORT_OUT_PREQ_FILENAME"), AsVarNull_String(EditFileName->text()));
    FElement.SetValue(QStringLiteral("EXPORT_OUT_PREQ_REPORTNAME"), AsVarNull_String(EditReportName->text()));
    FElement.SetValue(QStringLiteral("EXPORT_OUT_PREQ_EMAIL"), AsVarNull_String(EditEmail->text()));
    // Update comes last so that one call covers the three values set above.
    FElement.Update();
}

// Creates one of the two controls, depending on Kind; the other pointer stays null. Save must
// therefore branch on the same FKind before it touches a control.
TOrgsShippingForm::TOrgsShippingForm(TKind Kind, qint64 ID_ORG, QWidget* AOwner) : QDialog(AOwner), FKind(Kind), FID(ID_ORG)
{
    auto* layout = new QVBoxLayout(this);
    TDMOrgs& orgs = r7RefOrgsUnitDialogs::orgs();
    if (FKind == TKind::Organisation) {
        setWindowTitle(QStringLiteral("Ограничения отгрузки данному контрагенту"));
        CheckAllowed = new QCheckBox(QStringLiteral("Разрешено оформление новых документов данному контрагенту "
                                                    "(использование его в расходных накладных)."),
                                     this);
        // The stored flag means "blocked" while the box means "allowed", so the sense is turned
        // round here: an empty value ticks the box, and a value such as "1" leaves it clear.
        CheckAllowed->setChecked(orgs.GetOrgAdvVal(FID, QStringLiteral("FilterShippingBlocked"), QString()).isEmpty());
        layout->addWidget(CheckAllowed);
    } else {
        setWindowTitle(QStringLiteral("Ограничения отгрузки для данного источника финансирования"));
        EditReasons = new QLineEdit(orgs.GetOrgAdvVal(FID, QStringLiteral("FilterFinanceOsn"), QString()), this);
        layout->addWidget(new QLabel(QStringLiteral("Коды оснований расходных документов, по которым отгрузка запрещена "
                                                    "(разделители - ',' или ';'):"),
                                     this));
        layout->addWidget(EditReasons);
    }
    layout->addWidget(r7RefOrgsUnitDialogs::dialogButtons(this));
}

void TOrgsShippingForm::Save()
{
    TDMOrgs& orgs = r7RefOrgsUnitDialogs::orgs();
    // Mirrors the constructor: a ticked box writes an empty string, which reads back as allowed,
    // and a clear box writes "1". The reason codes are stored as typed apart from blanks at the
    // ends; the separators are not checked here.
    if (FKind == TKind::Organisation)
        orgs.SetOrgAdvVal(FID, QStringLiteral("FilterShippingBlocked"), CheckAllowed->isChecked() ? QString() : QStringLiteral("1"));
    else
        orgs.SetOrgAdvVal(FID, QStringLiteral("FilterFinanceOsn"), EditReasons->text().trimmed());
}
