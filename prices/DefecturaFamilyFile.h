// The family's defectura files: a client-dataset file in the XML data-packet form, alone or in a
// zip, copied into the defectura's fields. Also the defectura's own field list. Needs only the
// core and the datasets, so the fuzz target builds it alone.
#ifndef PRICES_DEFECTURAFAMILYFILE_H
#define PRICES_DEFECTURAFAMILYFILE_H

#include <QString>

class IProgress;
class TDataSet;
class TFieldDefs;

// A new defectura's fields, in order.
void DefineExtDefectFields(TFieldDefs& Defs);

// Replaces the rows of Defect (open, with the defectura's fields) by the file's rows with kol not
// 0. A zip is extracted into a new folder under TempFolder, removed afterwards. Throws with the
// message to show; a file missing, of another kind or unreadable leaves Defect as it was.
void ImportOstrelDefecturaFile(const QString& FileName, const QString& TempFolder, TDataSet* Defect,
                               IProgress* Progress = nullptr);

#endif // PRICES_DEFECTURAFAMILYFILE_H
