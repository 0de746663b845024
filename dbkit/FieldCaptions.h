// Russian captions of the database's columns and tables, for the places that show a column or a
// table to a user without a caption of their own: a grid column whose window gives none, an
// engine's message about a key or a column.
#ifndef DBKIT_FIELDCAPTIONS_H
#define DBKIT_FIELDCAPTIONS_H

#include <QString>

// The caption of a column by its name (letter case ignored); empty for a name the book lacks.
QString FieldCaption(const QString& FieldName);
// The database's bookkeeping columns (change serials, the writing storage and user, hashes and
// index keys, password hashes), which no list shows a user.
bool IsSystemField(const QString& FieldName);
// The caption of a table by its name (letter case ignored); empty for a name the book lacks.
QString TableCaption(const QString& TableName);

#endif // DBKIT_FIELDCAPTIONS_H
