// /SAVECASHDOC of the local HTTP service: a check given its GUID is stored once (a repeat answers
// the first result), and its references and quantities are checked before anything is written.
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHttpServer_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace HttpService {

namespace {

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

const TField* field(const TDataSet& Rows, const char* Name) { return Rows.FindField(QString::fromLatin1(Name)); }

qint64 fieldId(const TDataSet& Rows, const char* Name)
{
    const TField* f = field(Rows, Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

void validate(TDM& DM, TClientDataSet& Rows, const TCashDocParams& P)
{
    if (P.STORAGE == 0)
        throw Exception(QStringLiteral("Не указан склад (STORAGE) в запросе JSON"));
    const struct
    {
        qint64 ID;
        const char* Table;
        const char* Text;
    } references[] = {
        {P.STORAGE, "orgs", "Склад с ID=%1 не найден"},
        {P.DOCREASON, "doc_reasons", "Основание документа с ID=%1 не найдено"},
        {P.ID_ORG_TO, "orgs", "Покупатель с ID=%1 не найден"},
        {P.DSC_CP_ID_USED, "discount_coupons", "Дисконтный купон с ID=%1 не найден"},
        {P.DSC_CP_T_ID_GENERATED, "discount_coupon_types", "Тип дисконтного купона с ID=%1 не найден"},
        {P.ID_PAYMENT, "in_payments", "Платёж с ID=%1 не найден"},
    };
    for (const auto& r : references)
        if (r.ID != 0 && !exists(DM, QString::fromLatin1(r.Table), r.ID))
            throw Exception(QString::fromUtf8(r.Text).arg(r.ID));
    for (int i = 0; i < Rows.RowCount(); ++i) {
        const TDataSet::TRowScope scope(&Rows, i);
        const QString row = QStringLiteral("Строка %1 чека: ").arg(i + 1);
        const qint64 goods = fieldId(Rows, "ID_GOODS");
        if (goods == 0)
            throw Exception(row + QStringLiteral("не указан товар (ID_GOODS)"));
        if (!exists(DM, QStringLiteral("goods"), goods))
            throw Exception(row + QStringLiteral("товар с ID=%1 не найден").arg(goods));
        if (const qint64 batch = fieldId(Rows, "ID"); batch != 0) {
            const QVariantList b =
                DM.QueryValues(QStringLiteral("select first 1 id, id_goods from in_invoices_rows where id = :id"), QVariantList{batch});
            if (b.size() < 2 || VarIsClear(b[0]))
                throw Exception(row + QStringLiteral("партия с ID=%1 не найдена").arg(batch));
            if (VarIsClear(b[1]) || b[1].toLongLong() != goods)
                throw Exception(row + QStringLiteral("партия с ID=%1 относится к другому товару").arg(batch));
        }
        const TField* quantity = field(Rows, "QUANTITY");
        if (!quantity || quantity->IsNull() || quantity->AsFloat() <= 0)
            throw Exception(row + QStringLiteral("количество должно быть больше нуля"));
        if (const TField* d = field(Rows, "QUANTITY_DNMR"); d && !d->IsNull() && d->AsFloat() <= 0)
            throw Exception(row + QStringLiteral("знаменатель количества должен быть больше нуля"));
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
    ICashDocWriter* writer = Registered<ICashDocWriter>();
    if (!writer)
        throw Exception(QStringLiteral("Операция недоступна на этом рабочем месте"));
    // A check sent again (its answer lost on the way) answers what the first one got.
    if (!p.CHECK_GUID.isEmpty())
        if (const qint64 first = storedCheck(Request.DM, p.CHECK_GUID))
            return answerOf(TCashDocResult{first, false, 0});
    validate(Request.DM, *cash.Rows, p);
    try {
        return answerOf(writer->SaveCashDoc(*cash.Rows, p));
    } catch (const std::exception&) {
        // The same check sent twice at once: the second meets the first's GUID.
        if (!p.CHECK_GUID.isEmpty())
            if (const qint64 first = storedCheck(Request.DM, p.CHECK_GUID))
                return answerOf(TCashDocResult{first, false, 0});
        throw;
    }
}

} // namespace HttpService
