/*
 * Builds the SQL text of a reference list from plain strings. Standard filter names become
 * bracketed conditions, the search text becomes a LIKE pattern with its matching condition, and
 * RefPrepareSelect merges macro texts, the WHERE clause and the sort into the final select. The
 * functions keep no state between calls apart from constant tables built on first use.
 * RefPrepareSelect is written so that its own result can be fed to it again: a condition it added
 * as a block is found and replaced the next time.
 */
#include "refbooks/r7RefQueryUnit.h"

#include "core/kmStringUtilsWords.h"
#include "dbkit/FbSelectParser.h"
#include "dbkit/kmDBDataSet.h"

namespace r7RefQueryUnit {
namespace {

// Names are compared without case and the first match wins; a missing macro gives an empty string.
QString macroText(const QList<QPair<QString, QString>>& macros, const QString& name)
{
    for (const auto& m : macros) {
        if (m.first.compare(name, Qt::CaseInsensitive) == 0)
            return m.second;
    }
    return QString();
}

} // namespace
} // namespace r7RefQueryUnit

const QList<TRefStandardFilter>& RefStandardFilters()
{
    // The table is built once and lives until the program ends, so pointers from
    // FindRefStandardFilter stay valid. Names that look alike test different columns:
    // FilterIsDISABLED uses [ISDISABLED], FilterDISABLED uses [DISABLED], and the ENABLED items
    // use the opposite flag for the same captions.
    static const QList<TRefStandardFilter> filters = {
        {"FilterIsBAD", "Отфильтровать не прошедшие ОТК", "[ISBAD]=1"},
        {"FilterIsBAD_COMMENT", "Отфильтровать отмененные ОТК",
         "[ISBAD]=0 and [ISBAD_COMMENT] is not null and substring([ISBAD_COMMENT] from 1 for 200)>''"},
        {"FilterIsMISSED", "Отфильтровать пропущенные", "[ISMISSED]=1"},
        {"FilterIsNOCODE", "Отфильтровать несогласованные", "[tarvel_id] is null"},
        {"FilterIsCHANGED", "Отфильтровать измененные наименования", "[ISCHANGED]=1"},
        {"FilterIsCHANGED_GROUP", "Отфильтровать измененные коды групп", "[ISCHANGED_GROUP]=1"},
        {"FilterIsCHANGED_FORMPOS", "Отфильтровать измененные позиции формы", "[ISCHANGED_FORMPOS]=1"},
        {"FilterIsDISABLED", "Отфильтровать отключенные", "[ISDISABLED]=1"},
        {"FilterIsDISABLEDNOT", "Отфильтровать активные", "[ISDISABLED]=0"},
        {"FilterDISABLED", "Отфильтровать отключенные", "[DISABLED]=1"},
        {"FilterDISABLEDNOT", "Отфильтровать активные", "[DISABLED]=0"},
        {"FilterIsENABLED", "Отфильтровать активные", "[ISENABLED]=1"},
        {"FilterIsENABLEDNOT", "Отфильтровать отключенные", "[ISENABLED]=0"},
        {"FilterENABLED", "Отфильтровать активные", "[ENABLED]=1"},
        {"FilterENABLEDNOT", "Отфильтровать отключенные", "[ENABLED]=0"},
        {"FilterIsStorage", "Внутренние предприятия (склад,маг,Аптека)", "[IS_STORAGE]=1"},
        {"FilterIsParentOrg", "Наши головные предприятия",
         "[IS_STORAGE]=1 and nullif([ID_PARENT_ORG],[ID]) is null  and [id] in (select distinct id_parent_org from orgs "
         "where id_parent_org is not null)"},
        {"FilterIsDivision", "Зал/Отдел", "[IS_DIVISION]=1"},
        {"FilterIsPerformer", "Исполнители", "[IS_PERFORMER]=1"},
        {"FilterIsCurator", "Кураторы", "[IS_CURATOR]=1"},
        {"FilterIsInOrgs", "Поставщики", "[IS_IN_ORGS]=1"},
        {"FilterIsInOrgsOrStorage", "Поставщики,Склады", "([IS_STORAGE]=1 or [IS_IN_ORGS]=1)"},
        {"FilterIsOrgs", "Поставщики, покупатели", "([IS_OUT_ORGS]=1 or [IS_IN_ORGS]=1)"},
        {"FilterIsOutOrgs", "Покупатели", "[IS_OUT_ORGS]=1"},
        {"FilterIsConsign", "Грузополучатели /-отправители", "[IS_CONSIGN]=1"},
        {"FilterIsOutOrgsOrStorage", "Покупатели,Склады", "([IS_STORAGE]=1 or [IS_OUT_ORGS]=1)"},
        {"FilterIsCashClient", "Клиенты розничной дисконтной программы", "[IS_CASH_CLIENT]=1"},
        {"FilterIsAgent", "Менеджеры/Торговые агенты", "[IS_AGENT]=1"},
        {"FilterIsSourceFinance", "Источники финансирования", "[IS_SOURCE_FINANCE]=1"},
        {"FilterIsInDocReason", "Приходные документы", "[IS_IN]=1"},
        {"FilterIsOutDocReason", "Расходные документы", "[IS_OUT]=1"},
        {"FilterIsPayDocReason", "Формы оплаты", "[IS_PAY]=1"},
        {"FilterIsCashReason", "Чеки ТЗ", "[IS_CASH_REASON]=1"},
        {"FilterIsLiveNeed", "Жизненно важные", "[ISLIVENEED]=1"},
        {"FilterIsLiveNeedNot", "Не жизненно важные", "[ISLIVENEED]=0"},
        {"FilterIsRecepted", "Рецептурные", "[ISRECEPTED]=1"},
        {"FilterIsReceptedNot", "Не рецептурные", "[ISRECEPTED]=0"},
        {"FilterIsNarcotic", "Наркотические", "[ISNARCOTIC]=1"},
        {"FilterIsNarcoticNot", "Не наркотические", "[ISNARCOTIC]=0"},
        {"FilterIsFloatBarcode", "Весовые", "[ISFLOATBARCODE]=1"},
        {"FilterIsFloatBarcodeNot", "Не весовые", "[ISFLOATBARCODE]=0"},
        {"FilterIsPersonal", "Персональные", "[IS_PERSONAL]=1"},
        {"FilterIsPersonalNot", "Общие", "[IS_PERSONAL]=0"},
        {"FilterIsTransfer", "Перебросы", "[INVOICE_TYPE]=1"},
        {"FilterIsReturn", "Возвраты", "[INVOICE_TYPE]=2"},
    };
    return filters;
}

const TRefStandardFilter* FindRefStandardFilter(const QString& Name)
{
    for (const TRefStandardFilter& f : RefStandardFilters()) {
        // This comparison respects case, unlike the one in RefFilterSynonym.
        if (f.Name == Name)
            return &f;
    }
    return nullptr;
}

QString RefFilterSynonym(const QString& Name)
{
    // The replacement is a single step; its result is not looked up again.
    static const QList<QPair<QString, QString>> synonyms = {
        {"FilterIsSupplier", "FilterIsInOrgs"},     {"FilterDisabled", "FilterIsDisabled"},
        {"FilterDisabledNot", "FilterIsDisabledNot"}, {"FilterEnabled", "FilterIsEnabled"},
        {"FilterEnabledNot", "FilterIsEnabledNot"},
    };
    for (const auto& s : synonyms) {
        if (s.first.compare(Name, Qt::CaseInsensitive) == 0)
            return s.second;
    }
    return Name;
}

QString RefFilterConditions(const QStringList& CheckedNames)
{
    // FilterIsBAD and FilterIsAgent give "([ISBAD]=1) and ([IS_AGENT]=1)". The parentheses keep
    // each condition whole whatever operators it contains. An unknown name adds nothing, a
    // repeated name repeats its condition, and an empty list gives an empty string.
    QStringList parts;
    for (const QString& name : CheckedNames) {
        for (const TRefStandardFilter& f : RefStandardFilters()) {
            if (f.Name == name)
                parts << u'(' + f.Condition + u')';
        }
    }
    return parts.join(QStringLiteral(" and "));
}

QString RefSubTextPattern(const QString& Text)
{
    if (Text.isEmpty())
        return QString();
    // Upper case is needed because RefSubTextMacro compares with upper() of the field. The text
    // "as pirin" becomes "%AS%PIRIN%", which finds both parts in that order with anything between
    // them.
    QString pattern = Text.toUpper();
    pattern.replace(u' ', u'%');
    return EncloseStr(pattern, u'%', u'%');
}

QString RefSubTextMacro(const QString& SearchField)
{
    // The value is left to the parameter :sub_text, so the search text never becomes part of the
    // SQL. SearchField is inserted as it stands and has to be a valid SQL expression.
    return QStringLiteral(" upper(") + SearchField + QStringLiteral(") ") + QStringLiteral(" like ") + QStringLiteral(" :sub_text");
}

// Works on a copy of the select in two stages: the macros one by one in their given order, then
// either the single-record condition or the sort. Each step reads the text left by the step before
// it, so conditions added for several macros pile up in the same WHERE clause.
QString RefPrepareSelect(const TRefPrepareInput& Input)
{
    QString sql = Input.SQL;
    for (const auto& [name, value] : Input.Macros) {
        if (SQLMacroBlockExists(sql, name)) {
            const QString text = value.isEmpty() ? QStringLiteral("true") : value;
            // A block that already holds the wanted text is left untouched.
            if (GetSQLMacroBlock(sql, name) != text)
                sql = SetSQLMacroBlock(sql, name, text);
        } else if (!Input.SingleRecord && !value.trimmed().isEmpty()) {
            QString where = FbGetMainWhereClause(sql);
            if (!where.isEmpty()) {
                where = u'(' + where + u')';
                // A macro text may bring its own leading "and"; then just a blank is put before
                // the block.
                if (!value.trimmed().startsWith(QStringLiteral("and"), Qt::CaseInsensitive))
                    where += QStringLiteral(" and ");
                else
                    where += u' ';
            }
            where += QStringLiteral("/*") + name + QStringLiteral("*/") + value + QStringLiteral("/**/");
            sql = FbSetMainWhereClause(sql, where);
        }
    }
    if (Input.SingleRecord) {
        // Replacing the whole clause drops the list's other conditions, so the record is looked up
        // by its ID condition alone. Macro blocks outside the main WHERE clause keep the texts set
        // above. The sort is skipped in this mode.
        sql = FbSetMainWhereClause(sql,
                                   QStringLiteral("/*P_ID_CURRENT*/")
                                       + r7RefQueryUnit::macroText(Input.Macros, QStringLiteral("P_ID_CURRENT"))
                                       + QStringLiteral("/**/"));
    } else if (!Input.OrderExpression.isEmpty()) {
        sql = FbSetOrderClause(sql, Input.OrderExpression);
    }
    // The clause setters leave a blank behind; trimmed, the text stays the same from fill to fill.
    return sql.trimmed();
}
