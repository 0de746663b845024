#include "invoices_in/InvoiceRowCommands.h"

#include "invoices_in/InvoiceInterfacesUnit.h"
#include "invoices_in/InvoiceMarksInterfaces.h"
#include "invoices_in/MarksLaterDocs.h"

#include "core/WaitWindow.h"
#include "dbkit/kmUtilsDataSet.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/GetNNKartUnit.h"

namespace invoicerowcmd {

void ShowGoodsMovement(TClientDataSet* Rows, qint64 IdStorage, bool WithCard)
{
    if (!Rows || !Rows->Active()) {
        CreateHintW(QStringLiteral("Таблица не активна"));
        return;
    }
    if (Rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    const qint64 goods = Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    if (goods == 0) {
        CreateHintW(QStringLiteral("Код товара не указан"));
        return;
    }
    if (!FindFormClass(QStringLiteral("TDvigNNForm"))) {
        CreateHintE(QStringLiteral("Неизвестная форма TDvigNNForm\r\nОбратитесь в техподдержку!"));
        return;
    }
    TForm* form = CreateRegisteredForm(QStringLiteral("TDvigNNForm"));
    if (!form)
        return;
    Rows->CheckBrowseMode();
    IInterfaceIDStorage* storage = nullptr;
    if (SupportsInterfaceIDStorage(form, storage))
        storage->SetIDStorage(IdStorage);
    IInterfaceIDGoods* goodsIntf = nullptr;
    if (SupportsInterfaceIDGoods(form, goodsIntf))
        goodsIntf->SetIDGoods(goods);
    IInterfaceIDCards* cards = nullptr;
    if (WithCard && SupportsInterfaceIDCards(form, cards))
        cards->SetIDCards(Rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt());
    IInterfaceOpen* open = nullptr;
    if (GetInterfaceOpen(form, open) && !open->IsOpened())
        open->Open(Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 0);
}

void ShowPriceRegistry(TClientDataSet* Rows, bool Opened)
{
    if (!Opened) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (Rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    const QString barcode = Rows->FieldByName(QStringLiteral("BARCODE"))->AsString().trimmed();
    if (barcode.isEmpty()) {
        CreateHintW(QStringLiteral("Не указан штрихкод в таблице"));
        return;
    }
    const QString reestrClass = QStringLiteral("tR7RefProducerReestrForm");
    TForm* reestr = nullptr;
    for (TForm* form : AllForms())
        if (QString::fromLatin1(form->metaObject()->className()).compare(reestrClass, Qt::CaseInsensitive) == 0)
            reestr = form;
    if (!reestr)
        reestr = CreateRegisteredForm(reestrClass);
    if (!reestr)
        return;
    reestr->show();
    reestr->raise();
    if (auto* intf = qobject_cast<IInterfaceBarcode*>(reestr))
        intf->SetBarcode(barcode);
}

TGetNNKartForm* ShowCardsWindow(TClientDataSet* Rows, qint64 IdStorage)
{
    TGetNNKartForm* cards = GetNNKartForm();
    cards->show();
    cards->raise();
    // The window reads the invoice's rows from its own copy.
    ReadDataSet(cards->CDSInvoice, Rows);
    cards->thID_STORAGE = IdStorage;
    return cards;
}

void OpenMarksEditor(QObject* Owner, QWidget* Parent, TClientDataSet* Rows)
{
    if (!Rows->Active() || Rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста!\r\nРедактирование марок невозможно."));
        return;
    }
    TForm* editor = CreateRegisteredForm(QStringLiteral("TEditMarksListForm"), Parent);
    auto* intf = qobject_cast<IInterfaceMarksEditor*>(editor);
    if (!intf) {
        delete editor;
        return;
    }
    const qint32 dnmr = qint32(Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger());
    const TRational quantity(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), dnmr > 0 ? dnmr : 1);
    intf->ShowMarksForInvoice(Owner, Rows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() == 1, quantity,
                              Rows->FieldByName(QStringLiteral("GTIN"))->AsString(),
                              Rows->FieldByName(QStringLiteral("BARCODE"))->AsString(),
                              Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(),
                              Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
}

bool DuplicateRow(TClientDataSet* Rows, const QStringList& Cleared)
{
    if (!Rows->Active() || Rows->IsEmpty())
        return false;
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    QVariantList values;
    QList<TField*> fields;
    for (int i = 0; i < Rows->FieldCount(); ++i) {
        TField* f = Rows->Fields(i);
        if (f->Calculated() || f->DataType() == ftAutoInc)
            continue;
        fields << f;
        values << f->Value();
    }
    const TControlsOff off(Rows);
    Rows->Append();
    for (int i = 0; i < fields.size(); ++i)
        fields[i]->SetValue(values[i]);
    for (const QString& name : Cleared)
        if (TField* f = Rows->FindField(name))
            f->Clear();
    Rows->Post();
    return true;
}

QSet<int> RowKeys(TDataSet* Rows, bool OnlyWeighed)
{
    QSet<int> keys;
    if (!Rows->Active())
        return keys;
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    for (int row = 0; row < Rows->RowCount(); ++row) {
        TDataSet::TRowScope scope(Rows, row);
        if (!OnlyWeighed || Rows->FieldByName(QStringLiteral("ISFLOATBARCODE"))->AsInteger() == 1)
            keys.insert(Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    }
    return keys;
}

void AddMarksFromLaterDocs(TClientDataSet* Rows, const std::function<bool(TFoundMarks&, IProgress*)>& Find,
                           const std::function<void(const TFoundMarks&)>& Apply)
{
    if (!Rows->Active()) {
        CreateHintW(QStringLiteral("Накладная не открыта"));
        return;
    }
    TFoundMarks found;
    {
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет поиск марок в последующих документах"), true);
        if (!Find(found, wait.get()))
            return;
    }
    const QString report = found.Report();
    if (report.isEmpty()) {
        CreateHintI(QStringLiteral("Новых марок, которые можно было бы добавить сюда, не найдено!"));
        return;
    }
    if (GetConfirm(report + QStringLiteral("\r\n\r\n") + QStringLiteral("Добавить их в накладную?")) != 1)
        return;
    {
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет поиск марок в последующих документах"), false);
        if (wait)
            wait->SetAdvancedText(QStringLiteral("Добавление марок в накладную"));
        Apply(found);
    }
    CreateHintI(report + QStringLiteral("\r\n\r\n") + QStringLiteral("Марки добавлены в накладную."));
}

} // namespace invoicerowcmd
