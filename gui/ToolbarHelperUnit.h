// Keeps a tool bar fitted to its window: TToolbarHelper, made on a TToolBar (its owner), wraps the
// buttons onto further rows at chosen separator buttons when the window is too narrow, sizes the
// bar to its buttons, keeps the height of the panel around it in step, and adds to the bar's menu
// the choice "Отображать заголовки на кнопках", remembered per window class (the class of the
// form that holds the bar when the helper is made) and bar.
//
// The panel is the bar's parent when that is a control inside a window (not a form). A bar that a
// layout places is sized by it; the helper fits the panel only around a bar placed by hand. Then,
// of the panel's other controls, those its vertical box layout places count as aligned: the ones
// before the layout's first stretch (or before the bar) to the top, the rest to the bottom; the
// controls placed by hand are the non-aligned ones, moved along as the bar and the panel change.
// The panel's frame stands for its bevels, its contents margins for its border.
//
// TDownTBHelper presses a tool button shortly after it is made. Main thread only.
#ifndef GUI_TOOLBARHELPERUNIT_H
#define GUI_TOOLBARHELPERUNIT_H

#include "gui/ToolBars.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QMenu;

class TToolbarHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a TToolBar. DisableCheckParentControls: controls of the panel the height
    // bookkeeping leaves out. Separators: the buttons after which a row may wrap; AllSeparators:
    // every separator button of the bar.
    explicit TToolbarHelper(QObject* AOwner);
    TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight);
    TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight, const QList<QWidget*>& DisableCheckParentControls);
    TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight, const QList<QWidget*>& DisableCheckParentControls,
                   bool AllSeparators);
    TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight, const QList<QWidget*>& DisableCheckParentControls,
                   const QList<TToolButton*>& Separators);

    TToolBar* Toolbar() const { return m_bar; }
    // Sets the wraps for the parent's width, sizes the bar and fits the panel.
    void CheckSizes();
    // Captions on or off; with SaveIni the choice goes to the workstation settings.
    void SetShowCaptions(bool Value, bool SaveIni);
    // The wrap points, by their index in the bar.
    const QList<TToolButton*>& Separators() const { return FSeparators; }
    // The menu item "Отображать заголовки на кнопках".
    QAction* ShowCaptionsItem() const { return m_captionsItem; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void init(bool DisableCheckParentHeight, const QList<QWidget*>& DisableCheckParentControls,
              const QList<TToolButton*>& Separators);
    QWidget* panel() const;
    // The settings key of the captions choice; empty when the bar has no form.
    QString captionsKey() const;
    void setWraps();
    void fitPanel(QWidget* Panel);

    TToolBar* m_bar;
    bool FDisableCheckParentHeight = false;
    // The panel's bands above and below the bar: bevels and aligned controls.
    int HeightBefore = 0;
    int HeightAfter = 0;
    // The span of the non-aligned controls other than the bar.
    int FirstCompTop = 2147483647;
    int LastCompBottom = 0;
    QList<TToolButton*> FSeparators;
    // Buttons whose row this helper broke inside a group (not at a wrap point).
    QList<QPointer<TToolButton>> FGroupWraps;
    int FInCheckSizes = 0;
    // The bar's menu when it had none (the bar forgets it when it goes).
    std::unique_ptr<QMenu> m_ownMenu;
    QAction* m_captionsItem = nullptr;
};

// The first TToolbarHelper owned by the bar; nullptr when none, or with RaiseIfMissing an error.
TToolbarHelper* GetToolBarHelper(const QWidget* Toolbar, bool RaiseIfMissing = false);

// Presses its owner tool button 10 ms after it is made, then goes.
class TDownTBHelper : public QTimer
{
    Q_OBJECT
public:
    explicit TDownTBHelper(QAbstractButton* AOwner);
};

#endif // GUI_TOOLBARHELPERUNIT_H
