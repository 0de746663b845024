// The default columns of the card file's grid, with one column per goods-group category.
#ifndef JOURNALS_CARDSCOLUMNS_H
#define JOURNALS_CARDSCOLUMNS_H

#include <QList>
#include <QPair>
#include <QString>

class TkmDBGrid;

// Adds the columns in their default order; the categories (id, name) follow "Группы|Кодовые".
void AddCardsColumns(TkmDBGrid* Grid, const QList<QPair<qint64, QString>>& GroupCategories);

#endif // JOURNALS_CARDSCOLUMNS_H
