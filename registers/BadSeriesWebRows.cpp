// The regulator's search: its address and its answer workbook turned into preliminary rows.
#include "registers/BadSeriesWeb.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesSources.h"

bool TBadSeriesWebCriteria::IsEmpty() const
{
    return Letter.isEmpty() && DateFrom.isNull() && DateTo.isNull() && Seria.isEmpty() && Name.isEmpty()
           && Producer.isEmpty() && Country.isEmpty();
}

// Each given criterion brings its own leading "&", so the order and number of them do not matter.
// With just an end date of 5 March 2024 the address ends in "lssearch?&let_to=05.03.2024&xls=1".
// Texts pass through URLString because they may hold blanks and Cyrillic letters; the dates are
// digits and dots and go in as they are.
QString BadSeriesWebUrl(const QString& Host, const TBadSeriesWebCriteria& Criteria)
{
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    QString url = QStringLiteral("https://") + Host + QStringLiteral("/services/lssearch?");
    if (!Criteria.Letter.isEmpty())
        url += QStringLiteral("&let_num=") + URLString(Criteria.Letter);
    if (!Criteria.DateFrom.isNull())
        url += QStringLiteral("&let_from=") + Criteria.DateFrom.toString(dateFormat);
    if (!Criteria.DateTo.isNull())
        url += QStringLiteral("&let_to=") + Criteria.DateTo.toString(dateFormat);
    if (!Criteria.Seria.isEmpty())
        url += QStringLiteral("&series=") + URLString(Criteria.Seria);
    if (!Criteria.Name.isEmpty())
        url += QStringLiteral("&tn=") + URLString(Criteria.Name);
    return url + QStringLiteral("&xls=1");
}

namespace {

// The text from the first occurrence of Mark to the end cut off, the rest trimmed.
QString WebCutFrom(const QString& Value, const QString& Mark)
{
    // Without the mark the value comes back unchanged, not even trimmed.
    const qsizetype at = Value.indexOf(Mark);
    return at < 0 ? Value : Value.left(at).trimmed();
}

QString WebFieldText(TDataSet* DS, const QString& Name)
{
    const TField* f = DS->FieldByName(Name);
    return f->IsNull() ? QString() : f->AsString();
}

// The first of Names that the workbook has; empty when none.
QString WebFirstField(TDataSet* DS, std::initializer_list<const char*> Names)
{
    // The order of the names is their priority: when the workbook has several of them, the
    // earliest in the list wins.
    for (const char* name : Names)
        if (DS->FindField(QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    return QString();
}

} // namespace

QString NormalizeBadSeriesWebSeria(const QString& Item)
{
    // Upper-casing comes first because the marks below are compared in capitals. " ан. № 12а от
    // 05.03.2020" becomes "АН. № 12А ОТ 05.03.2020", loses "АН.", is cut to "№ 12А" and ends as
    // "12А".
    QString s = Item.trimmed().toUpper();
    if (s.startsWith(QStringLiteral("АН.")))
        s = s.mid(3).trimmed();
    else if (s.startsWith(QStringLiteral("АНАЛИЗ")))
        s = s.mid(6).trimmed();
    // The blanks around the mark keep the letters "ОТ" inside a series from cutting it.
    s = WebCutFrom(s, QStringLiteral(" ОТ "));
    s = WebCutFrom(s, QStringLiteral(" ИЗГ."));
    s = WebCutFrom(s, QStringLiteral(" ИЗГ "));
    // Done after the prefixes, since "№" often stands behind "АН." and would not be at the start
    // before.
    if (s.startsWith(QStringLiteral("№")))
        s = s.mid(1).trimmed();
    return s;
}

TBadSeriesWebLetter SplitBadSeriesWebLetter(const QString& Text)
{
    qsizetype start = 0;
    // 0x2116 is "№". Blanks and signs are skipped in any mix, so "№ № 5" also starts at "5".
    while (start < Text.size() && (Text.at(start) == QLatin1Char(' ') || Text.at(start) == QChar(0x2116)))
        ++start;
    const QString text = Text.mid(start);
    // The first " от " divides number and date: "№ 01И-12/20 от 05.03.2020" gives the number
    // "01И-12/20" and the date text "05.03.2020". Without it the whole rest is the number and the
    // date stays null.
    const qsizetype at = text.indexOf(QStringLiteral(" от "));
    if (at < 0)
        return {text, QDate()};
    TBadSeriesWebLetter result{text.left(at).trimmed(), QDate()};
    // 4 is the length of " от " with both its blanks.
    const QString date = text.mid(at + 4).trimmed();
    if (!date.isEmpty()) {
        result.Date = StrToDateProtected(date, QDate());
    }
    return result;
}

bool FillBadSeriesFromWebWorkbook(TClientDataSet* Table, TDataSet* Workbook, IProgress* Wait)
{
    // The site's column headings vary, so the name and producer columns are looked up once before
    // the loop under their known headings.
    const QString nameField = WebFirstField(Workbook, {"ТН", "Торговое наименование"});
    const QString producerField = WebFirstField(
        Workbook, {"Производитель", "Производитель (выпускающий контроль качества)", "Производитель _выпускающий конт"});
    // Prepares the table before the first row is read, so an answer without rows still leaves a
    // table for the caller to check.
    InitBadSeriesReadTable(Table);
    if (Wait) {
        Wait->setMax(Workbook->RecordCount());
        Wait->setPosition(0);
    }
    qint64 position = 0;
    for (Workbook->First(); !Workbook->Eof(); Workbook->Next()) {
        // Tested inside the loop: a workbook without rows gives an empty result instead of this
        // error.
        if (producerField.isEmpty())
            throw Exception(QStringLiteral("Не найдено поле с именем производителя в справочнике забракованных серий"));
        const QString cell = WebFieldText(Workbook, QStringLiteral("Серия"));
        // Each comma-separated series gets its own row, so "A1, A2" gives two. An empty cell
        // splits into one empty item, and the medicine still gets a row, with an empty series.
        const QStringList items = cell.split(QLatin1Char(','));
        const TBadSeriesWebLetter letter = SplitBadSeriesWebLetter(WebFieldText(Workbook, QStringLiteral("Информационное письмо")));
        QString param = WebFieldText(Workbook, QStringLiteral("Тип"));
        const QString status = WebFieldText(Workbook, QStringLiteral("Статус ЛС"));
        // Type and status share one field, as "type / status"; an empty status adds no slash.
        if (!status.isEmpty())
            param += QStringLiteral(" / ") + status;
        const QString name = WebFieldText(Workbook, nameField.isEmpty() ? QStringLiteral("ТН") : nameField);
        const QString form = WebFieldText(Workbook, QStringLiteral("Упаковка"));
        const QString producer = WebFieldText(Workbook, producerField);
        const QString country = WebFieldText(Workbook, QStringLiteral("Страна"));
        for (const QString& item : items) {
            Table->Append();
            Table->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
            Table->FieldByName(QStringLiteral("FORM"))->SetAsString(form);
            Table->FieldByName(QStringLiteral("PRODUCERNAME"))->SetAsString(producer);
            Table->FieldByName(QStringLiteral("COUNTRYNAME"))->SetAsString(country);
            Table->FieldByName(QStringLiteral("MESS"))->SetAsString(letter.Number);
            // A letter without a readable date leaves the field unset rather than storing an
            // invalid one.
            if (letter.Date.isValid())
                Table->FieldByName(QStringLiteral("DATELETTER"))->SetAsDateTime(letter.Date.startOfDay());
            Table->FieldByName(QStringLiteral("PARAMNAME"))->SetAsString(param);
            Table->FieldByName(QStringLiteral("SERIA"))->SetAsString(NormalizeBadSeriesWebSeria(item));
            // Rows from the same cell share its full original text, which shows what the
            // normalized series was taken from.
            Table->FieldByName(QStringLiteral("SERIA_ORIGINAL"))->SetAsString(cell);
            // Marks rows whose cell held several series; a cell with a single series leaves the
            // field unset.
            if (items.size() > 1)
                Table->FieldByName(QStringLiteral("DUBLICATE"))->SetAsInteger(1);
            Table->Post();
        }
        if (Wait)
            Wait->setPosition(++position);
        // Lets the window handle its events, such as a click on stop, before the request is
        // tested. The test stands after the inner loop, so the series of one cell are never stored
        // in part.
        ApplicationProcessMessages();
        if (Wait && Wait->stopRequested())
            return true;
    }
    return false;
}
