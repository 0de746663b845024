// The small windows of the register of imported invoices: the choice of the documents the
// storages check covers, and the journal of the automatic invoice generator.
#ifndef IMPORT_IMPORTREGISTERFORMDIALOGS_H
#define IMPORT_IMPORTREGISTERFORMDIALOGS_H

#include "gui/Forms.h"

#include <QStringList>

class QTableWidget;

// "Выбор варианта:" with one radio button per item (Default checked); the chosen index, -1 when
// cancelled or none is chosen.
int SelectRowsChoice(const QString& Text, const QStringList& Items, int Default);

// "Журнал автоматической генерации накладных": the save-journal entries of one document.
class TShowSaveJournalForm : public TForm
{
    Q_OBJECT
public:
    explicit TShowSaveJournalForm(QWidget* Owner = nullptr);
    ~TShowSaveJournalForm() override;
    // Reloads the entries of the document and shows the window.
    void SetID(qint64 Value);
    qint64 ID() const { return FID; }
    // The one window, nullptr while none is open.
    static TShowSaveJournalForm* Instance();

    QTableWidget* List = nullptr;

private:
    qint64 FID = 0;
};

// Shows the entries of a document in the one journal window, made on first use.
void ShowSaveJournal(qint64 ID);

#endif // IMPORT_IMPORTREGISTERFORMDIALOGS_H
