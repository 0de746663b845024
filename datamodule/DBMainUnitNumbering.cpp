/*
 * Hands out the next document number and maintains the named counters in db_generators.
 * DocNumberQuery turns the document type, date and settings into a counter name and a statement
 * that finds the highest number in use, both covering the same scope. GetNewDocNumber locks the
 * counter's row, adds one to its value or, when it is empty or counters are switched off, to that
 * highest number, and stores the result in the same transaction. The other methods read, set and
 * delete counters in short write transactions of their own, waiting a limited time for a row that
 * is held.
 */
#include "datamodule/DBMainUnitNumbering.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "dbkit/FbError.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/UserProgramInterface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <optional>

namespace {

const QString kCommon = QStringLiteral("common");
const QString kLockNumberText = QStringLiteral(
    "Не могу заблокировать данные для проверки следующего номера. Попробуйте повторить позже.");

// Another workstation holds the counter's row (or has just made it).
bool isBusy(const EFbError& e)
{
    // A unique violation counts as busy because two workstations can both find no row and both
    // insert it; the loser tries again and then finds the winner's row. The message text catches
    // conflicts that the two predicates do not report.
    return e.isLockConflict() || e.isUniqueViolation()
        || e.message().toUpper().contains(QLatin1String("CONCURRENT TRANSACTION"));
}

QString withPrefix(const QString& prefix, const QString& message)
{
    return prefix + QStringLiteral("\rСообщение: ") + message;
}

// Decimal text as an integer, 0 when it is none.
qint64 toNumber(const QVariant& v)
{
    // Null, text such as "12a" and values beyond 64 bits all become 0, so a caller that adds one
    // starts from 1.
    if (VarIsClear(v))
        return 0;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The highest number of a column holding numbers as integers or as text: texts are compared as
// numbers ("10" above "9"), texts that are no number are skipped.
QString numberMax(const QString& column)
{
    // The limit of 18 digits keeps the cast from overflowing, since a bigint holds any number of
    // that length. A value such as "A-15" turns into null, which max ignores; when no row
    // qualifies the result is null and toNumber makes it 0.
    const QString text = QStringLiteral("trim(cast(") + column + QStringLiteral(" as varchar(100)))");
    return QStringLiteral("max(iif(") + text + QStringLiteral(" similar to '[0-9]{1,18}', cast(") + text
        + QStringLiteral(" as bigint), null))");
}


// The scope within which numbers of one document kind are unique. A true flag lets all storages or
// all bases share one sequence, a false one splits it by id; period says when counting starts
// over. The defaults apply to kinds the switch in DocNumberQuery does not list.
struct TKindRules
{
    bool acrossStorages = true;
    bool acrossBases = true;
    int period = rnYear;
};

} // namespace

TDocNumberingSettings TDocNumberingSettings::Read(TCustomIniFile& Ini)
{
    // Each field's initial value is passed as the default, so an absent key leaves it unchanged.
    // Some keys are spelled differently from their fields, for instance RefrPrihNomer for
    // RefrPrihOrdNomer; stored settings depend on the spelling of the key.
    TDocNumberingSettings s;
    s.SkvozNakladNomerSklad = Ini.ReadBool(kCommon, QStringLiteral("SkvozNakladNomer"), s.SkvozNakladNomerSklad);
    s.SkvozNakladNomerOsnov = Ini.ReadBool(kCommon, QStringLiteral("SkvozNakladNomerOsnov"), s.SkvozNakladNomerOsnov);
    s.RefrNakladNomer = Ini.ReadInteger(kCommon, QStringLiteral("RefrNakladNomer"), s.RefrNakladNomer);
    s.SkvozfacturaNomer = Ini.ReadBool(kCommon, QStringLiteral("SkvozFacturaNomer"), s.SkvozfacturaNomer);
    s.RefrfacturaNomer = Ini.ReadInteger(kCommon, QStringLiteral("RefrfacturaNomer"), s.RefrfacturaNomer);
    s.SkvozPrihOrdNomer = Ini.ReadBool(kCommon, QStringLiteral("SkvozPrihOrdNomer"), s.SkvozPrihOrdNomer);
    s.RefrPrihOrdNomer = Ini.ReadInteger(kCommon, QStringLiteral("RefrPrihNomer"), s.RefrPrihOrdNomer);
    s.DisableGensInDocs = Ini.ReadBool(kCommon, QStringLiteral("DisableGensInDocs"), s.DisableGensInDocs);
    return s;
}

TDMNumbering::TDMNumbering(TFbDatabase* DB, TCustomIniFile* Ini) : FDB(DB), FIni(Ini) {}

TDocNumberingSettings TDMNumbering::Settings() const
{
    // Without an ini file the built-in defaults apply. The settings are read again for each new
    // number.
    return FIni ? TDocNumberingSettings::Read(*FIni) : TDocNumberingSettings();
}

// Builds text only and touches no database. Whatever narrows the SQL must also go into the counter
// name, otherwise two scopes would draw from one counter. With yearly numbering split by storage,
// a document of 2024 on storage 5 gets a name ending in "_y:2024_stor:5".
TDocNumberQuery TDMNumbering::DocNumberQuery(const TDocNumberingSettings& S, TDocumentType DocumentType,
                                             qint64 ID_STORAGE, const QDate& Date, qint64 id_doc_reason,
                                             const QString& FName)
{
    const int ord = int(DocumentType);
    // The enum ordinal is stored as part of the name, so reordering TDocumentType would attach
    // existing counters to other kinds. ClearGens finds these rows by the same prefix.
    QString name = QStringLiteral("GEN_DOCS_") + QString::number(ord);
    if (!FName.isEmpty())
        name += QStringLiteral("_Field:") + FName;

    TKindRules rules;
    switch (DocumentType) {
    case dtInInvoice:
    case dtOutInvoice:
        // The values go in the order of the fields: across storages, across bases, period.
        rules = {S.SkvozNakladNomerSklad, S.SkvozNakladNomerOsnov, S.RefrNakladNomer};
        break;
    case dtInPayment:
    case dtOutPayment:
        rules = {S.SkvozPrihOrdNomer, true, S.RefrPrihOrdNomer};
        break;
    case dtContractIn:
    case dtContractOut:
    case dtWayBill:
        rules = {true, true, rnYear};
        break;
    case dtOutInvoiceFactura:
        rules = {S.SkvozfacturaNomer, true, S.RefrfacturaNomer};
        break;
    case dtNoNSM:
        // Kinds without numbering are refused here, before GetNewDocNumber has locked a counter.
        throw Exception(QStringLiteral(
            "Функция GetNewDocNumber не реализована для типа документов dtNoNSM. Обратитесь в техподдержку"));
    case dtShet:
        throw Exception(QStringLiteral("Функция GetNewDocNumber не реализована для счетов. Обратитесь в техподдержку"));
    case dtPreq:
        throw Exception(QStringLiteral("Функция GetNewDocNumber не реализована для заявок. Обратитесь в техподдержку"));
    }

    const int year = Date.year();
    const int month = Date.month();
    QString condition;
    // The parameter names used in these conditions are the ones GetNewDocNumber fills in, so a new
    // name here needs a branch there.
    switch (rules.period) {
    case rnDay:
        condition = QStringLiteral(" date_doc=:thdate ");
        name += QStringLiteral("_dt:") + Date.toString(Qt::ISODate);
        break;
    case rnMonth:
        condition = QStringLiteral(" extract(month from date_doc)=:mm  and  extract(Year from date_doc)= :yy ");
        name += QStringLiteral("_m:") + QString::number(month) + QStringLiteral("_y:") + QString::number(year);
        break;
    case rnKvart: {
        // First month of the quarter: May gives 5 - 2 + 1 = 4, and June, divisible by 3, gives 6 -
        // 2 = 4, so both fall into months 4 to 6.
        const int m1 = month % 3 != 0 ? month - month % 3 + 1 : month - 2;
        condition = QStringLiteral(
            " extract(month from date_doc) between :mm and :mm1  and  extract(Year from date_doc)= :yy ");
        name += QStringLiteral("_m1:") + QString::number(m1) + QStringLiteral("_m2:") + QString::number(m1 + 2)
            + QStringLiteral("_y:") + QString::number(year);
        break;
    }
    case rnYear:
        condition = QStringLiteral(" extract(Year from date_doc)= :yy ");
        name += QStringLiteral("_y:") + QString::number(year);
        break;
    default:
        // With any other period the count never starts over. The condition that is always true
        // keeps the "where" valid and lets the filters follow with "and".
        condition = QStringLiteral(" 1=1 ");
        break;
    }

    QString filters;
    // The ids are integers, so they can be written straight into the text; the only parameters
    // left are the date parts.
    if (!rules.acrossStorages) {
        filters += QStringLiteral(" and id_storage=") + QString::number(ID_STORAGE);
        name += QStringLiteral("_stor:") + QString::number(ID_STORAGE);
    }
    const bool invoice = DocumentType == dtInInvoice || DocumentType == dtOutInvoice;
    if (invoice && !rules.acrossBases) {
        filters += QStringLiteral(" and id_doc_reasons = ") + QString::number(id_doc_reason);
        name += QStringLiteral("_reason:") + QString::number(id_doc_reason);
    }

    // Waybills and facturas count as outgoing here, but their table is chosen separately below.
    const bool in = DocumentType == dtInInvoice || DocumentType == dtInPayment || DocumentType == dtContractIn;
    QString suffix;
    switch (DocumentType) {
    case dtInPayment:
    case dtOutPayment:
        suffix = QStringLiteral("_payments");
        break;
    case dtContractIn:
    case dtContractOut:
        suffix = QStringLiteral("_orgs_contracts");
        break;
    default:
        suffix = QStringLiteral("_invoices");
        break;
    }
    const QString table = (in ? QStringLiteral("in") : QStringLiteral("out")) + suffix;

    QString sql;
    if (FName.isEmpty()) {
        const QString column = DocumentType == dtOutInvoiceFactura ? QStringLiteral("number_fact") : QStringLiteral("number_doc");
        const QString from = DocumentType == dtWayBill ? QStringLiteral("waybills")
            : DocumentType == dtOutInvoiceFactura      ? QStringLiteral("out_invoices")
                                                       : table;
        // The highest number is sought in the document table and in the curr_docs rows of the same
        // type, and the outer max picks the larger: 41 in one and 43 in the other give 43. Both
        // halves carry the same condition and filters, so both tables need those columns, and each
        // date parameter can occur twice.
        sql = QStringLiteral(" select max(number_doc) as number_doc,max(date_doc) as date_doc from  (Select ")
            + numberMax(column) + QStringLiteral(" as number_doc,max(date_doc) as date_doc    from ") + from
            + QStringLiteral(" where ") + condition + u' ' + filters + u' ' + QStringLiteral("  union select ")
            + numberMax(QStringLiteral("number_doc")) + QStringLiteral(",max(date_doc)")
            + QStringLiteral("    from curr_docs where type_doc = ") + QString::number(ord) + QStringLiteral(" and ")
            + condition + u' ' + filters + QStringLiteral(" )");
    } else {
        // When a field is named, its own column in the document table is searched and curr_docs is
        // left out.
        QString fromTable;
        switch (DocumentType) {
        case dtInInvoice: fromTable = QStringLiteral("in_invoices"); break;
        case dtOutInvoice:
        case dtOutInvoiceFactura: fromTable = QStringLiteral("out_invoices"); break;
        case dtContractIn: fromTable = QStringLiteral("in_orgs_contracts"); break;
        case dtContractOut: fromTable = QStringLiteral("out_orgs_contracts"); break;
        case dtWayBill: fromTable = QStringLiteral("waybills"); break;
        default: break;
        }
        // Payments use other column aliases than the remaining kinds. GetNewDocNumber reads the
        // number by position, so the number must stay the first column.
        if (DocumentType == dtInPayment || DocumentType == dtOutPayment)
            sql = QStringLiteral(" Select ") + numberMax(QStringLiteral("a.") + FibQuotedName(FName))
                + QStringLiteral(" as MaxNomer,max(date_doc) as Maxdata")
                + QStringLiteral(" from ") + (in ? QStringLiteral("IN") : QStringLiteral("OUT"))
                + QStringLiteral("_payments a where ") + condition + u' ' + filters + u' ';
        else
            sql = QStringLiteral(" Select ") + numberMax(QStringLiteral("a.") + FibQuotedName(FName))
                + QStringLiteral(" as number_doc,max(date_doc) as date_doc")
                + QStringLiteral(" from ") + fromTable + QStringLiteral(" a where ") + condition + u' ' + filters + u' ';
    }
    return {name, sql};
}

// With a caller's transaction, the row lock and the new counter value last until the caller ends
// it: others wait for that counter meanwhile, and a rollback gives the number back. With a null TR
// the method commits at once, and the number stays used even if no document is saved.
QString TDMNumbering::GetNewDocNumber(TFbTransaction* TR, TDocumentType DocumentType, qint64 ID_STORAGE,
                                      const QDate& DateDoc, qint64 id_doc_reason, const QString& FName,
                                      bool ShowWaitPrompt)
{
    std::unique_ptr<IWaitWindow> wait;
    // A window may be created on the GUI thread only, so calls from other threads go without it.
    if (ShowWaitPrompt && QCoreApplication::instance() && QThread::currentThread() == qApp->thread())
        wait = CreateWaitWindow(QStringLiteral("Идет поиск следующего номера для документа"));

    std::unique_ptr<TFbTransaction> own;
    TFbTransaction* tr = TR;
    if (!tr) {
        own = std::make_unique<TFbTransaction>(Database());
        own->setParams(true, false, false);
        tr = own.get();
    }
    const TDocNumberingSettings settings = Settings();
    // This one date feeds the counter name, the SQL and its parameters, so an invalid date means
    // today in all three.
    const QDate date = DateDoc.isValid() ? DateDoc : QDate::currentDate();
    const TDocNumberQuery query = DocNumberQuery(settings, DocumentType, ID_STORAGE, date, id_doc_reason, FName);

    QString result;
    try {
        TFbQuery P(tr);
        TFbQuery L(tr);
        try {
            P.setSQL(query.SQL);
            // Must match the quarter formula in DocNumberQuery, whose months are part of the
            // counter name.
            const int m1 = date.month() % 3 != 0 ? date.month() - date.month() % 3 + 1 : date.month() - 2;
            // Parameters are matched by name because the set differs by period and the same name
            // may appear in both halves of the union.
            for (int i = 0; i < P.paramCount(); ++i) {
                const QString p = P.paramName(i).toUpper();
                if (p == u"THDATE")
                    P.setParam(i, date);
                else if (p == u"MM")
                    P.setParam(i, query.SQL.contains(QLatin1String(":mm1")) ? m1 : date.month());
                else if (p == u"MM1")
                    P.setParam(i, m1 + 2);
                else if (p == u"YY")
                    P.setParam(i, date.year());
                else if (p == u"DD")
                    P.setParam(i, date.day());
            }
            // Starting the transaction here keeps a failed start out of the lock loop below, where
            // errors are judged as possible conflicts.
            tr->ensureStarted();
        } catch (const Exception& e) {
            throw Exception(withPrefix(QStringLiteral("Не могу организовать запрос нового номера документа"), e.message()));
        }

        // The counter's row, locked by this transaction.
        QElapsedTimer clock;
        clock.start();
        std::optional<QString> counter;
        L.setSQL(QStringLiteral("select * from db_generators where name=:name with lock"));
        // Each pass is one attempt to lock the row. It ends with the row held, with an error, or
        // with a pause before the next pass.
        for (;;) {
            try {
                L.setParam(0, query.CounterName);
                L.execute();
                if (L.eof()) {
                    // A counter used for the first time has no row to lock, so one is inserted and
                    // the select is repeated to lock it. If another workstation inserts the same
                    // name first, the error counts as busy and the next pass finds that row.
                    L.close();
                    TFbQuery insert(tr);
                    insert.setSQL(QStringLiteral("insert into DB_GENERATORS (NAME,FVALUE) values (:NAME,0)"));
                    insert.setParam(0, query.CounterName);
                    insert.execute();
                    L.execute();
                    // Empty rather than the 0 just stored: empty makes the code below look at
                    // existing documents, while 0 would give number 1 even where documents are
                    // already numbered.
                    counter = QString();
                } else {
                    const QVariant v = L.value(QStringLiteral("FVALUE"));
                    counter = VarIsClear(v) ? QString() : v.toString();
                }
                L.close();
                break;
            } catch (const EFbError& e) {
                // The statement is closed so that the next pass can run it again.
                L.close();
                if (!isBusy(e))
                    throw Exception(withPrefix(QStringLiteral("Не могу организовать запрос нового номера документа"),
                                               e.message()));
                // The time is checked after a failed attempt, so at least one attempt is made even
                // with no waiting time.
                if (clock.elapsed() >= FLockWaitMs)
                    throw Exception(withPrefix(kLockNumberText, e.message()));
                QThread::msleep(LockRetryMs);
            }
        }

        try {
            qint64 number = 0;
            // Numbers come from the documents while counters are disabled or the counter is empty:
            // with 41 as the highest the new number is 42, and with no documents it is 1.
            // Otherwise a counter of 57 gives 58 and the documents are not queried.
            if (settings.DisableGensInDocs || counter->trimmed().isEmpty()) {
                P.execute();
                if (!P.eof()) {
                    number = toNumber(P.value(0));
                    if (P.next()) {
                        const qint64 second = toNumber(P.value(0));
                        if (second > number)
                            number = second;
                    }
                }
                P.close();
                ++number;
            } else {
                number = toNumber(*counter) + 1;
            }
            result = QString::number(number);
            // The value is written by the transaction that holds the row lock, so no other
            // workstation can read the old value with a lock in between. It is stored even when
            // counters are disabled.
            L.setSQL(QStringLiteral("update db_generators set FValue = :fvalue where name = :name"));
            L.setParam(QStringLiteral("fvalue"), result);
            L.setParam(QStringLiteral("name"), query.CounterName);
            L.execute();
        } catch (const Exception& e) {
            throw Exception(withPrefix(QStringLiteral("Не могу организовать запрос нового номера документа"), e.message()));
        }
        // The commit releases the lock and makes the new value visible to the others.
        if (own)
            own->commit();
    } catch (...) {
        // Only this routine's own work ends here; a caller's transaction is the caller's.
        if (own && own->inTransaction()) {
            try {
                own->rollback();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw;
    }
    return result;
}

namespace {

// Runs Body in a write transaction of its own, again while another holds the row; when the wait
// runs out the error says so.
void withCounterLock(TFbDatabase* db, qint64 waitMs, const QString& lockText,
                     const std::function<void(TFbTransaction&)>& body)
{
    // Body may run more than once, so it must set its results afresh each time and not add to
    // those of a failed attempt.
    try {
        FbWriteRetrying(db, waitMs, body);
    } catch (const EFbError& e) {
        // Errors other than a held row pass through unchanged; a conflict that outlasted the wait
        // is reported with the caller's text.
        if (!isBusy(e))
            throw;
        throw Exception(withPrefix(lockText, e.message()));
    }
}

} // namespace

// A missing row, a null value and an empty value all come back as an empty string. WithLock makes
// the read wait for a transaction that holds the row, but the lock ends with this method's own
// transaction, so it does not reserve the value for the caller.
QString TDMNumbering::GetDBGenerator(const QString& pName, bool WithLock)
{
    const QString name = pName.trimmed();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Пустой параметр в функции GetDBGenerators"));
    QString result;
    withCounterLock(Database(), FLockWaitMs, kLockNumberText, [&](TFbTransaction& tr) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select * from db_generators where name=:name")
                 + (WithLock ? QStringLiteral(" with lock") : QString()));
        q.setParam(0, name);
        q.execute();
        result = q.eof() || VarIsClear(q.value(QStringLiteral("FVALUE"))) ? QString()
                                                                          : q.value(QStringLiteral("FVALUE")).toString();
        q.close();
    });
    return result;
}

// Works on document counters too: storing "100" makes the next number 101, and storing an empty
// string makes GetNewDocNumber count from the documents again.
void TDMNumbering::SetDBGenerator(const QString& pName, const QString& pValue)
{
    const QString name = pName.trimmed();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Пустой параметр в функции SetDBGenerators"));
    withCounterLock(Database(), FLockWaitMs, kLockNumberText, [&](TFbTransaction& tr) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select * from db_generators where name=:name with lock"));
        q.setParam(0, name);
        q.execute();
        const QString stored = q.eof() || VarIsClear(q.value(QStringLiteral("FVALUE")))
            ? QString()
            : q.value(QStringLiteral("FVALUE")).toString();
        // Has to be taken before close, while the result is still open.
        const bool exists = !q.eof();
        q.close();
        // An unchanged value is not written again. The test of exists matters for an empty pValue,
        // which equals the stored text of a missing row but must still create that row.
        if (exists && stored == pValue)
            return;
        // The row is matched by name and not by the primary key, which this statement does not
        // supply.
        q.setSQL(QStringLiteral("update or insert into db_generators(name,fvalue) values(:name,:fvalue) matching(Name)"));
        q.setParam(QStringLiteral("name"), name);
        q.setParam(QStringLiteral("fvalue"), pValue);
        q.execute();
    });
}

// With ByPath the name is a LIKE pattern and is passed untrimmed; in such a pattern an underscore
// also stands for any single character.
void TDMNumbering::ClearDBGenerator(const QString& pName, bool ByPath)
{
    const QString name = pName.trimmed();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Пустой параметр в функции SetDBGenerators"));
    const QVariantList ids = FIBQueryValuesRows(
        QStringLiteral("select id from db_generators where name ") + (ByPath ? QStringLiteral(" like ") : QStringLiteral(" = "))
            + QStringLiteral(":name"),
        {QStringLiteral("name")}, {ByPath ? pName : name}, Database());
    const QString lockText = QStringLiteral(
        "Не могу заблокировать данные для удаления генератора. Попробуйте повторить позже.");
    // Each row is deleted in a transaction of its own, so just one row is locked at a time. If one
    // stays held until the wait runs out, the error ends the loop and the earlier deletions
    // remain. A row that is already gone is no error.
    for (const QVariant& id : ids) {
        withCounterLock(Database(), FLockWaitMs, lockText, [&](TFbTransaction& tr) {
            TFbQuery q(&tr);
            q.setSQL(QStringLiteral("delete from db_generators where id=:id"));
            q.setParam(0, id);
            q.execute();
        });
    }
}

// Once the document counters are deleted, the next number of each scope is worked out from the
// existing documents.
void TDMNumbering::ClearGens()
{
    IInterfaceUserProgram* user = nullptr;
    // If no user interface is found, the call is refused just as for a user who is not an
    // administrator.
    if (!FindUserProgramInterface(nullptr, user) || !user || !user->IsAdmin()) {
        ShowNotice(QStringLiteral("Функция доступна только администраторам."), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    {
        // The inner block ends the wait cursor before the closing notice is shown.
        TScreenWaitCursor cursor;
        // The pattern covers the names DocNumberQuery builds; counters stored under other prefixes
        // are kept.
        ClearDBGenerator(QStringLiteral("GEN_DOCS_%"), true);
    }
    ShowNotice(QStringLiteral("Операция завершена"), QStringLiteral(" "), -1, nkInformation);
}
