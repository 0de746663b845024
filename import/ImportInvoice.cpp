/*
 * Reads a supplier's invoice file and stores it in the import register. ImportInvoice checks the
 * file and the supplier, lets the supplier's parameters choose a reader, and hands the filled
 * header list and row set to StoreImportedInvoice. That function completes the header, packs the
 * source files and writes the header, its rows and their marks in one transaction, passing each
 * generated id down to the next level. The id of the stored document is returned.
 */
#include "import/ImportInvoice.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "import/ImpInvRows.h"
#include "import/ImportScript.h"
#include "import/OstrelPackage.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QVariant textOrNull(const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); }

QString firstNonEmpty(const QString& a, const QString& b) { return a.isEmpty() ? b : a; }

// A header id: the trimmed text as a 64-bit integer, 0 when it is none.
qint64 headerId(const QString& s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// 0 stands for an unknown organisation in the code here, but is stored as null so that it is not
// taken for a reference.
QVariant idOrNull(qint64 id) { return id == 0 ? VarNull() : QVariant(id); }

// Row-set values as stored: zero numbers, zero integers, no date and empty texts become null.
class TRowValues
{
public:
    explicit TRowValues(TDataSet* RowSet) : m_rows(RowSet) {}

    // The callers use the result without a null check, so the row set must have every field asked
    // for; PrepareImportRowSet is run on it before a reader fills it.
    TField* field(const char* name) const { return m_rows->FieldByName(QString::fromLatin1(name)); }
    QVariant number(const char* name) const
    {
        const TField* f = field(name);
        if (f->IsNull() || f->AsFloat() == 0)
            return VarNull();
        return f->AsFloat();
    }
    QVariant money(const char* name) const
    {
        const TField* f = field(name);
        if (f->IsNull() || f->AsCurrency().isZero())
            return VarNull();
        // Passing through Currency cuts the amount to its four decimals before it is bound, and
        // the zero test is made on that value.
        return QVariant::fromValue(f->AsCurrency().toDouble());
    }
    QVariant integer(const char* name) const
    {
        const TField* f = field(name);
        if (f->IsNull() || f->AsLargeInt() == 0)
            return VarNull();
        return f->AsLargeInt();
    }
    QVariant date(const char* name) const
    {
        const TField* f = field(name);
        if (f->IsNull())
            return VarNull();
        // Only the day is kept; a time of day in the field is dropped.
        const QDate d = f->AsDateTime().date();
        return d.isValid() ? QVariant(d) : VarNull();
    }
    QVariant text(const char* name) const
    {
        const TField* f = field(name);
        return f->IsNull() ? VarNull() : textOrNull(f->AsString());
    }
    // Unlike the other readers this one does not return null: an empty flag is stored as 0.
    int flag(const char* name) const
    {
        const TField* f = field(name);
        return !f->IsNull() && StrToBoolProtected(f->AsString()) ? 1 : 0;
    }
    // The supplier's own list is preferred; otherwise the non-zero values of the ten numbered
    // columns are joined with semicolons. With none of them the result is null.
    QVariant advPrices() const
    {
        const QString own = field("ADV_PRICES_IN")->AsString().trimmed();
        if (!own.isEmpty())
            return own;
        QStringList parts;
        for (int i = 1; i <= 10; ++i) {
            const TField* f = m_rows->FieldByName(QStringLiteral("ADV_PRICE_IN%1").arg(i));
            if (!f->IsNull() && f->AsFloat() != 0)
                parts << kmFormatFloat(QStringLiteral("#.00##"), f->AsFloat());
        }
        return textOrNull(parts.join(u';'));
    }

private:
    TDataSet* m_rows;
};

// The order must match rowParams exactly, because values are bound by position. A column added,
// removed or moved here needs the same change there, or the values after it land in the wrong
// columns.
const char* const kRowColumns[] = {
    "id_import_invoices", "price", "price_wo_nds", "summary", "summary_wo_nds", "summary_nds", "price_out", "name",
    "form", "mnn", "shelf_life", "name_certificate", "name_country", "quantity", "quantity_refused", "place_cap",
    "place_cap1", "nds", "price_first", "price_first_w_nds", "seria", "certificate", "analize", "name_producer",
    "name_analize", "date_certificate", "shelf_life_certificate", "date_analize", "price_registry",
    "customs_declaration", "barcode", "gtin", "passport", "date_passport", "reg_number", "percent_first", "capacity",
    "alcvolume", "vcode", "adv_prices_in", "ismarking", "isosu", "date_producer_out"};

// Column names and placeholders come from the same array, so these two lists cannot drift apart.
// The returned id is needed to attach the marks.
QString insertRowSQL()
{
    QStringList names, params;
    for (const char* c : kRowColumns) {
        names << QString::fromLatin1(c);
        params << u':' + QString::fromLatin1(c);
    }
    return QStringLiteral("insert into import_invoices_rows (") + names.join(u',') + QStringLiteral(") values (")
           + params.join(u',') + QStringLiteral(") returning (ID)");
}

QVariantList rowParams(const TRowValues& r, qint64 idDoc)
{
    // Quantities do not follow the zero-becomes-null rule: a missing quantity is stored as 0, and
    // a refused quantity keeps the difference between a given 0 and none.
    const TField* refused = r.field("QUANTITY_REFUSED");
    const TField* quantity = r.field("QUANTITY");
    // One value per entry of kRowColumns, in the same order. The field names are not always the
    // column names: price_registry is filled from PRICE_REG and name_analize from
    // NAME_CERTIFIERS_ANALIZE.
    return {idDoc,
            r.money("PRICE"),
            r.money("PRICE_WO_NDS"),
            r.number("SUMMARY"),
            r.number("SUMMARY_WO_NDS"),
            r.number("SUMMARY_NDS"),
            r.money("PRICE_OUT"),
            r.field("NAME")->AsString(),
            r.text("FORM"),
            r.text("MNN"),
            r.date("SHELF_LIFE"),
            r.text("NAME_CERTIFICATE"),
            r.text("NAME_COUNTRY"),
            quantity->IsNull() ? 0.0 : quantity->AsFloat(),
            refused->IsNull() ? VarNull() : QVariant(refused->AsFloat()),
            r.integer("PLACE_CAP"),
            r.integer("PLACE_CAP1"),
            r.integer("NDS"),
            r.money("PRICE_FIRST"),
            r.money("PRICE_FIRST_W_NDS"),
            r.text("SERIA"),
            r.text("CERTIFICATE"),
            r.text("ANALIZE"),
            r.text("NAME_PRODUCER"),
            r.text("NAME_CERTIFIERS_ANALIZE"),
            r.date("DATE_CERTIFICATE"),
            r.date("SHELF_LIFE_CERTIFICATE"),
            r.date("DATE_ANALIZE"),
            r.money("PRICE_REG"),
            r.text("CUSTOMS_DECLARATION"),
            r.text("BARCODE"),
            r.text("GTIN"),
            r.text("PASSPORT"),
            r.date("DATE_PASSPORT"),
            r.text("REG_NUMBER"),
            r.number("PERCENT_FIRST"),
            r.number("CAPACITY"),
            r.number("ALCVOLUME"),
            r.text("VCODE"),
            r.advPrices(),
            r.flag("ISMARKING"),
            r.flag("ISOSU"),
            r.date("DATE_PRODUCER_OUT")};
}

// Binds by position from 0, so the list must follow the order of the placeholders in the SQL.
void setParams(TFbQuery& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        q.setParam(i, values[i]);
}

QString emptySetMessage(qint64 ID_ORG, const QString& FileName)
{
    return QStringLiteral("Принимаемый набор данных пуст, импорт невозможен. Контрагент: ") + QString::number(ID_ORG)
           + QStringLiteral(", файл: ") + FileName;
}

} // namespace

// Returns the zip archive as bytes held in memory. The imported file is added if the list does not
// name it, so the archive is not empty even when Files is. A file that cannot be opened raises an
// exception instead of being left out.
QByteArray PackImportSourceFiles(const QString& Files, const QString& FileName)
{
    QStringList names;
    bool listed = false;
    for (const QString& name : Files.split(u';')) {
        if (name.isEmpty())
            continue;
        names << name;
        // Letter case is ignored, so a file listed in different case is not packed twice.
        listed = listed || name.compare(FileName, Qt::CaseInsensitive) == 0;
    }
    if (!listed)
        names << FileName;
    QBuffer zip;
    zip.open(QIODevice::ReadWrite);
    QSet<QString> items;
    for (const QString& name : names) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось открыть файл ") + name + QStringLiteral(": ") + file.errorString());
        // An archive item replaces one of its name: a second file of the same bare name (from
        // another folder) is numbered so that both are kept.
        const QFileInfo info(name);
        QString item = info.fileName();
        // Names are also compared without case. A second inv.dbf becomes inv (2).dbf and a third
        // inv (3).dbf; the number goes before the last extension, so inv.01.dbf becomes inv.01
        // (2).dbf.
        for (int n = 2; items.contains(item.toUpper()); ++n)
            item = info.completeBaseName() + QStringLiteral(" (%1)").arg(n)
                   + (info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
        items.insert(item.toUpper());
        ZipAddStream(zip, atZip, file, item);
    }
    return zip.data();
}

// Header is changed: values found in the first row are filled into it, and the caller sees them
// afterwards. RowSet must be open and not empty, and is left at its end.
qint64 StoreImportedInvoice(TDM& Dm, qint64 ID_ORG, const QString& FileName, TClientDataSet* RowSet,
                            TStringList& Header)
{
    if (!RowSet->Active() || RowSet->IsEmpty())
        throw Exception(emptySetMessage(ID_ORG, FileName));
    // The stored sum is computed from the rows, not taken from the header.
    const Currency total = ImportRowSetTotal(RowSet);
    // Must come before the first use of H, which reads the list at the moment of the call.
    FillImportHeaderFromFirstRow(RowSet, Header);
    auto H = [&Header](const QString& name) { return Header.Values(name); };

    // Everything below belongs to this transaction, and the commit is the last step, so a failure
    // at any row or mark leaves the function before anything is committed.
    TFbTransaction tr(Dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);

    QDate dateDoc = ImpInvHeader::DateValue(H(ImpInvHeader::DateDoc));
    // A missing or unreadable document date is replaced by today's date, so date_doc is not null.
    if (!dateDoc.isValid())
        dateDoc = QDate::currentDate();
    // For the consignee, the Agent2 values take precedence, and the Agent values serve when those
    // are empty.
    const QString nameConsignee = firstNonEmpty(H(ImpInvHeader::Agent2Name), H(ImpInvHeader::AgentName));
    const QString externConsignee = firstNonEmpty(H(ImpInvHeader::Agent2Code), H(ImpInvHeader::AgentCode));
    qint64 idConsignee = headerId(firstNonEmpty(H(ImpInvHeader::Agent2No), H(ImpInvHeader::AgentNo)));
    // Without a usable internal id, the organisation is searched among this supplier's external
    // codes. The name is tried as the code when no code was given; with neither, the id stays 0
    // and is stored as null.
    if (idConsignee == 0) {
        const QString code = firstNonEmpty(externConsignee, nameConsignee);
        if (!code.isEmpty())
            idConsignee = Dm.Orgs().GetIDInternalFromExternalORGCode(ID_ORG, code, QString());
    }
    const QString nameConsignor = H(ImpInvHeader::StorageFromName);
    const QString externConsignor = H(ImpInvHeader::StorageFromCode);
    qint64 idConsignor = headerId(H(ImpInvHeader::StorageFromNo));
    // The consignor is resolved in the same way, but has a single set of header values to draw on.
    if (idConsignor == 0) {
        const QString code = firstNonEmpty(externConsignor, nameConsignor);
        if (!code.isEmpty())
            idConsignor = Dm.Orgs().GetIDInternalFromExternalORGCode(ID_ORG, code, QString());
    }
    // Packed before the header is inserted, because the archive is one of its values; an
    // unreadable source file therefore stops the import before any insert.
    const QByteArray packdata = PackImportSourceFiles(H(ImpInvHeader::Files), FileName);

    TFbQuery header(&tr);
    header.setSQL(QStringLiteral(
        "insert into import_invoices ( systag,import_dt,summary,date_doc,number_doc,id_orgs,id_org_extern,name_org,"
        "org_adv,storage_adv,doc_reason_adv,info_preq,id_consignee,name_consignee,id_consignee_extern,id_consignor,"
        "name_consignor,id_consignor_extern,packdata) values (:systag,:import_dt,:summary,:date_doc,:number_doc,"
        ":id_orgs,:id_org_extern,:name_org,:org_adv,:storage_adv,:doc_reason_adv,:info_preq,:id_consignee,"
        ":name_consignee,:id_consignee_extern,:id_consignor,:name_consignor,:id_consignor_extern,:packdata) "
        "returning (id)"));
    // The values follow the placeholders one for one. The external code and name of the supplier
    // come from the sending storage when it is given, otherwise from the sending organisation.
    setParams(header,
              {QStringLiteral("AUTO_IMPORT"), QDateTime::currentDateTime(), total.toDouble(), dateDoc,
               textOrNull(H(ImpInvHeader::NumberDoc)), ID_ORG,
               textOrNull(firstNonEmpty(H(ImpInvHeader::StorageFromCode), H(ImpInvHeader::OrgFromCode))),
               textOrNull(firstNonEmpty(H(ImpInvHeader::StorageFromName), H(ImpInvHeader::OrgFromName))),
               textOrNull(H(ImpInvHeader::OrgFromAdv)), textOrNull(H(ImpInvHeader::AgentAdv)),
               textOrNull(H(ImpInvHeader::ReasonAdv)), textOrNull(H(ImpInvHeader::Preq)), idOrNull(idConsignee),
               textOrNull(nameConsignee), textOrNull(externConsignee), idOrNull(idConsignor), textOrNull(nameConsignor),
               textOrNull(externConsignor), packdata});
    header.execute();
    // The id produced by the returning clause has to be fetched before the query is closed.
    const qint64 idDoc = header.value(0).toLongLong();
    header.close();

    TFbQuery row(&tr);
    row.setSQL(insertRowSQL());
    TFbQuery mark(&tr);
    mark.setSQL(QStringLiteral("insert into import_invoices_marks(id_import_invoices_rows,barcode,sgtin,boxnumber) "
                               "values (:id_import_invoices_rows,:barcode,:sgtin,:sscc)"));
    // Both this object and the marks field read the current record, so they are created once and
    // follow RowSet as it moves.
    const TRowValues values(RowSet);
    const TField* marks = RowSet->FieldByName(QStringLiteral("MARKS_BARCODES"));
    RowSet->First();
    while (!RowSet->Eof()) {
        // The same query object serves all rows: bind, execute, fetch the new id, close. The close
        // ends the returned result before the next execution.
        setParams(row, rowParams(values, idDoc));
        row.execute();
        const qint64 idRow = row.value(0).toLongLong();
        row.close();
        for (const TImpInvMark& m : ParseImpInvMarks(marks->AsString())) {
            setParams(mark, {idRow, textOrNull(m.Barcode), textOrNull(m.SGTIN), textOrNull(m.SSCC)});
            // This insert has no returning clause, so there is no result to fetch or close between
            // marks.
            mark.execute();
        }
        RowSet->Next();
    }
    scope.commit();
    return idDoc;
}

qint64 ImportInvoice(TDM& Dm, qint64 ID_ORG, const QString& FileName)
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("Не найден файл: ") + FileName);
    // Checked before any parameter is read, so an unknown supplier is reported as such and not as
    // one without an import method.
    if (VarIsClear(Dm.QueryValue(QStringLiteral("select id from orgs where id = :id"), {ID_ORG})))
        throw Exception(QStringLiteral("Не найден контрагент: ") + QString::number(ID_ORG));
    // An unset parameter reads as empty text, which the choice below treats as not configured.
    auto param = [&](const QString& name) {
        const QVariant v = Dm.Orgs().GetOrgParamValue(ID_ORG, name);
        return VarIsClear(v) ? QString() : v.toString();
    };
    const QString script = param(ImportInvoicesScriptParam);
    const QString variant = param(ImportInvoicesVariantParam);
    const bool package = StrToBoolProtected(param(ImportInvoicesPackageParam));

    TStringList header;
    TClientDataSet rows;
    // The fields must exist before a reader can fill them, so this precedes all three branches.
    PrepareImportRowSet(&rows);
    // The first configured method wins: a script, then a settings variant, then the package
    // format. A supplier with both a script and a variant is read by the script.
    if (!script.isEmpty()) {
        ReadInvoiceByScript(&rows, header, script, QString::number(ID_ORG), FileName, ID_ORG);
    } else if (!variant.isEmpty()) {
        // The variant reader is an optional part found through registration, so it may be absent;
        // the import then stops with the name of the variant in the message.
        IImportInvoiceVariantReader* reader = Registered<IImportInvoiceVariantReader>();
        if (!reader)
            throw Exception(QStringLiteral("Чтение накладных по вариантам настроек недоступно: ") + variant);
        reader->ReadInvoiceByVariant(&rows, header, variant, ID_ORG, FileName);
    } else if (package) {
        ReadInvoicePackage(&rows, header, FileName);
    } else {
        throw Exception(QStringLiteral("Не определен способ импорта файла для контрагента: ") + QString::number(ID_ORG));
    }
    // A reader may finish without an error and still produce no rows, which must not lead to an
    // empty document in the register.
    if (!rows.Active() || rows.IsEmpty())
        throw Exception(emptySetMessage(ID_ORG, FileName));
    return StoreImportedInvoice(Dm, ID_ORG, FileName, &rows, header);
}
