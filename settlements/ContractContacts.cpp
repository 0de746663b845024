/*
 * Plans reminder contacts for a contract's manager from the contract's dates and the client's
 * birthday. CreateContractAutoContacts loads the settings and shows progress,
 * WriteContractAutoContacts reads the contract and works out the dates, and TContactWriter stores
 * each contact in a transaction of its own. The run can be repeated after every save because
 * contract, code and date together identify a contact. Nothing is deleted, so after a change of
 * the contract's dates the earlier contacts remain beside the new ones.
 */
#include "settlements/ContractContacts.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

namespace {

// Each "%s" of Format in turn by the next argument.
QString formatContactText(QString Format, const QStringList& Args)
{
    // The search resumes behind the inserted text, so a "%s" inside an argument is not filled
    // again. "%s %s с начала" with "3" and "месяца" gives "3 месяца с начала". Surplus arguments
    // are dropped, surplus placeholders stay.
    int from = 0;
    for (const QString& arg : Args) {
        const int at = Format.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        Format.replace(at, 2, arg);
        from = at + int(arg.size());
    }
    return Format;
}

class TContactWriter
{
public:
    TContactWriter(TFbDatabase* db, qint64 idContract, qint64 idOrgs, qint64 idManager, qint64 idType)
        : m_db(db), m_contract(idContract), m_orgs(idOrgs), m_manager(idManager), m_type(idType)
    {
    }
    // Adds the contact unless the contract has one of that code on that date.
    void add(const QString& code, QDate date, const QString& info, bool dogDayParam)
    {
        TFbTransaction tr(m_db);
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        // The flag only chooses the parameter's name; either way the same date is compared with
        // date_doc.
        const QString param = dogDayParam ? QStringLiteral("dogday") : QStringLiteral("birthday");
        q.setSQL(QStringLiteral("select id from  contacts where id_out_orgs_contracts=:id1 and code=:CODE and date_doc=:")
                 + param);
        q.setParam(QStringLiteral("id1"), m_contract);
        q.setParam(QStringLiteral("CODE"), code);
        q.setParam(param, date);
        q.execute();
        // The text is not part of the comparison, so a changed text in the settings does not reach
        // contacts already written.
        if (!q.eof())
            return;
        q.close();
        TFbQuery ins(&tr);
        ins.setSQL(QStringLiteral(
            "insert into contacts (date_doc,id_orgs,id_manager,id_contact_types,info,id_out_orgs_contracts,code) values "
            "(:date_doc,:id_orgs,:id_manager,:id_contact_types,:info,:id_out_orgs_contracts,:code)"));
        ins.setParam(QStringLiteral("date_doc"), date);
        ins.setParam(QStringLiteral("id_orgs"), m_orgs);
        ins.setParam(QStringLiteral("id_manager"), m_manager);
        // Type 0 stands for no type and is stored as NULL rather than as an id.
        ins.setParam(QStringLiteral("id_contact_types"), m_type == 0 ? VarNull() : QVariant(m_type));
        ins.setParam(QStringLiteral("info"), info);
        ins.setParam(QStringLiteral("id_out_orgs_contracts"), m_contract);
        ins.setParam(QStringLiteral("code"), code);
        ins.execute();
        scope.commit();
        // Counted after the commit, so a failed insert is not included.
        ++added;
    }
    int added = 0;

private:
    TFbDatabase* m_db;
    qint64 m_contract, m_orgs, m_manager, m_type;
};

} // namespace

TContractContactSettings TContractContactSettings::FromSharedSettings(TDM& Dm)
{
    TMyDBIniFile ini(nullptr, *Dm.Ini());
    TContractContactSettings s;
    s.birthday = ini.GetAddContactBirthday();
    s.birthday3 = ini.GetAddContactBirthDay3();
    s.dogDay5 = ini.GetAddContactDogDay5();
    s.dogDay15 = ini.GetAddContactDogDay15();
    s.everyMonth = ini.GetAddContactDogEveryMonth();
    s.dogDayEnd = ini.GetAddContactDogDayEnd();
    s.contactType = ini.GetAddContactType();
    s.birthdayText = ini.GetAddContactBirthdayText();
    s.birthday3Text = ini.GetAddContactBirthDay3Text();
    s.dogDay5Text = ini.GetAddContactDogDay5Text();
    s.dogDay15Text = ini.GetAddContactDogDay15Text();
    s.everyMonthText = ini.GetAddContactDogEveryMonthText();
    s.dogDayEndText = ini.GetAddContactDogDayEndText();
    return s;
}

bool TContractContactSettings::AnyOn() const
{
    // The end reminder is a text setting: any content counts as on here, and the writer later
    // skips it if it is not a nonzero number.
    return birthday || birthday3 || dogDay5 || dogDay15 || everyMonth || !dogDayEnd.isEmpty();
}

QString ContractCountNoun(qint64 Number, const QString& One, const QString& Few, const QString& Many)
{
    qint64 n = Number;
    // The reductions keep 11 to 20 apart from the tens above: 21 becomes 1 and takes One, 122
    // becomes 22, then 2, and takes Few, while 112 becomes 12 and takes Many.
    if (n > 100)
        n %= 100;
    if (n > 20)
        n %= 10;
    if (n == 1)
        return One;
    if (n >= 2 && n <= 4)
        return Few;
    return Many;
}

int ContractMonthCount(QDate Start, QDate Date)
{
    int months = (Date.year() - Start.year()) * 12 + Date.month() - Start.month();
    // The calendar difference counts a month that is not yet full: 20 January to 10 March gives 2,
    // but 20 March is later than the date, so 1 remains.
    while (months > 0 && Start.addMonths(months) > Date)
        --months;
    const qint64 rest = Start.addMonths(months).daysTo(Date);
    int quarters = 0;
    if (rest > 20)
        quarters = 4;
    else if (rest >= 15)
        quarters = 3;
    else if (rest >= 7)
        quarters = 2;
    else if (rest >= 2)
        quarters = 1;
    // Works in quarters of a month. 1 month 10 days is 6 quarters, a half after an odd 1, and
    // gives 2; 2 months 10 days is 10 quarters, a half after an even 2, and stays 2.
    const int q = months * 4 + quarters;
    const int whole = q / 4;
    const int frac = q % 4;
    if (frac > 2 || (frac == 2 && whole % 2 != 0))
        return whole + 1;
    return whole;
}

QDate ContractDateInYear(QDate Date, int Year)
{
    // 29 February does not exist in such a year, and QDate would be invalid.
    if (Date.month() == 2 && Date.day() == 29 && !QDate::isLeapYear(Year))
        return QDate(Year, 2, 28);
    return QDate(Year, Date.month(), Date.day());
}

int WriteContractAutoContacts(TFbDatabase* db, qint64 id, const TContractContactSettings& s, QDate Today,
                              const std::function<void(const QString&)>& Step)
{
    if (id == 0 || !s.AnyOn())
        return 0;
    auto step = [&Step](const QString& text) {
        // Step is optional, and calling an empty std::function throws.
        if (Step)
            Step(text);
    };
    QVariantList row;
    {
        TFbTransaction tr(db);
        tr.setParams(false, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select b.id_orgs, b.id_manager, a.birthday, b.date_start, b.date_end, b.days_end "
                                "from orgs a join out_orgs_contracts b on a.id = b.id_orgs where b.id=:id"));
        q.setParam(QStringLiteral("id"), id);
        q.execute();
        if (q.eof())
            return 0;
        row = q.row();
    }
    const qint64 idOrgs = AsInt64(row[0]);
    const qint64 idManager = AsInt64(row[1]);
    const QDate birthday = row[2].toDate();
    const QDate start = row[3].toDate();
    // Contacts are planned for a manager and counted from the start date, so without either there
    // is nothing to write.
    if (idManager == 0 || !start.isValid())
        return 0;
    QDate end = row[4].toDate();
    // An explicit end date wins; the term in days is used only when that date is missing.
    if (!end.isValid() && !VarIsClear(row[5]))
        end = start.addDays(AsInteger(row[5]));
    // An open-ended contract is planned five years ahead of Today, so a later save extends the
    // series.
    const QDate horizon = end.isValid() ? end : Today.addYears(5);
    TContactWriter w(db, id, idOrgs, idManager, s.contactType);

    // Each year's date is taken from the original birthday, so one on 29 February returns to the
    // 29th in leap years. The horizon limits the birthday itself, while the contact lies `before`
    // days earlier: 2 January with 3 gives 30 December of the previous year.
    auto birthdays = [&](const QString& code, int before, const QString& text) {
        QDate date = ContractDateInYear(birthday, start.year());
        if (date < Today)
            date = ContractDateInYear(birthday, start.year() + 1);
        for (int year = date.year(); date <= horizon; date = ContractDateInYear(birthday, ++year))
            w.add(code, date.addDays(-before), text, false);
    };
    if (s.birthday && birthday.isValid()) {
        step(QStringLiteral("День рождения"));
        // The code is part of a contact's identity; renaming it would make existing contacts
        // unknown and add them again.
        birthdays(QStringLiteral("BIRTHDAY"), 0, s.birthdayText);
    }
    if (s.birthday3 && birthday.isValid()) {
        step(QStringLiteral("День рождения (за 3 дня)"));
        birthdays(QStringLiteral("BIRTHDAY3"), 3, s.birthday3Text);
    }
    if (s.dogDay5) {
        step(QStringLiteral("5 дней с начала договора"));
        w.add(QStringLiteral("DATESTART5"), start.addDays(5), s.dogDay5Text, true);
    }
    if (s.dogDay15) {
        step(QStringLiteral("15 дней с начала договора"));
        w.add(QStringLiteral("DATESTART15"), start.addDays(15), s.dogDay15Text, true);
    }
    if (s.everyMonth) {
        step(QStringLiteral("Каждый месяц с начала действия договора"));
        QDate date = start.addMonths(1);
        // Past months are skipped in the same steps as the loop below, so every run arrives at the
        // same dates and recognises its earlier contacts.
        while (date < Today)
            date = date.addMonths(1);
        for (; date <= horizon; date = date.addMonths(1)) {
            // Steps go from the previous date, so a start on 31 January 2023 gives 28 February,
            // then 28 March. The count still comes out as 2 there: one full month and 28 days,
            // which count as four quarters.
            const int count = ContractMonthCount(start, date);
            w.add(QStringLiteral("EVERYMONTH"), date,
                  formatContactText(s.everyMonthText,
                                    {QString::number(count),
                                     ContractCountNoun(count, QStringLiteral("месяц"), QStringLiteral("месяца"),
                                                       QStringLiteral("месяцев"))}),
                  false);
        }
    }
    bool ok = false;
    const int n = s.dogDayEnd.trimmed().toInt(&ok);
    // Needs a known end, so an open-ended contract gets no such contact. With an end on 31
    // December and 10 days, the date is 21 December.
    if (ok && n != 0 && end.isValid()) {
        step(QString::number(n) + QStringLiteral(" дней до окончания действия договора"));
        w.add(QStringLiteral("DATEEND"), end.addDays(-n),
              formatContactText(s.dogDayEndText,
                                {QString::number(n), ContractCountNoun(n, QStringLiteral("день"), QStringLiteral("дня"),
                                                                       QStringLiteral("дней"))}),
              true);
    }
    return w.added;
}

void CreateContractAutoContacts(TDM& Dm, qint64 ID)
{
    if (ID == 0)
        return;
    try {
        const TContractContactSettings settings = TContractContactSettings::FromSharedSettings(Dm);
        // Checked before the wait window is created, so it does not appear when all reminders are
        // off.
        if (!settings.AnyOn())
            return;
        TMyWait wait(QStringLiteral("Идет проверка автоматических уведомлений к договору"));
        WriteContractAutoContacts(Dm.FibDB(), ID, settings, QDate::currentDate(),
                                  [&wait](const QString& text) { wait.SetAdvancedText(text); });
    } catch (const std::exception& e) {
        // The wait window is already destroyed here, as it belongs to the try block. The contract
        // is saved by now, so the error ends as a notice and the editor's save still succeeds.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании автоматических контактов по договору:"));
    }
}
