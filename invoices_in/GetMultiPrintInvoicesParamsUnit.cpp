/*
 * Collects the settings for printing many invoices and leaves the printing itself to the caller.
 * The numbers 1) to 3) show the user the order of preference: the organisation's own set, then the
 * set chosen here, then leaving the document open. SetInvoiceType must be called before the packet
 * list offers anything beyond its blank entry.
 */
#include "invoices_in/GetMultiPrintInvoicesParamsUnit.h"

#include "invoices_in/DialogButtons.h"
#include "invoices_in/PrintPacketStore.h"
#include "reports/kmRepoManagerFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TGetMultiPrintInvoicesParamsForm::TGetMultiPrintInvoicesParamsForm(TFbDatabase* DB, QWidget* Parent)
    : QDialog(Parent), FDB(DB)
{
    setObjectName(QStringLiteral("GetMultiPrintInvoicesParamsForm"));
    setWindowTitle(QStringLiteral("Параметры пакетной печати:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Приоритет выбора наборов печати:"), this));
    auto* grid = new QGridLayout;
    CheckUseFixedOrgs =
        new QCheckBox(QStringLiteral("Использовать наборы печати, закрепленные за контрагентами в накладных"), this);
    CheckUseFixedOrgs->setObjectName(QStringLiteral("CheckUseFixedOrgs"));
    EditVarNames = new QComboBox(this);
    EditVarNames->setObjectName(QStringLiteral("EditVarNames"));
    // The blank entry carries 0 as its data, so PacketID needs no special case for it. It must
    // stay at index 0, because SetInvoiceType clears the list from index 1.
    EditVarNames->addItem(QStringLiteral("- не выбрано - "), qint64(0));
    CheckOpenDoc = new QCheckBox(QStringLiteral("Оставить документ открытым"), this);
    CheckOpenDoc->setObjectName(QStringLiteral("CheckOpenDoc"));
    CheckOpenDoc->setToolTip(QStringLiteral("Если для накладной не найден набор печати, оставить накладную открытой"));
    grid->addWidget(new QLabel(QStringLiteral("1)"), this), 0, 0);
    grid->addWidget(CheckUseFixedOrgs, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("2)"), this), 1, 0);
    auto* packet = new QHBoxLayout;
    packet->addWidget(new QLabel(QStringLiteral("Использовать набор печати:"), this));
    packet->addWidget(EditVarNames, 1);
    grid->addLayout(packet, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("3)"), this), 2, 0);
    grid->addWidget(CheckOpenDoc, 2, 1);
    layout->addLayout(grid);
    auto* printer = new QHBoxLayout;
    printer->addWidget(new QLabel(QStringLiteral("Принтер:"), this));
    ListPrinters = new QComboBox(this);
    ListPrinters->setObjectName(QStringLiteral("ListPrinters"));
    FillPrinterList(ListPrinters);
    printer->addWidget(ListPrinters, 1);
    layout->addLayout(printer);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel, QStringLiteral("Печать"));
}

void TGetMultiPrintInvoicesParamsForm::SetInvoiceType(int Value)
{
    FInvoiceType = Value;
    // Later entries move up after each removal, so index 1 is removed until one entry is left: a
    // list of four takes three removals. Repeated calls therefore don't pile up packets.
    while (EditVarNames->count() > 1)
        EditVarNames->removeItem(1);
    for (const auto& [name, id] : PrintPacketStore::Packets(FDB, Value))
        EditVarNames->addItem(name, id);
    // A packet chosen for the previous invoice kind must not carry over to the new one.
    EditVarNames->setCurrentIndex(0);
}

qint64 TGetMultiPrintInvoicesParamsForm::PacketID() const
{
    return EditVarNames->currentData().toLongLong();
}
