/*
 * Builds a return check in memory from sold rows, holds their quantities to what can still go
 * back, and stores the check as an incoming invoice linked to those rows. NewCheck() must come
 * first, since it creates the table; SetRowFromOutJournalGoods() then adds lines. Posting a line
 * runs RecalcRow(), which reloads it from the database, and then ShowSummary(), which rebuilds the
 * totals. StoreInvoice() checks the quantities again under row locks, writes header, rows, links
 * and marks in one transaction, and updates the stock balances after the commit. Quantities are
 * fractions, a numerator with a denominator.
 */
#include "cash/CashReturn.h"

#include "cash/CashReserveJournal.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDateTime>
#include <memory>

namespace cashReturn {
namespace {

struct TCrFieldDef
{
    const char* name;
    TFieldType type;
    int size;
};

// Columns of the check table, created from this list by CreateTable(). The rest of the unit finds
// them by these literal names, so a renamed column has to be renamed in the lookups too. The last
// value is the length of a string column and 0 for other types.
const TCrFieldDef fields[] = {
    {"ID_GOODS", ftLargeint, 0},           {"ID_CARDS", ftLargeint, 0},       {"CODE_GOODS", ftString, 30},
    {"NAME", ftString, 300},               {"UNITS", ftString, 10},           {"QUANTITY", ftLargeint, 0},
    {"QUANTITY_DNMR", ftInteger, 0},       {"QUANTITY_STRING", ftString, 30}, {"PRICE", ftCurrency, 0},
    {"PRICE_OUT", ftCurrency, 0},          {"NDS", ftSmallint, 0},            {"NDS_OUT", ftSmallint, 0},
    {"ID_OUT_INVOICES_ROWS", ftLargeint, 0}, {"SUMMARY", ftCurrency, 0},      {"SUMMARY_OUT", ftCurrency, 0},
    {"SERIA", ftString, 30},               {"SECTION", ftInteger, 0},         {"ISFLOATBARCODE", ftSmallint, 0},
    {"CASH_SECTION", ftInteger, 0},        {"MARKS_BARCODES", ftMemo, 0},     {"ID_IN_INVOICES_ROWS", ftLargeint, 0},
};

TField* field(TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QString::fromLatin1(Name));
}

qint64 largeOf(TField* F)
{
    return F->IsNull() ? 0 : F->AsLargeInt();
}

// A null, zero or negative denominator counts as 1, so a whole quantity needs none: 3 with a null
// denominator is 3, and 3 with 10 is 3/10.
TRational quantityOf(TDataSet* DS)
{
    const qint64 dnmr = largeOf(field(DS, "QUANTITY_DNMR"));
    return TRational(largeOf(field(DS, "QUANTITY")), qint32(dnmr <= 0 ? 1 : dnmr));
}

// A sold row's quantity and what stored returns took of it, read on Tr.
TRational sold(TFbTransaction& Tr, qint64 OutRowID, bool Lock)
{
    TFbQuery q(&Tr);
    // In Firebird "with lock" holds the row until the transaction ends. Only StoreInvoice() asks
    // for it; the checks made while the check is edited just read.
    q.setSQL(QStringLiteral("select quantity, quantity_dnmr from out_invoices_rows where id = :id")
             + (Lock ? QStringLiteral(" with lock") : QString()));
    q.setParam(QStringLiteral("id"), OutRowID);
    q.execute();
    if (q.eof())
        throw Exception(QStringLiteral("Не найдена строка расхода с ID = ") + QString::number(OutRowID));
    const qint64 dnmr = q.value(1).isNull() ? 1 : q.value(1).toLongLong();
    return TRational(q.value(0).toLongLong(), qint32(dnmr <= 0 ? 1 : dnmr));
}

// Finds earlier returns through in_invoices_rows_join, the links StoreInvoice() writes, whatever
// the doc_status of their documents. Denominators may differ from row to row, so the parts are
// added as fractions: 1/2 and 1/3 make 5/6. No earlier return gives 0.
TRational returned(TFbTransaction& Tr, qint64 OutRowID)
{
    TFbQuery q(&Tr);
    q.setSQL(QStringLiteral("select r.quantity, r.quantity_dnmr from in_invoices_rows_join j "
                            "join in_invoices_rows r on r.id = j.id_in_invoices_rows where j.id_out_invoices_rows = :id"));
    q.setParam(QStringLiteral("id"), OutRowID);
    TRational sum(0, 1);
    for (q.execute(); !q.eof(); q.next()) {
        if (q.value(0).isNull())
            continue;
        const qint64 dnmr = q.value(1).isNull() ? 1 : q.value(1).toLongLong();
        sum = sum + TRational(q.value(0).toLongLong(), qint32(dnmr <= 0 ? 1 : dnmr));
    }
    return sum;
}

QString tooMuch(qint64 OutRowID, const TRational& Left)
{
    return QStringLiteral("Количество возврата больше проданного за вычетом прежних возвратов (строка расхода ID = ")
        + QString::number(OutRowID) + QStringLiteral(", можно вернуть ") + RationalToString(Left, -1, false)
        + QStringLiteral(")");
}

// Text that is empty or only blanks is stored as null, so the database does not get two forms of
// "nothing entered".
QVariant textOrNull(const QString& S)
{
    const QString t = S.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Zero stands for "no id" in memory, but written as it is it would be taken for a real key.
QVariant nullIf0(qint64 V)
{
    return V == 0 ? QVariant() : QVariant(V);
}

} // namespace
} // namespace cashReturn

// Only the storage is read here. There is no table until NewCheck(), and until then IsOpened() is
// false.
TCashReturn::TCashReturn(TDM* Dm, QObject* Owner) : QObject(Owner), FDm(Dm)
{
    CurrStorage = AppIniFile().GetCurrentStorage();
}

TCashReturn::~TCashReturn() = default;

// Raises instead of returning null, so callers can use the result without a check of their own.
TFbDatabase* TCashReturn::Database() const
{
    if (!FDm || !FDm->FibDB())
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    return FDm->FibDB();
}

bool TCashReturn::IsOpened() const
{
    return FTableMain && FTableMain->Active();
}

// The previous table is deleted with its fields, so pointers to either must not be kept across
// this call. The hooks tie the table to the class: RecalcRow() completes a line before it is
// posted, and the totals follow after a post or a delete.
void TCashReturn::CreateTable()
{
    delete FTableMain;
    FTableMain = new TClientDataSet(this);
    FTableMain->setObjectName(QStringLiteral("TableMain"));
    for (const cashReturn::TCrFieldDef& d : cashReturn::fields) {
        TField* f = FTableMain->AddField(QString::fromLatin1(d.name), d.type, d.size);
        if (d.type == ftCurrency)
            f->SetDisplayFormat(QStringLiteral(",0.00##"));
    }
    FTableMain->CreateDataSet();
    FTableMain->BeforePost = [this](TDataSet*) { RecalcRow(); };
    FTableMain->AfterPost = [this](TDataSet*) { ShowSummary(); };
    FTableMain->AfterDelete = [this](TDataSet*) { ShowSummary(); };
    // Once a terminal or cash register step is done the lines have to match it, so a delete is
    // refused. SetRowFromOutJournalGoods() refuses new lines on the same condition.
    FTableMain->BeforeDelete = [this](TDataSet*) {
        if (StepsDone())
            throw Exception(QStringLiteral("Возврат уже проведен через терминал или кассу: строки чека менять нельзя"));
    };
}

// Starts an empty check and forgets the steps and the register's answer of the previous one.
// PayType, OrgID and the information texts, which StoreInvoice() reads, are not reset here and
// keep their values.
void TCashReturn::NewCheck()
{
    CreateTable();
    CardRefundDone = false;
    ReturnPrinted = false;
    DoneSummary = Currency();
    Answer = TCashReturnAnswer();
    ShowSummary();
}

// Sold quantity less stored returns, less the lines of the open check that point to the same sold
// row. With 5 sold, 1 returned earlier and 2 on another line, 2 are left. ExceptRow is the line
// being checked, which must not count against itself; -1 matches no line, so all of them count.
TRational TCashReturn::ReturnableQuantity(qint64 OutRowID, int ExceptRow, TFbTransaction* Tr) const
{
    // Declared outside the block so that the transaction made for a caller without one lives until
    // the function returns.
    std::unique_ptr<TFbTransaction> own;
    if (!Tr) {
        own = std::make_unique<TFbTransaction>(Database());
        own->setParams(false, false, false);
        Tr = own.get();
    }
    TRational left = cashReturn::sold(*Tr, OutRowID, false) - cashReturn::returned(*Tr, OutRowID);
    if (IsOpened()) {
        for (int row = 0; row < FTableMain->RowCount(); ++row) {
            TDataSet::TRowScope scope(FTableMain, row);
            if (row == ExceptRow ||
                cashReturn::largeOf(cashReturn::field(FTableMain, "ID_OUT_INVOICES_ROWS")) != OutRowID)
                continue;
            left = left - cashReturn::quantityOf(FTableMain);
        }
    }
    // A negative remainder is reported as 0, so callers can compare with it and show it as it is.
    return left > TRational(0) ? left : TRational(0, 1);
}

// Adds one line for the sold row ID. All checks come before Append(), so a refused quantity leaves
// no half-made line behind. Only the link, quantity, prices and tax rates are set here;
// RecalcRow() fills the other columns during Post().
void TCashReturn::SetRowFromOutJournalGoods(qint64 ID, const TRational& Quantity)
{
    if (!IsOpened())
        throw Exception(QStringLiteral("Накладная возврата не открыта!"));
    if (StepsDone())
        throw Exception(QStringLiteral("Возврат уже проведен через терминал или кассу: строки чека менять нельзя"));
    // A line still being edited is posted first, so that its quantity is in the table when
    // ReturnableQuantity() adds up the lines.
    if (FTableMain->State() != dsBrowse)
        FTableMain->Post();
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select a.* from out_invoices_rows a where id = :ID"));
    q.setParam(QStringLiteral("ID"), ID);
    q.execute();
    if (q.eof())
        throw Exception(QStringLiteral("Не найдена строка расхода с ID = ") + QString::number(ID));
    if (!(Quantity > TRational(0)))
        throw Exception(QStringLiteral("Количество возврата должно быть больше нуля"));
    const TRational left = ReturnableQuantity(ID, -1, &tr);
    if (Quantity > left)
        throw Exception(cashReturn::tooMuch(ID, left));
    const QVariant price = q.value(QStringLiteral("PRICE"));
    const QVariant nds = q.value(QStringLiteral("NDS"));
    FTableMain->Append();
    cashReturn::field(FTableMain, "ID_OUT_INVOICES_ROWS")->SetAsLargeInt(ID);
    cashReturn::field(FTableMain, "QUANTITY")->SetAsLargeInt(Quantity.Numerator);
    // A denominator of 1 is kept as null, the form quantityOf() reads as a whole number and
    // StoreInvoice() writes to the database.
    if (Quantity.Denominator > 1)
        cashReturn::field(FTableMain, "QUANTITY_DNMR")->SetAsInteger(Quantity.Denominator);
    else
        cashReturn::field(FTableMain, "QUANTITY_DNMR")->Clear();
    cashReturn::field(FTableMain, "PRICE")
        ->SetAsCurrency(price.isNull() ? Currency() : Currency::fromDouble(price.toDouble()));
    cashReturn::field(FTableMain, "PRICE_OUT")->SetAsCurrency(cashReturn::field(FTableMain, "PRICE")->AsCurrency());
    cashReturn::field(FTableMain, "NDS")->SetAsInteger(nds.isNull() ? 0 : nds.toInt());
    cashReturn::field(FTableMain, "NDS_OUT")->SetAsInteger(nds.isNull() ? 0 : nds.toInt());
    FTableMain->Post();
}

// Runs before a line is posted and rebuilds its derived columns in dependent steps: the sold row
// gives goods and card, the card gives the series, the goods row gives name, units and code, and
// the sums come last. An exception here comes out of Post(), so callers of Post() must expect one.
void TCashReturn::RecalcRow()
{
    TDataSet* ds = FTableMain;
    // Cleared first so that a lookup that finds nothing leaves no value from an earlier state of
    // the line. ID_GOODS is not in the list: a line without a sold row has no other source for it.
    for (const char* name : {"ID_CARDS", "NDS_OUT", "PRICE_OUT", "SERIA", "NAME", "UNITS", "CODE_GOODS", "ISFLOATBARCODE"})
        cashReturn::field(ds, name)->Clear();
    const TRational quantity = cashReturn::quantityOf(ds);
    const QString text = RationalToString(quantity, -1, true);
    if (text.isEmpty())
        cashReturn::field(ds, "QUANTITY_STRING")->Clear();
    else
        cashReturn::field(ds, "QUANTITY_STRING")->SetAsString(text);
    const qint64 outRow = cashReturn::largeOf(cashReturn::field(ds, "ID_OUT_INVOICES_ROWS"));
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    if (outRow != 0) {
        // The quantity may have been edited: no more than can still go back.
        const TRational left = ReturnableQuantity(outRow, ds->CurrentRow(), &tr);
        // The line itself is left out of the remainder, so its whole new quantity is compared.
        // With 5 sold and 2 on another line, 3 are left: changing this line from 2 to 4 is
        // refused, to 3 accepted.
        if (quantity > left)
            throw Exception(cashReturn::tooMuch(outRow, left));
        TFbQuery q(&tr);
        // The left join keeps the sold row even when it has no incoming row. The card and
        // ID_IN_INVOICES_ROWS are then cleared, and NDS_OUT and PRICE_OUT become 0.
        q.setSQL(QStringLiteral("select a.id, a.nds, a.price, a.id_goods, b.id_cards, b.nds_out, b.price_out, b.id "
                                "from out_invoices_rows a left join in_invoices_rows b on a.id_in_invoices_rows = b.id "
                                "where a.id = :id"));
        q.setParam(QStringLiteral("id"), outRow);
        q.execute();
        if (!q.eof()) {
            const auto large = [&q](int i, TField* f) {
                if (q.value(i).isNull())
                    f->Clear();
                else
                    f->SetAsLargeInt(q.value(i).toLongLong());
            };
            large(0, cashReturn::field(ds, "ID_OUT_INVOICES_ROWS"));
            // Tax rate and price are taken from the sold row again at each post, so values typed
            // into a linked line do not survive.
            cashReturn::field(ds, "NDS")->SetAsInteger(q.value(1).isNull() ? 0 : q.value(1).toInt());
            cashReturn::field(ds, "PRICE")
                ->SetAsCurrency(q.value(2).isNull() ? Currency() : Currency::fromDouble(q.value(2).toDouble()));
            large(3, cashReturn::field(ds, "ID_GOODS"));
            large(4, cashReturn::field(ds, "ID_CARDS"));
            cashReturn::field(ds, "NDS_OUT")->SetAsInteger(q.value(5).isNull() ? 0 : q.value(5).toInt());
            cashReturn::field(ds, "PRICE_OUT")
                ->SetAsCurrency(q.value(6).isNull() ? Currency() : Currency::fromDouble(q.value(6).toDouble()));
            large(7, cashReturn::field(ds, "ID_IN_INVOICES_ROWS"));
        }
    }
    // Reads the card set by the query above, so this lookup has to stay after it. The same holds
    // for the goods lookup below.
    if (const qint64 card = cashReturn::largeOf(cashReturn::field(ds, "ID_CARDS")); card != 0) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select seria from cards a where id = :id"));
        q.setParam(QStringLiteral("id"), card);
        q.execute();
        if (!q.eof() && !q.value(0).isNull())
            cashReturn::field(ds, "SERIA")->SetAsString(q.value(0).toString());
    }
    if (const qint64 goods = cashReturn::largeOf(cashReturn::field(ds, "ID_GOODS")); goods != 0) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select name,units,code,isfloatbarcode from goods where id = :id"));
        q.setParam(QStringLiteral("id"), goods);
        q.execute();
        if (!q.eof()) {
            const char* names[] = {"NAME", "UNITS", "CODE_GOODS"};
            for (int i = 0; i < 3; ++i)
                if (!q.value(i).isNull())
                    cashReturn::field(ds, names[i])->SetAsString(q.value(i).toString());
            if (!q.value(3).isNull())
                cashReturn::field(ds, "ISFLOATBARCODE")->SetAsInteger(q.value(3).toInt());
        }
    }
    // Read only now, after the sold row may have replaced both prices. The sums multiply before
    // they divide, so rounding happens once, at the end: 90.00 for 3/10 gives 90.00 * 3 / 10 =
    // 27.00.
    const Currency price = cashReturn::field(ds, "PRICE")->AsCurrency();
    const Currency priceOut = cashReturn::field(ds, "PRICE_OUT")->AsCurrency();
    cashReturn::field(ds, "SUMMARY")->SetAsCurrency(price * quantity.Numerator / qint64(quantity.Denominator));
    cashReturn::field(ds, "SUMMARY_OUT")->SetAsCurrency(priceOut * quantity.Numerator / qint64(quantity.Denominator));
}

// Adds both totals up from zero instead of adjusting them, so posts, edits and deletes need no
// separate handling. Without an open table the totals are 0, and the signal is still sent.
void TCashReturn::ShowSummary()
{
    Summary = Currency();
    SummaryOut = Currency();
    if (IsOpened()) {
        // Posting runs RecalcRow(), so a line still being edited enters the totals with fresh
        // sums.
        if (FTableMain->State() != dsBrowse)
            FTableMain->Post();
        for (int row = 0; row < FTableMain->RowCount(); ++row) {
            TDataSet::TRowScope scope(FTableMain, row);
            Summary += cashReturn::field(FTableMain, "SUMMARY")->AsCurrency();
            SummaryOut += cashReturn::field(FTableMain, "SUMMARY_OUT")->AsCurrency();
        }
    }
    emit summaryChanged();
}

// PayType is the index into the key list: 0 reads "Default", 1 "BN", 2 "BN1" and 3 "Sert". A value
// outside 0 to 3 or a missing connection gives 0, which StoreInvoice() treats as no reason and
// refuses.
qint64 TCashReturn::GetReturnDocReason() const
{
    static const char* keys[] = {"Default", "BN", "BN1", "Sert"};
    if (PayType < 0 || PayType > 3 || !FDm || !FDm->FibDB())
        return 0;
    TMyDBIniFile shared(nullptr, *FDm->Ini());
    return shared.GetDocReasonReturnFor(QString::fromLatin1(keys[PayType]));
}

QString TCashReturn::StorageName() const
{
    if (CurrStorage == 0 || !FDm)
        return QString();
    const QVariant v = FDm->ExecSQL(QStringLiteral("select name from orgs where id = :id"), {CurrStorage});
    return v.isNull() ? QString() : v.toString();
}

QString TCashReturn::DocReasonName(qint64 ID) const
{
    if (ID == 0 || !FDm)
        return QString();
    const QVariant v = FDm->ExecSQL(QStringLiteral("select name from doc_reasons where id = :ID"), {ID});
    return v.isNull() ? QString() : v.toString();
}

// A JournalMode of 0 or more overrides the ini setting; a negative one leaves the choice to the
// ini file. StoreInvoice() acts on 1, 2 and 3, and other values write no journal.
int TCashReturn::RosnJournalMode() const
{
    return JournalMode >= 0 ? JournalMode : AppIniFile().GetCheckRosnJournal();
}

// Journals the table's current row, so the caller has to place the cursor first. IsOutInvoice is
// false to mark a return, and IdInoutRows holds the sold row it came from. Ids not known yet are
// passed as 0. A failed write raises, and StoreInvoice() turns that into a hint.
void TCashReturn::WriteJournal(qint64 HeaderID, qint64 RowID) const
{
    TRosnJournalRecord r;
    r.IdStorage = CurrStorage;
    r.IdInvoice = HeaderID;
    r.Id = RowID;
    r.Code = cashReturn::largeOf(cashReturn::field(FTableMain, "ID_GOODS"));
    r.Amount = cashReturn::largeOf(cashReturn::field(FTableMain, "QUANTITY"));
    r.AmountDnmr = int(cashReturn::largeOf(cashReturn::field(FTableMain, "QUANTITY_DNMR")));
    r.Price = cashReturn::field(FTableMain, "PRICE")->AsCurrency();
    r.Name = cashReturn::field(FTableMain, "NAME")->AsString();
    r.Card = cashReturn::largeOf(cashReturn::field(FTableMain, "ID_CARDS"));
    r.Seria = cashReturn::field(FTableMain, "SERIA")->AsString();
    r.IdInoutRows = cashReturn::largeOf(cashReturn::field(FTableMain, "ID_OUT_INVOICES_ROWS"));
    r.IsOutInvoice = false;
    r.Mark = cashReturn::field(FTableMain, "MARKS_BARCODES")->AsString();
    WriteRosnJournal({r});
}

// Stores the check and returns the id of the new header. Everything that can be refused without
// the database being changed is tested first. An exception before the commit means the document is
// not stored; after the commit only the balances remain, and their failure does not undo it.
qint64 TCashReturn::StoreInvoice()
{
    if (!IsOpened())
        throw Exception(QStringLiteral("Таблица не открыта! Обратитесь в техподдержку."));
    if (FTableMain->State() != dsBrowse)
        FTableMain->Post();
    if (FTableMain->IsEmpty())
        throw Exception(QStringLiteral("Чек пуст!"));
    const qint64 reason = GetReturnDocReason();
    if (reason == 0)
        throw Exception(QStringLiteral("Не найдено или не указано основание возврата"));
    const int mode = RosnJournalMode();
    // Runs Body with the cursor on each line in turn. The bodies read the current row, so they
    // must not move the cursor.
    const auto eachRow = [this](const std::function<void()>& Body) {
        for (int row = 0; row < FTableMain->RowCount(); ++row) {
            TDataSet::TRowScope scope(FTableMain, row);
            Body();
        }
    };
    // The try surrounds the whole loop: the first failed line ends this journal pass with a hint,
    // and storing goes on.
    const auto journal = [this, &eachRow](int Mode, qint64 HeaderID) {
        try {
            eachRow([&] { WriteJournal(HeaderID, 0); });
        } catch (const std::exception& e) {
            CreateHint(ExceptionMessage(e), QStringLiteral("Резервный журнал (") + QString::number(Mode) + u')', 10, mtError);
        }
    };
    // Mode 3 writes before the transaction starts, so the lines are in the file even if storing
    // fails. No ids exist yet, hence the zeros.
    if (mode == 3)
        journal(3, 0);

    TFbTransaction tr(Database());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    // The sold rows are locked first: a return stored meanwhile by another workstation makes this
    // one fail, never both pass the cap.
    QHash<qint64, TRational> wanted;
    // Lines of the same sold row are added up before the check. Two lines of 2 each pass alone
    // against 3 sold, but together they make 4 and are refused. Lines without a sold row have no
    // limit here.
    eachRow([&] {
        const qint64 outRow = cashReturn::largeOf(cashReturn::field(FTableMain, "ID_OUT_INVOICES_ROWS"));
        if (outRow != 0)
            wanted[outRow] = wanted.value(outRow, TRational(0, 1)) + cashReturn::quantityOf(FTableMain);
    });
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Reads the database without the open check's lines, which are already in the wanted sum;
        // ReturnableQuantity() would count them twice.
        const TRational left = cashReturn::sold(tr, it.key(), true) - cashReturn::returned(tr, it.key());
        if (it.value() > left)
            throw Exception(cashReturn::tooMuch(it.key(), left > TRational(0) ? left : TRational(0, 1)));
    }
    // Taken once, so that date and time of the document cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    qint64 header = 0;
    try {
        TFbQuery q(&tr);
        // The header starts with doc_status 0 and gets 1 only after its rows, links and marks are
        // in.
        q.setSQL(QStringLiteral(
            "insert into in_invoices (doc_status, date_doc, date_shipping, time_doc, number_doc, id_storage, "
            "id_doc_reasons, id_orgs, info_org, info_reason, info_preq, cash_serial_num, cash_session, cash_number_doc, "
            "cash_serial_number_fn, cash_reg_number_fn, cash_number_doc_fn, cash_sign_doc_fn) values (0, :date_doc, "
            ":date_doc, :time_doc, null, :id_storage, :id_doc_reasons, :id_orgs, :info_org, :info_reason, :info_preq, "
            ":sn, :session, :num, :snfn, :regfn, :numfn, :signfn) returning id"));
        q.setParam(QStringLiteral("date_doc"), now.date());
        q.setParam(QStringLiteral("time_doc"), now.time());
        q.setParam(QStringLiteral("id_storage"), cashReturn::nullIf0(CurrStorage));
        q.setParam(QStringLiteral("id_doc_reasons"), reason);
        // Without a chosen organisation the storage itself is entered as the other party.
        q.setParam(QStringLiteral("id_orgs"), cashReturn::nullIf0(OrgID != 0 ? OrgID : CurrStorage));
        q.setParam(QStringLiteral("info_org"), cashReturn::textOrNull(OrgAdvInfo));
        q.setParam(QStringLiteral("info_reason"), cashReturn::textOrNull(AdvInfo));
        q.setParam(QStringLiteral("info_preq"), cashReturn::textOrNull(InfoPreq));
        q.setParam(QStringLiteral("sn"), cashReturn::textOrNull(Answer.SerialNumber));
        q.setParam(QStringLiteral("session"), cashReturn::textOrNull(Answer.Session));
        q.setParam(QStringLiteral("num"), cashReturn::nullIf0(Answer.NumberDoc));
        q.setParam(QStringLiteral("snfn"), cashReturn::textOrNull(Answer.SerialNumberFN));
        q.setParam(QStringLiteral("regfn"), cashReturn::textOrNull(Answer.RegNumberFN));
        q.setParam(QStringLiteral("numfn"), cashReturn::textOrNull(Answer.NumberDocFN));
        q.setParam(QStringLiteral("signfn"), cashReturn::textOrNull(Answer.SignDocFN));
        q.execute();
        // The id comes from the "returning" clause. The rows and the final update need it, so the
        // header has to be inserted first.
        header = q.value(0).toLongLong();
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Не могу сохранить документ!\r") + ExceptionMessage(e));
    }
    // Mode 2 writes when the header id is known but before the rows are stored, so the row id in
    // the file is 0.
    if (mode == 2)
        journal(2, header);

    // The three statements are set up once and run again for each line. Each parameter is set anew
    // every time, so nothing carries over from the line before.
    TFbQuery row(&tr), join(&tr), mark(&tr);
    row.setSQL(QStringLiteral(
        "insert into in_invoices_rows (id_in_invoices, quantity, quantity_dnmr, id_goods, nds, nds_out, place_cap, price, "
        "summary_price, price_out, summary_price_out, cash_section, id_cards) values (:h, :q, :qd, :g, :nds, :ndso, null, "
        ":p, :sp, :po, :spo, :cs, :c) returning id"));
    join.setSQL(QStringLiteral("insert into in_invoices_rows_join(id_in_invoices_rows,id_out_invoices_rows) values "
                               "(:id_in_invoices_rows,:id_out_invoices_rows) returning ID"));
    mark.setSQL(QStringLiteral("insert into in_invoices_marks (ID_IN_INVOICES_ROWS,barcode) values (:ID_IN_INVOICES_ROWS,:FBARCODE)"));
    eachRow([&] {
        const qint64 dnmr = cashReturn::largeOf(cashReturn::field(FTableMain, "QUANTITY_DNMR"));
        row.setParam(QStringLiteral("h"), header);
        row.setParam(QStringLiteral("q"), cashReturn::field(FTableMain, "QUANTITY")->AsVariant());
        row.setParam(QStringLiteral("qd"), dnmr <= 1 ? QVariant() : QVariant(dnmr));
        row.setParam(QStringLiteral("g"), cashReturn::field(FTableMain, "ID_GOODS")->AsVariant());
        row.setParam(QStringLiteral("nds"), cashReturn::field(FTableMain, "NDS")->AsVariant());
        row.setParam(QStringLiteral("ndso"), cashReturn::field(FTableMain, "NDS_OUT")->AsVariant());
        row.setParam(QStringLiteral("p"), cashReturn::field(FTableMain, "PRICE")->AsCurrency().toDouble());
        row.setParam(QStringLiteral("sp"), cashReturn::field(FTableMain, "SUMMARY")->AsCurrency().toDouble());
        row.setParam(QStringLiteral("po"), cashReturn::field(FTableMain, "PRICE_OUT")->AsCurrency().toDouble());
        row.setParam(QStringLiteral("spo"), cashReturn::field(FTableMain, "SUMMARY_OUT")->AsCurrency().toDouble());
        row.setParam(QStringLiteral("cs"),
                     cashReturn::nullIf0(cashReturn::largeOf(cashReturn::field(FTableMain, "CASH_SECTION"))));
        row.setParam(QStringLiteral("c"),
                     cashReturn::nullIf0(cashReturn::largeOf(cashReturn::field(FTableMain, "ID_CARDS"))));
        row.execute();
        const qint64 rowID = row.value(0).toLongLong();
        // The link is what returned() reads later. Without it the next return of the same sold row
        // would see the full quantity as still returnable.
        join.setParam(QStringLiteral("id_in_invoices_rows"), rowID);
        join.setParam(QStringLiteral("id_out_invoices_rows"),
                      cashReturn::nullIf0(cashReturn::largeOf(cashReturn::field(FTableMain, "ID_OUT_INVOICES_ROWS"))));
        join.execute();
        const QString marks = cashReturn::field(FTableMain, "MARKS_BARCODES")->AsString().trimmed();
        if (!marks.isEmpty()) {
            try {
                // Marks are kept one to a line with CR LF between them, and each becomes a row of
                // its own. Empty lines are skipped, so two marks with a blank line between them
                // give two rows.
                for (const QString& part : marks.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                    mark.setParam(QStringLiteral("ID_IN_INVOICES_ROWS"), rowID);
                    mark.setParam(QStringLiteral("FBARCODE"), part.trimmed());
                    mark.execute();
                }
            } catch (const std::exception& e) {
                throw Exception(QStringLiteral("Не могу сохранить информацию о ЕГАИС в составе документа!\r")
                                + ExceptionMessage(e));
            }
        }
        // Mode 1 journals line by line with both ids known. The try is inside the loop, so one
        // failed write does not keep the later lines out of the journal.
        if (mode == 1) {
            try {
                WriteJournal(header, rowID);
            } catch (const std::exception& e) {
                CreateHint(ExceptionMessage(e), QStringLiteral("Резервный журнал (1)"), 10, mtError);
            }
        }
    });
    try {
        TFbQuery done(&tr);
        done.setSQL(QStringLiteral("update in_invoices set doc_status = 1 where id = :id"));
        done.setParam(QStringLiteral("id"), header);
        done.execute();
        scope.commit();
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Не могу сохранить информацию о ЕГАИС в составе документа!\r") + ExceptionMessage(e));
    }
    // Done after the commit, so the document stays stored if this fails. The user then gets only a
    // warning, and the header id is returned all the same.
    if (!FDm->Stock().SetGoodsBalances({header}, {}, false, nullptr))
        CreateHint(QStringLiteral("Не все остатки сохранены. Будут сохранены позже"), QStringLiteral(" "), -1, mtWarning);
    return header;
}
