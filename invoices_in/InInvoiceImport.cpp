/*
 * Turns a dataset of returned goods into one incoming invoice, driving the ordinary invoice window
 * without a user, and offers that as a script procedure. The script call unpacks its parameters
 * and hands them to ImportReturnInvoice, which checks the arguments first, then opens a minimised
 * window and fills its header. Each record is then traced from the sold row to its batch row and
 * on to the batch card, compared with the control columns and appended as a row. Saving comes
 * last, after the whole dataset has passed. Every failure is raised as an Exception, and the
 * window is closed and freed on the way out, after success as well.
 */
#include "invoices_in/InInvoiceImport.h"

#include "core/Exception.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmControls.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <memory>

namespace {

bool importOrgExists(TDM& dm, qint64 ID)
{
    return !dm.QueryValue(QStringLiteral("select id from orgs where id = :id"), {ID}).isNull();
}

// A number in a field's text, read tolerantly.
double importFieldNumber(TField* Field)
{
    // A null field counts as 0. A text such as "12,5" fails the QVariant conversion, so it is
    // trimmed and parsed again as "12.5".
    if (Field->IsNull())
        return 0;
    const QVariant v = Field->Value();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : StrToFloatProtected(Field->AsString().trimmed().replace(u',', u'.'), 0);
}

bool importSameMoney(double A, double B)
{
    return qRound64(A * 10000) == qRound64(B * 10000);
}

// Closes the window without saving and frees it, whatever ended the import.
struct TFormCloser
{
    // As the deleter of a unique_ptr this also runs while another exception is unwinding, so
    // nothing may escape from it: a second exception leaving it would end the program. The delete
    // stands outside the try block so that the window is freed even when closing it throws.
    void operator()(TInInvoiceForm* Form) const
    {
        try {
            Form->SetNoDialog(true);
            Form->CloseInvoice(true);
        } catch (...) {
            // Closing a window that failed halfway only frees it; the import's own error is raised.
        }
        delete Form;
    }
};

class TInInvoiceImportScripts : public TfsRTTIModule
{
public:
    explicit TInInvoiceImportScripts(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        // The look-up keeps the procedure from being added twice to a script that already knows
        // the name.
        if (!AScript->Find(QStringLiteral("ImportReturnInvoice")))
            AScript->AddMethod(
                QStringLiteral("procedure ImportReturnInvoice(ID_STORAGE_FROM,ID_STORAGE_TO: Int64; DataSet: TDataSet; "
                               "FieldList: string; ControlFieldList: string; Shipped: boolean; CODE_DOC_REASON: string; "
                               "Date_DOC: TDateTime; Number_DOC: string)"),
                Method(&TInInvoiceImportScripts::CallMethod), QStringLiteral("Ostrel"),
                QStringLiteral("Сохранит возвратную накладную. Вернёт ID накладной или Exception в случае неудачи."));
    }

    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams& P)
    {
        // The name is compared in upper case, unlike the mixed-case declaration above, so a
        // renamed procedure needs both places changed.
        if (MethodName != u"IMPORTRETURNINVOICE")
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        // A dataset that is not given is passed on as a null pointer; ImportReturnInvoice refuses
        // it with its own message. The global DM is different: it is dereferenced for the call, so
        // it has to be checked here.
        TDataSet* ds = fs::paramOptional<TDataSet>(P, 2);
        TDM* dm = DM;
        if (!dm)
            throw Exception(QStringLiteral("Не проинициализирован модуль DM"));
        // The indexes follow the order of the declared parameters. A date value that does not
        // convert becomes an invalid QDateTime, for which the import leaves the document date
        // untouched.
        ImportReturnInvoice(*dm, fs::paramInt64(P, 0), fs::paramInt64(P, 1), ds, fs::paramStr(P, 3), fs::paramStr(P, 4),
                            fs::paramBool(P, 5), fs::paramStr(P, 6), P.Value(7).toDateTime(), fs::paramStr(P, 8));
        return QVariant();
    }
};

} // namespace

void RegisterInInvoiceImport()
{
    fsRegisterRTTIModule("TInInvoiceImportScripts", [](TfsScript* S) -> TfsRTTIModule* { return new TInInvoiceImportScripts(S); });
}

// Commas are turned into semicolons first, so both separators may be mixed in one list.
// "id_row=SOLD_ID, price=P" gives ID_ROW with SOLD_ID and PRICE with P. Just the name is
// upper-cased, the value keeps its case. An item without "=" is stored with an empty value, an
// item with an empty name is dropped, and of repeated names the last one wins.
QMap<QString, QString> ImportFieldList(const QString& List)
{
    QMap<QString, QString> r;
    QString items = List;
    items.replace(u',', u';');
    for (const QString& item : items.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = (eq < 0 ? item : item.left(eq)).trimmed().toUpper();
        if (!name.isEmpty())
            r.insert(name, eq < 0 ? QString() : item.mid(eq + 1).trimmed());
    }
    return r;
}

void ImportReturnInvoice(TDM& Dm, qint64 ID_STORAGE_FROM, qint64 ID_STORAGE_TO, TDataSet* DataSet,
                         const QString& FieldList, const QString& ControlFieldList, bool Shipped,
                         const QString& CODE_DOC_REASON, const QDateTime& Date_DOC, const QString& Number_DOC)
{
    // All argument checks come before the window is created, so a wrong call ends without opening
    // an invoice.
    if (ID_STORAGE_FROM == 0)
        throw Exception(QStringLiteral("Не указан поставщик"));
    if (!importOrgExists(Dm, ID_STORAGE_FROM))
        throw Exception(QStringLiteral("Не найден в базе поставщик с кодом: ") + QString::number(ID_STORAGE_FROM));
    if (ID_STORAGE_TO == 0)
        throw Exception(QStringLiteral("Не указан склад получателя"));
    if (!importOrgExists(Dm, ID_STORAGE_TO))
        throw Exception(QStringLiteral("Не найден в базе склад получателя с кодом: ") + QString::number(ID_STORAGE_TO));
    if (!DataSet)
        throw Exception(QStringLiteral("Не указан датасет с данными"));
    if (!DataSet->Active())
        throw Exception(QStringLiteral("Датасет с данными не открыт"));
    if (DataSet->IsEmpty())
        throw Exception(QStringLiteral("Датасет с данными пуст"));
    if (CODE_DOC_REASON.isEmpty())
        throw Exception(QStringLiteral("Не указан  код основания возврата"));
    const QVariant reason =
        Dm.QueryValue(QStringLiteral("select first 1 id from doc_reasons where code = :CODE"), {CODE_DOC_REASON});
    if (reason.isNull())
        throw Exception(QStringLiteral("Не найден в базе код основания возврата: ") + CODE_DOC_REASON);

    const QMap<QString, QString> fields = ImportFieldList(FieldList);
    const QMap<QString, QString> controls = ImportFieldList(ControlFieldList);
    // A name missing from FieldList stands for itself: without an entry for PRICE the dataset's
    // own PRICE column is used.
    auto fieldName = [&](const char* Name) { return fields.value(QLatin1String(Name), QLatin1String(Name)); };
    auto need = [&](const char* Name) {
        TField* f = DataSet->FindField(fieldName(Name));
        if (!f)
            throw Exception(QStringLiteral("Не найдено поле: ") + fieldName(Name));
        return f;
    };
    // The fields are looked up once, before the loop; each then gives the value of the record the
    // dataset stands on.
    TField* rowField = need("ID_ROW");
    TField* priceField = need("PRICE");
    TField* quantityField = need("QUANTITY");
    // The rate is optional and is taken from the dataset just when FieldList mentions NDS; a
    // column merely called NDS is not picked up by itself.
    TField* ndsField = fields.contains(QStringLiteral("NDS")) ? DataSet->FindField(fieldName("NDS")) : nullptr;
    // Returns nullptr for a control that is not listed, has no column name or names a column the
    // dataset lacks. The matching comparison in the loop is then skipped.
    auto control = [&](const char* Name) -> TField* {
        const QString f = controls.value(QLatin1String(Name));
        return f.isEmpty() ? nullptr : DataSet->FindField(f);
    };
    TField* seriaControl = control("SERIA");
    TField* barcodeControl = control("BARCODE");
    TField* priceFirstControl = control("PRICE_FIRST");
    TField* nameControl = control("NAME");

    // From here the unique_ptr owns the window, so any exception below closes it without further
    // code.
    std::unique_ptr<TInInvoiceForm, TFormCloser> form(CreateAndShowForm<TInInvoiceForm>(nullptr, true, true));
    if (form->isVisible() && !form->isMinimized())
        form->showMinimized();
    form->SetNoDialog(true);
    // Supplier, warehouse and return reason are set before NewOpen; the document number and dates
    // follow once it has succeeded.
    form->SetIDORG(ID_STORAGE_FROM);
    form->SetIDStorage(ID_STORAGE_TO);
    form->SetIDDocReason(reason.toLongLong());
    if (!form->NewOpen())
        throw Exception(form->MSGResult().isEmpty() ? QStringLiteral("Неопознанная ошибка при сохранении накладной.")
                                                    : form->MSGResult());
    form->State().SetText(TInHeaderText::NumberDocOrgs, Number_DOC);
    // An invalid date leaves whatever NewOpen put there. Likewise, the shipping date is emptied
    // for an unshipped return and otherwise left as it is.
    if (Date_DOC.date().isValid())
        form->State().SetDate(TInHeaderDate::DateDocOrgs, Date_DOC.date());
    if (!Shipped)
        form->SetInvoiceDateShipping(QDate());

    TInInvoiceData* data = form->Data();
    TClientDataSet* rows = data->TaThis();
    int record = 0;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        // Counts from 1 and serves the mismatch messages, so that the user can find the record.
        ++record;
        const QString rowText = rowField->AsString().trimmed();
        bool isNumber = false;
        // The id is parsed from text so that an empty or non-numeric cell is refused with its
        // content shown, instead of silently becoming 0.
        const qint64 rowID = rowText.toLongLong(&isNumber);
        if (!isNumber || rowID == 0)
            throw Exception(QStringLiteral("Поле ") + rowField->FieldName() + QStringLiteral(" имеет недопустимое значение: ")
                            + rowText);
        const QVariantList out = Dm.QueryValues(
            QStringLiteral("select id,id_in_invoices_rows,NDS from out_invoices_rows where id = :id"), {rowID});
        if (out.isEmpty())
            throw Exception(QStringLiteral("Не найдена строка расходной накладной с ID = ") + QString::number(rowID));
        qint64 card = 0, goods = 0;
        // A sold row without a link to a batch gives 0. The serial, barcode and producer price
        // checks are then skipped, and card and goods stay 0, which is stored as null below.
        const qint64 batchRow = out.value(1).toLongLong();
        if (batchRow != 0) {
            const QVariantList in = Dm.QueryValues(
                QStringLiteral("select id,id_cards,ID_GOODS from in_invoices_rows where id = :id"), {batchRow});
            if (in.isEmpty())
                throw Exception(QStringLiteral("Не найдена строка приходной накладной с ID = ") + QString::number(batchRow));
            card = in.value(1).toLongLong();
            goods = in.value(2).toLongLong();
            const QVariantList c = Dm.QueryValues(
                QStringLiteral("select id,seria,barcode,price_first from cards where id = :id"), {card});
            if (c.isEmpty())
                throw Exception(QStringLiteral("Не найдена карточка с ID = ") + QString::number(card));
            // Serial and barcode must match the card as exact text, including case and spaces; the
            // producer's price is compared as money.
            if (seriaControl && seriaControl->AsString() != c.value(1).toString())
                throw Exception(QStringLiteral("Серии различаются в строке файла: ") + QString::number(record));
            if (barcodeControl && barcodeControl->AsString() != c.value(2).toString())
                throw Exception(QStringLiteral("Штрихкоды различаются в строке файла: ") + QString::number(record));
            if (priceFirstControl && !importSameMoney(importFieldNumber(priceFirstControl), c.value(3).toDouble()))
                throw Exception(QStringLiteral("Цены производителей различаются в строке файла: ") + QString::number(record));
        }
        if (nameControl) {
            const QVariantList g =
                Dm.QueryValues(QStringLiteral("select id,CODE,NAME from GOODS where id = :id"), {goods});
            if (g.isEmpty())
                throw Exception(QStringLiteral("Не найден в базе товар с кодом: ") + QString::number(goods));
            if (nameControl->AsString() != g.value(2).toString())
                throw Exception(QStringLiteral("Наименования товаров различаются в строке файла: ") + QString::number(record));
        }
        const TRational quantity = ParseFloatToRational(importFieldNumber(quantityField), -6, rpDefault, 2);
        const double price = importFieldNumber(priceField);
        // The dataset's rate wins over the sold row's when its column is there. An empty cell in
        // that column means 0, not a return to the sold row's rate.
        const int nds = ndsField ? int(importFieldNumber(ndsField)) : out.value(2).toInt();
        rows->Append();
        // Zero ids are written as null, so that the row does not refer to a card or goods with the
        // id 0.
        rows->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(card ? QVariant(card) : QVariant());
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(goods ? QVariant(goods) : QVariant());
        // Ties the returned row to the sold row it reverses.
        rows->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->SetValue(rowID);
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(quantity.Numerator);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(quantity.DenominatorAsVariant());
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(price);
        rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsFloat(price);
        rows->FieldByName(QStringLiteral("NDS"))->SetValue(nds);
        rows->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(Dm.Helpers().CheckFixNDSOut(nds));
        // Both steps work on the current row while it is still unposted, so whatever they set in
        // it goes in with the same Post. They come after the fields above because they need the
        // goods, quantity and prices in place.
        data->Rows()->SetRecord();
        data->Rows()->SetRecordSummary();
        rows->Post();
    }
    // The change is flagged explicitly before saving. A failed save is raised with the window's
    // own message, or with a general one when that is empty.
    form->SetInvoiceChanged();
    if (!form->SaveInvoice())
        throw Exception(form->MSGResult().isEmpty() ? QStringLiteral("Неопознанная ошибка при сохранении накладной.")
                                                    : form->MSGResult());
}
