// The question asked before each replacement. At most one exists at a time: it belongs to the
// application and is reached through ConfirmReplaceDialog(), which its destruction clears.
#ifndef SCRIPTING_EDITOR_DLGCONFIRMREPLACE_H
#define SCRIPTING_EDITOR_DLGCONFIRMREPLACE_H

#include <QDialog>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;

class TConfirmReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    // Its answers.
    enum { mrYes = 6, mrNo = 7, mrCancel = 2, mrYesToAll = 10 };

    explicit TConfirmReplaceDialog(QWidget* AOwner = nullptr);
    ~TConfirmReplaceDialog() override;

    // The question names the text; the dialog goes beside the found text: EditorRect is the
    // editor's client area on the screen, X the found text's first character, Y1 and Y2 the top and
    // bottom of its line, all on the screen.
    void PrepareShow(const QRect& EditorRect, int X, int Y1, int Y2, const QString& AReplaceText);

    QLabel* Image = nullptr;
    QLabel* lblConfirmation = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReplaceAll = nullptr;
};

// The one that exists; nullptr.
TConfirmReplaceDialog* ConfirmReplaceDialog();
// The one that exists, or a new one.
TConfirmReplaceDialog* NeedConfirmReplaceDialog();
// Frees the one that exists.
void FreeConfirmReplaceDialog();

#endif // SCRIPTING_EDITOR_DLGCONFIRMREPLACE_H
