// The kinds of outside names matched to the system's codes, each bound to a book and to its
// glossary table <TABLE>_glossary.
#ifndef REFBOOKS_R7GLOSSARYUTILS_H
#define REFBOOKS_R7GLOSSARYUTILS_H

#include "refbooks/kmRefElementUnit.h"

#include <QString>
#include <QVariant>

class TDM;

enum TGlossaryTypes { gtGoods, gtProducer, gtCertif, gtCertifAnalize, gtOrg, gtCountry };

// 0..5 give the kind of that number; any other number gives gtGoods.
TGlossaryTypes IntToGlossaryType(int Value);
// "GOODS", "PRODUCERS", "CERTIFIERS" (both certifier kinds), "ORGS", "COUNTRIES".
QString GetGlossaryTableName(TGlossaryTypes Kind);
// The table name + "_glossary".
QString GetGlossaryName(TGlossaryTypes Kind);
// "id_" + the table name.
QString GetGlossaryIDFieldName(TGlossaryTypes Kind);
// The element class of the kind's book.
TkmRefElementClass GetGlossaryElementClass(TGlossaryTypes Kind);

// The name of the book's record RecordID; empty when there is none.
QString GlossaryRecordName(TDM& Dm, TGlossaryTypes Kind, qint64 RecordID);
// Deletes the entry EntryID of the name for the record RecordID alone: the same outside name may
// lead to other records as well.
void DeleteGlossaryEntry(TDM& Dm, TGlossaryTypes Kind, const QVariant& Name, qint64 RecordID, const QVariant& EntryID);

#endif // REFBOOKS_R7GLOSSARYUTILS_H
