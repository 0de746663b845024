// The confirmation box: a question with two or three buttons whose captions the caller may
// replace. Main thread only; shown through ShowModal, so tests answer it with a modal answerer.
#ifndef GUI_KMCONFIRMUNIT_H
#define GUI_KMCONFIRMUNIT_H

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

// Modal results of the box.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrIgnore = 5;

class TConfirmForm1 : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmForm1(QWidget* parent = nullptr);

    void SetText(const QString& Text);
    // Sets the caption and widens the button to the text width + 16 when it is narrower.
    void SetButtonCaption(QPushButton* Button, const QString& Caption);
    // One row of buttons: BtnIgnore hidden, PanelBottom shrinks.
    void HideIgnore();
    void CheckSize();

    QWidget* PanelTop = nullptr;
    QWidget* PanelLeft = nullptr;
    QLabel* Image = nullptr;
    QWidget* PanelRight = nullptr;
    QWidget* PanelBottom = nullptr;
    QFrame* BevelBottom = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnNo = nullptr;
    QPushButton* BtnIgnore = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* LabelText = nullptr;
    QTimer* Timer1 = nullptr;

    // Esc and the close box answer as BtnNo.
    void reject() override;
};

// 1 BtnOk ("Да"), 2 BtnNo ("Нет", also Esc and the close box), 5 BtnIgnore (shown only with
// VarIgnoreText). Empty arguments keep the defaults.
int GetConfirm(const QString& Text, const QString& VarIgnoreText = QString(), const QString& VarOkText = QString(),
               const QString& VarCancelText = QString(), const QString& VarCaption = QString());

#endif // GUI_KMCONFIRMUNIT_H
