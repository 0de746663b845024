// "Список документов в ЕГАИС": what waits in the EGAIS transport module, listed without importing
// anything. Each waiting document is fetched and listed with its kind and header fields; its XML
// shows in a read-only view below. A document can be deleted from the module, saved to a file, and
// the whole list saved into a zip file and loaded again. The window never writes to the database.
#ifndef MARKING_SHOWEGAISDOCSUNIT_H
#define MARKING_SHOWEGAISDOCSUNIT_H

#include "gui/Forms.h"

#include <QString>

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QWidget;
class TClientDataSet;
class TkmDBGrid;
class TkmFormSaver;
class TSqlEdit;

class TShowEGAISDocsForm : public TForm
{
    Q_OBJECT
public:
    explicit TShowEGAISDocsForm(QWidget* Owner = nullptr);
    ~TShowEGAISDocsForm() override;

    TClientDataSet* CDS = nullptr;
    TkmDBGrid* Grid = nullptr;
    TSqlEdit* Memo = nullptr;
    QLabel* LabelRecNo = nullptr;
    QWidget* PanelBottom = nullptr;
    QSplitter* Splitter1 = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionLoad = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionSaveDoc = nullptr;
    QAction* ActionSaveList = nullptr;
    QAction* ActionSearch = nullptr;
    QAction* ActionSearchNext = nullptr;

    // The module's address (empty: the workstation setting).
    QString EgaisUrl;

    // "Открыть/обновить": reads the module's list again.
    void ActionRefreshExecute();
    // "Удалить запись из транспортного модуля".
    void ActionDeleteExecute();
    // The save and load buttons: a file dialog, then the routines below.
    void ActionSaveDocExecute();
    void ActionSaveListExecute();
    void ActionLoadExecute();
    void ActionSearchExecute();
    void ActionSearchNextExecute();

    // The editor's text into FileName.
    void SaveDocument(const QString& FileName);
    // The list and every document into the zip file FileName; false when nothing was saved.
    bool SaveList(const QString& FileName);
    // A saved list: a zip file with its "list.cds", or a client-dataset file.
    void LoadList(const QString& FileName);

    // The kept search: text, history and options.
    QString SearchText, SearchTextHistory;
    bool SearchBackwards = false, SearchCaseSensitive = false, SearchFromCaret = false, SearchSelectionOnly = false,
         SearchTextAtCaret = false, SearchWholeWords = false, SearchRegularExpression = false,
         SearchFromCaretNext = false;
    // Runs the kept search from the caret; false (with a beep and a warning) when nothing is found.
    bool DoSearchText();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void showCurrent();
    void updateRecNo();

    TkmFormSaver* kmFormSaver1 = nullptr;
    bool FFilling = false;
};

// The register of imported invoices' "Док-ты в ЕГАИС": the window shown and refreshed at once.
TShowEGAISDocsForm* OpenEgaisDocumentsWindow();

#endif // MARKING_SHOWEGAISDOCSUNIT_H
