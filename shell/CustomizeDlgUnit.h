// The tool-bar customize dialog: the tool bars with their visibility, the actions by category to
// drag onto a tool bar, and the bar options. It offers only the actions the current user may use
// (the visible ones). Its texts are set by SetCustomizeDlgCaptions when it shows.
#ifndef SHELL_CUSTOMIZEDLGUNIT_H
#define SHELL_CUSTOMIZEDLGUNIT_H

#include <QDialog>
#include <QList>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;

// The category of an action (the dynamic property the customize dialog groups by); empty: none.
QString ActionCategory(const QAction* Action);
void SetActionCategory(QAction* Action, const QString& Category);

// The drag format of an action's name ("-" for a separator).
inline constexpr char ActionMimeType[] = "application/x-ostprice-action";

class TCustomizeDlg : public QDialog
{
    Q_OBJECT
public:
    // ActionManager: the object whose child actions are offered; Bars: the tool bars customized.
    TCustomizeDlg(QObject* ActionManager, const QList<QToolBar*>& Bars, QWidget* Parent = nullptr);

    // Runs OnShow (the captions) and shows the dialog without blocking.
    void Show();
    std::function<void(TCustomizeDlg*)> OnShow;

    // The actions offered under the category ("" for every category), in their order.
    QList<QAction*> OfferedActions(const QString& Category = QString()) const;
    // The categories of the offered actions, in the order first met.
    QStringList Categories() const;
    // Refills the lists from the actions' current state.
    void Refresh();

    // Makes a tool bar accept actions dropped from the dialog: a drop inserts the action (or a
    // separator) before the button under the drop point; an action the user may not use is refused.
    static void AcceptDrops(QToolBar* Bar, QObject* ActionManager);
    // What a drop does: inserts the named action (or "-" a separator) before Before (at the end
    // when nullptr). False when the action is not offered.
    static bool DropAction(QToolBar* Bar, QObject* ActionManager, const QString& Name, QAction* Before);

    QTabWidget* Tabs = nullptr;
    QListWidget* ToolbarsList = nullptr;
    QListWidget* CategoriesList = nullptr;
    QListWidget* ActionsList = nullptr;
    QLabel* DescriptionLabel = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* SeparatorBtn = nullptr;
    QCheckBox* RecentlyUsedCheck = nullptr;
    QCheckBox* LargeIconsCheck = nullptr;
    QCheckBox* ShowTipsCheck = nullptr;
    QCheckBox* ShortCutTipsCheck = nullptr;

private:
    void fillActions();
    void applyTips();

    QPointer<QObject> FActionManager;
    QList<QPointer<QToolBar>> FBars;
};

#endif // SHELL_CUSTOMIZEDLGUNIT_H
