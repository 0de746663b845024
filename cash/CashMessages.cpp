/*
 * Turns the rows of a check into a sorted list of messages and shows them in a modal window. For
 * each row the collector runs its link queries, and the message ids they give pass one filter for
 * storage and dates before a line is kept. Lines pile up in the collector across rows, so the
 * sorted list is taken after the last one. Showing builds on collecting: with no lines the window
 * is not created.
 */
#include "cash/CashMessages.h"

#include "cash/CashMessagesForm.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "platform/dataset/DataSet.h"
#include "services/NoticeHook.h"

#include <algorithm>

namespace {

// A field that the data set lacks and a field that is null both give an invalid QVariant, so the
// callers' conversions yield 0 or an empty string instead of failing.
QVariant RowValue(const TDataSet& Rows, const char* Field)
{
    const TField* f = Rows.FindField(QLatin1String(Field));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Holds the lines found so far for one storage. Duplicates are kept: a message linked both to a
// goods id and to that goods' code gives two lines for one row.
class TMessageCollector
{
public:
    TMessageCollector(TDM& Dm, qint64 Storage) : FDM(Dm), FStorage(Storage) {}

    void Row(qint64 IdGoods, const QString& Code, const QString& Name)
    {
        // Ids are compared as text because code_link is one column shared by links of every kind,
        // codes and name parts included.
        LinksOf(CashMessageLink::Goods, QString::number(IdGoods));
        if (!Code.isEmpty())
            LinksOf(CashMessageLink::Code, Code);
        const QVariantList groups = FDM.Queries().QueryValuesRows(
            // The goods' groups and every group above them: a link to a group matches the goods of
            // its child groups.
            QStringLiteral("with recursive g as (select id_goods_groups as id from goods_groups_ref where id_goods = "
                           ":id_goods union all select p.id_parent from goods_groups p join g on p.id = g.id where "
                           "p.id_parent is not null) select id from g"),
            {QStringLiteral("id_goods")}, {IdGoods});
        for (const QVariant& group : groups)
            if (group.isValid() && !VarIsNull(group))
                LinksOf(CashMessageLink::Group, QString::number(group.toLongLong()));
        // The link holds the beginning and the row the whole code: "AB123" matches a link "ab1",
        // as both sides are put in upper case. Empty links are excluded because every code starts
        // with an empty string.
        if (!Code.isEmpty())
            Take(FDM.Queries().QueryValuesRows(
                QStringLiteral("select id_cash_messages from cash_messages_links  where type_link = 2 and code_link is "
                               "not null and code_link >'' and :CODE starting upper(code_link)"),
                {QStringLiteral("CODE")}, {Code.toUpper()}));
        // CONTAINING ignores case in Firebird, so neither side needs upper(). The cast gives the
        // parameter a type and length of its own instead of those of code_link.
        if (!Name.isEmpty())
            Take(FDM.Queries().QueryValuesRows(
                QStringLiteral("select id_cash_messages from cash_messages_links where type_link = 3 and code_link is "
                               "not null and code_link > '' and cast(:CODE as varchar(1000)) containing code_link"),
                {QStringLiteral("CODE")}, {Name}));
    }

    QList<TCashMessageLine> Lines() const
    {
        QList<TCashMessageLine> lines = FLines;
        // A stable sort keeps messages of equal show_order in the order of the rows and, within a
        // row, of the link queries.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const TCashMessageLine& a, const TCashMessageLine& b) { return a.ShowOrder < b.ShowOrder; });
        return lines;
    }

private:
    void LinksOf(int Type, const QString& Code)
    {
        Take(FDM.Queries().QueryValuesRows(
            QStringLiteral("select id_cash_messages from cash_messages_links where type_link = :type_link and "
                           "code_link = :CODE_LINK"),
            {QStringLiteral("type_link"), QStringLiteral("CODE_LINK")}, {Type, Code}));
    }

    void Take(const QVariantList& Messages)
    {
        for (const QVariant& message : Messages) {
            const qint64 id = message.toLongLong();
            if (!OnStorage(id))
                continue;
            // Both dates are inclusive and a null one leaves that side open. An empty result means
            // that the message is absent or out of its dates, and it is skipped.
            const QVariantList row = FDM.Queries().QueryValues(
                QStringLiteral("select id, msg_text, show_order from cash_messages where id = :id and "
                               "(date_start is null or date_start<=current_date) and "
                               "(date_end is null or date_end >=current_date)"),
                {QStringLiteral("id")}, {id});
            if (!row.isEmpty())
                FLines.append({id, row.value(1).toString(), row.value(2).toInt()});
        }
    }

    // A message without storage links applies everywhere; with them, one must name FStorage.
    // Linked to storages 3 and 5, it passes for 5 and is dropped for 7.
    bool OnStorage(qint64 Message)
    {
        const QStringList names{QStringLiteral("ID")};
        if (FDM.Queries()
                .QueryValue(QStringLiteral("select count(*) from cash_messages_links where id_cash_messages = :ID and "
                                           "type_link = 5"),
                            names, {Message})
                .toLongLong() == 0)
            return true;
        return FDM.Queries()
                   .QueryValue(QStringLiteral("select count(*) from cash_messages_links where id_cash_messages = :ID "
                                              "and type_link = 5 and CODE_LINK = :CODE"),
                               {QStringLiteral("ID"), QStringLiteral("CODE")}, {Message, QString::number(FStorage)})
                   .toLongLong() != 0;
    }

    TDM& FDM;
    qint64 FStorage;
    QList<TCashMessageLine> FLines;
};

} // namespace

QList<TCashMessageLine> CollectCashMessages(TDM& Dm, TDataSet& Rows, qint64 Storage)
{
    TMessageCollector collector(Dm, Storage);
    const TControlsOff off(&Rows);
    for (int row = 0; row < Rows.RowCount(); ++row) {
        // RowValue reads the current row and takes no index, so the scope must be in force while
        // the three fields are read.
        const TDataSet::TRowScope scope(&Rows, row);
        collector.Row(RowValue(Rows, "ID_GOODS").toLongLong(), RowValue(Rows, "CODE").toString(),
                      RowValue(Rows, "NAME").toString());
    }
    return collector.Lines();
}

int ShowCashMessages(TDM& Dm, TDataSet& Rows, bool NeedModalResult, qint64 Storage, QWidget* Owner)
{
    const QList<TCashMessageLine> lines = CollectCashMessages(Dm, Rows, Storage);
    if (lines.isEmpty()) {
        if (!NeedModalResult)
            ShowNotice(QStringLiteral("Нет уведомлений по данному набору товаров"), QStringLiteral(" "), -1, nkCustom);
        return 0;
    }
    // The window lives on the stack, so its destructor stores the font before this function
    // returns to its caller.
    TGetCashMessagesForm form(NeedModalResult, Owner);
    form.SetMessages(lines);
    return ShowModal(&form);
}
