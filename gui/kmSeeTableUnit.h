// The table viewer: a client-dataset file, a dBASE file or any other table file in an editable
// grid with a navigator and the record position in the status bar.
#ifndef GUI_KMSEETABLEUNIT_H
#define GUI_KMSEETABLEUNIT_H

#include "gui/Forms.h"
#include "platform/dataset/DataSet.h"

#include <QList>
#include <QPointer>

class QLabel;
class QToolButton;
class TClientDataSet;
class TDbf;
class TTable;

class TSeeTableForm : public TForm
{
    Q_OBJECT
public:
    // An MDI child when the main window is an MDI frame.
    explicit TSeeTableForm(QWidget* AOwner = nullptr);
    ~TSeeTableForm() override;

    // Opens the file by its extension: ".XML"/".CDS" client dataset, ".DBF" dBASE, anything else a
    // table file (Paradox, ASCII). False, with nothing shown, when it cannot be opened.
    bool SetTable(const QString& TableName);
    void TableAfterRefresh(TDataSet* DataSet);

    QWidget* Panel2 = nullptr;
    // First, prior, next, last, insert, delete, edit, post, cancel, refresh.
    QWidget* DBNavigator = nullptr;
    QList<QToolButton*> NavigatorButtons;
    QWidget* Grid = nullptr;
    QWidget* PanelStatus = nullptr;
    QLabel* StatusText = nullptr;
    QLabel* LabData = nullptr;
    TTable* Table = nullptr;
    TClientDataSet* CDS = nullptr;
    TDbf* Dbf = nullptr;
    // The dataset shown (the data source's dataset).
    TDataSet* DataSource() const { return m_source; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void SetSource(TDataSet* DataSet);
    void NavigatorClick(int Button);
    QPointer<TDataSet> m_source;
};

#endif // GUI_KMSEETABLEUNIT_H
