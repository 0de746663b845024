/*
 * Holds one commercial offer, its header in plain members and its rows in the in-memory dataset
 * TaThis, and moves it between the window and the tables commercial_offers and
 * commercial_offers_rows. CreateRows builds the dataset and its handlers, which keep quantity text
 * and fraction in step, compute the row sum, look up the registry price before a post and count
 * changes after it. NewDoc must therefore run before rows are touched, and OpenDoc and CopyTo call
 * it themselves. SaveDoc compares the rows with the stored ones and writes only the differences in
 * one transaction. Apart from the document, ComposeSQL builds the select for the list of offers.
 */
#include "prices/CommercialOfferDoc.h"

#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>
#include <QSet>

namespace {

// Saved row columns, compared with their namesakes and written back.
const char* const kOfferRowColumns[] = {"MNN",   "REG_NUMBER", "NAME",     "FORM",  "NAME_PRODUCER", "NAME_COUNTRY", "ADDRESS_PRODUCER",
                                   "UNITS", "QUANTITY",   "QUANTITY_DNMR", "PRICE", "BARCODE", "NDS"};

// Empty text is written as Null, and sameValue treats the two as equal. The two must stay in
// agreement, or untouched rows would be written again on every save.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Values of one column compared as the database gives them back.
bool sameValue(const QVariant& Stored, const TField* Field)
{
    // A Null or an empty text in the window equals a stored Null or empty text.
    if (Field->IsNull() || (Field->DataType() == ftString && Field->AsString().isEmpty()))
        return Stored.isNull() || !Stored.isValid() || Stored.toString().isEmpty();
    if (Stored.isNull() || !Stored.isValid())
        return false;
    switch (Field->DataType()) {
    case ftCurrency:
        // The stored number is turned into Currency first, so both sides are compared in the same
        // type and not as floating-point values.
        return Currency::fromDouble(Stored.toDouble()) == Field->AsCurrency();
    case ftInteger:
    case ftLargeint:
        return Stored.toLongLong() == Field->AsLargeInt();
    default:
        return Stored.toString() == Field->AsString();
    }
}

} // namespace

TCommercialOfferDoc::TCommercialOfferDoc(TDM& Dm, QObject* Parent) : QObject(Parent), FDm(Dm), FDB(Dm.FibDB())
{
    TaThis = new TClientDataSet(this);
    TaThis->setObjectName(QStringLiteral("TaThis"));
}

// An explicit end date wins over the term in days. The document's own day counts as the first one:
// 10 March with 5 days ends on 14 March, and with 1 day on 10 March itself. With neither, or
// without a document date, the result is an invalid date. The list's date_end_calc follows the
// same rule in SQL.
QDate TCommercialOfferDoc::ValidityEnd(const QDate& DateDoc, const QDate& DateEnd, int DaysEnd)
{
    if (DateEnd.isValid())
        return DateEnd;
    if (!DateDoc.isValid() || DaysEnd == 0)
        return QDate();
    return DateDoc.addDays(DaysEnd - 1);
}

bool TCommercialOfferDoc::IsOpened() const { return TaThis->Active(); }

// The guard for operations that need the rows. IsOpened asks the same question without throwing.
void TCommercialOfferDoc::RequireOpen(const QString& Message) const
{
    if (!TaThis->Active())
        throw ECommercialOfferWarning(Message);
}

// Starts from a closed dataset without fields, so it can run again for each new document. The
// field handlers are attached anew each time because the fields themselves are new.
void TCommercialOfferDoc::CreateRows()
{
    TaThis->Close();
    TaThis->ClearFields();
    const auto add = [this](const char* name, TFieldType type, int size = 0, TFieldKind kind = fkData) {
        return TaThis->AddField(QString::fromLatin1(name), type, size, kind);
    };
    add("IDPRIMARY", ftAutoInc);
    add("RECN", ftInteger, 0, fkCalculated);
    for (const char* n : {"NAME", "FORM", "NAME_PRODUCER", "NAME_COUNTRY"})
        add(n, ftString, 300);
    add("UNITS", ftString, 50);
    // These three fields are captured by the handlers below: the text the user types and the
    // numerator and denominator that are stored.
    TField* text = add("QUANTITY_STRING", ftString, 100);
    TField* num = add("QUANTITY", ftLargeint);
    TField* den = add("QUANTITY_DNMR", ftInteger);
    add("PRICE", ftCurrency);
    add("NDS", ftInteger);
    add("SUMMARY", ftCurrency, 0, fkCalculated);
    add("ID", ftLargeint);
    add("MNN", ftString, 300);
    add("BARCODE", ftString, 100);
    add("PRICE_FIRST", ftCurrency);
    add("ID_RP", ftLargeint);
    add("ADDRESS_PRODUCER", ftString, 300);
    add("REG_NUMBER", ftString, 100);
    add("GTIN", ftString, 50);
    // Rebuilds the text after the numerator or the denominator changes. The flag keeps the text's
    // own handler from parsing that text and writing the numbers back.
    const auto toText = [this, num, den, text](TField*) {
        if (FQNTChanging)
            return;
        FQNTChanging = true;
        const TRational q(num->AsLargeInt(), qint32(den->AsInteger()));
        text->SetAsString(RationalToString(q, -1, true));
        FQNTChanging = false;
    };
    num->OnChange = toText;
    den->OnChange = toText;
    // The opposite direction. Setting the numerator fires toText, and without the flag that would
    // rebuild the text from the new numerator and the old denominator.
    text->OnChange = [this, num, den](TField* Sender) {
        if (FQNTChanging)
            return;
        FQNTChanging = true;
        const TRational q = ParseStringToRational(Sender->AsString());
        num->SetAsLargeInt(q.Numerator);
        den->SetAsInteger(q.Denominator);
        FQNTChanging = false;
    };
    // The row number of the row being shown (the grid reads rows without moving the cursor).
    TaThis->FieldByName(QStringLiteral("RECN"))->OnGetText = [this](TField*, QString& Text, bool) {
        // The numbers are cached by IDPRIMARY and rebuilt when their count differs from the row
        // count. A post or a delete empties the cache, so the numbers follow the current order of
        // rows.
        if (FRowNumbers.size() != TaThis->RowCount()) {
            FRowNumbers.clear();
            TField* key = TaThis->FieldByName(QStringLiteral("IDPRIMARY"));
            for (int row = 0; row < TaThis->RowCount(); ++row) {
                // Lets the field reads refer to the given row while the cursor stays where it is.
                TDataSet::TRowScope scope(TaThis, row);
                if (scope.Valid())
                    FRowNumbers.insert(key->AsLargeInt(), row + 1);
            }
        }
        Text = QString::number(FRowNumbers.value(TaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt()));
    };
    // SUMMARY is price times quantity, for instance 12.50 × 3 = 37.50. The quantity is converted
    // with the same -4 that ComposeSQL passes to get_rational_dbl.
    TaThis->OnCalcFields = [](TDataSet* ds) {
        const TField* n = ds->FieldByName(QStringLiteral("QUANTITY"));
        const TField* d = ds->FieldByName(QStringLiteral("QUANTITY_DNMR"));
        const double q = RationalToFloat(TRational(n->AsLargeInt(), qint32(d->AsInteger())), -4);
        ds->FieldByName(QStringLiteral("SUMMARY"))
            ->SetAsCurrency(kmRoundTo(Currency::fromDouble(ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble() * q), -4));
    };
    // Runs for every post, also for those made by OpenDoc, CopyTo, Revaluate and SaveDoc, so a
    // lookup by barcode or GTIN takes place there as well.
    TaThis->BeforePost = [this](TDataSet* ds) { CheckRow(ds); };
    // Any post counts as a change, including those made while loading or saving; this is why
    // OpenDoc and SaveDoc set the counter back to 0 as their last step.
    TaThis->AfterPost = [this](TDataSet*) {
        FRowNumbers.clear();
        ++FDocIschanged;
        if (OnRowsChanged)
            OnRowsChanged();
    };
    TaThis->AfterDelete = TaThis->AfterPost;
    TaThis->CreateDataSet();
}

// Called before a row is posted. Finds the registry price by barcode or GTIN and completes the row
// from the registry entry, writing into the row that is about to be posted.
void TCommercialOfferDoc::CheckRow(TDataSet* DS)
{
    const QString barcode = DS->FieldByName(QStringLiteral("BARCODE"))->AsString().trimmed();
    const QString gtin = DS->FieldByName(QStringLiteral("GTIN"))->AsString().trimmed();
    TField* priceFirst = DS->FieldByName(QStringLiteral("PRICE_FIRST"));
    // With neither code there is nothing to look up, and a price left from an earlier code must
    // not stay.
    if (barcode.isEmpty() && gtin.isEmpty()) {
        priceFirst->Clear();
        return;
    }
    // The price is sought for the document's date, or for today when none is set. A later change
    // of the date reaches a row only when that row is posted again.
    const RegistryPriceREC r =
        FDm.Prices().GetRegistryPrice(0, 0, barcode, gtin, QDateTime(DateDoc.isValid() ? DateDoc : QDate::currentDate(), QTime()), 1);
    TField* idRp = DS->FieldByName(QStringLiteral("ID_RP"));
    // An ID of 0 means no entry was found, and a zero price means none is known; both are kept as
    // Null and not as 0.
    r.ID ? idRp->SetAsLargeInt(r.ID) : idRp->Clear();
    r.Price.isZero() ? priceFirst->Clear() : priceFirst->SetAsCurrency(r.Price);
    if (r.ID == 0)
        return;
    const std::pair<const char*, QString> fills[] = {{"NAME", r.Name},
                                                     {"FORM", r.Form},
                                                     {"NAME_PRODUCER", r.Name_producer},
                                                     {"NAME_COUNTRY", r.Name_producer_country},
                                                     {"MNN", r.MNN},
                                                     {"REG_NUMBER", r.REG_NUMBER}};
    // Only blank fields are filled, so what the user typed is kept. Rows being loaded are
    // completed too, and SaveDoc will then find them different from the stored ones and write
    // them.
    for (const auto& [name, value] : fills) {
        TField* f = DS->FieldByName(QString::fromLatin1(name));
        if (f->AsString().trimmed().isEmpty() && !value.isEmpty())
            f->SetAsString(value);
    }
}

// Leaves an open, empty document dated today. The active id of 0 is what makes SaveDoc treat it as
// not yet stored.
void TCommercialOfferDoc::NewDoc()
{
    FActiveID = 0;
    DateDoc = QDate::currentDate();
    DateEnd = QDate();
    DaysEnd = 0;
    IDStorage = 0;
    IDOrgs = 0;
    FDTDisabled = QDate();
    CreateRows();
    // Set after the rows are created, so a new document starts out unchanged.
    FDocIschanged = 0;
}

void TCommercialOfferDoc::CloseDoc()
{
    // Closing the dataset is what makes IsOpened false and lets RequireOpen refuse further work.
    TaThis->Close();
    IDStorage = 0;
    IDOrgs = 0;
    DateDoc = QDate();
    DateEnd = QDate();
    DaysEnd = 0;
    FDocIschanged = 0;
}

// Begins with NewDoc, so the caller has an open, empty document in every case: for ID 0, which
// returns true, and for an id that is not in the table, which returns false.
bool TCommercialOfferDoc::OpenDoc(qint64 ID)
{
    NewDoc();
    if (ID == 0)
        return true;
    TFbTransaction tr(FDB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from commercial_offers where id = :id"));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    if (q.eof())
        return false;
    // Taken over only after the record was found; otherwise a later save would go to an id that
    // does not exist.
    FActiveID = ID;
    DateDoc = q.value(QStringLiteral("DATE_DOC")).toDate();
    DateEnd = q.value(QStringLiteral("DATE_END")).toDate();
    DaysEnd = q.value(QStringLiteral("DAYS_END")).toInt();
    IDStorage = q.value(QStringLiteral("ID_STORAGE")).toLongLong();
    IDOrgs = q.value(QStringLiteral("ID_ORGS")).toLongLong();
    IDManager = q.value(QStringLiteral("ID_MANAGER")).toLongLong();
    // The date doubles as the flag: an offer is active exactly when DATE_DISABLED is Null.
    const QVariant disabled = q.value(QStringLiteral("DATE_DISABLED"));
    FDTDisabled = disabled.isNull() ? QDate() : disabled.toDate();
    IsActive = disabled.isNull();
    q.close();

    TFbQuery rows(&tr);
    rows.setSQL(QStringLiteral("select * from commercial_offers_rows where id_commercial_offers = :id order by id"));
    rows.setParam(QStringLiteral("id"), ID);
    rows.execute();
    TControlsOff off(TaThis);
    while (!rows.eof()) {
        TaThis->Append();
        TaThis->FieldByName(QStringLiteral("ID"))->SetValue(rows.value(QStringLiteral("ID")));
        // QUANTITY_STRING is not among the stored columns. It comes from the change handlers as
        // numerator and denominator are set, and is right once the second of them is in.
        for (const char* c : kOfferRowColumns)
            TaThis->FieldByName(QString::fromLatin1(c))->SetValue(rows.value(QString::fromLatin1(c)));
        TaThis->Post();
        rows.next();
    }
    rows.close();
    scope.commit();
    TaThis->First();
    // Each loaded row was posted and so counted as a change; the counter must be cleared after the
    // loop.
    FDocIschanged = 0;
    return true;
}

// Uses nothing of an open document, so an offer can be deleted by its id alone. SaveDoc calls it
// for a document left without rows.
void TCommercialOfferDoc::DeleteDoc(TFbDatabase* DB, qint64 ID)
{
    FibExecSQL(QStringLiteral("delete from commercial_offers where id = :id"), {ID}, DB);
}

// Checks the header, then either deletes a stored document that has lost all its rows or writes
// header and rows in one transaction. Failed checks throw ECommercialOfferWarning before the
// database is touched.
TCommercialOfferDoc::TSaveResult TCommercialOfferDoc::SaveDoc()
{
    RequireOpen(QStringLiteral("Документ не открыт"));
    if (!DateDoc.isValid())
        throw ECommercialOfferWarning(QStringLiteral("Необходимо указать дату документа!"));
    if (IDOrgs == 0)
        throw ECommercialOfferWarning(QStringLiteral("Необходимо указать покупателя!"));
    // A row still being edited is posted first, so that it is saved and a document whose only row
    // is unposted does not count as empty.
    if (TaThis->State() == dsEdit || TaThis->State() == dsInsert)
        TaThis->Post();
    if (FActiveID == 0 && TaThis->IsEmpty())
        throw ECommercialOfferWarning(QStringLiteral("Новый документ пуст. Сохранять нечего!"));
    if (OnWriting)
        OnWriting(TaThis->IsEmpty() ? QStringLiteral("Идет удаление документа") : QStringLiteral("Идет сохранение документа"));
    // FActiveID is nonzero here, since an empty document that was never stored has been refused
    // above. After the delete the window goes on with a fresh document.
    if (TaThis->IsEmpty()) {
        DeleteDoc(FDB, FActiveID);
        NewDoc();
        return TSaveResult::Deleted;
    }

    TFbTransaction tr(FDB);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    QVariant disabled;
    // A document that was already disabled keeps its first date; one being disabled now gets
    // today's. For an active document the value stays Null, which also lifts an earlier disabling.
    if (!IsActive)
        disabled = FActiveID != 0 && FDTDisabled.isValid() ? FDTDisabled : QDate::currentDate();
    {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("update or insert into commercial_offers(id,id_storage,id_orgs,date_doc,date_end,days_end,"
                                "id_manager,date_disabled)  values (:ID,:ID_STORAGE,:ID_ORGS,:DATE_DOC,:DATE_END,:DAYS_END,"
                                ":ID_MANAGER,:date_disabled) matching(id)  returning(id)"));
        q.setParam(QStringLiteral("ID"), AsVarNull_Int64(FActiveID));
        q.setParam(QStringLiteral("ID_STORAGE"), AsVarNull_Int64(IDStorage));
        q.setParam(QStringLiteral("ID_ORGS"), IDOrgs);
        q.setParam(QStringLiteral("DATE_DOC"), DateDoc);
        q.setParam(QStringLiteral("DATE_END"), DateEnd.isValid() ? QVariant(DateEnd) : QVariant());
        q.setParam(QStringLiteral("DAYS_END"), AsVarNull_Int64(DaysEnd));
        q.setParam(QStringLiteral("ID_MANAGER"), AsVarNull_Int64(IDManager));
        q.setParam(QStringLiteral("date_disabled"), disabled);
        q.execute();
        // Must be read before the next line, where a new document receives its id from
        // returning(id) and the difference would be lost.
        const bool wasSaved = FActiveID != 0;
        FActiveID = q.value(0).toLongLong();
        q.close();

        // The stored rows, to find the deleted and the changed ones.
        QHash<qint64, QVariantList> stored;
        TFbQuery s(&tr);
        s.setSQL(QStringLiteral("select * from commercial_offers_rows where id_commercial_offers = :id"));
        s.setParam(QStringLiteral("id"), FActiveID);
        s.execute();
        while (!s.eof()) {
            QVariantList values;
            // The values are stored in the order of kOfferRowColumns, and the comparison below
            // reads them by the same index.
            for (const char* c : kOfferRowColumns)
                values << s.value(QString::fromLatin1(c));
            stored.insert(s.value(QStringLiteral("ID")).toLongLong(), values);
            s.next();
        }
        s.close();

        TField* idField = TaThis->FieldByName(QStringLiteral("ID"));
        const int current = TaThis->RecNo();
        TControlsOff off(TaThis);
        // The ids still present in the window. Rows without an id are new and have no counterpart
        // in the table.
        QSet<qint64> kept;
        for (TaThis->First(); !TaThis->Eof(); TaThis->Next())
            if (!idField->IsNull())
                kept.insert(idField->AsLargeInt());
        // If 11, 12 and 13 are stored and the window holds 11, 13 and a new row, then 12 is
        // deleted, 11 and 13 are written only if changed, and the new row is inserted. A document
        // saved for the first time has nothing to delete.
        if (wasSaved)
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (!kept.contains(it.key()))
                    FibExecSQLTr(QStringLiteral("delete from commercial_offers_rows where id = :id"), {it.key()}, &tr);

        TFbQuery w(&tr);
        w.setSQL(QStringLiteral("update or insert into commercial_offers_rows(id,id_commercial_offers,mnn,reg_number,name,form,"
                                "name_producer,name_country,address_producer,units,quantity,quantity_dnmr,price,nds,barcode) "
                                "values (:id,:id_commercial_offers,:mnn,:reg_number,:name,:form,:name_producer,:name_country,"
                                ":address_producer,:units,:quantity,:quantity_dnmr,:price,:nds,:barcode) matching(id) "
                                "returning(id)"));
        for (TaThis->First(); !TaThis->Eof(); TaThis->Next()) {
            const qint64 id = idField->IsNull() ? 0 : idField->AsLargeInt();
            if (id != 0 && stored.contains(id)) {
                const QVariantList& old = stored[id];
                bool same = true;
                // Stops at the first difference. A row equal in all the columns is not written at
                // all.
                for (int i = 0; same && i < int(std::size(kOfferRowColumns)); ++i)
                    same = sameValue(old[i], TaThis->FieldByName(QString::fromLatin1(kOfferRowColumns[i])));
                if (same)
                    continue;
            }
            // An id missing from the stored rows also gets here and is written under that same id,
            // because the statement inserts when matching(id) finds nothing.
            w.setParam(QStringLiteral("id"), AsVarNull_Int64(id));
            w.setParam(QStringLiteral("id_commercial_offers"), FActiveID);
            // Parameter names are the lower-case column names, so a column added to
            // kOfferRowColumns must be added to this statement as well.
            for (const char* c : kOfferRowColumns) {
                const TField* f = TaThis->FieldByName(QString::fromLatin1(c));
                QVariant v = f->IsNull() ? QVariant() : f->AsVariant();
                if (f->DataType() == ftString)
                    v = textOrNull(f->AsString());
                else if (f->DataType() == ftCurrency && !f->IsNull())
                    v = f->AsCurrency().toDouble();
                w.setParam(QString::fromLatin1(c).toLower(), v);
            }
            w.execute();
            const qint64 newID = w.value(0).toLongLong();
            w.close();
            if (id == 0) {
                // The id stays in the window even when the save fails further on.
                TaThis->Edit();
                idField->SetAsLargeInt(newID);
                TaThis->Post();
            }
        }
        TaThis->SetRecNo(std::max(1, std::min(current, TaThis->RecordCount())));
    }
    scope.commit();
    // The date kept in memory changes only after the commit, so a failed save leaves it as it was.
    if (IsActive)
        FDTDisabled = QDate();
    else if (!FDTDisabled.isValid())
        FDTDisabled = disabled.toDate();
    TaThis->First();
    FDocIschanged = 0;
    return TSaveResult::Saved;
}

// The total of the row sums, or zero when no document is open. Although const, it works on the
// shared dataset: a row being edited is posted, with the lookup and change count that brings, so
// that its new values enter the total.
Currency TCommercialOfferDoc::Summary() const
{
    if (!TaThis->Active())
        return {};
    if (TaThis->State() == dsEdit || TaThis->State() == dsInsert)
        TaThis->Post();
    Currency total;
    const int current = TaThis->RecNo();
    TControlsOff off(TaThis);
    for (TaThis->First(); !TaThis->Eof(); TaThis->Next())
        total += TaThis->FieldByName(QStringLiteral("SUMMARY"))->AsCurrency();
    // There is a position to return to only if the cursor stood on a row.
    if (current > 0)
        TaThis->SetRecNo(current);
    return total;
}

// Changes prices by Percent, where a negative value lowers them. Rows lists IDPRIMARY values and
// not database ids, so unsaved rows can be chosen too; an empty list means the whole document.
void TCommercialOfferDoc::Revaluate(double Percent, int RoundingType, const QList<qint64>& Rows)
{
    RequireOpen(QStringLiteral("Документ не открыт"));
    if (TaThis->IsEmpty())
        throw ECommercialOfferWarning(QStringLiteral("Документ пуст"));
    const int current = TaThis->RecNo();
    TControlsOff off(TaThis);
    for (TaThis->First(); !TaThis->Eof(); TaThis->Next()) {
        if (!Rows.isEmpty() && !Rows.contains(TaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt()))
            continue;
        TField* price = TaThis->FieldByName(QStringLiteral("PRICE"));
        // The price is rounded to two decimals before the percentage is applied. The result
        // replaces the price, so repeated runs add up: before rounding by type, 100 raised twice
        // by 10 percent becomes 110 and then 121.
        const Currency base = kmRoundTo(price->AsCurrency(), -2);
        TaThis->Edit();
        price->SetAsCurrency(GetRoundingMoney(Currency::fromDouble(base.toDouble() * (1 + Percent / 100)), RoundingType));
        TaThis->Post();
    }
    TaThis->SetRecNo(current);
}

// Makes Dest a new document with today's date and the same rows. Row and document ids are not
// carried over, so saving the copy inserts new records and leaves the source's alone.
void TCommercialOfferDoc::CopyTo(TCommercialOfferDoc& Dest) const
{
    Dest.NewDoc();
    // A term in days is preferred and runs from the copy's own date, while a fixed end date is
    // taken as it stands and may already be past.
    if (DaysEnd != 0)
        Dest.DaysEnd = DaysEnd;
    else if (DateEnd.isValid())
        Dest.DateEnd = DateEnd;
    Dest.IDOrgs = IDOrgs;
    Dest.IDManager = IDManager;
    TControlsOff off(TaThis);
    const int current = TaThis->RecNo();
    for (TaThis->First(); !TaThis->Eof(); TaThis->Next()) {
        Dest.TaThis->Append();
        for (int i = 0; i < TaThis->FieldCount(); ++i) {
            const TField* f = TaThis->Fields(i);
            const QString n = f->FieldName();
            // Calculated fields are worked out by the copy itself, and IDPRIMARY is numbered by
            // its own dataset.
            if (f->Calculated() || n == QStringLiteral("IDPRIMARY") || n == QStringLiteral("ID") || n == QStringLiteral("SUMMARY"))
                continue;
            Dest.TaThis->FieldByName(n)->SetValue(f->AsVariant());
        }
        // These posts count as changes in Dest and are not cleared afterwards, so a copy with rows
        // shows as changed until it is saved.
        Dest.TaThis->Post();
    }
    TaThis->SetRecNo(current);
    Dest.TaThis->First();
}

// Puts a register entry into a new row or into the current one. Fields that already hold text keep
// it, so on an existing row only the gaps are filled.
void TCommercialOfferDoc::AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow,
                                         const QString& pNameProducer, const QString& pNameCountry,
                                         const QString& pAddressProducer, const QString& pMNN, const QString& pRegNumber)
{
    RequireOpen();
    // An empty document has no current row to edit, so a row is appended there whatever NewRow
    // says.
    NewRow || TaThis->IsEmpty() ? TaThis->Append() : TaThis->Edit();
    const std::pair<const char*, QString> values[] = {{"NAME", pName},
                                                      {"FORM", pForm},
                                                      {"NAME_PRODUCER", pNameProducer},
                                                      {"ADDRESS_PRODUCER", pAddressProducer},
                                                      {"NAME_COUNTRY", pNameCountry},
                                                      {"MNN", pMNN},
                                                      {"REG_NUMBER", pRegNumber}};
    for (const auto& [name, value] : values) {
        TField* f = TaThis->FieldByName(QString::fromLatin1(name));
        if (f->AsString().isEmpty())
            f->SetValue(textOrNull(value));
    }
    if (TaThis->FieldByName(QStringLiteral("UNITS"))->AsString().isEmpty())
        TaThis->FieldByName(QStringLiteral("UNITS"))->SetAsString(QStringLiteral("уп."));
    // The default is set only for Null, so a 0 entered by the user stays.
    if (TaThis->FieldByName(QStringLiteral("NDS"))->IsNull())
        TaThis->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
    TaThis->Post();
}

// Sets just the barcode, replacing the old one; the post then runs CheckRow, which brings the
// price and fills the blank names. Returns true if a row was appended and false if the current one
// was changed.
bool TCommercialOfferDoc::SetRowFromProducerReestr(bool NewRow, const QString& pBarcode)
{
    RequireOpen();
    const bool append = NewRow || TaThis->IsEmpty();
    append ? TaThis->Append() : TaThis->Edit();
    TaThis->FieldByName(QStringLiteral("BARCODE"))->SetAsString(pBarcode);
    TaThis->Post();
    return append;
}

namespace CommercialOfferList {

// Builds the select for the list of offers and appends its parameters to the two lists, name and
// value at the same index. The lists are not cleared here, so the caller should pass them empty.
QString ComposeSQL(const TCommercialOfferListFilter& f, QStringList& ParamNames, QVariantList& ParamValues)
{
    QStringList s;
    // The SQL form of ValidityEnd. With both date_end and days_end Null the result is Null. The
    // closing "where 1=1" lets every condition below simply start with "and".
    s << QStringLiteral(" select a.*,coalesce(a.date_end,dateadd(a.days_end-1 day to a.date_doc)) as date_end_calc")
      << QStringLiteral(",(select name from orgs where id = a.id_storage) as name_storage")
      << QStringLiteral(",(select name from orgs where id = a.id_orgs) as name_orgs")
      << QStringLiteral(",(select name from orgs where id = a.id_manager) as name_manager")
      << QStringLiteral(",(select count(*) from commercial_offers_rows where id_commercial_offers = a.id) as cnt_rows")
      << QStringLiteral(",(select sum(price * get_rational_dbl(quantity,quantity_dnmr,-4)) from commercial_offers_rows where "
                        "id_commercial_offers = a.id) as summary")
      << QStringLiteral("from commercial_offers a") << QStringLiteral("where 1=1");
    const auto param = [&](const QString& name, const QVariant& value) {
        ParamNames << name;
        ParamValues << value;
    };
    // A chosen organisation's id outweighs the typed name. The name is looked for anywhere within
    // the organisation's name, and it travels as a parameter, so quotes in it cannot break the
    // statement.
    if (f.IDOrgs != 0) {
        s << QStringLiteral("and a.id_orgs = :id_orgs");
        param(QStringLiteral("id_orgs"), f.IDOrgs);
    } else if (!f.NameOrgs.trimmed().isEmpty()) {
        s << QStringLiteral("and a.id_orgs in (select id from orgs where name containing :name_orgs)");
        param(QStringLiteral("name_orgs"), f.NameOrgs.trimmed());
    }
    if (f.IDStorage != 0) {
        s << QStringLiteral("and a.id_storage = :id_storage");
        param(QStringLiteral("id_storage"), f.IDStorage);
    } else if (!f.NameStorage.trimmed().isEmpty()) {
        s << QStringLiteral("and a.id_storage in (select id from orgs where name containing :name_storage)");
        param(QStringLiteral("name_storage"), f.NameStorage.trimmed());
    }
    // Both date limits are inclusive and independent, so either may be left open.
    if (f.MinDate.isValid()) {
        s << QStringLiteral("and a.date_doc>=:min_date");
        param(QStringLiteral("min_date"), f.MinDate);
    }
    if (f.MaxDate.isValid()) {
        s << QStringLiteral("and a.date_doc<=:max_date");
        param(QStringLiteral("max_date"), f.MaxDate);
    }
    // Keeps offers that are neither disabled nor past their last day; one ending today still
    // counts. An offer with no end at all drops out, since a comparison with Null is not true.
    // Other values of FilterActive add no condition.
    if (f.FilterActive == 1)
        s << QStringLiteral("and a.date_disabled is null and coalesce(a.date_end,dateadd(a.days_end-1 day to a.date_doc))"
                            ">=current_date");
    const char* orders[] = {"order by a.id", "order by a.id desc", "order by a.date_doc", "order by a.date_doc desc"};
    // An order outside the table goes to its nearest end: -1 sorts by id, and 7 by descending
    // document date.
    s << QString::fromLatin1(orders[std::clamp(f.Order, 0, 3)]);
    return s.join(QStringLiteral("\r\n"));
}

} // namespace CommercialOfferList
