// The answers of the permissive mode in the check rows: stored per code (GISMT_* fields) and
// evaluated into the problems the cashier is told.
#include "marking/GisMTCashSale.h"
#include "marking/GisMTCashUtilsUnit.h"

#include "cash/CashCloseResult.h"
#include "cash/CashDevice.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/DataSet.h"

#include <QDateTime>
#include <QHash>

namespace {

const QString ResultsHeader = QStringLiteral("Разрешительный режим");

struct TEntry
{
    QString Name, Value;
};

// Cuts at the first '=' so that a value may hold more of them: "reqid=ab==" gives "reqid" and
// "ab==". A line without '=' becomes a name with an empty value. Nothing is trimmed here.
QList<TEntry> splitEntries(const QStringList& Lines)
{
    QList<TEntry> r;
    r.reserve(Lines.size());
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        r.append(eq < 0 ? TEntry{line, QString()} : TEntry{line.left(eq), line.mid(eq + 1)});
    }
    return r;
}

// Names compared without case; the first entry of a name counts.
class TEntries
{
public:
    void Add(const QString& Name, const QString& Value)
    {
        const QString key = Name.toLower();
        // QHash::insert would overwrite, so this test is what makes the order of Add calls decide
        // which source wins.
        if (!FValues.contains(key))
            FValues.insert(key, Value);
    }
    // Gives an empty string both for an absent name and for an empty value; Has tells the two
    // apart.
    QString Value(const QString& Name) const { return FValues.value(Name.toLower()); }
    bool Has(const QString& Name) const { return FValues.contains(Name.toLower()); }

private:
    QHash<QString, QString> FValues;
};

// Trims twice: first so that outer blanks do not hide the quotes, then for blanks that stood
// inside them.
QString uqTrim(const QString& S)
{
    return UnquoteString(S.trimmed()).trimmed();
}

} // namespace

// Ties answers to codes by position: the entries "mark0.", "mark1." and so on belong to Codes[0],
// Codes[1], so Codes must keep the order in which the marks were queried. Rows posted before a
// missing code is met keep their new answers although the result is false.
bool GisMTStoreMarkAnswers(TDataSet* Rows, const QStringList& Codes, const QStringList& Answer,
                           QList<TCashNotice>* Notices)
{
    const QList<TEntry> entries = splitEntries(Answer);
    TEntries request;
    // Entries outside the "mark" names concern the whole request and serve as the fall-back for
    // all codes.
    for (const TEntry& e : entries)
        if (!e.Name.startsWith(QLatin1String("mark"), Qt::CaseInsensitive))
            request.Add(e.Name, e.Value);
    TField* code = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"));
    // Taken before the rows are walked, and restored on both ways out if still valid.
    const TBookmark back = Rows->GetBookmark();
    const TControlsOff quiet(Rows);
    for (qsizetype i = 0; i < Codes.size(); ++i) {
        int found = -1;
        // Stops at the first row whose mark equals the code exactly, case included.
        for (int row = 0; row < Rows->RowCount() && found < 0; ++row) {
            const TDataSet::TRowScope at(Rows, row);
            if (code->AsString() == Codes[i])
                found = row;
        }
        if (found < 0) {
            CashTell(Notices,
                     QStringLiteral("Непредвиденная ошибка: в таблице не найден искомый штрихкод!\r\nОбратитесь в техподдержку!"),
                     ResultsHeader, 10, mtWarning);
            SaveCashLogAdd(QStringLiteral("Непредвиденная ошибка: в таблице не найден искомый штрихкод: ") + Codes[i]);
            if (Rows->BookmarkValid(back))
                Rows->GotoBookmark(back);
            return false;
        }
        // The closing dot keeps the numbers apart: "mark1." does not match "mark10.found".
        const QString prefix = QStringLiteral("mark") + QString::number(i) + u'.';
        TEntries own;
        QStringList data;
        for (const TEntry& e : entries) {
            if (e.Name.startsWith(prefix, Qt::CaseInsensitive)) {
                own.Add(e.Name.mid(prefix.size()), e.Value);
                // Keeps the last part of the name with its dot, so "mark0.found" is stored as
                // ".found"; AnalizeMarkResults takes the dot off again.
                data << e.Name.mid(e.Name.lastIndexOf(u'.')) + u'=' + e.Value;
            } else if (!e.Name.startsWith(QLatin1String("mark"), Qt::CaseInsensitive)) {
                // Request entries are copied into the data of every answered row, so that a row
                // can later be evaluated without the others. Entries of other marks are left out.
                data << e.Name + u'=' + e.Value;
            }
        }
        // The mark's own value goes first; a blank one gives way to the value of the request.
        auto pick = [&](const QString& Name) {
            const QString v = own.Value(Name);
            return v.trimmed().isEmpty() ? request.Value(Name) : v;
        };
        Rows->GotoRow(found);
        Rows->Edit();
        // AnalizeMarkResults passes over rows where this is 0, so a row without it is not
        // evaluated.
        Rows->FieldByName(QStringLiteral("GISMT_CHECKED"))->SetAsInteger(1);
        Rows->FieldByName(QStringLiteral("GISMT_REQID"))->SetAsString(uqTrim(pick(QStringLiteral("reqid"))));
        Rows->FieldByName(QStringLiteral("GISMT_REQTIMESTAMP"))->SetAsString(pick(QStringLiteral("reqtimestamp")).trimmed());
        Rows->FieldByName(QStringLiteral("GISMT_INST"))->SetAsString(uqTrim(pick(QStringLiteral("inst"))));
        Rows->FieldByName(QStringLiteral("GISMT_VERSION"))->SetAsString(uqTrim(pick(QStringLiteral("VERSION"))));
        // The separator must stay the one AnalizeMarkResults splits by.
        Rows->FieldByName(QStringLiteral("GISMT_CHECKDATA"))->SetAsString(data.join(QStringLiteral("\r\n")));
        Rows->Post();
    }
    if (Rows->BookmarkValid(back))
        Rows->GotoBookmark(back);
    return true;
}

// Works in two passes: the checked rows are first copied into marks, then judged without moving
// through the dataset. True does not mean that the marks are in order: problems are reported
// through ResultValue, which stays empty when there are none.
bool AnalizeMarkResults(TDataSet* Rows, const QString& OnlyBarcode, QString& ResultValue, QList<TCashNotice>* Notices)
{
    ResultValue.clear();
    struct TMark
    {
        QString Code, Name;
        qint64 Goods = 0;
        TEntries Values;
    };
    QList<TMark> marks;
    TField* code = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"));
    for (int row = 0; row < Rows->RowCount(); ++row) {
        const TDataSet::TRowScope at(Rows, row);
        if (code->AsString().isEmpty() || (!OnlyBarcode.isEmpty() && code->AsString() != OnlyBarcode)
            || Rows->FieldByName(QStringLiteral("GISMT_CHECKED"))->AsInteger() == 0)
            continue;
        TMark m;
        m.Code = code->AsString();
        m.Name = Rows->FieldByName(QStringLiteral("NAME"))->AsString();
        m.Goods = Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        for (const TEntry& e : splitEntries(Rows->FieldByName(QStringLiteral("GISMT_CHECKDATA"))->AsString().split(
                 QStringLiteral("\r\n"), Qt::SkipEmptyParts)))
            m.Values.Add(e.Name.startsWith(u'.') ? e.Name.mid(1) : e.Name, e.Value);
        // Added after the stored data, so these fields only supply names the data lacks. Case does
        // not matter: "REQID" here and "reqid" in the data are one name.
        for (const char* f : {"REQID", "REQTIMESTAMP", "INST", "VERSION"}) {
            const QString v = Rows->FieldByName(QStringLiteral("GISMT_") + QLatin1String(f))->AsString();
            if (!v.isEmpty())
                m.Values.Add(QLatin1String(f), v);
        }
        marks << m;
    }
    auto flag = [](const TEntries& V, const char* Name) { return StrToBoolProtected(V.Value(QLatin1String(Name))); };
    // A flag the answer carries and that reads false.
    auto falseFlag = [](const TEntries& V, const char* Name) {
        // The Has test matters: a flag the answer leaves out must not be reported as a failed one.
        return V.Has(QLatin1String(Name)) && !StrToBoolProtected(V.Value(QLatin1String(Name)));
    };
    // Read once, so that all marks are held against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList lines;
    for (const TMark& m : marks) {
        const TEntries& v = m.Values;
        const bool offline = flag(v, "Offline"), esm = flag(v, "ESM");
        // An answer flagged Error203 is excused from the required values but still goes through
        // the problem checks below.
        if (!flag(v, "Error203")) {
            QStringList required{QStringLiteral("REQID"), QStringLiteral("REQTIMESTAMP")};
            // INST and VERSION are asked of an offline answer, unless it is flagged ESM as well.
            if (offline && !esm)
                required << QStringLiteral("INST") << QStringLiteral("VERSION");
            for (const QString& r : required) {
                if (!uqTrim(v.Value(r)).isEmpty())
                    continue;
                const QString text = (r == u"INST" || r == u"VERSION")
                                         ? QStringLiteral("В результатах запроса данных марки в оффлайн-модуле не найден параметр ")
                                               + r + QStringLiteral(", который потребуется как часть отраслевого реквизита в кассе!")
                                         : QStringLiteral("В результатах запроса данных марки не найден параметр ") + r
                                               + QStringLiteral(", который потребуется как часть отраслевого реквизита в кассе!");
                CashTell(Notices, text, ResultsHeader, 10, mtWarning);
                // The first missing value ends the evaluation: its text replaces the result, and
                // problems gathered for earlier marks are not returned.
                ResultValue = text + QStringLiteral(": ") + m.Code;
                return false;
            }
        }
        QStringList problems;
        if (flag(v, "isblocked"))
            problems << QStringLiteral("Продажа заблокирована");
        if (offline) {
            // An empty or non-numeric code converts to 0 and so counts as no error.
            const int c = v.Value(QStringLiteral("code")).trimmed().toInt();
            if (c != 0)
                problems << QStringLiteral("Ошибка проверки: ") + QString::number(c) + QStringLiteral(": ")
                                + UnquoteString(v.Value(QStringLiteral("description")));
        } else {
            if (falseFlag(v, "utilised"))
                problems << QStringLiteral("Эта марка не нанесена на упаковку");
            if (falseFlag(v, "realizable"))
                problems << QStringLiteral("Эта марка не введена в оборот");
            const QString expire = uqTrim(v.Value(QStringLiteral("expiredate")));
            const QDateTime expireAt = StrToDateTimeProtected(expire, QDateTime());
            // A date that cannot be read gives an invalid QDateTime and raises no problem.
            if (!expire.isEmpty() && expireAt.isValid() && expireAt < now)
                problems << QStringLiteral("Просрочено:  срок годности: ") + expire;
            if (falseFlag(v, "found"))
                problems << QStringLiteral("Код не найден в базе данных");
            if (falseFlag(v, "valid"))
                problems << QStringLiteral("Структура не валидная");
            if (falseFlag(v, "verified"))
                problems << QStringLiteral("Проверка крипто-подписи завершилась с ошибкой");
            // Here true is the bad value, unlike the flags above, and an absent flag is looked up
            // as an empty string.
            if (flag(v, "sold"))
                problems << QStringLiteral("Товар выведен из оборота");
            // A foreign owner counts only for goods whose group has BLOCK_NOTOWNER set. The group
            // is looked up last, after the flag has read false.
            if (falseFlag(v, "isOwner") && DM && DM->Marks().GetGISMT_GROUP(m.Goods).BLOCK_NOTOWNER)
                problems << QStringLiteral("Данная марка не принадлежит нам");
            // For example, errorcode 10 gives "Ошибка проверки: 10: КМ не найден в ГИС МТ"; 0 or
            // an unreadable number adds nothing.
            const int ec = v.Value(QStringLiteral("errorcode")).trimmed().toInt();
            if (ec != 0)
                problems << QStringLiteral("Ошибка проверки: ") + QString::number(ec) + QStringLiteral(": ")
                                + TGisMTCashUtils::GetErrorMessage(ec);
            const QString message = uqTrim(v.Value(QStringLiteral("message")));
            if (!message.isEmpty())
                problems << QStringLiteral("Ошибка: ") + message;
        }
        // The goods name stands once above its problems; a mark without problems adds no line.
        if (!problems.isEmpty())
            lines << m.Name << problems;
    }
    ResultValue = lines.join(QStringLiteral("\r\n"));
    return true;
}
