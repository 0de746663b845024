/*
 * Keeps the order typed in the multi-price window and turns it into supplier requests. FCDS holds
 * a row for each price row ordered, with one quantity field per branch; CalcRow carries those
 * quantities into the main dataset's calculated fields. RecreateTypedOrders or RestoreTypedOrders
 * has to open FCDS first, since the other methods do nothing useful while it is closed. Changes
 * are written to a local file by SaveTypedOrders, so an unsent order outlives the window.
 * MakePreqs writes the requests to the database, and SendAfterMake may then send them.
 */
#include "prices/PreqTyped.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/IPreqSender.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

const QString kPreqField = QStringLiteral("PREQ_FLD");

// True for the plain order field and for those with a branch number, in either letter case.
bool isOrderField(const QString& name) { return name.contains(kPreqField, Qt::CaseInsensitive); }

// Id 0 means "none" in the program, while the database columns hold null for it.
QVariant nullIfZero(qint64 v) { return v ? QVariant(v) : QVariant(); }

} // namespace

TPreqTyped::TPreqTyped(TDM& Dm, TDataSet* MainDS, QObject* Parent) : QObject(Parent), FMainDS(MainDS), FDm(Dm)
{
    FCDS = new TClientDataSet(this);
    FCDS->setObjectName(QStringLiteral("cdsMultiPricePreq"));
}

TPreqTyped::~TPreqTyped() = default;

QString TPreqTyped::GetPreqFieldName(qint64 Branch)
{
    // Branch 0 has the bare name, the others a number after it: branch 12 gives PREQ_FLD_12.
    // GetID_BranchFromFieldName does the reverse.
    return Branch == 0 ? kPreqField : kPreqField + u'_' + QString::number(Branch);
}

qint64 TPreqTyped::GetID_BranchFromFieldName(const QString& FieldName)
{
    // The bare order field and fields of another kind both give 0, so a 0 does not prove that the
    // name is an order field.
    if (!FieldName.startsWith(kPreqField + u'_', Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    // The prefix has eight characters and the underscore is the ninth, so the number starts at
    // index 9: PREQ_FLD_12 leaves "12".
    const int v = FieldName.mid(9, 100).toInt(&ok);
    return ok ? v : 0;
}

// Blank text gives the single branch 0, so the list is never empty. An item that is no number also
// becomes 0: "5, 7,x" gives 5, 7, 0.
QList<qint64> TPreqTyped::BranchesFromText(const QString& Text)
{
    QList<qint64> out;
    for (const QString& item : (Text.trimmed().isEmpty() ? QStringLiteral("0") : Text).split(u',')) {
        bool ok = false;
        const int v = item.trimmed().toInt(&ok);
        out << (ok ? v : 0);
    }
    return out;
}

// Writes the form that BranchesFromText reads. An empty list becomes empty text, which is read
// back as branch 0.
QString TPreqTyped::BranchesToText(const QList<qint64>& Branches)
{
    QStringList items;
    for (const qint64 b : Branches)
        items << QString::number(b);
    return items.join(u',');
}

QString TPreqTyped::FileName() { return QDir(GetAppLocalDataFolder()).filePath(QStringLiteral("preq3.cds")); }

TFbDatabase* TPreqTyped::db() const { return FDm.FibDB(); }

// Adds up the quantities of all listed branches in the current row, from the given dataset or else
// the main one. A branch without a field there adds nothing.
double TPreqTyped::GetSumPreqFields(TDataSet* DataSet) const
{
    TDataSet* ds = DataSet ? DataSet : FMainDS.data();
    double sum = 0;
    if (!ds)
        return 0;
    for (const qint64 b : BranchesList)
        if (TField* f = ds->FindField(GetPreqFieldName(b)))
            sum += f->AsFloat();
    return sum;
}

// Copies the values of equally named fields into the current FCDS row, which must already be in
// edit or append state. Order fields are left out: otherwise the source's quantities would
// overwrite those typed for the other branches.
void TPreqTyped::CopyRow(TDataSet* Source)
{
    for (int i = 0; i < Source->FieldCount(); ++i) {
        TField* s = Source->Fields(i);
        if (isOrderField(s->FieldName()))
            continue;
        if (TField* d = FCDS->FindField(s->FieldName()))
            d->SetValue(s->Value());
    }
}

// Sets the quantity of the source's current row for one branch and returns the quantity it had
// before, 0 for a new row. With Add the quantity is added: 3 stored and 2 given make 5, without
// Add they make 2. An unknown branch field raises an exception before anything is changed.
qint64 TPreqTyped::AddPReqToCDS(qint64 Branch, qint64 Quantity, bool Add, TDataSet* Source)
{
    TDataSet* src = Source ? Source : FMainDS.data();
    if (!src || !FCDS->Active())
        return 0;
    const QString field = GetPreqFieldName(Branch);
    TField* target = FCDS->FindField(field);
    if (!target)
        throw Exception(QStringLiteral("Поле '%1' не найдено").arg(field));
    const QVariant id = src->FieldByName(QStringLiteral("ID"))->Value();
    qint64 old = 0;
    // An existing row is kept even when its quantity becomes 0, since other branches may have
    // theirs in it. Rows without any quantity are dropped by the next RestoreTypedOrders.
    if (FCDS->Locate(QStringLiteral("ID"), id)) {
        old = target->AsLargeInt();
        FCDS->Edit();
        CopyRow(src);
        target->SetAsLargeInt(Quantity + (Add ? old : 0));
        FCDS->Post();
    } else if (Quantity > 0) {
        // A new row is made for a positive quantity only, so clearing a row that was never ordered
        // adds nothing.
        FCDS->Append();
        CopyRow(src);
        target->SetAsLargeInt(Quantity);
        FCDS->Post();
    }
    SaveTypedOrders();
    return old;
}

// Zeroes one branch's quantities for one supplier. The rows stay, and so do the other branches'
// quantities in them.
void TPreqTyped::ClearPreqbyORG(qint64 Branch, qint64 Supplier)
{
    if (!FCDS->Active())
        return;
    TField* f = FCDS->FindField(GetPreqFieldName(Branch));
    if (!f)
        return;
    {
        TControlsOff off(FCDS);
        for (FCDS->First(); !FCDS->Eof(); FCDS->Next())
            if (FCDS->FieldByName(QStringLiteral("ID_ORG"))->AsLargeInt() == Supplier && f->AsLargeInt() != 0) {
                FCDS->Edit();
                f->SetAsLargeInt(0);
                FCDS->Post();
            }
    }
    // SaveTypedOrders refreshes the main dataset too, but returns early while FCheckPreqDTDisabled
    // is set; this call covers that case.
    if (FMainDS && FMainDS->Active())
        FMainDS->Refresh();
    SaveTypedOrders();
}

// Totals quantity times PRICE over the typed rows, for one branch or, with -1, for all listed
// ones. Two rows of 3 at 10.50 and 2 at 4.25 give 31.50 + 8.50 = 40. The discounted price plays no
// part.
double TPreqTyped::GetTypedOrderSum(qint64 Branch) const
{
    if (!FCDS->Active())
        return 0;
    QList<TField*> fields;
    for (const qint64 b : BranchesList)
        if (Branch == -1 || b == Branch)
            if (TField* f = FCDS->FindField(GetPreqFieldName(b)))
                fields << f;
    TField* price = FCDS->FindField(QStringLiteral("PRICE"));
    if (!price || fields.isEmpty())
        return 0;
    double sum = 0;
    const int rows = FCDS->RowCount();
    for (int r = 0; r < rows; ++r) {
        const TDataSet::TRowScope row(FCDS, r);
        const double p = price->AsFloat();
        for (TField* f : fields)
            sum += f->AsFloat() * p;
    }
    // Rounds to four decimals, which drops the small remainders of floating-point addition.
    return std::round(sum * 10000) / 10000;
}

// Fills the calculated fields of one main row from the typed order. With PRICE 10, PRICE_DISCOUNT
// 9 and quantities 2 and 3 in two branches, SUMM is 50 and SUMM_DISCOUNT 45. A dataset without the
// two sum fields is left alone.
void TPreqTyped::CalcRow(TDataSet* DataSet) const
{
    TField* summ = DataSet->FindField(QStringLiteral("SUMM"));
    TField* summDiscount = DataSet->FindField(QStringLiteral("SUMM_DISCOUNT"));
    if (!summ || !summDiscount)
        return;
    const QVariant id = DataSet->FieldByName(QStringLiteral("ID"))->Value();
    const bool found =
        FCDS->Active() && !id.isNull() && !FCDS->Lookup(QStringLiteral("ID"), id, QStringLiteral("ID")).isNull();
    double s = 0, sd = 0;
    const double price = DataSet->FieldByName(QStringLiteral("PRICE"))->AsFloat();
    const double priceDiscount = DataSet->FieldByName(QStringLiteral("PRICE_DISCOUNT"))->AsFloat();
    for (const qint64 b : BranchesList) {
        const QString name = GetPreqFieldName(b);
        TField* f = DataSet->FindField(name);
        if (!f)
            continue;
        // A row that is not in the typed order gets an explicit 0, so no earlier quantity stays in
        // the field.
        qint64 q = 0;
        if (found && FCDS->FindField(name))
            q = FCDS->Lookup(QStringLiteral("ID"), id, name).toLongLong();
        f->SetAsLargeInt(q);
        s += price * q;
        sd += priceDiscount * q;
    }
    summ->SetAsFloat(s);
    summDiscount->SetAsFloat(sd);
}

// Turns the branch fields into rows for printing: a price row with 2 for branch 5 and 3 for branch
// 7 becomes two rows, each with its ID_BRANCH and a single quantity. Rows and branches without a
// positive quantity are left out. If FCDS is closed, the result has no rows.
void TPreqTyped::BuildPrintData(TClientDataSet* CDSPrint) const
{
    CDSPrint->Close();
    CDSPrint->ClearFields();
    CDSPrint->FieldDefs().Clear();
    QList<TField*> copied;
    for (int i = 0; i < FCDS->FieldCount(); ++i) {
        TField* f = FCDS->Fields(i);
        if (isOrderField(f->FieldName()))
            continue;
        CDSPrint->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
        copied << f;
    }
    // These two fields must follow the copied ones: the loop below matches CDSPrint's field i with
    // copied[i] by position.
    CDSPrint->FieldDefs().Add(QStringLiteral("ID_BRANCH"), ftLargeint);
    CDSPrint->FieldDefs().Add(kPreqField, ftInteger);
    CDSPrint->CreateDataSet();
    CDSPrint->SetLogChanges(false);
    if (FCDS->Active()) {
        TControlsOff off(CDSPrint);
        const int rows = FCDS->RowCount();
        for (int r = 0; r < rows; ++r) {
            const TDataSet::TRowScope row(FCDS, r);
            for (const qint64 b : BranchesList) {
                TField* q = FCDS->FindField(GetPreqFieldName(b));
                if (!q || q->AsLargeInt() <= 0)
                    continue;
                CDSPrint->Append();
                for (int i = 0; i < copied.size(); ++i)
                    CDSPrint->Fields(i)->SetValue(copied[i]->Value());
                CDSPrint->FieldByName(QStringLiteral("ID_BRANCH"))->SetAsLargeInt(b);
                CDSPrint->FieldByName(kPreqField)->SetAsLargeInt(q->AsLargeInt());
                CDSPrint->Post();
            }
        }
    }
    // Sorting by branch keeps each branch's rows together, with the suppliers in name order inside
    // it where that field exists.
    CDSPrint->SetIndexFieldNames(CDSPrint->FindField(QStringLiteral("NAME_ORG")) ? QStringLiteral("ID_BRANCH;NAME_ORG")
                                                                                  : QStringLiteral("ID_BRANCH"));
    CDSPrint->First();
}

void TPreqTyped::EnsureFields()
{
    // Order fields of branches added since the file was written.
    if (!FMainDS)
        return;
    // One field of the main dataset that FCDS lacks is enough to rebuild it. Fields that only FCDS
    // has are no reason, and they are kept.
    bool missing = false;
    for (int i = 0; i < FMainDS->FieldCount() && !missing; ++i)
        missing = !FCDS->FindField(FMainDS->Fields(i)->FieldName());
    if (!missing)
        return;
    // The rows wait in this copy while FCDS is closed and gets its wider field list.
    TClientDataSet copy;
    copy.SetData(FCDS->Data());
    copy.Open();
    FCDS->Close();
    FCDS->ClearFields();
    FCDS->FieldDefs().Clear();
    for (int i = 0; i < copy.FieldCount(); ++i) {
        TField* f = copy.Fields(i);
        FCDS->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    for (int i = 0; i < FMainDS->FieldCount(); ++i) {
        TField* f = FMainDS->Fields(i);
        if (!copy.FindField(f->FieldName()))
            FCDS->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    FCDS->CreateDataSet();
    // The added fields get no value here, so the restored rows have no quantity for a new branch.
    for (copy.First(); !copy.Eof(); copy.Next()) {
        FCDS->Append();
        for (int i = 0; i < copy.FieldCount(); ++i)
            FCDS->FieldByName(copy.Fields(i)->FieldName())->SetValue(copy.Fields(i)->Value());
        FCDS->Post();
    }
}

// Starts an empty order with the main dataset's present fields, so the main dataset should already
// have them. Any order typed before is lost, the saved one included.
void TPreqTyped::RecreateTypedOrders()
{
    FCDS->Close();
    FCDS->SetIndexFieldNames(QString());
    FCDS->ClearFields();
    FCDS->FieldDefs().Clear();
    if (FMainDS)
        for (int i = 0; i < FMainDS->FieldCount(); ++i) {
            TField* f = FMainDS->Fields(i);
            FCDS->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
        }
    FCDS->CreateDataSet();
    FCDS->SetLogChanges(false);
    // ID is the key by which AddPReqToCDS, CalcRow and MakePreqs find a row.
    FCDS->SetIndexFieldNames(QStringLiteral("ID"));
    // Without this the discarded order would come back with the next RestoreTypedOrders.
    QFile::remove(FileName());
    emit totalChanged();
}

// Reads the saved order, drops rows that no longer count and updates their prices. False means
// that there was no readable file, and the caller has to create an order. True only means that the
// file was read: the order may still be empty, also because the user declined to continue it.
bool TPreqTyped::RestoreTypedOrders(bool Confirm)
{
    const QString file = FileName();
    if (!QFileInfo::exists(file))
        return false;
    FCDS->Close();
    FCDS->SetIndexFieldNames(QString());
    FCDS->ClearFields();
    try {
        FCDS->LoadFromFile(file);
        FCDS->Open();
    } catch (const Exception& e) {
        // A damaged file is kept aside and the order starts empty.
        FCDS->Close();
        // QFile::rename does not overwrite, so an older .bad file has to go first.
        QFile::remove(file + QStringLiteral(".bad"));
        QFile::rename(file, file + QStringLiteral(".bad"));
        CreateHintE(e.message() + QStringLiteral("\r\n") + file + QStringLiteral(".bad"),
                    QStringLiteral("Файл набранного заказа поврежден"));
        return false;
    }
    FCDS->SetLogChanges(false);
    // Comes before the rows are checked, so that the order fields of all current branches exist
    // from here on.
    EnsureFields();
    if (!FCDS->IsEmpty()) {
        TFbTransaction tr(db());
        tr.setParams(false, true, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select price, price_discount from prices_rows where id = :id"));
        // Taken from the file's own fields, not from BranchesList, so a quantity typed for a
        // branch that is not listed now still keeps its row.
        QStringList orderFields;
        for (int i = 0; i < FCDS->FieldCount(); ++i)
            if (FCDS->Fields(i)->FieldName().startsWith(kPreqField, Qt::CaseInsensitive))
                orderFields << FCDS->Fields(i)->FieldName();
        TControlsOff off(FCDS);
        FCDS->First();
        while (!FCDS->Eof()) {
            bool any = false;
            for (const QString& f : orderFields)
                any = any || FCDS->FieldByName(f)->AsLargeInt() >= 1;
            // A row stays if it has a quantity of at least 1 and its price row still exists. Rows
            // without a quantity are settled without asking the database.
            bool keep = any;
            if (keep) {
                q.setParam(0, FCDS->FieldByName(QStringLiteral("ID"))->Value());
                q.execute();
                keep = !q.eof();
                if (keep) {
                    // The price and the discounted price as the price row has them now.
                    const QVariant price = q.value(0), discount = q.value(1);
                    q.close();
                    TField* p = FCDS->FindField(QStringLiteral("PRICE"));
                    TField* pd = FCDS->FindField(QStringLiteral("PRICE_DISCOUNT"));
                    // Rows whose prices have not changed are not edited.
                    if ((p && p->Value() != price) || (pd && pd->Value() != discount)) {
                        FCDS->Edit();
                        if (p)
                            p->SetValue(price);
                        if (pd)
                            pd->SetValue(discount);
                        FCDS->Post();
                    }
                } else {
                    q.close();
                }
            }
            // Delete leaves the cursor on the following row, so a Next after it would skip one.
            if (keep)
                FCDS->Next();
            else
                FCDS->Delete();
        }
        scope.commit();
    }
    // The question comes only when Confirm is set and rows are left after the cleaning. Any answer
    // but 1 empties the order and removes its file.
    if (!FCDS->IsEmpty() && Confirm
        && AskConfirm(QStringLiteral("В мультипрайсе есть набранный заказ, не отправленный как заявка. Продолжить его "
                                     "редактирование?"))
               != 1) {
        FCDS->EmptyDataSet();
        QFile::remove(file);
    }
    // The index was taken off before loading and returns only now, after the rows were edited and
    // deleted.
    FCDS->SetIndexFieldNames(QStringLiteral("ID"));
    emit totalChanged();
    return true;
}

// Brings the main dataset, the file and the listeners of totalChanged up to date after a change.
// While FCheckPreqDTDisabled is set, or FCDS is closed, none of this happens.
void TPreqTyped::SaveTypedOrders()
{
    if (FCheckPreqDTDisabled || !FCDS->Active())
        return;
    if (FMainDS && FMainDS->Active())
        FMainDS->Refresh();
    const QString file = FileName();
    // The folder may not exist yet at the first save.
    QDir().mkpath(QFileInfo(file).absolutePath());
    FCDS->SaveToFile(file);
    emit totalChanged();
}

// Writes one supplier's request for one branch from the rows of Rows, which the caller has already
// filtered to the price list. Header and rows share one transaction. The result names the request
// and the price rows that were written; IDPreq stays 0 when there is no request.
TPreqTyped::TWritten TPreqTyped::WriteSupplierRequest(const QString& Info, int CanUse, TDataSet* Rows, const QTime& Time,
                                                      const QDate& Date, qint64 User, qint64 Branch, qint64 Supplier,
                                                      qint64 PriceList)
{
    TWritten out;
    out.CanUse = CanUse == 1;
    TField* qty = Rows->FindField(GetPreqFieldName(Branch));
    if (!qty)
        return out;
    TFbTransaction tr(db());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // With this setting the rows join a request of today that has can_use = 0 and the same
    // supplier, price list and branch, the newest if there are several. "Is not distinct from"
    // lets a null branch match a null id_storage, which "=" would not.
    if (AppIniFile().GetAddToEditablePreq()) {
        q.setSQL(QStringLiteral("select id from out_preq where can_use = 0 and id_orgs =:org and id_prices_headers = :id "
                                "and date_doc = current_date and id_storage is not distinct from :p_id_storage order by "
                                "id desc"));
        q.setParam(0, Supplier);
        q.setParam(1, PriceList);
        q.setParam(2, nullIfZero(Branch));
        q.execute();
        if (!q.eof())
            out.IDPreq = q.value(0).toLongLong();
        q.close();
        out.Added = out.IDPreq > 0;
    }
    if (!out.Added) {
        try {
            q.setSQL(QStringLiteral("insert into out_preq(id_orgs, id_storage, id_prices_headers, id_db_users, date_doc, "
                                    "time_doc, can_use, info) values (:id_orgs, :id_storage, :id_prices_headers, "
                                    ":id_db_users, :date_doc, :time_doc, :can_use, :info) returning id"));
            q.setParam(0, Supplier);
            q.setParam(1, nullIfZero(Branch));
            q.setParam(2, PriceList);
            q.setParam(3, nullIfZero(User));
            q.setParam(4, Date);
            q.setParam(5, Time);
            q.setParam(6, CanUse);
            q.setParam(7, Info.isEmpty() ? QVariant() : QVariant(Info));
            q.execute();
            out.IDPreq = q.value(0).toLongLong();
            q.close();
        } catch (const Exception& e) {
            // Nothing of this request is written; its typed quantities stay.
            CreateHintE(e.message(), QStringLiteral("Ошибка при создании заявки"));
            return TWritten{};
        }
    }
    TFbQuery find(&tr), write(&tr);
    find.setSQL(QStringLiteral("select id, quantity from out_preq_rows where id_out_preq = :ipreq and id_prices_rows = :prices"));
    // For each ordered row the request is searched for the same price row. If it is there, the
    // quantities are added: 4 stored and 3 typed are written as 7. Otherwise a new row is
    // inserted.
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        const qint64 quantity = qty->AsLargeInt();
        if (quantity <= 0)
            continue;
        const qint64 priceRow = Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        try {
            find.setParam(0, out.IDPreq);
            find.setParam(1, priceRow);
            find.execute();
            const bool exists = !find.eof();
            const qint64 rowId = exists ? find.value(0).toLongLong() : 0;
            const qint64 stored = exists ? qint64(std::llround(find.value(1).toDouble())) : 0;
            find.close();
            if (exists) {
                write.setSQL(QStringLiteral("update out_preq_rows set quantity = :q where id = :id"));
                write.setParam(0, quantity + stored);
                write.setParam(1, rowId);
            } else {
                write.setSQL(QStringLiteral(
                    "insert into out_preq_rows(id_out_preq, id_prices_rows, id_goods, id_producers, quantity, price, name, "
                    "name_producer, name_country, shelf_life) values (:id_out_preq, :id_prices_rows, :id_goods, "
                    ":id_producers, :quantity, :price, :name, :name_producer, :name_country, :shelf_life)"));
                // A field that the dataset lacks is written as null and does not stop the row.
                const auto v = [&](const char* f) {
                    TField* field = Rows->FindField(QString::fromLatin1(f));
                    return field ? field->Value() : QVariant();
                };
                write.setParam(0, out.IDPreq);
                write.setParam(1, priceRow);
                write.setParam(2, v("ID_GOODS"));
                write.setParam(3, v("ID_PRODUCERS"));
                write.setParam(4, quantity);
                write.setParam(5, v("PRICE"));
                write.setParam(6, v("NAME_ORIGINAL"));
                write.setParam(7, v("NAME_PRODUCER_ORIGINAL"));
                write.setParam(8, v("NAME_COUNTRY_ORIGINAL"));
                write.setParam(9, v("SHELF_LIFE"));
            }
            write.execute();
            write.close();
            // Noted only after the statement has succeeded, because MakePreqs clears the typed
            // quantity of exactly these rows.
            out.Rows << priceRow;
        } catch (const Exception& e) {
            // The row stays typed; the others are written.
            CreateHintE(e.message(), QStringLiteral("Ошибка при записи строки заявки"));
        }
    }
    scope.commit();
    if (out.Added)
        CreateHintI(QStringLiteral("Заказ по поставщику %1 был добавлен в заявку №%2").arg(Supplier).arg(out.IDPreq));
    return out;
}

// Makes a request for each row of Totals that is checked, has a nonzero STATUS_ORG and a nonzero
// sum. Returns the requests made or added to, which SendAfterMake takes.
QList<TPreqTyped::TWritten> TPreqTyped::MakePreqs(TDataSet* Totals)
{
    QList<TWritten> written;
    if (!FCDS->Active() || !Totals || !Totals->Active())
        return written;
    const qint64 user = CurrentUserID();
    // Date and time are read once, so all requests of one run carry the same moment.
    const QTime now = QTime::currentTime();
    const QDate today = QDate::currentDate();
    {
        TControlsOff off(FCDS);
        // A missing field reads as null and so counts as 0, which makes the check below skip the
        // row.
        const auto value = [&](const char* f) {
            TField* field = Totals->FindField(QString::fromLatin1(f));
            return field ? field->Value() : QVariant();
        };
        for (Totals->First(); !Totals->Eof(); Totals->Next()) {
            if (value("CHECKED").toInt() == 0 || value("STATUS_ORG").toInt() == 0 || value("SUMM").toDouble() == 0)
                continue;
            const qint64 branch = value("ID_BRANCH").toLongLong();
            const qint64 priceList = value("ID_PRICES_HEADERS").toLongLong();
            const QString field = GetPreqFieldName(branch);
            if (!FCDS->FindField(field))
                continue;
            // Limits FCDS to one price list and to rows ordered for this branch, as
            // WriteSupplierRequest expects.
            FCDS->SetFilter(QStringLiteral("id_prices_headers = %1 and %2 > 0 ").arg(priceList).arg(field));
            FCDS->SetFiltered(true);
            const TWritten w = WriteSupplierRequest(value("COMMENT").toString(), value("CAN_USE").toInt(), FCDS, now, today,
                                                    user, branch, value("ID").toLongLong(), priceList);
            // Only the rows written lose their quantity.
            for (const qint64 row : w.Rows)
                if (FCDS->Locate(QStringLiteral("ID"), row)) {
                    // A zeroed row no longer fits the filter, so the rows are found by the
                    // returned ids and not by walking the filtered set.
                    FCDS->Edit();
                    FCDS->FieldByName(field)->SetAsLargeInt(0);
                    FCDS->Post();
                }
            // The filter is taken off before the next round and before the save below, so that
            // neither works on a part of the order.
            FCDS->SetFiltered(false);
            FCDS->SetFilter(QString());
            if (w.IDPreq > 0)
                written << w;
        }
    }
    SaveTypedOrders();
    return written;
}

// Returns the text of the sending's outcome, or an empty string when the setting is off or the
// user declines to send.
QString TPreqTyped::SendAfterMake(const QList<TWritten>& Written)
{
    if (!AppIniFile().GetRequestToSendAfterPreq()) {
        CreateHintI(QStringLiteral("Заявки сформированы."));
        return QString();
    }
    if (AskConfirm(QStringLiteral("Заявки оформлены. Отправить их немедленно?")) != 1)
        return QString();
    IPreqSender* sender = Registered<IPreqSender>();
    QList<qint64> ids;
    for (const TWritten& w : Written)
        if (w.CanUse && !ids.contains(w.IDPreq))
            ids << w.IDPreq;
    if (!sender) {
        const QString text = QStringLiteral("Отправка заявок недоступна в данном проекте.");
        CreateHintE(text, QStringLiteral("Отправка заявок"));
        return text;
    }
    // A failed request does not stop the others. With one failure among three the text says 2 of
    // 3, followed by a line with that request's number and error.
    int sent = 0;
    QStringList errors;
    for (const qint64 id : ids) {
        QString error;
        if (sender->ExportOnePreq(id, error))
            ++sent;
        else
            errors << QStringLiteral("№%1: %2").arg(id).arg(error);
    }
    QString text = QStringLiteral("Отправлено заявок: %1 из %2").arg(sent).arg(ids.size());
    if (!errors.isEmpty()) {
        text += QStringLiteral("\r\n") + errors.join(QStringLiteral("\r\n"));
        CreateHintE(text, QStringLiteral("Отправка заявок"));
    } else {
        CreateHintI(text, QStringLiteral("Отправка заявок"));
    }
    return text;
}
