// The look-up in the state register of medicines (TGRLSFindForm): seven search boxes, the found
// registrations (fetched page by page by a thread of its own), the dosage forms, packages and
// producers of the current one, the register's pages in the embedded or the user's browser, and
// the hand-over of a drug to a document window (IInterfaceGRLSRowDestination).
#ifndef REGISTERS_STATEREGISTERFORM_H
#define REGISTERS_STATEREGISTERFORM_H

#include "gui/Forms.h"
#include "registers/StateRegisterParser.h"

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <memory>

class IInterfaceGRLSRowDestination;
class IWaitWindow;
class QAction;
class QCheckBox;
class QLineEdit;
class QSplitter;
class QToolButton;
class TClientDataSet;
class TkmDBGrid;
class TMyWait;

namespace StateRegister {

// The register's host (settings "registers"/"StateRegisterHost").
QString StateRegisterHost();
void SetStateRegisterHost(const QString& Host);

// The search: fetches the pages of URL (":P_NUM" in it) until the count is reached, reporting to
// WF (progress, stop). The results are read by the window after the end.
class TMyThread : public QThread
{
    Q_OBJECT
public:
    explicit TMyThread(QObject* parent = nullptr) : QThread(parent) {}

    QString URL;
    bool OnlyEnabled = false;
    IWaitWindow* WF = nullptr;
    // Results.
    QList<TGrlsRow> Rows;
    QString ErrorResult, WarningResult, InfoResult, InfoResultHeader;
    bool UnknownResult = false;
    bool IsStopped = false;
    QByteArray LastAnswer;
    int PagesFetched = 0;

    // Asks the wait window; true (and IsStopped) when it was stopped.
    bool CheckStop();

protected:
    void run() override;
};

// The dialog after an unrecognised answer; its results are 2, 100, 101, 200 and 201.
class TMyGRLSNavigateDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMyGRLSNavigateDialogForm(QWidget* Owner = nullptr);
};

// The first visible window, in screen order, that takes rows of the look-up now; nullptr.
IInterfaceGRLSRowDestination* FindGRLSRowDestination();

} // namespace StateRegister

class TGRLSFindForm : public TForm
{
    Q_OBJECT
public:
    explicit TGRLSFindForm(QWidget* Owner = nullptr);
    ~TGRLSFindForm() override;

    // The search address of that page (":P_NUM" kept for 0); empty, with the warning, when every
    // box is blank.
    QString SetURL(int PageNum);
    void ActionOpenExecute();
    void ActionOpenDetailExecute();
    void ActionGRLSEnterExecute(bool NewRow);
    // Opens the page in a new embedded browser window or the user's browser.
    void OpenAddress(const QString& Address, bool Embedded);
    void OpenDetailAddress(bool Embedded);
    void ToolButton9Click();
    // The search thread while it runs.
    StateRegister::TMyThread* SearchThread() const { return FThread; }

    QWidget* PanelTop = nullptr;
    QLineEdit* EditReg = nullptr;
    QLineEdit* EditMNN = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditForm = nullptr;
    QLineEdit* EditFirmName = nullptr;
    QLineEdit* EditProducer = nullptr;
    QLineEdit* EditCountry = nullptr;
    QCheckBox* CheckOnlyEnabled = nullptr;
    QToolButton* BtnOpen = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionOpenDetail = nullptr;
    QAction* ActionWebBrowser = nullptr;
    QAction* ActionOpenExtBrowser = nullptr;
    QAction* ActionWebBrowserDetail = nullptr;
    QAction* ActionOpenExtBrowserDetail = nullptr;
    QAction* ActionGRLSEnter = nullptr;
    QAction* ActionGRLSEnter1 = nullptr;
    QAction* NAutoOpenDetail = nullptr;
    TClientDataSet* CDS = nullptr;
    TClientDataSet* CDSDetailForm = nullptr;
    TClientDataSet* CDSDetailProducer = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridForms = nullptr;
    TkmDBGrid* GridProducers = nullptr;
    // The lower panel's height ("splitterhorz") and the left detail grid's width ("splittervert").
    QSplitter* SplitterVert = nullptr;
    QSplitter* SplitterHorz = nullptr;

private:
    void CreateControls();
    void SearchThreadTerminate();
    void FillResults(const QList<StateRegister::TGrlsRow>& Rows);
    void CDSAfterScroll();
    QList<QLineEdit*> Boxes() const;
    void UpdateDestinationActions();

    QPointer<StateRegister::TMyThread> FThread;
    std::unique_ptr<TMyWait> FWait;
    QString FTempAnswerFile;
    bool FDestroying = false;
};

#endif // REGISTERS_STATEREGISTERFORM_H
