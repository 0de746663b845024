// The system's message boxes: an icon, a scrollable text that grows with the message, one button
// "Продолжить", and Ctrl+C (or the context menu) to copy the text. Main thread only; they are
// shown through ShowModal, so tests answer them with a modal answerer.
#ifndef GUI_KMMESSAGEUNIT_H
#define GUI_KMMESSAGEUNIT_H

#include <QDialog>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;

class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    enum TIconKind { ikInformation, ikWarning, ikError };

    explicit TMessageForm(QWidget* parent = nullptr);

    void SetMessage(const QString& Mess);
    void SetIcon(TIconKind Kind);
    // Client size from the text: at most the screen less 100 pixels each way.
    void CheckSize();

    QWidget* PanelTop = nullptr;
    QWidget* PanelLeft = nullptr;
    QLabel* Image = nullptr;
    QWidget* PanelRight = nullptr;
    QWidget* PanelBottom = nullptr;
    QFrame* Bevel2 = nullptr;
    QPushButton* BtnOk = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* Labmess = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ActionCopy = nullptr;
    QTimer* Timer1 = nullptr;

    void ActionCopyExecute();

private:
    QString MessageText;   // as given: the copy keeps its line breaks

protected:
    // Brings the box to the front; the layout keeps BtnOk centred.
    void showEvent(QShowEvent* e) override;
};

// The text a window shows for Text: the database engine's messages in it put into Russian, with
// what to do (FbUserText); when any was, the engine's own words are written to the log "common".
// Message boxes, desktop notices and the error window show every text through it.
QString UserMessageText(const QString& Text);

// Information box (caption CapString).
void kmMessage(const QString& Mess, const QString& CapString = QStringLiteral("!"));
// Warning box.
void kmMessageWarning(const QString& Mess, const QString& CapString = QStringLiteral("!"));
// Error box; an empty caption shows "Ошибка".
void kmMessageError(const QString& Mess, const QString& CapString = QString());

#endif // GUI_KMMESSAGEUNIT_H
