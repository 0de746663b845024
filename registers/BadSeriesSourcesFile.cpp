// The table-file source: the user reads a file of any layout and maps its columns onto the grid's.
#include "registers/BadSeriesSourcesFile.h"

#include "grid/kmCopyTable2TableUnit.h"
#include "import/ReadTable.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesSources.h"

void LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid)
{
    Table->DisableControls();
    struct TEnable
    {
        TClientDataSet* T;
        ~TEnable() { T->EnableControls(); }
    } enable{Table};
    TClientDataSet read;
    QString variant;
    if (!ReadTable(&read, QString(), QString(), QString(), QString(), variant))
        return;
    InitBadSeriesReadTable(Table);
    CopyTab2TabSimple(&read, Grid ? Grid : static_cast<QObject*>(Table), nullptr, false);
}
