// What the import windows reach outside the import library: the EGAIS unit's commands (registered
// by it at start-up; until then the commands that need it stay disabled), and the source data of
// an imported document opened with the desktop's default program.
#ifndef IMPORT_IMPORTINVOICEFORMLINKS_H
#define IMPORT_IMPORTINVOICEFORMLINKS_H

#include <QString>
#include <QtGlobal>

class IImportEgaisCommands
{
public:
    virtual ~IImportEgaisCommands() = default;
    // "Импорт ЕГАИС": files what waits in the transport module; returns the run's log text.
    virtual QString ImportEgaisDocuments() = 0;
    // "Док-ты в ЕГАИС": the EGAIS documents window, refreshed.
    virtual void ShowEgaisDocuments() = 0;
    // "Ответ в ЕГАИС": sends the answer of the type (1 confirmed, 2 refused, 3 with discrepancies,
    // 4 withdrawal) for the imported document; Result gets the module's answer text.
    virtual bool ExportEGAISInvoiceConfirm(qint64 IDImportInvoice, int AnswerType, const QString& Comment,
                                           QString& Result) = 0;
};

// The registered EGAIS commands; nullptr while the EGAIS unit has registered none.
IImportEgaisCommands* ImportEgaisCommands();

// "Исходные данные": the packdata of the imported document saved as "tmp_pack_" + GUID + ".zip" in
// the temporary pack folder and opened with the desktop's default program. The path of the file,
// or empty after the notice of what is missing ("Не указан ID в данной записи", "Исходных данных в
// данной записи нет"). Open false only saves (tests).
QString OpenImportPackData(qint64 IDImportInvoice, bool Open = true);

#endif // IMPORT_IMPORTINVOICEFORMLINKS_H
