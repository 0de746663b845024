/*
 * Builds the register's search and detail addresses and cuts the answered HTML into rows by plain
 * text search, without an HTML parser. ParseSearchPage turns one page of results into rows, the ID
 * of such a row goes into DetailUrl, and ParseDetailPage reads the page found there. The helpers
 * move strictly forward: those for the search page advance a position, those for the detail page
 * cut off the text they have read. Nothing is kept between calls, and results are appended to the
 * caller's lists.
 */
#include "registers/StateRegisterParser.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "core/kmStringUtilsWords.h"

namespace StateRegister {

namespace stateRegisterParser {
namespace {

// The markers are compared character by character, case and spaces included. The span markers stop
// before the tag's ">", so spanText can step over further attributes; kResultRow ends with the
// escaped apostrophe that opens the ID.
const QString kErrorSpan = QStringLiteral("<span id=\"ctl00_plate_lerr\"");
const QString kCountSpan = QStringLiteral("<span id=\"ctl00_plate_lrecn\" ");
const QString kResultRow = QStringLiteral("<tr class=\"hi_sys poi\" onclick=\"det(&#39;");
const QString kProducersTable = QStringLiteral("id=\"ctl00_plate_gr_mnf\"");
const QString kFormsTable = QStringLiteral("ctl00_plate_drugforms");
const QString kGrlsTdEnd = QStringLiteral("</td>");

// The text of a span from its marker: between the next ">" and "</span>"; empty when missing.
QString spanText(const QString& html, qsizetype marker)
{
    const qsizetype gt = html.indexOf(u'>', marker);
    if (gt < 0)
        return {};
    const qsizetype end = html.indexOf(QStringLiteral("</span>"), gt);
    return end < 0 ? QString() : html.mid(gt + 1, end - gt - 1);
}

// A cell after p ("<td", then ">") or a plain cell ("<td>"); false when a marker is missing.
// p moves to the end of the cell's "</td>".
bool cellAfter(const QString& html, qsizetype& p, QString& text, bool plain)
{
    // The plain form looks for the literal "<td>" and so passes over cells that carry attributes;
    // the other form takes the next "<td" whatever follows it. Changing the flag for one column
    // would shift all columns read after it.
    qsizetype start;
    if (plain) {
        const qsizetype td = html.indexOf(QStringLiteral("<td>"), p);
        if (td < 0)
            return false;
        start = td + 4;
    } else {
        const qsizetype td = html.indexOf(QStringLiteral("<td"), p);
        if (td < 0)
            return false;
        const qsizetype gt = html.indexOf(u'>', td);
        if (gt < 0)
            return false;
        start = gt + 1;
    }
    const qsizetype end = html.indexOf(kGrlsTdEnd, start);
    if (end < 0)
        return false;
    // Both outputs are set only after the closing tag was found, so a failed call leaves p and
    // text as they were.
    text = html.mid(start, end - start);
    p = end + kGrlsTdEnd.size();
    return true;
}

QDate cellDate(const QString& text)
{
    // An empty cell or a lone "&nbsp;" gives an invalid date, which ParseSearchPage takes as "no
    // end date" and keeps the row.
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("&nbsp;"))
        return {};
    return StrToDateProtected(t, QDate());
}

// Reads one row after the marker found at m; false when a marker is missing.
bool parseRow(const QString& html, qsizetype m, TGrlsRow& r, qsizetype& next)
{
    // The marker ends where the ID begins: from "det(&#39;abc&#39;" the ID read is "abc".
    qsizetype p = m + kResultRow.size();
    const qsizetype idEnd = html.indexOf(QStringLiteral("&#39;"), p);
    if (idEnd < 0)
        return false;
    r.ID = html.mid(p, idEnd - p);
    p = html.indexOf(QStringLiteral("<td"), idEnd);
    if (p < 0)
        return false;
    // One step into the first "<td" makes the next search miss it, so the row's first cell is
    // skipped and NAME comes from a later one.
    ++p;
    QString t;
    if (!cellAfter(html, p, t, true))
        return false;
    r.NAME = DecodeXHtml(t);
    if (!cellAfter(html, p, t, true))
        return false;
    r.MNN = DecodeXHtml(t);
    if (!cellAfter(html, p, t, false))
        return false;
    t = t.trimmed();
    if (t.endsWith(u';'))
        t.chop(1);
    r.FORM = DecodeXHtml(t);
    if (!cellAfter(html, p, t, true))
        return false;
    r.NAME_OWNER = DecodeXHtml(t);
    if (!cellAfter(html, p, t, false))
        return false;
    r.NAME_COUNTRY = DecodeXHtml(t);
    if (!cellAfter(html, p, t, true))
        return false;
    r.REG_NUMBER = t;
    // The order of the pointers is the order of the last three columns: registration, end, renewal
    // field DATE_NEW.
    QDate* dates[] = {&r.DATE_REGISTRY, &r.DATE_END, &r.DATE_NEW};
    for (QDate* d : dates) {
        if (!cellAfter(html, p, t, false))
            return false;
        *d = cellDate(t);
    }
    // The position after the last cell is handed back, so the caller's next marker search cannot
    // find this row again.
    next = p;
    return true;
}

// One cell of a detail table: "<td", ">" and "</td>"; codes for the last two. Returns 0, -1 when
// there is no "<td", or the code.
int detailCell(QString& text, QString& value, int gtCode, int endCode)
{
    // Takes the first cell off the front of text, so repeated calls walk along the table. On -1 or
    // a code, text and value stay unchanged. The caller supplies the codes because the same miss
    // has a different number in each column.
    const qsizetype td = text.indexOf(QStringLiteral("<td"));
    if (td < 0)
        return -1;
    const qsizetype gt = text.indexOf(u'>', td);
    if (gt < 0)
        return gtCode;
    const qsizetype end = text.indexOf(kGrlsTdEnd, gt);
    if (end < 0)
        return endCode;
    value = DecodeXHtml(text.mid(gt + 1, end - gt - 1).trimmed());
    text = text.mid(end + kGrlsTdEnd.size());
    return 0;
}

// The text from a marker to the next "</table>".
int tableText(const QString& html, const QString& marker, int markerCode, int endCode, QString& text)
{
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return markerCode;
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), start);
    if (end < 0)
        return endCode;
    text = html.mid(start, end - start);
    return 0;
}

// Each pass reads two cells, form and dosage, and then a "<ul>" of packages. Every "<li>" becomes
// a row of its own with form and dosage repeated: one form with three items gives three packages,
// and an empty list gives none.
int parseForms(const QString& html, QList<TGrlsPackage>& packages)
{
    QString text;
    if (const int code = tableText(html, kFormsTable, 1, 2, text))
        return code;
    while (text.contains(QStringLiteral("<td"))) {
        QString form, doze;
        // The loop condition has just found a "<td", so -1 cannot come back here; for the second
        // cell it can, and becomes code 6.
        int code = detailCell(text, form, 4, 5);
        if (code > 0)
            return code;
        code = detailCell(text, doze, 7, 8);
        if (code < 0)
            return 6;
        if (code > 0)
            return code;
        const qsizetype ul = text.indexOf(QStringLiteral("<ul>"));
        if (ul < 0)
            return 9;
        const qsizetype ulEnd = text.indexOf(QStringLiteral("</ul>"), ul);
        if (ulEnd < 0)
            return 10;
        QString list = text.mid(ul + 4, ulEnd - ul - 4);
        text = text.mid(ulEnd + 5);
        for (qsizetype li = list.indexOf(QStringLiteral("<li>")); li >= 0; li = list.indexOf(QStringLiteral("<li>"))) {
            const qsizetype liEnd = list.indexOf(QStringLiteral("</li>"), li);
            if (liEnd < 0)
                return 11;
            packages.append({form, doze, DecodeXHtml(list.mid(li + 4, liEnd - li - 4).trimmed())});
            list = list.mid(liEnd + 5);
        }
    }
    return 0;
}

// Each pass drops one leading cell and reads four into a producer. A row broken off midway is
// still appended with the cells it has, whether the table simply ends (0) or a tag is unclosed
// (its code).
int parseProducers(const QString& html, QList<TGrlsProducer>& producers)
{
    QString text;
    if (const int code = tableText(html, kProducersTable, 12, 13, text))
        return code;
    while (text.contains(QStringLiteral("<td"))) {
        QString skipped;
        if (const int code = detailCell(text, skipped, 14, 15); code > 0)
            return code;
        if (!text.contains(QStringLiteral("<td")))
            break;
        TGrlsProducer row;
        QString* cells[] = {&row.ProducerType, &row.Name, &row.Address, &row.Country};
        int n = 0;
        for (QString* cell : cells) {
            // The codes go up in pairs per column: n = 0 gives 16 and 17, n = 3 gives 22 and 23,
            // the highest ParseDetailPage returns.
            const int code = detailCell(text, *cell, 16 + 2 * n, 17 + 2 * n);
            ++n;
            if (code > 0) {
                producers.append(row);
                return code;
            }
            if (code < 0) {
                // Later cells missing: the row as far as it was filled, and the end.
                producers.append(row);
                return 0;
            }
        }
        producers.append(row);
    }
    return 0;
}

} // namespace
} // namespace stateRegisterParser

QString SearchUrl(const QString& Host, const QStringList& Boxes, int PageNum)
{
    bool any = false;
    for (const QString& b : Boxes)
        any = any || !b.trimmed().isEmpty();
    if (!any)
        return {};
    QString url = QStringLiteral("http://") + Host
                  + QStringLiteral("/GRLS.aspx?RegNumber=:P_REGNUMBER&MnnR=:P_MNNR&lf=:P_LF&TradeNmR=:P_TRADENMR&"
                                   "OwnerName=:P_OWNERNAME&MnfOrg=:P_MNFORG&MnfOrgCountry=:P_MNFORGCOUNTRY&isfs=0&"
                                   "isND=-1&regtype=&pageSize=10&order=TradeName&orderType=asc&pageNum=:P_NUM");
    // The order follows Boxes, not the address, where the dosage form stands before the trade
    // name. Reordering this array would put texts into the wrong parameters.
    static const char* placeholders[] = {":P_REGNUMBER", ":P_MNNR", ":P_TRADENMR", ":P_LF",
                                         ":P_OWNERNAME", ":P_MNFORG", ":P_MNFORGCOUNTRY"};
    for (int i = 0; i < 7; ++i) {
        const QString ph = QString::fromLatin1(placeholders[i]);
        // Only the first occurrence is replaced. ":P_MNFORG" is also the beginning of
        // ":P_MNFORGCOUNTRY", and replacing all would spoil the country's placeholder; it works
        // because the producer stands first in the address. A list shorter than seven gives empty
        // values.
        const qsizetype at = url.indexOf(ph);
        if (at >= 0)
            url.replace(at, ph.size(), URLString(Boxes.value(i).trimmed()));
    }
    if (PageNum > 0)
        url.replace(QStringLiteral(":P_NUM"), QString::number(PageNum));
    return url;
}

QString DetailUrl(const QString& Host, const QString& ID)
{
    return QStringLiteral("http://") + Host + QStringLiteral("/Grls_View_v2.aspx?routingGuid=") + URLString(ID)
           + QStringLiteral("&t=");
}

TGrlsPage ParseSearchPage(const QString& Html, bool FirstPage, bool OnlyEnabled, const QDate& Today, QList<TGrlsRow>& Rows)
{
    TGrlsPage page;
    // The error span is looked for before the count span, so its text wins when a page holds both.
    if (const qsizetype err = Html.indexOf(stateRegisterParser::kErrorSpan); err >= 0) {
        page.InfoResult = stateRegisterParser::spanText(Html, err);
        page.InfoResultHeader = QStringLiteral("Получен результат с ответом:");
        page.End = true;
        return page;
    }
    const qsizetype count = Html.indexOf(stateRegisterParser::kCountSpan);
    if (count < 0) {
        page.UnknownResult = true;
        page.End = true;
        return page;
    }
    if (FirstPage) {
        const QString span = stateRegisterParser::spanText(Html, count);
        if (!span.contains(QStringLiteral("Найдено:"))) {
            page.InfoResult = span;
            page.InfoResultHeader = QStringLiteral("Получен результат с нераспознанным ответом:");
            page.UnknownResult = true;
            page.End = true;
            return page;
        }
        bool ok = false;
        // "Найдено:" is 8 characters long, so "Найдено: 25" leaves " 25" and gives 25. The label
        // must open the span: with text before it the number does not parse, and the search ends
        // with the warning, as it does for a count of zero.
        page.Total = span.mid(8).trimmed().toInt(&ok);
        if (!ok || page.Total <= 0) {
            page.Total = 0;
            page.WarningResult = QStringLiteral("Не найдено количество строк в строке: ") + span;
            page.UnknownResult = true;
            page.End = true;
            return page;
        }
    }
    qsizetype p = 0;
    for (qsizetype m = Html.indexOf(stateRegisterParser::kResultRow, p); m >= 0;
         m = Html.indexOf(stateRegisterParser::kResultRow, p)) {
        TGrlsRow row;
        qsizetype next = 0;
        // A row with a missing marker ends the page without a flag and is not stored; RowsRead
        // then tells how many whole rows came before it.
        if (!stateRegisterParser::parseRow(Html, m, row, next))
            break;
        // Counted before the filter, so rows left out by OnlyEnabled still count as read. A
        // registration that ends today is kept, since only an earlier date is dropped.
        ++page.RowsRead;
        if (!(OnlyEnabled && row.DATE_END.isValid() && row.DATE_END < Today))
            Rows.append(row);
        p = next;
    }
    return page;
}

int ParseDetailPage(const QString& Html, QList<TGrlsPackage>& Packages, QList<TGrlsProducer>& Producers)
{
    // Producers are read only after the forms were understood; a code from 1 to 11 means that the
    // producers table was not looked at.
    if (const int code = stateRegisterParser::parseForms(Html, Packages))
        return code;
    return stateRegisterParser::parseProducers(Html, Producers);
}

} // namespace StateRegister
