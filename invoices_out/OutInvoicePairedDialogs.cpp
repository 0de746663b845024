// The two dialogs of the paired incoming invoice: the question with the save and close choices
// ("Генерация прихода") and the parties of a shipment to a storage ("Укажите контрагентов:").
#include "invoices_out/OutInvoicePaired.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An ID of 0 means "nothing picked" to the callers: a null element, empty text and text that is
// not a number all give it.
qint64 pickedID(const TkmRefElement* Element)
{
    bool ok = false;
    const qint64 id = Element ? Element->ID().trimmed().toLongLong(&ok) : 0;
    return ok ? id : 0;
}

} // namespace

// Returns 1 for "Принять" and 2 for any other way of closing. SaveInvoice and CloseInvoice set the
// boxes at the start and are overwritten at the end even after a cancel, so the caller must test
// the result before acting on them.
int TOutInvoicePaired::ConfirmCheckPerebros(bool NotPaired, bool& SaveInvoice, bool& CloseInvoice)
{
    QDialog d(QApplication::activeWindow());
    d.setObjectName(QStringLiteral("TConfirmCheckPerebrosForm"));
    d.setWindowTitle(QStringLiteral("Генерация прихода"));
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(NotPaired ? QStringLiteral("Сформировать приходную накладную?")
                                           : QStringLiteral("Согласовать соответствующую приходную накладную?"),
                                 &d));
    auto* save = new QCheckBox(QStringLiteral("Автоматически сохранить накладную"), &d);
    save->setObjectName(QStringLiteral("CheckSave"));
    auto* close = new QCheckBox(QStringLiteral("Закрыть накладную после генерации и сохранения"), &d);
    close->setObjectName(QStringLiteral("CheckClose"));
    save->setChecked(SaveInvoice);
    close->setChecked(CloseInvoice);
    // clicked is emitted for user clicks and not for setChecked, so the starting state of the
    // close box has to be set here by hand; the connection below only follows later clicks.
    close->setEnabled(SaveInvoice);
    QObject::connect(save, &QCheckBox::clicked, close, [save, close] { close->setEnabled(save->isChecked()); });
    layout->addWidget(save);
    layout->addWidget(close);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Принять"), &d);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &d);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    const int result = ShowModal(&d);
    // Disabling the close box does not untick it. With both boxes ticked and save then unticked,
    // SaveInvoice comes back false and CloseInvoice true, so CloseInvoice has a meaning only
    // together with SaveInvoice.
    SaveInvoice = save->isChecked();
    CloseInvoice = close->isChecked();
    return result == QDialog::Accepted ? 1 : 2;
}

// Kto, Komu and DocReason are both input and output. They are overwritten only after an accepted
// dialog; a cancel or a failed setup returns false and leaves the caller's values as they were.
bool TOutInvoicePaired::ShowGetOrgsDialog(TDM* Dm, qint64& Kto, qint64& Komu, qint64& DocReason, qint64 OutDocReason,
                                          bool BasisOptional, bool RefuseTransfer, bool DisableConsignee)
{
    const QString section = QStringLiteral("TGetOrgsDialogForm");
    QDialog d(QApplication::activeWindow());
    d.setObjectName(section);
    d.setWindowTitle(QStringLiteral("Укажите контрагентов:"));
    auto* grid = new QGridLayout(&d);
    // Puts one field and its label on a grid row and returns both, so that a caller can also
    // disable the label. The dialog is the parent of both and deletes them.
    const auto picker = [&d, grid](const QString& Name, const QString& Label, int Row) {
        auto* edit = new TkmComboEdit(&d);
        edit->setObjectName(Name);
        auto* label = new QLabel(Label, &d);
        grid->addWidget(edit, Row, 0);
        grid->addWidget(label, Row, 1);
        return std::pair{edit, label};
    };
    auto [editKto, labKto] = picker(QStringLiteral("EditKto"), QStringLiteral("- от кого"), 0);
    auto [editKomu, labKomu] = picker(QStringLiteral("EditKomu"), QStringLiteral("- кому"), 1);
    auto [editKomu2, labKomu2] = picker(QStringLiteral("EditKomu2"), QStringLiteral("- грузо-\nполучатель"), 2);
    auto [editOsn, labOsn] = picker(QStringLiteral("EditOsn"), QStringLiteral("- основание"), 3);
    auto* sameBasis = new QToolButton(&d);
    sameBasis->setText(QStringLiteral("="));
    sameBasis->setToolTip(QStringLiteral("Выставить основание = основанию в расходной накладной"));
    grid->addWidget(sameBasis, 3, 2);
    auto* fixBasis = new QCheckBox(&d);
    fixBasis->setObjectName(QStringLiteral("CheckFixDocReason"));
    fixBasis->setToolTip(QStringLiteral("Зафиксировать основание для следующих сеансов"));
    grid->addWidget(fixBasis, 3, 3);
    auto* panel = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Принять"), &d);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &d);
    panel->addStretch();
    panel->addWidget(ok);
    panel->addWidget(cancel);
    grid->addLayout(panel, 4, 0, 1, 4);
    Q_UNUSED(labKto);
    Q_UNUSED(labKomu);
    Q_UNUSED(labOsn);
    TkmRefElement* kto = nullptr;
    TkmRefElement* komu = nullptr;
    TkmRefElement* osn = nullptr;
    // The pickers are set up before anything is shown. If one of them throws, the user gets a
    // hint, the dialog never opens and the caller sees the same false as for a cancel.
    try {
        kto = InitComboEdit<tr7RefElementOrgs>(editKto);
        komu = InitComboEdit<tr7RefElementOrgs>(editKomu);
        InitComboEdit<tr7RefElementOrgs>(editKomu2);
        osn = InitComboEdit<tr7RefElementDocReasons>(editOsn);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы ") + section);
        return false;
    }
    TAppIniFile& local = AppIniFile();
    fixBasis->setChecked(local.ReadBool(section, QStringLiteral("CheckFixDocReason"), false));
    // The basis of an earlier session is loaded only when its box was left ticked; otherwise the
    // stored number is ignored.
    if (fixBasis->isChecked())
        osn->SetIDInt(local.ReadInt64(section, QStringLiteral("docreason"), 0));
    kto->SetIDInt(Kto);
    komu->SetIDInt(Komu);
    // The remembered basis wins over the outgoing invoice's one only if the box is ticked and the
    // picker really holds an ID. With 7 remembered and OutDocReason 5, a ticked box keeps 7 and an
    // unticked one gives 5; a ticked box with 0 remembered also gives 5.
    if (OutDocReason != 0 && !(fixBasis->isChecked() && pickedID(osn) != 0))
        osn->SetIDInt(OutDocReason);
    if (DisableConsignee) {
        editKomu2->setEnabled(false);
        labKomu2->setEnabled(false);
    }
    QObject::connect(sameBasis, &QToolButton::clicked, &d, [osn, OutDocReason] { osn->SetIDInt(OutDocReason); });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    // The lambda captures locals by reference. This holds because the dialog runs modally inside
    // this function and the connection ends with it, so the dialog must not be made to outlive the
    // call. The tick and the basis are stored before the checks, so they are remembered even when
    // the choice is then refused.
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        local.WriteBool(section, QStringLiteral("CheckFixDocReason"), fixBasis->isChecked());
        local.WriteInt64(section, QStringLiteral("docreason"), pickedID(osn));
        const QString header = QStringLiteral("Генерация приходной накладной");
        // The checks run in order and show one hint at a time; after a hint the dialog stays open
        // for another choice. A basis of 0 passes only with BasisOptional, and a transfer basis is
        // stopped only with RefuseTransfer.
        if (!BasisOptional && pickedID(osn) == 0)
            CreateHintW(QStringLiteral("Необходимо указать основание в накладной"), header);
        else if (RefuseTransfer && Dm->DocReasons().IsTransfer(pickedID(osn)))
            CreateHintW(QStringLiteral("Нельзя выбирать внутренние перемещения"), header);
        else if (pickedID(komu) == 0)
            CreateHintW(QStringLiteral("Необходимо указать получателя накладной, это будет склад прихода"), header);
        else
            d.accept();
    });
    if (ShowModal(&d) != QDialog::Accepted)
        return false;
    // Only the recipient is demanded above, so Kto may come back as 0, and so may DocReason when
    // BasisOptional is true.
    Kto = pickedID(kto);
    Komu = pickedID(komu);
    DocReason = pickedID(osn);
    return true;
}
