/*
 * Marks a card by inserting its id into cards_checked and unmarks it by deleting that row.
 */
#include "journals/CardsChecked.h"

#include "datamodule/DBMainUnit.h"

void SetCardChecked(TDM& Dm, qint64 Card, bool Checked)
{
    if (Checked)
        Dm.ExecSQL(QStringLiteral("insert into cards_checked (id) values (:ID)"), {QStringLiteral("ID")}, {Card});
    else
        Dm.ExecSQL(QStringLiteral("delete from  cards_checked where id =:ID"), {QStringLiteral("ID")}, {Card});
}
