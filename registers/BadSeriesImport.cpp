/*
 * Stores the rows of a preliminary table in bad_series and bad_s_letters. ImportBadSeries walks
 * the table once: a series cell is split into items, an item may give up a date of issue, and the
 * store object looks the letter and the series up before inserting them. Rows are committed in
 * batches, so a late failure leaves earlier rows stored. The ids found or inserted gather in one
 * set, and in replace mode that set decides, after the last commit, which series are deleted.
 */
#include "registers/BadSeriesImport.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QRegularExpression>
#include <QSet>

void CheckBadSeriesImportAccess()
{
    if (!UserHasAccess(QStringLiteral("REF:BADSERIES:Импорт")))
        throw Exception(QStringLiteral("Нет доступа к загрузке реестра забракованных серий"));
}

QStringList SplitBadSeriesCell(const QString& Cell)
{
    // Static, so the pattern is compiled once. A CR LF pair yields an empty piece, which the test
    // below drops: "A1; A2,,A3" gives A1, A2 and A3.
    static const QRegularExpression separators(QStringLiteral("[;,\\r\\n\\t]"));
    QStringList items;
    for (const QString& item : Cell.trimmed().split(separators)) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            items.append(t);
    }
    return items;
}

TBadSeriesItem ParseBadSeriesItem(const QString& Item, bool CheckDateFromSeria)
{
    if (!CheckDateFromSeria)
        return {Item.trimmed(), QDate()};
    // The search runs on an upper-case copy, so "от" matches in either case, while the cuts are
    // made in Item itself. For "123 от 01.02.20" the index is 3: the series is "123" and the date
    // text starts at 3 + 4 = 7.
    const qsizetype ot = Item.toUpper().indexOf(QStringLiteral(" ОТ "));
    if (ot >= 0)
        return {Item.left(ot).trimmed(), StrToDateProtected(Item.mid(ot + 4).trimmed(), QDate())};
    const qsizetype open = Item.indexOf(QLatin1Char('('));
    // The closing bracket must be the last character, otherwise the whole text stays the series.
    // For "12(01.02.20)" the size is 12 and open is 2, so 12 - 2 - 2 = 8 characters are taken from
    // position 3. Bracketed text that is not a date is cut off too.
    if (open >= 0 && Item.endsWith(QLatin1Char(')')))
        return {Item.left(open).trimmed(),
                StrToDateProtected(Item.mid(open + 1, Item.size() - open - 2).trimmed(), QDate())};
    return {Item.trimmed(), QDate()};
}

namespace {

QVariant ImpNullIfEmpty(const QString& Value)
{
    // The series search compares with "is not distinct from", so an absent text must go in as NULL
    // both when stored and when looked up; an empty string would not match a stored NULL.
    return Value.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(Value);
}

QString ImpText(TClientDataSet* T, const char* Field)
{
    const TField* f = T->FieldByName(QLatin1String(Field));
    return f->IsNull() ? QString() : f->AsString();
}

// The four statements of a run on one read-committed write transaction without waiting.
class TBadSeriesStore
{
public:
    explicit TBadSeriesStore(TFbDatabase* DB) : m_tr(DB)
    {
        m_tr.setParams(true, false, false);
        m_findSeries.setTransaction(&m_tr);
        // "is not distinct from" treats two NULLs as equal, so a series stored without a form or
        // producer can be found again. The letter and the name use a plain "=", which never
        // matches NULL; the import sets both from fields it has tested for NULL.
        m_findSeries.setSQL(QStringLiteral(
            "select a.* from bad_series a where  a.code is not distinct from :code  and a.id_bad_s_letters = "
            ":id_bad_s_letters and a.name = get_checked_name(:name) and a.seria is not distinct from  :seria and "
            "a.form is not distinct from get_checked_name(:form) and a.name_producers is not distinct from "
            "get_checked_name(:name_producers) and a.name_countries is not distinct from "
            "get_checked_name(:name_countries) and name_packer is not distinct from get_checked_name(:name_packer) "
            "and name_post is not distinct from get_checked_name(:name_post) and dateseria is not distinct from "
            ":dateseria  and param is not distinct from :param"));
        m_insertSeries.setTransaction(&m_tr);
        m_insertSeries.setSQL(QStringLiteral(
            "insert into bad_series(id_bad_s_letters,code,name,form,name_producers,name_countries,name_packer,"
            "name_post,seria,dateseria,param)  values (:id_bad_s_letters,:code,:name,:form,:name_producers,"
            ":name_countries,:name_packer,:name_post,:seria,:dateseria,:param) returning (id)"));
        m_findLetter.setTransaction(&m_tr);
        m_findLetter.setSQL(QStringLiteral("select id from bad_s_letters where name = :name"));
        m_insertLetter.setTransaction(&m_tr);
        m_insertLetter.setSQL(
            QStringLiteral("insert into bad_s_letters(name,date_doc,date_reg) values (:name,:date_doc,:date_reg) "
                           "returning (id)"));
    }

    TFbTransaction& transaction() { return m_tr; }
    void commitIfActive()
    {
        if (m_tr.inTransaction())
            m_tr.commit();
    }

    // The letter is looked up by its number alone. DateDoc is used just for a new letter, so a
    // known letter keeps the date it has.
    qint64 letter(const QString& Name, const QVariant& DateDoc)
    {
        m_tr.ensureStarted();
        m_findLetter.setParam(QStringLiteral("name"), Name);
        m_findLetter.execute();
        const bool found = !m_findLetter.eof();
        const qint64 id = found ? m_findLetter.value(0).toLongLong() : 0;
        m_findLetter.close();
        if (found)
            return id;
        m_insertLetter.setParam(QStringLiteral("name"), Name);
        m_insertLetter.setParam(QStringLiteral("date_doc"), DateDoc);
        m_insertLetter.setParam(QStringLiteral("date_reg"), QDate::currentDate());
        m_insertLetter.execute();
        const qint64 newId = m_insertLetter.value(0).toLongLong();
        m_insertLetter.close();
        return newId;
    }

    // The id of the series found or inserted; Added tells which.
    qint64 series(const QVariantMap& Values, bool& Added)
    {
        m_tr.ensureStarted();
        // The map keys are the parameter names, and the same map fills the search and the insert.
        // A column added to one statement needs the other statement and the caller's map changed
        // with it.
        for (auto it = Values.begin(); it != Values.end(); ++it)
            m_findSeries.setParam(it.key(), it.value());
        m_findSeries.execute();
        const bool found = !m_findSeries.eof();
        const qint64 id = found ? m_findSeries.value(QStringLiteral("ID")).toLongLong() : 0;
        m_findSeries.close();
        Added = !found;
        if (found)
            return id;
        for (auto it = Values.begin(); it != Values.end(); ++it)
            m_insertSeries.setParam(it.key(), it.value());
        m_insertSeries.execute();
        const qint64 newId = m_insertSeries.value(0).toLongLong();
        m_insertSeries.close();
        return newId;
    }

private:
    // Declared first so that it is destroyed last: the queries below were given its address, and
    // members are destroyed in reverse order.
    TFbTransaction m_tr;
    TFbQuery m_findSeries;
    TFbQuery m_insertSeries;
    TFbQuery m_findLetter;
    TFbQuery m_insertLetter;
};

// The ids of the whole book are read into a list in one transaction, then those missing from Kept
// are deleted one by one in another. A series added to the book after the reading is not in the
// list and stays. An empty Kept deletes every series listed.
int DeleteUnkeptSeries(TFbDatabase* DB, const QSet<qint64>& Kept, IProgress* Wait)
{
    QList<qint64> ids;
    {
        TFbTransaction read(DB);
        read.setParams(false, false, false);
        TFbTransactionScope scope(read);
        TFbQuery q(&read);
        q.setSQL(QStringLiteral("select id from bad_series"));
        for (q.execute(); !q.eof(); q.next())
            ids.append(q.value(0).toLongLong());
        q.close();
        scope.commit();
    }
    if (Wait) {
        Wait->setMax(ids.size());
        Wait->setPosition(0);
    }
    TFbTransaction tr(DB);
    tr.setParams(true, false, false);
    tr.start();
    TFbQuery del(&tr);
    del.setSQL(QStringLiteral("delete from bad_series where id = :id"));
    int deleted = 0;
    qint64 position = 0;
    try {
        for (qint64 id : std::as_const(ids)) {
            if (!Kept.contains(id)) {
                del.setParam(QStringLiteral("id"), id);
                del.execute();
                ++deleted;
            }
            if (Wait)
                Wait->setPosition(++position);
        }
    } catch (...) {
        // The deletions made before the failure are committed and stay, and the error goes on to
        // the caller.
        tr.commit();
        throw;
    }
    tr.commit();
    return deleted;
}

} // namespace

TBadSeriesImportResult ImportBadSeries(TFbDatabase* DB, TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria,
                                       IProgress* Wait)
{
    TBadSeriesImportResult result;
    if (!Table || !Table->Active())
        throw Exception(QStringLiteral("Таблица не открыта"));
    CheckBadSeriesImportAccess();
    Table->DisableControls();
    struct TEnable
    {
        TClientDataSet* T;
        ~TEnable() { T->EnableControls(); }
    } enable{Table};
    if (Wait) {
        Wait->setText(QStringLiteral("Закачка новых данных"));
        Wait->setMax(100);
        Wait->setPosition(0);
    }

    QSet<qint64> kept;
    Table->First();
    const int count = Table->RecordCount();
    TBadSeriesStore store(DB);
    int rowNo = 0;
    try {
        while (!Table->Eof()) {
            ++rowNo;
            // Progress in percent: row 50 of 200 gives 50 * 100 / 200 = 25. The row number is
            // widened to 64 bits before the multiplication, and a count of 0 is kept away from the
            // division.
            if (Wait)
                Wait->setPosition(count > 0 ? qint64(rowNo) * 100 / count : 0);
            // Commits before row 100, 200 and so on is handled, so the first batch ends with row
            // 99. The next line opens the transaction for the coming batch.
            if (rowNo % 100 == 0 && store.transaction().inTransaction())
                store.transaction().commit();
            store.transaction().ensureStarted();

            QString error;
            const QString name = ImpText(Table, "NAME");
            if (Table->FieldByName(QStringLiteral("NAME"))->IsNull())
                error = QStringLiteral("Не указано наименование товара");
            else if (Table->FieldByName(QStringLiteral("SERIA"))->IsNull())
                error = QStringLiteral("Не указана серия");
            else if (Table->FieldByName(QStringLiteral("MESS"))->IsNull())
                error = QStringLiteral("Не указан номер письма");
            else {
                const QString mess = ImpText(Table, "MESS");
                const TField* dateLetter = Table->FieldByName(QStringLiteral("DATELETTER"));
                const QVariant dateDoc = dateLetter->IsNull() ? QVariant(QDate(1899, 12, 30))
                                                               : QVariant(dateLetter->AsDateTime().date());
                for (const QString& cellItem : SplitBadSeriesCell(ImpText(Table, "SERIA"))) {
                    // Stands outside the inner try, so a failure on a letter goes to the outer
                    // handler and ends the run, while a failure on a series below marks just its
                    // row.
                    const qint64 letterId = store.letter(mess, dateDoc);
                    const TBadSeriesItem item = ParseBadSeriesItem(cellItem, CheckDateFromSeria);
                    if (item.Seria.isEmpty())
                        continue;
                    try {
                        QVariantMap values;
                        values.insert(QStringLiteral("code"), ImpNullIfEmpty(ImpText(Table, "CODE")));
                        // 0x00AE is the ® sign; with it removed, "Name®" and "Name" go to the
                        // search and the insert as one name.
                        values.insert(QStringLiteral("name"), QString(name).remove(QChar(0x00AE)).trimmed());
                        values.insert(QStringLiteral("form"), ImpNullIfEmpty(DeleteSpaces(ImpText(Table, "FORM"))));
                        values.insert(QStringLiteral("id_bad_s_letters"), letterId);
                        values.insert(QStringLiteral("seria"), item.Seria);
                        values.insert(QStringLiteral("name_producers"), ImpNullIfEmpty(ImpText(Table, "PRODUCERNAME")));
                        values.insert(QStringLiteral("name_countries"), ImpNullIfEmpty(ImpText(Table, "COUNTRYNAME")));
                        values.insert(QStringLiteral("name_packer"), ImpNullIfEmpty(ImpText(Table, "AGENTNAME")));
                        values.insert(QStringLiteral("name_post"), ImpNullIfEmpty(ImpText(Table, "POSTNAME")));
                        values.insert(QStringLiteral("dateseria"), item.Date.isValid() ? QVariant(item.Date)
                                                                                      : QVariant::fromValue(nullptr));
                        values.insert(QStringLiteral("param"), ImpNullIfEmpty(ImpText(Table, "PARAMNAME").trimmed()));
                        bool added = false;
                        kept.insert(store.series(values, added));
                        if (added)
                            ++result.Added;
                    } catch (...) {
                        // The row is marked and the next series follows.
                        error = CurrentExceptionMessage();
                        // Commits the series stored so far; letter() opens a new transaction for
                        // the next item.
                        store.commitIfActive();
                    }
                }
            }
            // Counted once per row, however many of its series failed.
            if (!error.isEmpty()) {
                ++result.Errors;
                Table->Edit();
                Table->FieldByName(QStringLiteral("NOTOK"))->SetAsInteger(1);
                Table->FieldByName(QStringLiteral("EXCEPTMESSAGE"))->SetAsString(error.left(300));
                Table->Post();
            }
            ApplicationProcessMessages();
            // A stop returns before the deletion step: kept then lacks the series of the unread
            // rows, and replace mode would delete them.
            if (Wait && Wait->stopRequested()) {
                result.Stopped = true;
                store.commitIfActive();
                return result;
            }
            Table->Next();
        }
    } catch (...) {
        store.commitIfActive();
        throw;
    }
    // The rows have to be committed before the deletion, which reads and deletes in transactions
    // of its own.
    store.commitIfActive();

    if (DelOld) {
        if (Wait)
            Wait->setText(QStringLiteral("Удаление старых данных "));
        result.Deleted = DeleteUnkeptSeries(DB, kept, Wait);
    }
    return result;
}
