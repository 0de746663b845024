// The settings window "Установки": the tree of the registered settings pages on the left, the
// selected page on the right, a search through the pages' captions, and one "Сохранить" that
// writes back every page created so far. The window knows no setting itself.
#ifndef SETTINGS_UI_R7PARAMPROGUNIT_H
#define SETTINGS_UI_R7PARAMPROGUNIT_H

#include "gui/Forms.h"
#include "settings_ui/InterfaceParamsSaveUnit.h"
#include "shell/ParamsFramesUnit.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TkmFormSaver;

// The blank page: levels without a page of their own, and while a search runs.
class TEmptyFrame : public QFrame, public IInterfaceParamsSave
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSave)
public:
    Q_INVOKABLE explicit TEmptyFrame(QWidget* Parent = nullptr);
    void Save() override {}
};

class Tr7ParamProgForm : public TForm
{
    Q_OBJECT
public:
    // Search states.
    enum TFilterState : qint16 { fsNoSearch = 0, fsSearching = 1, fsStopAsked = 2 };

    Q_INVOKABLE explicit Tr7ParamProgForm(QWidget* Owner = nullptr);
    ~Tr7ParamProgForm() override;

    // A page asked for a restart during a save.
    bool NeedReopen = false;

    QLineEdit* EditFilter = nullptr;
    QPushButton* BtnFilter = nullptr;
    QTreeWidget* TreeView = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PanelLeft = nullptr;
    QWidget* PanelAll = nullptr;
    QLabel* LabPageName = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionSaveAndClose = nullptr;
    QAction* ActionClose = nullptr;
    QMenu* PopupMenuGrids = nullptr;
    QTimer* TimerFilter = nullptr;
    TkmFormSaver* FormSaver = nullptr;

    // The pages made so far, in the order they were made.
    QList<QWidget*> Frames() const;
    // The page shown (brought to front) now.
    QWidget* CurrentFrame() const;
    qint16 FilterState() const { return FInFilterProc; }

    // The tree node of a path ("Общие: Форматы"); nullptr.
    QTreeWidgetItem* FindNode(const QString& Path) const;
    static QString GetNodePath(const QTreeWidgetItem* Node);
    TCustomFrameClass FindFrameClass(const QTreeWidgetItem* Node) const;
    // The page of the class, made (with Show false: hidden) when there is none; nullptr when
    // making it failed (the error notice is shown).
    QWidget* OpenFrame(TCustomFrameClass FrameClass, bool Show);

    void ActionSaveExecute();
    void ActionSaveAndCloseExecute();
    void ActionCloseExecute();
    void RunFilter();

    // The window while it exists.
    static Tr7ParamProgForm* Instance();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    // The confirmed save; false when the user declined.
    bool save();
    // Writes every page, then takes their values as the saved ones.
    void writeAll();
    // A page holds a value typed since it was opened or last saved.
    bool PagesChanged() const;
    void AddCaptionPath(const QString& Caption, QTreeWidgetItem* Parent);
    void TreeViewChange();
    void EditFilterChange();
    void TimerFilterTimer();
    void SaveAllFrames();
    void BeforeCloseAllFrames();
    bool FilterNode(QTreeWidgetItem* Node, const QString& Text);
    void SetFilterState(qint16 State);
    void FormConstrainedResize();
    void showFrame(QWidget* Frame);

    qint16 FInFilterProc = fsNoSearch;
    // "Отмена" closes without the question.
    bool FDiscard = false;
    int FPanelLeftFirstWidth = 289;
    QList<QPointer<QWidget>> FFrames;
    QPointer<QWidget> FCurrent;
};

#endif // SETTINGS_UI_R7PARAMPROGUNIT_H
