/*
 * Copies lists of rejected series from two outside Firebird databases into the preliminary table.
 * Both readers go through ReadOutsideList and differ in two callbacks: one gives the SQL, the
 * other maps a source row to table fields. The source is read to the end and disconnected first;
 * the table is recreated and filled after that. The script loaders add the settings and a wait
 * window, whose stop request ends either phase with an exception.
 */
#include "registers/BadSeriesSources.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/WaitWindow.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QHash>
#include <functional>

// Settings are read on each call, so a change applies to the next load. The values follow the
// field order of TBadSeriesDBSource; as they are all strings, a swapped pair would still compile.
TBadSeriesDBSource FarmnetSource()
{
    TAppIniFile& ini = AppIniFile();
    return {ini.GetFarmnetServer(), ini.GetFarmnetPort(), ini.GetFarmnetAlias(), ini.GetFarmnetLibrary(),
            ini.GetFarmnetUser(), ini.GetFarmnetPassword()};
}

TBadSeriesDBSource MedZakazSource()
{
    TAppIniFile& ini = AppIniFile();
    return {ini.GetMedZakazServer(), ini.GetMedZakazPort(), ini.GetMedZakazAlias(), ini.GetMedZakazLibrary(),
            ini.GetMedZakazUser(), ini.GetMedZakazPassword()};
}

// A port without a server is dropped, since a local alias has no place for it. Server "srv", port
// "3051" and alias "base" give "srv/3051:base".
QString BadSeriesSourceDatabaseName(const TBadSeriesDBSource& Source)
{
    QString server = Source.Server;
    if (!server.isEmpty() && !Source.Port.isEmpty())
        server += QLatin1Char('/') + Source.Port;
    return MakeDatabaseConnectString(server, Source.Alias);
}

namespace {

// One row of an outside list, by column name.
class TSrcRow
{
public:
    // Holds references, not copies: columns and values must outlive the row object.
    // ReadOutsideList makes it as a temporary for one Fill call, so a filler must not store it.
    TSrcRow(const QHash<QString, int>& Columns, const QVariantList& Values) : m_columns(Columns), m_values(Values) {}
    // Lookup ignores case because the keys are upper-cased as well. A column absent from the
    // SELECT raises an error with its name instead of passing as an empty value.
    QVariant value(const char* Name) const
    {
        const int i = m_columns.value(QString::fromLatin1(Name).toUpper(), -1);
        if (i < 0)
            throw Exception(QStringLiteral("Поле ") + QLatin1String(Name) + QStringLiteral(" не найдено"));
        return m_values.at(i);
    }
    // NULL becomes an empty text, so joined fields can be built without checks.
    QString text(const char* Name) const
    {
        const QVariant v = value(Name);
        return v.isNull() ? QString() : v.toString();
    }

private:
    const QHash<QString, int>& m_columns;
    const QVariantList& m_values;
};

using TSrcFillRow = std::function<void(TClientDataSet* Table, const TSrcRow& Row)>;

// Reads the whole answer of Select (the connection and its transaction end before the rows are
// appended), then appends one posted row per source row.
void ReadOutsideList(TClientDataSet* Table, const TBadSeriesDBSource& Source, IProgress* Wait,
                     const std::function<QString(TFbQuery&)>& Select, const TSrcFillRow& Fill)
{
    // These two outlive the block with the connection. Table is not touched until that block ends,
    // so a failed connect, an SQL error or a stop during fetching leaves its old content in place.
    QHash<QString, int> columns;
    QList<QVariantList> rows;
    {
        TFbDatabase db;
        db.setDatabaseName(BadSeriesSourceDatabaseName(Source));
        db.setUserName(Source.User);
        db.setPassword(Source.Password);
        // The outside databases keep WIN1251 texts; our layer takes text as UTF-8, so the server
        // transliterates them on the way.
        db.setCharSet(QStringLiteral("UTF8"));
        db.connect();
        TFbTransaction tr(&db);
        tr.setParams(false, false, false);
        tr.start();
        TFbQuery q(&tr);
        // Select receives the query so that it can look at the database within the same
        // transaction before it settles on the SQL.
        q.setSQL(Select(q));
        q.execute();
        // The alias takes precedence over the column name. In FarmnetNewSelect three tables supply
        // a column called name; without the aliases form_name and fabr_name they would share the
        // key NAME and the last one would win.
        for (int i = 0; i < q.fieldCount(); ++i)
            columns.insert((q.field(i).alias.isEmpty() ? q.field(i).name : q.field(i).alias).toUpper(), i);
        for (; !q.eof(); q.next()) {
            rows.append(q.row());
            if (Wait && Wait->stopRequested())
                throw Exception(QStringLiteral("Операция остановлена пользователем"));
        }
        q.close();
        tr.commit();
    }
    Table->DisableControls();
    struct TEnable
    {
        TClientDataSet* T;
        ~TEnable() { T->EnableControls(); }
    } enable{Table};
    // Drops the previous rows, so a load replaces the list and does not add to it.
    InitBadSeriesReadTable(Table);
    if (Wait) {
        Wait->setAdvancedText(QStringLiteral("Добавление и изменение записей"));
        // The total is known here because the rows are already in memory.
        Wait->setMax(rows.size());
        Wait->setPosition(0);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Table->Append();
        Fill(Table, TSrcRow(columns, rows.at(i)));
        Table->Post();
        if (Wait)
            Wait->setPosition(i + 1);
        // Lets the window handle events, such as a click on the stop button, between rows. Other
        // handlers can therefore run while Table is half filled. The row is posted before the stop
        // check, so a stop leaves complete rows behind: one noticed at i = 2 leaves three.
        ApplicationProcessMessages();
        if (Wait && Wait->stopRequested())
            throw Exception(QStringLiteral("Операция остановлена пользователем"));
    }
}

void SrcSetText(TClientDataSet* Table, const char* Field, const QString& Value)
{
    Table->FieldByName(QLatin1String(Field))->SetAsString(Value);
}

// Writes both fields from one text: "Завод/Россия" gives PRODUCERNAME "Завод" and COUNTRYNAME
// "Россия".
void SrcSetProducer(TClientDataSet* Table, const QString& Text)
{
    const TBadSeriesProducer p = SplitBadSeriesProducer(Text);
    SrcSetText(Table, "PRODUCERNAME", p.Producer);
    SrcSetText(Table, "COUNTRYNAME", p.Country);
}

// A missing date leaves the field of the appended row unset instead of writing an invalid date.
void SrcSetDate(TClientDataSet* Table, const char* Field, const QVariant& Value)
{
    if (!Value.isNull() && Value.isValid())
        Table->FieldByName(QLatin1String(Field))->SetAsDateTime(Value.toDateTime());
}

// Both schemas give the same column names.
const char* const FarmnetNewSelect =
    " select  a.brakid,a.regid,a.letter_num,a.letter_date,a.serial,a.sign,a.sign_add,a.comments,a.inser_date,"
    "a.department, d.name,f.name as form_name,fb.name as fabr_name,  fb.name as name_producer from brak a left "
    "join registry r on a.regid = r.regid left join drug d on r.drugid = d.drugid left join form f on r.formid = "
    "f.formid left join fabr fb  on r.fabrid = fb.fabrid";
// The aliases level the older names: drug becomes name, seria becomes serial, data becomes
// letter_date. Dropping one would make TSrcRow::value throw on the first row.
const char* const FarmnetOldSelect =
    " select  a.brakid,a.regid,a.letter as letter_num,a.data as letter_date,a.seria as serial,a.sign_ as sign,"
    "a.sign_add,a.comments,a.insertdate as inser_date,a.department, d.drug as name,f.form as form_name,fb.fabr as "
    "fabr_name,    fb.fabr as name_producer from brak a left join registry r on a.regid = r.regid left join drug d "
    "on r.drugid = d.drugid left join form f on r.formid = f.formid left join fabr fb  on r.fabrid = fb.fabrid";

} // namespace

// The alias is checked before a connection is tried, so a missing setting gives a message about
// settings and not a database error.
void ReadBadSeriesFromFarmnet(TClientDataSet* Table, const TBadSeriesDBSource& Source, IProgress* Wait)
{
    if (Source.Alias.isEmpty())
        throw Exception(QStringLiteral("Не указана рабочая база системы Farmnet\rСмотрите настройки программы"));
    // Tells the two schemas apart by whether table DRUG has a column NAME. A column name is unique
    // within its table, so the count is 1 or 0. Firebird stores unquoted names in upper case,
    // hence the upper-case literals.
    const auto select = [](TFbQuery& q) {
        TFbQuery probe(q.transaction());
        probe.setSQL(QStringLiteral("select  count(*)  from RDB$RELATION_FIELDS a  where a.rdb$relation_name = "
                                    "'DRUG'  and a.rdb$field_name = 'NAME' "));
        probe.execute();
        const bool newer = !probe.eof() && probe.value(0).toInt() == 1;
        probe.close();
        return QString::fromLatin1(newer ? FarmnetNewSelect : FarmnetOldSelect);
    };
    ReadOutsideList(Table, Source, Wait, select, [](TClientDataSet* T, const TSrcRow& R) {
        // The prefix keeps codes of the two sources apart: id 15 becomes "FN15" here and "MZ15" in
        // the other reader.
        SrcSetText(T, "CODE", QStringLiteral("FN") + R.text("brakid"));
        SrcSetText(T, "NAME", R.text("name"));
        SrcSetText(T, "FORM", R.text("form_name"));
        SrcSetProducer(T, R.text("name_producer"));
        SrcSetText(T, "SERIA", R.text("serial"));
        SrcSetText(T, "MESS", R.text("letter_num"));
        // The separators stay even where a part is empty, so a row with just a sign gives " / sign
        // / ".
        SrcSetText(T, "PARAMNAME", R.text("sign_add") + QStringLiteral(" / ") + R.text("sign") + QStringLiteral(" / ")
                                    + R.text("comments"));
        SrcSetDate(T, "DATELETTER", R.value("letter_date"));
        SrcSetDate(T, "BREAKDATE", R.value("inser_date"));
    });
}

// The source has one known schema, so the SQL is fixed and the query argument unused. It selects
// no dosage form and no insertion date, so FORM and BREAKDATE stay unset.
void ReadBadSeriesFromMedZakaz(TClientDataSet* Table, const TBadSeriesDBSource& Source, IProgress* Wait)
{
    if (Source.Alias.isEmpty())
        throw Exception(QStringLiteral("Не указана рабочая база системы МедЗаказ\rОбратитесь в техподдержку"));
    const auto select = [](TFbQuery&) {
        return QStringLiteral(" select id,trade_name,fabr_name,series,begin_doc_name,begin_doc_date,foundation,"
                              "drug_action  from tbl_brak a order by id");
    };
    ReadOutsideList(Table, Source, Wait, select, [](TClientDataSet* T, const TSrcRow& R) {
        SrcSetText(T, "CODE", QStringLiteral("MZ") + R.text("id"));
        SrcSetText(T, "NAME", R.text("trade_name"));
        SrcSetProducer(T, R.text("fabr_name"));
        SrcSetText(T, "SERIA", R.text("series"));
        SrcSetText(T, "MESS", R.text("begin_doc_name"));
        SrcSetText(T, "PARAMNAME", R.text("foundation") + QStringLiteral(" / ") + R.text("drug_action"));
        SrcSetDate(T, "DATELETTER", R.value("begin_doc_date"));
    });
}

void LoadBadSeriesFileFromFN(TClientDataSet* Table)
{
    const TBadSeriesDBSource source = FarmnetSource();
    // With no alias this call throws, so the error comes before a wait window flashes up and the
    // lines below are not reached.
    if (source.Alias.isEmpty())
        ReadBadSeriesFromFarmnet(Table, source, nullptr);
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет загрузка данных из Фармнет"), true);
    ReadBadSeriesFromFarmnet(Table, source, wait.get());
}

void LoadBadSeriesFileFromMZ(TClientDataSet* Table)
{
    const TBadSeriesDBSource source = MedZakazSource();
    // Same order as in LoadBadSeriesFileFromFN: the missing alias is reported by the reader's own
    // exception, ahead of the wait window.
    if (source.Alias.isEmpty())
        ReadBadSeriesFromMedZakaz(Table, source, nullptr);
    const std::unique_ptr<IWaitWindow> wait =
        CreateWaitWindow(QStringLiteral("Идет загрузка данных из системы МедЗаказ"), true);
    ReadBadSeriesFromMedZakaz(Table, source, wait.get());
}
