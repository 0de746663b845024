// The find dialog of the grid's finder: a stay-on-top window that searches while it pumps the
// message loop, so that it can be stopped or closed during a long search.
#ifndef GRID_KMFINDDIALOGUNIT_H
#define GRID_KMFINDDIALOGUNIT_H

#include "gui/Forms.h"

#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TkmFinder;
class TkmFormSaver;

class TkmFindDialogForm : public TForm
{
    Q_OBJECT
public:
    explicit TkmFindDialogForm(QWidget* AOwner = nullptr);
    ~TkmFindDialogForm() override;

    // The finder's grid has an open dataset and no close is pending.
    bool CheckDataActive() const;
    // One press of "Поиск (F3)"; true when a match was found.
    bool ExecuteFind();
    bool InExecProc() const { return FInExecProc; }

    void EditTextChange();
    void BitBtnFindClick();
    void BitBtnCloseClick();
    // The direction: 0 up, 1 down.
    int Direction() const;
    void SetDirection(int Value);

    QLabel* LabTextCap = nullptr;
    QLineEdit* EditText = nullptr;
    QPushButton* BitBtnFind = nullptr;
    QPushButton* BitBtnClose = nullptr;
    QCheckBox* CheckOneColumn = nullptr;
    QCheckBox* CheckWholeWordsOnly = nullptr;
    QCheckBox* CheckMatchCase = nullptr;
    QGroupBox* EditDirection = nullptr;
    QRadioButton* DirectionUp = nullptr;
    QRadioButton* DirectionDown = nullptr;
    QLabel* LabRecno = nullptr;
    QLabel* LabCnt = nullptr;
    QLabel* LabTM = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    bool NeedDestroy = false;
    bool NeedStop = false;
    QPointer<TkmFinder> Finder;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void SetControlsEnabled(bool Enabled);
    void ClearLabels();
    bool FInExecProc = false;
    bool m_closing = false;
};

#endif // GRID_KMFINDDIALOGUNIT_H
