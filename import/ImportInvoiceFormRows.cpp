// The import window's row table: its fields, the look-ups before each post, the calculated
// fields, the write-backs to the register, the loading of a register document, totals and filter.
#include "import/ImportInvoiceForm.h"
#include "import/ImportInvoiceForm_p.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "import/ImpInvRows.h"
#include "import/ImportRowsStore.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLocale>

namespace importInvoiceFormRows {
namespace {

// One entry of the row table's definition. Size matters for the texts and is 0 for the other
// types; Kind needs naming only for calculated fields. The bar in a caption parts a group from the
// column's own title, as in "Страна|ID".
struct TImportField
{
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Caption; // nullptr: no column
    TFieldKind Kind = fkData;
};

// The row table's fields in grid order; the fields without a column follow.
const QList<TImportField>& rowFields()
{
    // This list drives the table's fields, the captions offered to file import and the filter box,
    // so a new entry appears in all of them. Captions must stay distinct because GetFieldByTitle
    // returns the first match. Fields named like a column of import_invoices_rows are also filled
    // when a register document is loaded.
    static const QList<TImportField> fields = {
        {"NAME", ftString, 300, "Товар|Наименование"},
        {"Form", ftString, 300, "Товар|Форма выпуска"},
        {"ID_GOODS", ftLargeint, 0, "Товар|ID наш"},
        {"NAME_THIS", ftString, 300, "Товар|Наименование наше"},
        {"NAME_PRODUCER", ftString, 300, "Производитель|Наименование"},
        {"ID_PRODUCERS", ftLargeint, 0, "Производитель|ID"},
        {"NAME_PRODUCER_THIS", ftString, 300, "Производитель|Наименование наше"},
        {"NAME_COUNTRY", ftString, 300, "Страна|Наименование"},
        {"ID_COUNTRIES", ftLargeint, 0, "Страна|ID"},
        {"code_country", ftString, 10, "Страна|КОД страны наш"},
        {"NAME_COUNTRY_THIS", ftString, 300, "Страна|Наименование наше"},
        {"NAME_CERTIFICATE", ftString, 300, "Орган, выдавший сертификат|Наименование"},
        {"ID_CERTIFIERS", ftLargeint, 0, "Орган, выдавший сертификат|ID"},
        {"NAME_CERTIFICATE_THIS", ftString, 300, "Орган, выдавший сертификат|Наименование наше"},
        {"NAME_ANALIZE", ftString, 300, "Орган, выдавший анализ|Наименование"},
        {"ID_CERTIFIERS_ANALIZE", ftLargeint, 0, "Орган, выдавший анализ|ID"},
        {"NAME_ANALIZE_THIS", ftString, 300, "Орган, выдавший анализ|Наименование наше"},
        {"PRICE", ftCurrency, 0, "Цена"},
        {"PRICE_W_NDS", ftCurrency, 0, "Цена с налогами"},
        {"PRICE_WO_NDS", ftCurrency, 0, "Цена без налогов"},
        {"PRICE_RP", ftCurrency, 0, "Цена в реестре (справочная)"},
        {"QUANTITY", ftFloat, 0, "Количество"},
        {"QUANTITY_REFUSED", ftFloat, 0, "Количество -отказ"},
        {"PLACE_CAP", ftInteger, 0, "Емкость места"},
        {"SHELF_LIFE", ftDate, 0, "Срок годности"},
        {"SHELF_LIFE_CERTIFICATE", ftDate, 0, "Срок действия сертификата"},
        {"NDS", ftSmallint, 0, "НДС по факту"},
        {"NDS_OUT", ftSmallint, 0, "НДС (группа)"},
        {"PRICE_FIRST", ftCurrency, 0, "Цена производителя"},
        {"SERIA", ftString, 100, "Серия"},
        {"CERTIFICATE", ftString, 50, "Сертификат"},
        {"Analize", ftString, 50, "№ анализа"},
        {"DATE_CERTIFICATE", ftDate, 0, "Дата выдачи сертификата"},
        {"DATE_ANALIZE", ftDate, 0, "Дата выдачи анализа"},
        {"REG_NUMBER", ftString, 100, "Идент. номер"},
        {"CUSTOMS_DECLARATION", ftString, 50, "Номер таможенной декларации"},
        {"BARCODE", ftString, 100, "Штрих-код"},
        {"GTIN", ftString, 50, "GTIN"},
        {"ISFLOATBARCODE", ftSmallint, 0, "Весовой товар (справочник)"},
        {"MaxPERCENT", ftSmallint, 0, "Макс. процент нац. (справочный)"},
        {"Passport", ftString, 50, "Паспорт"},
        {"DATE_PASSPORT", ftDate, 0, "Дата выдачи паспорта"},
        {"GRADE", ftSmallint, 0, "Сорт"},
        {"GOST", ftString, 100, "ГОСТ"},
        {"ARTICLE_CARD", ftString, 50, "Артикул"},
        {"PRICE_GOODS", ftCurrency, 0, "Цена в списке товаров"},
        {"PERCENT_FIRST", ftFloat, 0, "% нац. от произв-ля"},
        {"PRICE_OUT", ftCurrency, 0, "Цена розницы"},
        {"SUMMARY_NDS", ftFloat, 0, "Сумма НДС"},
        {"PRICE_FIRST_W_NDS", ftCurrency, 0, "Цена произв-ля С НДС"},
        {"SUMMARY_WO_NDS", ftCurrency, 0, "Сумма за товар"},
        {"SUMMARY", ftCurrency, 0, "Сумма итоговая"},
        {"PRICE_REGISTRY", ftCurrency, 0, "Цена реестра"},
        {"action_lab", ftString, 10, "Акция поставщика"},
        {"Article", ftString, 15, "Артикул (товар)"},
        {"MNN", ftString, 200, "МНН"},
        {"MNN_THIS", ftString, 200, "МНН в нашем справочнике"},
        {"Capacity", ftFloat, 0, "Объем"},
        {"Volume", ftFloat, 0, "Общий объем в литрах", fkCalculated},
        {"AlcVolume", ftFloat, 0, "Крепость %"},
        {"ADV_PRICES_IN", ftString, 100, "Дополнительные цены поставщиков"},
        {"Adv_Price_In1", ftCurrency, 0, "Доп. Цена. Пост.1"},
        {"Adv_Price_In2", ftCurrency, 0, "Доп. Цена. Пост.2"},
        {"Adv_Price_In3", ftCurrency, 0, "Доп. Цена. Пост.3"},
        {"Adv_Price_In4", ftCurrency, 0, "Доп. Цена. Пост.4"},
        {"Adv_Price_In5", ftCurrency, 0, "Доп. Цена. Пост.5"},
        {"VCode", ftString, 5, "Код вида продукции"},
        {"PLACE_CAP1", ftInteger, 0, "Емкость доп."},
        {"EGAIS_REGID", ftString, 30, "ЕГАИС REGID"},
        {"EGAIS_BREGID", ftString, 30, "ЕГАИС BREGID"},
        {"EGAIS_INFORMBREGID", ftString, 30, "ЕГАИС INFORMBREGID"},
        {"DATE_DOC", ftDate, 0, "Шапка накладной|Дата накл."},
        {"PAY_DEADLINE", ftDate, 0, "Шапка накладной|Срок оплаты"},
        {"Number_doc", ftString, 50, "Шапка накладной|Номер накл."},
        {"FACTURA", ftString, 50, "Шапка накладной|Номер счет-фактуры"},
        {"CODE_ORG_FROM", ftString, 30, "Шапка накладной|Код поставщика"},
        {"NAME_ORG_FROM", ftString, 200, "Шапка накладной|Наименование поставщика"},
        {"CODE_STORAGE", ftString, 30, "Шапка накладной|Код нашего склада"},
        {"NAME_STORAGE", ftString, 200, "Шапка накладной|Наименование нашего склада"},
        {"CODE_CONSIGNOR", ftString, 30, "Шапка накладной|Код грузоотправителя"},
        {"NAME_CONSIGNOR", ftString, 200, "Шапка накладной|Наименование грузоотправителя"},
        {"marks_count", ftInteger, 0, "Марки|кол-во", fkCalculated},
        {"MARKS_BARCODES", ftMemo, 0, "Марки|список"},
        {"IsMarking", ftSmallint, 0, "Марки|маркируется"},
        {"IsOSU", ftSmallint, 0, "Марки|ОСУ"},
        {"DATE_PRODUCER_OUT", ftDate, 0, "Дата продажи производителем"},
        {"ID", ftAutoInc, 0, nullptr},
        {"MAXPERCENT_GOODS", ftSmallint, 0, nullptr},
        {"ID_COUNTRIES_THIS", ftLargeint, 0, nullptr},
        {"ORG_FROM", ftString, 200, nullptr},
        {"ID_IMPORT_INVOICES_ROWS", ftLargeint, 0, nullptr},
        {"Adv_Price_In6", ftCurrency, 0, nullptr},
        {"Adv_Price_In7", ftCurrency, 0, nullptr},
        {"Adv_Price_In8", ftCurrency, 0, nullptr},
        {"Adv_Price_In9", ftCurrency, 0, nullptr},
        {"Adv_Price_In10", ftCurrency, 0, nullptr},
        {"ADV_ORG_FROM", ftString, 100, nullptr},
        {"ADV_STORAGE", ftString, 100, nullptr},
        {"ADV_DOC_REASON", ftString, 100, nullptr},
    };
    return fields;
}

// A null id becomes 0, so the callers need one test for "no code" and "no register row".
qint64 rowID(TDataSet* T, const char* Name)
{
    TField* f = T->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

} // namespace
} // namespace importInvoiceFormRows

// Gives name and caption of each field that has a column, in grid order. Calculated fields are
// included; a caller that needs writable targets has to drop them itself, as the file import does.
QList<QPair<QString, QString>> ImportInvoiceColumnCaptions()
{
    QList<QPair<QString, QString>> captions;
    for (const importInvoiceFormRows::TImportField& f : importInvoiceFormRows::rowFields()) {
        if (f.Caption)
            captions.append({QString::fromLatin1(f.Name), QString::fromUtf8(f.Caption)});
    }
    return captions;
}

// Rebuilds the table empty, so all rows are lost. The fields are replaced as well: take TField
// pointers after this call, not before it.
void TImportInvoiceForm::CreateTable()
{
    // The grid lets go of the dataset before DefineTable removes the fields its columns show, and
    // gets it back once the new dataset is open.
    if (Grid)
        Grid->SetDataSet(nullptr);
    DefineTable();
    FTable->CreateDataSet();
    if (Grid)
        Grid->SetDataSet(FTable);
}

void TImportInvoiceForm::DefineTable()
{
    // Fields can be replaced only in a closed dataset. The old definitions are cleared too, so
    // that nothing of the previous structure is left beside the new fields.
    FTable->Close();
    FTable->ClearFields();
    FTable->FieldDefs().Clear();
    for (const importInvoiceFormRows::TImportField& def : importInvoiceFormRows::rowFields()) {
        TField* f = FTable->AddField(QString::fromLatin1(def.Name), def.Type, def.Size, def.Kind);
        if (def.Caption) {
            f->SetDisplayLabel(QString::fromUtf8(def.Caption));
            // Long texts get a column of a readable width.
            if (def.Size > 30)
                f->SetDisplayWidth(def.Size >= 200 ? 30 : 20);
        } else {
            // Entries without a caption are working fields such as the register row id: code
            // reaches them by name, but the user does not see them.
            f->SetVisible(false);
        }
    }
    // The sections of the format stand for positive, negative and zero, so a flag of 1 shows as V
    // and a flag of 0 as a blank.
    for (const char* flag : {"IsMarking", "IsOSU"})
        FTable->FieldByName(QString::fromLatin1(flag))->SetDisplayFormat(QStringLiteral("V; ; ;"));
    FTable->BlobDisplayFull = true;
    FTable->BeforePost = [this](TDataSet* DataSet) { TableBeforePost(DataSet); };
    FTable->OnCalcFields = [this](TDataSet* DataSet) { TableCalcFields(DataSet); };
    FTable->AfterScroll = [this](TDataSet* DataSet) { TableAfterScroll(DataSet); };
    // OnChange belongs to the field object, and each DefineTable creates new ones, so both
    // write-back handlers have to be attached again here.
    FTable->FieldByName(QStringLiteral("QUANTITY_REFUSED"))->OnChange = [this](TField*) { WriteBackQuantityRefused(); };
    FTable->FieldByName(QStringLiteral("BARCODE"))->OnChange = [this](TField*) { WriteBackBarcode(); };
    // Has to come after the fields exist and before CreateDataSet opens the table, since sizes can
    // change only while it is closed.
    AdjustFieldSizes();
}

// Gives text fields the size of the field with the same name in the incoming invoice's rows.
// Without an invoice window or its data, the sizes from rowFields stay.
void TImportInvoiceForm::AdjustFieldSizes()
{
    if (!FInInvoiceForm || FTable->Active() || !FInInvoiceForm->Data())
        return;
    TDataSet* rows = FInInvoiceForm->Data()->TaThis();
    if (!rows)
        return;
    for (int i = 0; i < FTable->FieldCount(); ++i) {
        TField* f = FTable->Fields(i);
        if (f->DataType() != ftString)
            continue;
        // The size may shrink as well as grow: SERIA is 100 here and becomes 50 if the invoice's
        // field has 50. Fields that are not text there, or have no size, are left alone.
        if (TField* other = rows->FindField(f->FieldName()); other && other->DataType() == ftString && other->Size() > 0)
            f->SetSize(other->Size());
    }
}

// Disabled controls are the sign of bulk work. A loop that must not write to the register through
// the OnChange handlers has to call DisableControls first.
bool TImportInvoiceForm::TableSuspended() const { return FTable->ControlsDisabled(); }

// Before each post, fills the names and properties from our own books by the four codes in the
// row. The fields filled here are overwritten each time, so other values put into them do not
// survive a post.
void TImportInvoiceForm::TableBeforePost(TDataSet* T)
{
    // Created at the first post and then kept for the life of the window, instead of being built
    // again for each row.
    if (!FLookups)
        FLookups = std::make_unique<TImportLookups>(DM->FibDB());
    // A missing value clears the field instead of skipping it; otherwise a row whose code was
    // removed would go on showing the old name.
    const auto put = [T](const char* Name, const QVariant& Value) {
        TField* f = T->FieldByName(QString::fromLatin1(Name));
        if (Value.isValid() && !VarIsNull(Value))
            f->SetAsVariant(Value);
        else
            f->Clear();
    };
    const qint64 goods = importInvoiceFormRows::rowID(T, "ID_GOODS");
    // Without a code the list is empty, and value() of an empty list gives an invalid QVariant, so
    // all four puts below clear their fields. The positions must match the column order of the
    // Goods query.
    const QVariantList g = goods != 0 ? FLookups->Row(FLookups->Goods, goods) : QVariantList();
    put("NAME_THIS", g.value(0));
    put("MaxPERCENT", g.value(1));
    put("MNN_THIS", g.value(2));
    put("PRICE_GOODS", g.value(3));
    // The country follows from the producer: its id, name and code come from the same look-up, and
    // without a producer they are cleared.
    const qint64 producer = importInvoiceFormRows::rowID(T, "ID_PRODUCERS");
    const QVariantList p = producer != 0 ? FLookups->Row(FLookups->Producer, producer) : QVariantList();
    put("NAME_PRODUCER_THIS", p.value(0));
    put("ID_COUNTRIES", p.value(1));
    put("NAME_COUNTRY_THIS", p.value(2));
    put("code_country", p.value(3));
    const qint64 certif = importInvoiceFormRows::rowID(T, "ID_CERTIFIERS");
    put("NAME_CERTIFICATE_THIS", certif != 0 ? FLookups->Row(FLookups->Certifier, certif).value(0) : QVariant());
    // Analyses are looked up with the same Certifier query as certificates; only the id field and
    // the target differ.
    const qint64 analize = importInvoiceFormRows::rowID(T, "ID_CERTIFIERS_ANALIZE");
    put("NAME_ANALIZE_THIS", analize != 0 ? FLookups->Row(FLookups->Certifier, analize).value(0) : QVariant());
}

void TImportInvoiceForm::TableCalcFields(TDataSet* T)
{
    const double capacity = T->FieldByName(QStringLiteral("Capacity"))->AsFloat();
    TField* volume = T->FieldByName(QStringLiteral("Volume"));
    // The total is capacity times quantity: 0.5 with a quantity of 12 gives 6. An empty or zero
    // capacity leaves the field blank rather than showing 0.
    if (capacity != 0)
        volume->SetAsFloat(capacity * T->FieldByName(QStringLiteral("QUANTITY"))->AsFloat());
    else
        volume->Clear();
    const QString marks = T->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString();
    TField* count = T->FieldByName(QStringLiteral("marks_count"));
    // Marks are separated by CR LF, so the count is the separators plus one: "A", "B" and "C"
    // joined have two separators and give 3. Writers of this field must not end the list with a
    // separator.
    if (marks.trimmed().isEmpty())
        count->Clear();
    else
        count->SetAsInteger(int(marks.count(QStringLiteral("\r\n"))) + 1);
}

// Sends a changed refused quantity to the register when the field changes, not when the row is
// posted. Bulk loads are skipped, and so are rows without a register id, which have no row to
// update.
void TImportInvoiceForm::WriteBackQuantityRefused()
{
    if (TableSuspended())
        return;
    const qint64 row = importInvoiceFormRows::rowID(FTable, "ID_IMPORT_INVOICES_ROWS");
    if (row == 0)
        return;
    // Passed as a variant, so an emptied field arrives as null and not as 0.
    TImportRowsStore(*DM).WriteQuantityRefused(row, FTable->FieldByName(QStringLiteral("QUANTITY_REFUSED"))->AsVariant());
}

// Follows the same rules as WriteBackQuantityRefused, but the barcode goes as text.
void TImportInvoiceForm::WriteBackBarcode()
{
    if (TableSuspended())
        return;
    const qint64 row = importInvoiceFormRows::rowID(FTable, "ID_IMPORT_INVOICES_ROWS");
    if (row == 0)
        return;
    TImportRowsStore(*DM).WriteBarcode(row, FTable->FieldByName(QStringLiteral("BARCODE"))->AsString());
}

// Sets one "name=value" line of the header. A null or empty value removes the line, so a name is
// either present with a text or absent.
void TImportInvoiceForm::SetHeaderValue(const QString& Name, const QVariant& Value)
{
    QString text;
    if (Value.isValid() && !VarIsNull(Value))
        text = Value.typeId() == QMetaType::QDate || Value.typeId() == QMetaType::QDateTime
                   ? ImpInvHeader::DateText(Value.toDate())
                   : Value.toString();
    if (text.isEmpty()) {
        const int i = FHeader.IndexOfName(Name);
        if (i >= 0)
            FHeader.Delete(i);
    } else {
        FHeader.SetValues(Name, text);
    }
}

// Fills gaps in the header from the first row, for sources that repeat the document's data in
// their rows. Only that row is looked at, and lines the header already has are kept.
void TImportInvoiceForm::CompleteHeaderFromFirstRow()
{
    // Here the "Склад" lines carry the consignor, while our own storage goes to the
    // "ГРУЗОПОЛУЧАТЕЛЬ" lines. ImportInvoiceFromJournal divides them the same way, so both lists
    // have to change together.
    static const QList<QPair<const char*, const char*>> pairs = {
        {"ДАТА", "DATE_DOC"},
        {"СРОК ОПЛАТЫ", "PAY_DEADLINE"},
        {"№", "Number_doc"},
        {"СЧЕТ-ФАКТУРА", "FACTURA"},
        {"Поставщик наименование", "NAME_ORG_FROM"},
        {"Поставщик АЛЬТ.КОД", "CODE_ORG_FROM"},
        {"Поставщик ДОП", "ADV_ORG_FROM"},
        {"ГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ", "NAME_STORAGE"},
        {"ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД", "CODE_STORAGE"},
        {"КОНТРАГЕНТ ДОП", "ADV_STORAGE"},
        {"Основание ДОП", "ADV_DOC_REASON"},
        {"Склад наименование", "NAME_CONSIGNOR"},
        {"Склад АЛЬТ.КОД", "CODE_CONSIGNOR"},
    };
    if (!FTable->Active() || FTable->IsEmpty())
        return;
    FTable->First();
    for (const auto& [header, field] : pairs) {
        const QString name = QString::fromUtf8(header);
        TField* f = FTable->FieldByName(QString::fromLatin1(field));
        if (!FHeader.Values(name).isEmpty() || f->IsNull() || f->AsString().isEmpty())
            continue;
        SetHeaderValue(name, f->AsVariant());
    }
}

// Loads a register document in this order: header, storage box, rows and marks read into memory,
// then the table rebuilt and filled. An id of 0 does nothing.
void TImportInvoiceForm::ImportInvoiceFromJournal(qint64 ID_INVOICE)
{
    if (ID_INVOICE == 0)
        return;
    // RegisterInvoice later passes this id on, which ties the generated invoice to the register
    // document.
    FIDImportInvoice = ID_INVOICE;
    std::unique_ptr<IWaitWindow> wait = FNoDialog ? nullptr : CreateWaitWindow(QStringLiteral("Открытие накладной"), false);
    const std::unique_ptr<TClientDataSet> doc =
        DM->ReadQuery(QStringLiteral("select * from import_invoices where id = :id"), QVariantList{ID_INVOICE});
    // An unknown id ends here, with the header and rows still untouched.
    if (doc->IsEmpty()) {
        const QString message = QStringLiteral("Не найдено накладной с указанным ID = ") + QString::number(ID_INVOICE)
                                + QStringLiteral(" в реестре импортированных накладных");
        if (FNoDialog)
            throw Exception(message);
        // The wait window has to go before the hint appears, as the user must be able to read and
        // answer it.
        wait.reset();
        CreateHintE(message);
        return;
    }
    // A column that the register table lacks gives an empty value, which makes SetHeaderValue
    // remove the line instead of failing.
    const auto column = [&doc](const char* Name) {
        TField* f = doc->FindField(QString::fromLatin1(Name));
        return f ? f->AsVariant() : QVariant();
    };
    static const QList<QPair<const char*, const char*>> pairs = {
        {"Поставщик №", "id_orgs"},
        {"Поставщик АЛЬТ.КОД", "id_org_extern"},
        {"Поставщик наименование", "name_org"},
        {"Поставщик ДОП", "org_Adv"},
        {"Склад №", "id_consignor"},
        {"Склад АЛЬТ.КОД", "id_consignor_extern"},
        {"Склад наименование", "name_consignor"},
        {"ГРУЗОПОЛУЧАТЕЛЬ №", "id_consignee"},
        {"ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД", "id_consignee_extern"},
        {"ГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ", "name_consignee"},
        {"КОНТРАГЕНТ ДОП", "storage_adv"},
        {"№", "number_doc"},
        {"ДАТА", "date_doc"},
        {"Основание ДОП", "doc_reason_adv"},
        {"Заявка", "info_preq"},
    };
    // Each line is either set or removed, so nothing from a document shown earlier stays in these
    // lines.
    for (const auto& [header, name] : pairs)
        SetHeaderValue(QString::fromUtf8(header), column(name));
    // The list above has no column for these three lines, so they are removed explicitly;
    // otherwise they would remain from the previous document.
    for (const char* removed : {"СРОК ОПЛАТЫ", "Осн.", "СЧЕТ-ФАКТУРА"})
        SetHeaderValue(QString::fromUtf8(removed), QVariant());
    if (StorageElement) {
        // A null consignee converts to 0, and 0 empties the storage box rather than selecting an
        // element with id 0.
        const qint64 consignee = column("id_consignee").toLongLong();
        StorageElement->SetID(consignee != 0 ? QString::number(consignee) : QString());
    }

    const std::unique_ptr<TClientDataSet> rows = DM->ReadQuery(
        QStringLiteral("select a.* from import_invoices_rows a where id_import_invoices = :id order by id"),
        QVariantList{ID_INVOICE});
    // The marks of every row of the document that are not refused, read at once.
    QHash<qint64, QStringList> marks;
    {
        // One query for the whole document replaces one per row. A mark whose isrefused is null
        // fails the comparison too and is not loaded.
        const std::unique_ptr<TClientDataSet> m = DM->ReadQuery(
            QStringLiteral("select m.id_import_invoices_rows,m.barcode,m.sgtin,m.boxnumber from import_invoices_marks m "
                           "join import_invoices_rows r on r.id = m.id_import_invoices_rows "
                           "where r.id_import_invoices = :id and m.isrefused=0 order by m.id"),
            QVariantList{ID_INVOICE});
        for (m->First(); !m->Eof(); m->Next()) {
            const QString line = ImportMarkLine(m->Fields(1)->AsString(), m->Fields(2)->AsString(), m->Fields(3)->AsString());
            // Grouped by register row id; the order by m.id keeps each row's marks in id order.
            if (!line.isEmpty())
                marks[m->Fields(0)->AsLargeInt()] << line;
        }
    }
    // Comes after the queries, so a failing one does not cost the user the rows already shown. It
    // also has to precede the field look-ups below, because it replaces the fields.
    CreateTable();
    if (wait)
        wait->SetProgressBounds(0, rows->RecordCount());
    // Fields are matched by name once, before the loop, instead of for each row. The register's ID
    // is left out because the table's own ID is auto-increment; it goes to ID_IMPORT_INVOICES_ROWS
    // instead.
    QList<QPair<TField*, TField*>> copied;
    for (int i = 0; i < rows->FieldCount(); ++i) {
        TField* source = rows->Fields(i);
        if (source->FieldName().compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        if (TField* target = FTable->FindField(source->FieldName()); target && target->IsDataField())
            copied.append(qMakePair(source, target));
    }
    TField* rowID = rows->FieldByName(QStringLiteral("ID"));
    TField* targetRowID = FTable->FieldByName(QStringLiteral("ID_IMPORT_INVOICES_ROWS"));
    TField* targetMarks = FTable->FieldByName(QStringLiteral("MARKS_BARCODES"));
    // Besides sparing the grid, this keeps the OnChange handlers of BARCODE and QUANTITY_REFUSED
    // from writing the values straight back to the register they came from.
    FTable->DisableControls();
    try {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            FTable->Append();
            for (const auto& [source, target] : copied) {
                if (!source->IsNull())
                    target->SetAsVariant(source->AsVariant());
            }
            const qint64 id = rowID->AsLargeInt();
            // This link is what later lets GetMarks, the marks dialog and the write-backs find the
            // register row.
            targetRowID->SetAsLargeInt(id);
            const QStringList lines = marks.value(id);
            if (lines.isEmpty())
                targetMarks->Clear();
            else
                targetMarks->SetAsString(lines.join(QStringLiteral("\r\n")));
            // The post runs TableBeforePost, so our names and prices come from the books as they
            // are now.
            FTable->Post();
            if (wait)
                wait->IncProgress();
        }
    } catch (...) {
        FTable->EnableControls();
        throw;
    }
    FTable->First();
    FTable->EnableControls();
    // Closed here because CheckOutPrices may show a hint of its own.
    wait.reset();
    ShowSummary();
    CheckOutPrices();
}

// Reads the marks of the current row from the register again, for example after they were edited
// elsewhere, and puts them into MARKS_BARCODES.
void TImportInvoiceForm::GetMarks()
{
    if (!FTable->Active())
        return;
    const QString text = ReadImportRowMarks(*DM, importInvoiceFormRows::rowID(FTable, "ID_IMPORT_INVOICES_ROWS"));
    // The state is taken before Edit changes it. A row that was only being viewed is opened and
    // posted here; one already being edited keeps its edit open, and the post is left to whoever
    // began it.
    const bool browsing = FTable->State() == dsBrowse;
    if (browsing)
        FTable->Edit();
    TField* f = FTable->FieldByName(QStringLiteral("MARKS_BARCODES"));
    if (text.isEmpty())
        f->Clear();
    else
        f->SetAsString(text);
    if (browsing)
        FTable->Post();
}

// Recalculates the totals and redraws the header text. With a closed table all sums show as 0
// instead of keeping old figures.
void TImportInvoiceForm::ShowSummary()
{
    double price = 0, priceWoNds = 0, summary = 0, summaryWoNds = 0, volume = 0;
    if (FTable->Active()) {
        TField* q = FTable->FieldByName(QStringLiteral("QUANTITY"));
        TField* p = FTable->FieldByName(QStringLiteral("PRICE"));
        TField* pw = FTable->FieldByName(QStringLiteral("PRICE_WO_NDS"));
        TField* s = FTable->FieldByName(QStringLiteral("SUMMARY"));
        TField* sw = FTable->FieldByName(QStringLiteral("SUMMARY_WO_NDS"));
        TField* v = FTable->FieldByName(QStringLiteral("Volume"));
        for (int row = 0; row < FTable->RowCount(); ++row) {
            // The scope makes the field objects above read the row with this index and has to live
            // for the whole loop body. The rows are visited without First or Next.
            TDataSet::TRowScope scope(FTable, row);
            // The two price totals are weighted by quantity, while the sum columns are added as
            // they stand. Rows of 10 at 25.50 and 2 at 100 give 255 + 200 = 455.
            price += q->AsFloat() * p->AsFloat();
            priceWoNds += q->AsFloat() * pw->AsFloat();
            summary += s->AsFloat();
            summaryWoNds += sw->AsFloat();
            volume += v->AsFloat();
        }
    }
    const QLocale locale;
    LabelSumPrice->setText(QStringLiteral("По колонке \"Цена\": ") + locale.toString(price, 'f', 2));
    LabelSumPriceWoNds->setText(QStringLiteral("По колонке \"Цена без НДС\": ") + locale.toString(priceWoNds, 'f', 2));
    LabelSumSummary->setText(QStringLiteral("По колонке \"Сумма\": ") + locale.toString(summary, 'f', 2));
    LabelSumSummaryWoNds->setText(QStringLiteral("По колонке \"Сумма без НДС\": ") + locale.toString(summaryWoNds, 'f', 2));
    LabelSumVolume->setText(QStringLiteral("Итого объем: ") + locale.toString(volume, 'f', 3));
    LabelHeader->setText(FHeader.Text().trimmed());
}

// Counts the rows with a retail price. An empty price reads as 0 and is not counted; a closed
// table gives 0.
int TImportInvoiceForm::CntPricesOut()
{
    if (!FTable->Active())
        return 0;
    int count = 0;
    TField* f = FTable->FieldByName(QStringLiteral("PRICE_OUT"));
    for (int row = 0; row < FTable->RowCount(); ++row) {
        TDataSet::TRowScope scope(FTable, row);
        if (f->AsFloat() != 0)
            ++count;
    }
    return count;
}

// Only informs the user after a load and changes no row; without dialogs it stays silent.
void TImportInvoiceForm::CheckOutPrices()
{
    const int count = CntPricesOut();
    if (count > 0 && !FNoDialog)
        CreateHintI(QStringLiteral("Внимание: есть строки с ценами розницы!") + u'\r' + QStringLiteral("Количество позиций: ")
                    + QString::number(count));
}

// Turns a caption from the filter box back into its field, ignoring case. The whole caption with
// its group has to match, since "ID" alone would fit several columns; nullptr means that none
// does.
TField* TImportInvoiceForm::GetFieldByTitle(const QString& Title)
{
    for (const auto& [name, caption] : ImportInvoiceColumnCaptions()) {
        if (caption.compare(Title, Qt::CaseInsensitive) == 0)
            return FTable->FindField(name);
    }
    return nullptr;
}

void TImportInvoiceForm::FillFilterFields()
{
    EditFilterName->clear();
    // The empty first item means no filter, which is why the handlers below test for an index
    // above 0.
    EditFilterName->addItem(QString());
    for (const importInvoiceFormRows::TImportField& f : importInvoiceFormRows::rowFields()) {
        // The calculated columns, Volume and marks_count, are not offered for filtering.
        if (f.Caption && f.Kind == fkData)
            EditFilterName->addItem(QString::fromUtf8(f.Caption));
    }
}

void TImportInvoiceForm::EditFilterNameChange()
{
    // Signals are blocked while the box is cleared or filled, so that handlers connected to it do
    // not run on half-built contents.
    EditFilterValue->blockSignals(true);
    EditFilterValue->clear();
    EditFilterValue->blockSignals(false);
    // Choosing another column drops the old filter first, so its condition does not linger beside
    // the new column's values.
    FTable->SetFiltered(false);
    if (EditFilterName->currentIndex() <= 0 || !FTable->Active())
        return;
    TField* f = GetFieldByTitle(EditFilterName->currentText());
    if (!f)
        return;
    // The leading empty entry is selected at first, so choosing a column alone does not hide any
    // rows.
    QStringList values{QString()};
    QSet<QString> seen;
    for (int row = 0; row < FTable->RowCount(); ++row) {
        TDataSet::TRowScope scope(FTable, row);
        const QString v = f->AsString();
        // Values differing only in case are listed once, in the spelling met first: "Abc" and
        // "ABC" give "Abc". The filter compares in upper case, so that entry finds both.
        if (!seen.contains(v.toUpper())) {
            seen.insert(v.toUpper());
            values << v;
        }
    }
    EditFilterValue->blockSignals(true);
    EditFilterValue->addItems(values);
    EditFilterValue->setCurrentIndex(0);
    EditFilterValue->blockSignals(false);
}

// Applies the chosen value as a filter. A closed table, no chosen column, a blank value or an
// unknown caption all leave f null, and the filter is switched off.
void TImportInvoiceForm::EditFilterValueChange()
{
    const QString value = EditFilterValue->currentText();
    TField* f = FTable->Active() && EditFilterName->currentIndex() > 0 && !value.trimmed().isEmpty()
                    ? GetFieldByTitle(EditFilterName->currentText())
                    : nullptr;
    if (!f) {
        FTable->SetFiltered(false);
        return;
    }
    // Upper case matches the upper() in the condition, and doubling the quotes keeps one inside
    // the value from ending the literal: O'Neil in column NAME gives upper(NAME)='O''NEIL'.
    QString quoted = value.toUpper();
    quoted.replace(u'\'', QStringLiteral("''"));
    FTable->SetFilter(QStringLiteral("upper(") + f->FieldName() + QStringLiteral(")='") + quoted + u'\'');
    FTable->SetFiltered(true);
}
