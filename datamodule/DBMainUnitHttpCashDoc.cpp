// /SAVECASHDOC of the local HTTP service: a check is stored only when it is true of this
// pharmacy's books. Its storage is one of the pharmacy's, every batch one of that storage's, its
// references there, its quantities, prices and texts within what the books hold; a check given
// its GUID (whatever the case of its letters) is stored once, and so is a check the register
// numbered (register, shift, check). A check sent again with the same content answers the first
// result; the same GUID or numbers with another content are refused (409) naming the first
// invoice. Every refusal is told in words, never in the engine's.
#include "core/Variants.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHttpServer_p.h"
#include "dbkit/FbError.h"
#include "dbkit/FbErrorText.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"

#include <QHash>
#include <QMutex>
#include <algorithm>

QString CashFiscalKey(const TCashDocParams& P)
{
    const QString serial = P.CASHSERIALNUMBER.trimmed();
    if (serial.isEmpty() || P.CASHNUMBERDOC == 0)
        return QString();
    return serial + u'/' + P.CASHSESSION.trimmed() + u'/' + QString::number(P.CASHNUMBERDOC);
}

namespace HttpService {

namespace {

// The bounds the books keep a row within: the arithmetic of balances and sums stays exact.
constexpr qint64 kMaxQuantity = 1000000000;
constexpr qint64 kMaxDenominator = 10000;
constexpr double kMaxRowSum = 1e12;

bool exists(TDM& DM, const QString& Table, qint64 ID)
{
    const QVariantList row = DM.QueryValues(QStringLiteral("select first 1 id from %1 where id = :id").arg(Table), QVariantList{ID});
    return !row.isEmpty() && !VarIsClear(row[0]);
}

// The first invoice stored with the check's GUID; 0 when none.
qint64 storedCheck(TDM& DM, const QString& Guid)
{
    const QVariantList row = DM.QueryValues(
        QStringLiteral("select first 1 id from out_invoices where check_guid = :g order by id"), QVariantList{Guid});
    return row.isEmpty() || VarIsClear(row[0]) ? 0 : row[0].toLongLong();
}

// The first invoice of a check with the register's numbers of P (stored by the service or by a
// cash desk); 0 when none or P has none.
qint64 numberedCheck(TDM& DM, const TCashDocParams& P)
{
    const QString key = CashFiscalKey(P);
    if (key.isEmpty())
        return 0;
    const QString session = P.CASHSESSION.trimmed();
    const QVariantList row = DM.QueryValues(
        QStringLiteral("select first 1 id from out_invoices where cash_fiscal_key = :k or (cash_serial_num = :s and "
                       "cash_number_doc = :n and cash_session is not distinct from :c) order by id"),
        QVariantList{key, P.CASHSERIALNUMBER.trimmed(), QString::number(P.CASHNUMBERDOC),
                     session.isEmpty() ? VarNull() : QVariant(session)});
    return row.isEmpty() || VarIsClear(row[0]) ? 0 : row[0].toLongLong();
}

const TField* field(const TDataSet& Rows, const char* Name) { return Rows.FindField(QString::fromLatin1(Name)); }

qint64 fieldId(const TDataSet& Rows, const char* Name)
{
    const TField* f = field(Rows, Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

QString fieldText(const TDataSet& Rows, const char* Name)
{
    const TField* f = field(Rows, Name);
    return f ? f->AsString() : QString();
}

// A row's quantity as the store writes it: whole numerator and denominator (0 or none: 1).
TRational rowQuantity(const TDataSet& Rows)
{
    const qint64 d = fieldId(Rows, "QUANTITY_DNMR");
    return TRational(fieldId(Rows, "QUANTITY"), qint32(d == 0 ? 1 : d));
}

QString moneyText(double Value) { return QString::number(Value, 'f', 4); }

// ---- What a check holds, as the books keep it

QString nullable(const QString& Text)
{
    const QString t = Text.trimmed();
    return t.isEmpty() ? QStringLiteral("-") : t;
}

QString idText(qint64 ID) { return ID == 0 ? QStringLiteral("-") : QString::number(ID); }

// "goods|batch|quantity|price" of each row, sorted.
QStringList rowsOfRequest(TClientDataSet& Rows)
{
    QStringList out;
    for (int i = 0; i < Rows.RowCount(); ++i) {
        const TDataSet::TRowScope scope(&Rows, i);
        TRational q = rowQuantity(Rows);
        q.Normalize();
        const TField* price = field(Rows, "PRICE");
        out << QStringLiteral("%1|%2|%3/%4|%5")
                   .arg(fieldId(Rows, "ID_GOODS"))
                   .arg(idText(fieldId(Rows, "ID")))
                   .arg(q.Numerator)
                   .arg(q.Denominator)
                   .arg(price && !price->IsNull() ? moneyText(price->AsCurrency().toDouble()) : QStringLiteral("-"));
    }
    out.sort();
    return out;
}

QStringList headerOfRequest(const TCashDocParams& P)
{
    return {idText(P.STORAGE),
            idText(P.DOCREASON),
            idText(P.ID_ORG_TO),
            idText(P.PAYTYPE),
            idText(P.CLIENTTYPE),
            nullable(P.CASHSERIALNUMBER),
            nullable(P.CASHSESSION),
            idText(P.CASHNUMBERDOC),
            nullable(P.CASHSERIALNUMBERFN),
            nullable(P.CASHREGNUMBERFN),
            nullable(P.CASHNUMBERDOCFN),
            nullable(P.CASHSIGNDOCFN)};
}

// The same of a stored invoice, read on DB.
QStringList contentsOfInvoice(TFbDatabase& DB, qint64 Invoice)
{
    TFbTransaction tr(&DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id_storage, id_doc_reasons, id_orgs, cash_pay_type, cash_client_type, cash_serial_num, "
                            "cash_session, cash_number_doc, cash_serial_number_fn, cash_reg_number_fn, cash_number_doc_fn, "
                            "cash_sign_doc_fn from out_invoices where id = :id"));
    q.setParam(0, Invoice);
    q.execute();
    QStringList out;
    if (!q.eof()) {
        for (int i = 0; i < 5; ++i)
            out << idText(q.value(i).toLongLong());
        for (int i = 5; i < 12; ++i)
            out << (i == 7 ? idText(q.value(i).toString().trimmed().toLongLong()) : nullable(q.value(i).toString()));
    }
    q.close();
    q.setSQL(QStringLiteral("select id_goods, id_in_invoices_rows, quantity, quantity_dnmr, price from out_invoices_rows "
                            "where id_out_invoices = :id"));
    q.setParam(0, Invoice);
    q.execute();
    QStringList rows;
    for (; !q.eof(); q.next()) {
        const qint64 d = q.value(3).toLongLong();
        TRational quantity(q.value(2).toLongLong(), qint32(d == 0 ? 1 : d));
        quantity.Normalize();
        rows << QStringLiteral("%1|%2|%3/%4|%5")
                    .arg(q.value(0).toLongLong())
                    .arg(idText(q.value(1).toLongLong()))
                    .arg(quantity.Numerator)
                    .arg(quantity.Denominator)
                    .arg(VarIsClear(q.value(4)) ? QStringLiteral("-") : moneyText(q.value(4).toDouble()));
    }
    q.close();
    rows.sort();
    scope.commit();
    return out + rows;
}

// ---- Lengths of the columns a check's texts go to

struct TColumn
{
    const char* Table;
    const char* Column;
};

// The character length of Table.Column; 0 when the column is not there or holds any length.
int columnLength(TFbDatabase& DB, const TColumn& C)
{
    static QMutex lock;
    static QHash<QString, int> lengths;
    const QString key = QString::fromLatin1(C.Table) + u'.' + QString::fromLatin1(C.Column);
    {
        QMutexLocker locked(&lock);
        if (const auto it = lengths.constFind(key); it != lengths.constEnd())
            return *it;
    }
    TFbTransaction tr(&DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select f.rdb$character_length from rdb$relation_fields r join rdb$fields f on "
                            "f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = :t and "
                            "r.rdb$field_name = :c"));
    q.setParam(0, QString::fromLatin1(C.Table));
    q.setParam(1, QString::fromLatin1(C.Column));
    q.execute();
    const int length = q.eof() || VarIsClear(q.value(0)) ? 0 : q.value(0).toInt();
    q.close();
    scope.commit();
    QMutexLocker locked(&lock);
    lengths.insert(key, length);
    return length;
}

// Text (trimmed, as stored) longer than its column: the column's length; else 0.
int tooLong(TFbDatabase& DB, const QString& Text, const TColumn& C)
{
    const int length = columnLength(DB, C);
    return length > 0 && Text.trimmed().size() > length ? length : 0;
}

QStringList markLines(const QString& Text)
{
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ---- The checks before anything is written

void validateHeader(TDM& DM, TFbDatabase& DB, const TCashDocParams& P)
{
    if (P.STORAGE == 0)
        throw Exception(QStringLiteral("Не указан склад (STORAGE) в запросе JSON"));
    const QVariantList storage =
        DM.QueryValues(QStringLiteral("select first 1 id, is_storage from orgs where id = :id"), QVariantList{P.STORAGE});
    if (storage.isEmpty() || VarIsClear(storage[0]))
        throw Exception(QStringLiteral("Склад с ID=%1 не найден").arg(P.STORAGE));
    if (storage.size() < 2 || VarIsClear(storage[1]) || storage[1].toInt() != 1)
        throw Exception(QStringLiteral("Организация с ID=%1 не является складом аптеки").arg(P.STORAGE));
    const struct
    {
        qint64 ID;
        const char* Table;
        const char* Text;
    } references[] = {
        {P.DOCREASON, "doc_reasons", "Основание документа с ID=%1 не найдено"},
        {P.ID_ORG_TO, "orgs", "Покупатель с ID=%1 не найден"},
        {P.DSC_CP_ID_USED, "discount_coupons", "Дисконтный купон с ID=%1 не найден"},
        {P.DSC_CP_T_ID_GENERATED, "discount_coupon_types", "Тип дисконтного купона с ID=%1 не найден"},
        {P.ID_PAYMENT, "in_payments", "Платёж с ID=%1 не найден"},
    };
    for (const auto& r : references)
        if (r.ID != 0 && !exists(DM, QString::fromLatin1(r.Table), r.ID))
            throw Exception(QString::fromUtf8(r.Text).arg(r.ID));
    if (P.SUMMARY < 0)
        throw Exception(QStringLiteral("Сумма чека (SUMMARY) не может быть отрицательной"));
    if (P.MARGINPERCENT < -100 || P.MARGINPERCENT >= 1000)
        throw Exception(QStringLiteral("Процент скидки (MARGINPERCENT) должен быть от -100 до 999,99"));
    const struct
    {
        const QString& Text;
        const char* Member;
        TColumn Column;
    } texts[] = {
        {P.NAME_ORG_TO, "NAME_ORG_TO", {"OUT_INVOICES", "NAME_ORG"}},
        {P.ADDINFO, "ADDINFO", {"OUT_INVOICES", "INFO_REASON"}},
        {P.EMAIL, "EMAIL", {"OUT_INVOICES", "INFO_ORG"}},
        {P.INFOPREQ, "INFOPREQ", {"OUT_INVOICES", "INFO_PREQ"}},
        {P.CASHSERIALNUMBER, "CASHSERIALNUMBER", {"OUT_INVOICES", "CASH_SERIAL_NUM"}},
        {P.CASHSESSION, "CASHSESSION", {"OUT_INVOICES", "CASH_SESSION"}},
        {P.CASHSERIALNUMBERFN, "CASHSERIALNUMBERFN", {"OUT_INVOICES", "CASH_SERIAL_NUMBER_FN"}},
        {P.CASHREGNUMBERFN, "CASHREGNUMBERFN", {"OUT_INVOICES", "CASH_REG_NUMBER_FN"}},
        {P.CASHNUMBERDOCFN, "CASHNUMBERDOCFN", {"OUT_INVOICES", "CASH_NUMBER_DOC_FN"}},
        {P.CASHSIGNDOCFN, "CASHSIGNDOCFN", {"OUT_INVOICES", "CASH_SIGN_DOC_FN"}},
        {P.RECEPT_SERIA, "RECEPT_SERIA", {"OUT_INVOICES", "RECEPT_SERIA"}},
        {P.RECEPT_NUMBER, "RECEPT_NUMBER", {"OUT_INVOICES", "RECEPT_NUMBER"}},
        {P.EGAISSIGN, "EGAISSIGN", {"OUT_INVOICES_EGAIS", "FSIGN"}},
        {P.EGAISURL, "EGAISURL", {"OUT_INVOICES_EGAIS", "URL"}},
        {P.DSC_CP_GUID_GENERATED, "DSC_CP_GUID_GENERATED", {"DISCOUNT_COUPONS", "GUID"}},
    };
    for (const auto& t : texts)
        if (const int length = tooLong(DB, t.Text, t.Column))
            throw Exception(QStringLiteral("%1 в запросе JSON длиннее %2 символов").arg(QString::fromLatin1(t.Member)).arg(length));
}

void validateRows(TDM& DM, TFbDatabase& DB, TClientDataSet& Rows, const TCashDocParams& P)
{
    for (int i = 0; i < Rows.RowCount(); ++i) {
        const TDataSet::TRowScope scope(&Rows, i);
        const QString row = QStringLiteral("Строка %1 чека: ").arg(i + 1);
        const qint64 goods = fieldId(Rows, "ID_GOODS");
        if (goods == 0)
            throw Exception(row + QStringLiteral("не указан товар (ID_GOODS)"));
        if (!exists(DM, QStringLiteral("goods"), goods))
            throw Exception(row + QStringLiteral("товар с ID=%1 не найден").arg(goods));
        if (const qint64 batch = fieldId(Rows, "ID"); batch != 0) {
            const QVariantList b = DM.QueryValues(
                QStringLiteral("select first 1 r.id, r.id_goods, i.id_storage from in_invoices_rows r "
                               "left join in_invoices i on i.id = r.id_in_invoices where r.id = :id"),
                QVariantList{batch});
            if (b.size() < 3 || VarIsClear(b[0]))
                throw Exception(row + QStringLiteral("партия с ID=%1 не найдена").arg(batch));
            if (VarIsClear(b[1]) || b[1].toLongLong() != goods)
                throw Exception(row + QStringLiteral("партия с ID=%1 относится к другому товару").arg(batch));
            if (VarIsClear(b[2]) || b[2].toLongLong() != P.STORAGE)
                throw Exception(row + QStringLiteral("партия с ID=%1 относится к другому складу").arg(batch));
        }
        const TField* quantity = field(Rows, "QUANTITY");
        if (!quantity || quantity->IsNull() || quantity->AsFloat() <= 0)
            throw Exception(row + QStringLiteral("количество должно быть больше нуля"));
        const TField* d = field(Rows, "QUANTITY_DNMR");
        if (d && !d->IsNull() && d->AsFloat() <= 0)
            throw Exception(row + QStringLiteral("знаменатель количества должен быть больше нуля"));
        if (d && !d->IsNull() && d->AsFloat() > kMaxDenominator)
            throw Exception(row + QStringLiteral("знаменатель количества больше %1").arg(kMaxDenominator));
        if (quantity->AsFloat() > kMaxQuantity)
            throw Exception(row + QStringLiteral("количество больше %1").arg(kMaxQuantity));
        if (const TField* price = field(Rows, "PRICE"); price && !price->IsNull()) {
            const double value = price->AsCurrency().toDouble();
            if (value < 0)
                throw Exception(row + QStringLiteral("цена не может быть отрицательной"));
            const TRational q = rowQuantity(Rows);
            if (value * double(q.Numerator) / double(q.Denominator) > kMaxRowSum)
                throw Exception(row + QStringLiteral("сумма строки больше %1").arg(QString::number(kMaxRowSum, 'f', 0)));
        }
        if (const int length = tooLong(DB, fieldText(Rows, "COMMENTS"), {"OUT_INVOICES_ROWS", "COMMENTS"}))
            throw Exception(row + QStringLiteral("комментарий длиннее %1 символов").arg(length));
        for (const char* marks : {"MARKS_BARCODES", "MARKS_SGTIN"}) {
            const TColumn column{"OUT_INVOICES_MARKS", qstrcmp(marks, "MARKS_SGTIN") == 0 ? "SGTIN" : "BARCODE"};
            for (const QString& mark : markLines(fieldText(Rows, marks)))
                if (const int length = tooLong(DB, mark, column))
                    throw Exception(row + QStringLiteral("марка длиннее %1 символов").arg(length));
        }
    }
}

QString answerOf(const TCashDocResult& R)
{
    QString answer = SuccessStart() + u',' + Pair(QStringLiteral("ID_INVOICE"), QString::number(R.ID_INVOICE));
    if (R.PartialBalance)
        answer += u',' + Pair(QStringLiteral("PARTIALBALANCE"), QStringLiteral("True"));
    if (R.NegativeBalance >= 1)
        answer += u',' + Pair(QStringLiteral("NEGATIVEBALANCE"), QString::number(R.NegativeBalance));
    return answer + u'}';
}

// The answer to a check stored before (First, found by its GUID or by its register numbers): the
// first result when the content is the same, else the refusal.
QString answerStored(TFbDatabase& DB, qint64 First, TClientDataSet& Rows, const TCashDocParams& P, bool ByGuid)
{
    if (contentsOfInvoice(DB, First) == headerOfRequest(P) + rowsOfRequest(Rows))
        return answerOf(TCashDocResult{First, false, 0});
    if (ByGuid)
        throw EHttpRefusal(409, QStringLiteral("Чек с CHECK_GUID %1 уже сохранён с другим содержимым: накладная ID=%2")
                                    .arg(P.CHECK_GUID)
                                    .arg(First));
    throw EHttpRefusal(409, QStringLiteral("Чек №%1 смены %2 кассы %3 уже сохранён с другим содержимым: накладная ID=%4")
                                .arg(P.CASHNUMBERDOC)
                                .arg(P.CASHSESSION.trimmed(), P.CASHSERIALNUMBER.trimmed())
                                .arg(First));
}

QString saveChecked(const TRequest& Request, TClientDataSet& Rows, TCashDocParams& P)
{
    TDM& dm = Request.DM;
    TFbDatabase& db = *Request.DB;
    ICashDocWriter* writer = Registered<ICashDocWriter>();
    if (!writer)
        throw Exception(QStringLiteral("Операция недоступна на этом рабочем месте"));
    // A check sent again (its answer lost on the way) answers what the first one got.
    if (!P.CHECK_GUID.isEmpty())
        if (const qint64 first = storedCheck(dm, P.CHECK_GUID))
            return answerStored(db, first, Rows, P, true);
    validateHeader(dm, db, P);
    validateRows(dm, db, Rows, P);
    if (const qint64 first = numberedCheck(dm, P))
        return answerStored(db, first, Rows, P, false);
    try {
        return answerOf(writer->SaveCashDoc(Rows, P));
    } catch (const std::exception&) {
        // The same check sent twice at once: the second meets the first's GUID or numbers.
        if (!P.CHECK_GUID.isEmpty())
            if (const qint64 first = storedCheck(dm, P.CHECK_GUID))
                return answerStored(db, first, Rows, P, true);
        if (const qint64 first = numberedCheck(dm, P))
            return answerStored(db, first, Rows, P, false);
        throw;
    }
}

} // namespace

QString SaveCashDoc(const TRequest& Request)
{
    const QJsonObject body = ParseBody(Request.Body);
    RequireRight(Request, QStringLiteral("OPER:CASH_INVOICES"),
                 QStringLiteral("У данного пользователя нет прав на сохранение чека"));
    TCashDocRequest cash = ReadCashDocRequest(body);
    if (cash.SentUser != 0 && cash.SentUser != Request.UserID)
        throw Exception(QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса"));
    TCashDocParams& p = cash.Params;
    p.ID_DB_USER = Request.UserID;
    // One GUID whatever the case of its letters.
    p.CHECK_GUID = p.CHECK_GUID.toUpper();
    try {
        return saveChecked(Request, *cash.Rows, p);
    } catch (const EFbError& e) {
        // The engine's words go to the log; the client reads what they mean.
        SaveToLog(QStringLiteral("httpserver"), QStringLiteral("SAVECASHDOC: ") + e.message());
        throw Exception(QStringLiteral("Сохранение чека розницы: ") + FbUserText(e.message()));
    }
}

} // namespace HttpService
