// The outgoing window's rows: the row record, pricing and batch choice bound to its header
// pickers, its "Расценка" menu, its card file command and its notices.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_in/InInvoicePricingDialogs.h"
#include "invoices_out/OutInvoiceBatch.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/OutInvoiceRows.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "shell/IniUnit.h"

#include <QMenu>
#include <QToolButton>

namespace outInvoiceRowsWindow {
namespace {

// Kind picks the hint function: 1, 2 and 3 go to CreateHintW, CreateHintE and CreateHintI, and any
// other number falls to plain CreateHint, so an unknown kind still shows its text.
void showNotice(const QString& Text, const QString& Header, int Kind, int Seconds)
{
    // Zero and negative durations both become -1, so the hint functions receive either a positive
    // number of seconds or -1.
    const int sec = Seconds > 0 ? Seconds : -1;
    const QString header = Header.isEmpty() ? QStringLiteral(" ") : Header;
    switch (Kind) {
    case 1: CreateHintW(Text, header, sec); break;
    case 2: CreateHintE(Text, header, sec); break;
    case 3: CreateHintI(Text, header, sec); break;
    default: CreateHint(Text, header, sec); break;
    }
}

} // namespace
} // namespace outInvoiceRowsWindow

// Wires the row units to the window. The lambda connections are not unique, so a second call would
// make each action run twice; the units, the grid and the price menu must exist beforehand.
void TOutInvoiceForm::BindRows()
{
    TOutInvoiceRows* rows = FRowsUnits.Rows;
    TOutInvoicePricing* pricing = FRowsUnits.Pricing;
    TOutInvoiceBatch* batch = FRowsUnits.Batch;
    BindCellEditing();
    // The rows read the header as the pickers hold it; the basis code once per basis.
    auto code = std::make_shared<std::pair<qint64, QString>>();
    // Called back whenever the rows need the header, so it reads the pickers at that moment
    // instead of keeping a copy. The shared pointer keeps one cached basis code even if the
    // function object is copied.
    rows->HeaderSource = [this, code] {
        TOutRowsHeader h;
        h.IdStorage = GetIDStorage();
        h.IdDocReasons = GetIDDocReason();
        h.IdOrgs = GetIDORG();
        h.IdContracts = FState->ContractID;
        h.Shipped = InvoiceDateShipping().isValid();
        // Shipped follows the date picker, while WasShipped follows the loaded document, so a new
        // invoice (id 0) with a date filled in is Shipped but not WasShipped.
        h.WasShipped = FData->ActiveID() != 0 && FData->Header.DateShipping.isValid();
        // Just the last basis is remembered: asking with 5, 5, 7 looks the code up on the first
        // and third calls. Basis 0 gives an empty code without a lookup.
        if (code->first != h.IdDocReasons) {
            code->first = h.IdDocReasons;
            code->second = h.IdDocReasons == 0 ? QString() : FData->DocReasonCode(h.IdDocReasons);
        }
        h.CodeDocReasons = code->second;
        return h;
    };
    rows->HasRight = [this](const QString& Key) { return Access(Key); };
    // The invoice's percent is the window's, kept with the invoice and shown by the totals.
    pricing->PercentStore = &FState->InvoicePercent;
    // The three units have different classes, so they are joined as QObject and connected by
    // signature strings. These are matched at run time: a changed parameter list in the signal or
    // the slot must be changed here too.
    for (QObject* source : {static_cast<QObject*>(rows), static_cast<QObject*>(pricing), static_cast<QObject*>(batch)})
        connect(source, SIGNAL(notice(QString, QString, int, int)), this, SLOT(rowsNotice(QString, QString, int, int)));
    connect(rows, &TOutInvoiceRows::documentChanged, this, [this] { SetInvoiceChanged(); });
    connect(rows, &TOutInvoiceRows::summaryNeeded, this, [this] {
        if (GetAutoShowSumma())
            ShowSummary();
    });
    // Field names are compared without regard to case; if no column has the field, the selection
    // stays where it was.
    connect(batch, &TOutInvoiceBatch::selectColumn, this, [this](const QString& Field) {
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            if (Grid->Columns().Items(i)->FieldName().compare(Field, Qt::CaseInsensitive) == 0)
                Grid->SetSelectedIndex(i);
    });
    connect(ActionKart, &QAction::triggered, this, [this, batch] { batch->ActionKart(this); });
    connect(ActionSpTovar, &QAction::triggered, this, [this] {
        if (ActionSpTovar->isEnabled())
            ShowRefGoodsForm(GetIDStorage(), this);
    });
    // The grid's keys reach the two row commands.
    for (QAction* a : {NDoubleStr, NEditNN}) {
        // With this context and the action added to the grid, the shortcut works while the grid or
        // a child of it, such as a cell editor, has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Grid->addAction(a);
    }
    // The conditions run left to right, so DuplicateRow is reached only for an opened invoice with
    // the command enabled; when it returns false the invoice is not marked as changed.
    connect(NDoubleStr, &QAction::triggered, this, [this] {
        if (!IsOpened() || !NDoubleStr->isEnabled() || !TOutInvoiceRows::DuplicateRow(FData->TaThis()))
            return;
        SetInvoiceChanged();
        if (GetAutoShowSumma())
            ShowSummary();
    });
    connect(NEditNN, &QAction::triggered, this, [this] {
        TClientDataSet* ds = FData->TaThis();
        if (!IsOpened() || ds->IsEmpty()) {
            CreateHintW(QStringLiteral("Накладная не открыта, либо пуста."));
            return;
        }
        Tr7RefElementGoods goods(this);
        goods.SetIDInt(ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
        goods.UpdateDialog();
    });

    // "Расценка".
    auto priced = [this](auto Body) {
        // Wraps a pricing command so that its exception becomes a hint and does not escape into
        // Qt's event handling. The repaint and the totals follow in either case, also after a
        // cancelled dialog, because a return in Body leaves just the inner lambda.
        return [this, Body] {
            try {
                Body();
            } catch (const std::exception& e) {
                CreateHintE(ExceptionMessage(e));
            }
            Grid->viewport()->update();
            ShowSummary();
        };
    };
    // Finds a menu action by its object name, so renaming an action in the menu breaks the lookup
    // here.
    auto item = [this](const char* Name) { return PMPrices->findChild<QAction*>(QLatin1String(Name)); };
    QAction* standard = item("NStdNac");
    connect(standard, &QAction::triggered, this, priced([this, pricing] {
        TNaklNacForm dialog(this);
        dialog.SetIsPrihod(false);
        dialog.SetParams(pricing->Percent(), pricing->activepartialdiscount, pricing->ActiveRounding,
                         pricing->ActiveRoundingUp, pricing->ActiveRoundingIsLiveneed, pricing->ActiveRoundingUpIsLiveneed,
                         -1, pricing->ActiveNacGroup);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        bool partial = false;
        const TStdPricingParams params = dialog.GetParams(&partial);
        pricing->StdPricing(params, partial);
    }));
    connect(item("NNacAltGr"), &QAction::triggered, this, priced([pricing] { pricing->AltGroupPricing(false); }));
    connect(item("NNacAltGr1"), &QAction::triggered, this, priced([pricing] { pricing->AltGroupPricing(true); }));
    connect(item("NNacFromSpec"), &QAction::triggered, this, priced([pricing] { pricing->ContractLinePricing(); }));
    connect(item("NNacFromFDSC"), &QAction::triggered, this, priced([pricing] { pricing->FixedDiscountPricing(); }));
    const QString section = QStringLiteral("TOutInvoiceForm");
    // The last choice is stored as an index, not a name, and -1 stands for nothing stored;
    // reordering the menu changes what a stored index points to.
    SetDefaultMenuItemIndex(PMPrices, AppIniFile().ReadInteger(section, QStringLiteral("defaultPMPricesIndex1"), -1), false);
    if (!PMPrices->defaultAction())
        PMPrices->setDefaultAction(standard);
    connect(NacenkaButton, &QToolButton::clicked, this, [this] {
        if (QAction* a = PMPrices->defaultAction())
            a->trigger();
    });
    // Picking an item also makes it the button's default and stores it for the next start.
    connect(PMPrices, &QMenu::triggered, this, [this, section](QAction* a) {
        PMPrices->setDefaultAction(a);
        AppIniFile().WriteInteger(section, QStringLiteral("defaultPMPricesIndex1"), GetDefaultMenuItemIndex(PMPrices, true));
    });
}

void TOutInvoiceForm::rowsNotice(const QString& Text, const QString& Header, int Kind, int Seconds)
{
    outInvoiceRowsWindow::showNotice(Text, Header, Kind, Seconds);
}

// The menu item itself carries the script: its status tip goes to ScriptPricing as the first
// argument and its caption as the second. The repaint and totals also run after an error, since
// rows may have been repriced before it.
void TOutInvoiceForm::ScriptPricingItem(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item || !IsOpened())
        return;
    try {
        FRowsUnits.Pricing->ScriptPricing(item->statusTip(), item->text());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    Grid->viewport()->update();
    ShowSummary();
}
