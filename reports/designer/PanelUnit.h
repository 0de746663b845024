// "Панель управления": the tool panel of the run-time designer. Its control bar (sixteen tool
// bars, laid out in "Controlbars.ini") and its main menu are moved onto the design window; the
// panel form itself stays hidden. Commands work on the designer's selection; SetEditorButtons
// shows the selection's properties in the controls and enables those that fit every component.
#ifndef REPORTS_DESIGNER_PANELUNIT_H
#define REPORTS_DESIGNER_PANELUNIT_H

#include "gui/Forms.h"

#include <QList>

// Declares the panel whose controls both show and change the properties of the components selected
// in the designer. Data runs in a circle: the refresh reads the selection from the editor and
// fills the controls, and the control handlers write new values back into the selected components
// and ask the editor to repaint. Filling a control can emit the same change signal as a user's
// edit, so the two directions share a depth counter that keeps the handlers quiet during a
// refresh. The control pointers start as null, so the controls must be created before their
// handlers are connected or a refresh runs.
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSpinBox;
class QToolBar;
class QToolButton;
class TkmColorBox;
class TQRComponent;
class TRepoEditDesigner;

class TQREditPanelForm : public TForm
{
    Q_OBJECT
public:
    TQREditPanelForm(TRepoEditDesigner* Editor, QWidget* Owner = nullptr);
    ~TQREditPanelForm() override;
    // The source of the selection for both refresh and handlers. The property code dereferences it
    // without a null check, so it must be valid whenever a refresh or a handler runs.
    TRepoEditDesigner* editor;

    TCloseQueryProc OldOnClose;
    bool CannotSave = false;
    // Depth of running refreshes, not a flag: when a nested refresh ends, the count drops from 2
    // to 1 and the guarded handlers stay quiet until the outermost one ends.
    int InButtonsSetting = 0;
    bool NotSaveToolBars = false;

    QWidget* ControlBarTop11 = nullptr;
    QList<QToolBar*> ToolBars;
    QMenuBar* MainMenuEditor = nullptr;
    QMenu* PopupMenuAddButton = nullptr;
    QMenu* NPanelsList = nullptr;

    QAction *NSave = nullptr, *NChangeVariantName = nullptr, *NClearVariant = nullptr, *NDeleteVariant = nullptr,
            *NExit = nullptr, *NMinus = nullptr, *NSelectAll = nullptr, *NShowEnabled = nullptr,
            *NRestoreBars = nullptr, *NDefaultBars = nullptr, *NHideButtons = nullptr;

    QToolButton *BtnCancel = nullptr, *BtnFont = nullptr, *BtnFontBold = nullptr, *BtnFontItalic = nullptr,
                *BtnFontUnderline = nullptr, *BtnFontStrikeOut = nullptr, *BtnAlignLeft = nullptr,
                *BtnAlignCenter = nullptr, *BtnAlignRight = nullptr, *ImageLeft = nullptr, *ImageTop = nullptr,
                *ImageHeight = nullptr, *ImageWidth = nullptr, *BtnEditCaption = nullptr, *BtnDopParams = nullptr,
                *BtnFrameLeft = nullptr, *BtnFrameRight = nullptr, *BtnFrameTop = nullptr,
                *BtnFrameBottom = nullptr, *BtnParam = nullptr, *BtnSeeAll = nullptr, *SpButtonPlus = nullptr,
                *BtnMinus = nullptr, *EditHideDisabled = nullptr, *BtnZoomIn = nullptr, *btnZoomOut = nullptr,
                *BtnBringToFront = nullptr, *BtnSendToBack = nullptr, *BtnTransparent = nullptr,
                *BtnWordWrap = nullptr, *BtnAutosize = nullptr, *BtnAutoStretch = nullptr,
                *BtnImageCenter = nullptr, *BtnResetAfterPrint = nullptr, *BtnForceNewColumn = nullptr,
                *BtnForceNewPage = nullptr, *BtnAlignToBottom = nullptr;
    QToolButton *BtnAlLeft = nullptr, *BtnAlRight = nullptr, *BtnAlTop = nullptr, *BtnAlBottom = nullptr,
                *BtnAlHorSpace = nullptr, *BtnAlVertSpace = nullptr, *BtnAlHorCenter = nullptr,
                *BtnAlVertCenter = nullptr, *BtnAlHORWIndCENTER = nullptr, *btnAlVertWindCenter = nullptr;
    QComboBox *EditFont = nullptr, *EditFontSize = nullptr, *EditFrameStyle = nullptr, *EditMask = nullptr,
              *EditBrushStyle = nullptr, *EditBandType = nullptr, *EditSysDATA = nullptr;
    QSpinBox *EditLeft = nullptr, *EditTop = nullptr, *EditHeight = nullptr, *EditWidth = nullptr,
             *EditFrameWidth = nullptr;
    QLineEdit* EditCaption = nullptr;
    QCheckBox* EditEnabled = nullptr;
    TkmColorBox *EditFontColor = nullptr, *EditFrameColor = nullptr, *EditColor = nullptr,
                *EditBrushColor = nullptr;

    // Property editing (PanelUnitProps.cpp).
    void SetEditorButtons();

    // Commands.
    void ThOnClose(QObject* Sender, bool& CanClose);
    void RestoreToolBars();
    void DefaultToolBars();
    void SelectAll();
    void Zoom(int Delta);
    void ZOrder(bool Front);
    void AlignClick(QToolButton* Button);
    void ClearVariant();
    void DeleteVariant();
    void HideDisabledClick();

private:
    void createBars();
    void createMenus();
    void saveToolBars();
    // Connects the controls to their handlers; a second call would connect them again and run each
    // change twice.
    void connectProps();
    QToolButton* addButton(QToolBar* Bar, const QString& Name, const QString& Text, const QString& Hint,
                           bool Checkable = false);
    // Writes the caption box to the selected components that have exactly the class of the first
    // one.
    void captionChanged();
    void editCaptionClick();
    // Works on the first selected component only: a file choice for an image, a property dialog
    // for a shape or a barcode.
    void dopParamsClick();
    void bandTypeChanged();
    void fontClick();
};

// Every component of a designer's selection class as the panel sees it.
namespace QRKind {
// These predicates decide in the refresh which controls stay enabled; some handlers test them
// again before they write, because a selection can mix kinds.
bool IsLabel(const QObject* C);
bool IsRich(const QObject* C);
bool IsImage(const QObject* C);
bool IsDBImage(const QObject* C);
bool IsShape(const QObject* C);
bool IsBarcode(const QObject* C);
bool IsPrintable(const QObject* C);
bool IsBand(const QObject* C);
bool IsReport(const QObject* C);
bool IsPanel(const QObject* C);
} // namespace QRKind

#endif // REPORTS_DESIGNER_PANELUNIT_H
