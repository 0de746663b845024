// The code-search dialog of TR7Register: shows a foreign name with its producer, country, price and
// package, searches the kind's book by the start of the normalised name, by a part of the name or
// (goods) by the starts of its words, and answers with a chosen, created, skipped, excluded or
// rejected code. Modal results: 1 chosen (FID), 2 stop, 5 skip, 250 excluded, 260 rejected.
#ifndef REFBOOKS_FINDCODEUNIT_H
#define REFBOOKS_FINDCODEUNIT_H

#include "refbooks/r7GlossaryUtils.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPoint>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TFbDataSet;
class TR7Register;
class TkmDBGrid;

// Search modes, numbered as the local setting keeps them.
enum class TFindCodeMode { Starting = 1, Containing = 2, Words = 3 };

class TFindCodeForm : public QDialog
{
    Q_OBJECT
public:
    // The register owns the dialog and gives it its kind, options and texts.
    explicit TFindCodeForm(TR7Register* Register);
    ~TFindCodeForm() override;

    void SetFields();
    // Runs the search of the edit's text.
    void Find();
    void SetPlaceCap(const QString& Value);
    void SetPrice(const QString& Value);
    void SetProducer(const QString& Value);
    void SetCountry(const QString& Value);
    void ShowForeignName(const QString& Value);
    QString GetForeignName() const;

    TFindCodeMode SearchMode() const { return FMode; }
    void SetSearchMode(TFindCodeMode Mode);
    TGlossaryTypes Kind() const;

    // ---- The search's parts, without the window
    // The first word of a name without a leading and a trailing sign and, past 5 characters,
    // without a final vowel.
    static QString GetFirstWordStem(const QString& Name);
    static QStringList SplitSearchText(const QString& Text, TFindCodeMode Mode);
    static QString GetParamName(TGlossaryTypes Kind, int Index, TFindCodeMode Mode);
    static QString SearchSQL(TGlossaryTypes Kind, TFindCodeMode Mode, int TermCount, bool ProducerShown,
                             bool CountryShown);
    // The word of Text around Pos (0-based): a run of characters without blanks and signs.
    static QString WordAt(const QString& Text, int Pos);

    // ---- Actions
    // Choose the current row (Grid1's double-click, "Ok (Enter)"; NoGlossary: "Ok без глоссария").
    void ActionEnterExecute(bool NoGlossary = false);
    void ActionInsertExecute();
    void ActionMissExecute();
    void ActionListExecute();
    void ActionBadExecute();
    void ActionEditCodeExecute();
    void ActionGlossaryExecute();
    void ChangeSearchMode();
    void SwapWords();
    // The close box stops the run.
    void reject() override;

    QPlainTextEdit* stName = nullptr;
    QPlainTextEdit* stNameProducer = nullptr;
    QPlainTextEdit* stNameCountry = nullptr;
    QPlainTextEdit* stPrice = nullptr;
    QPlainTextEdit* stPlaceCap = nullptr;
    QLineEdit* EditName = nullptr;
    QToolButton* BtnDoStarting = nullptr;
    QToolButton* BtnDoContaining = nullptr;
    QToolButton* BtnDoWords = nullptr;
    QToolButton* BtnSwap = nullptr;
    TkmDBGrid* Grid1 = nullptr;
    TFbDataSet* Query = nullptr;
    QLabel* LabRecNo = nullptr;
    QLabel* LabFetched = nullptr;
    QLabel* LabSpeed = nullptr;
    QPushButton* BtnCopy = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtnMiss = nullptr;
    QPushButton* BtnList = nullptr;
    QPushButton* BtnBad = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnStop = nullptr;
    QPushButton* BtnInsert = nullptr;
    QPushButton* BtnIgnore = nullptr;
    QPushButton* BtnOkNoGlossary = nullptr;
    QAction* ActionEnter = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionIgnore = nullptr;
    QAction* ActionClose = nullptr;
    QAction* NotVisibleActionChangeSearch = nullptr;
    QAction* ActionBad = nullptr;
    QAction* ActionSwap = nullptr;
    QAction* ActionGlossary = nullptr;
    QAction* ActionEditCode = nullptr;

    QString FID;
    QPoint FCP;
    QElapsedTimer tmStart;
    bool SaveInGlossaryResult = false;
    QString IsBadCommentResult;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    // The parameter values of the terms (words normalised as goods words).
    QVariantList SearchValues(const QStringList& Terms) const;
    // True when the open result's parameters are those of the edit's text.
    bool ParamsMatchText() const;
    void PositionOnShown();
    void UpdateColumns();
    void UpdateLabels();
    // The count of rows fetched while more are coming; at the end the labels and the time.
    void ShowFetched();
    void PickWord(QPlainTextEdit* Memo, const QPoint& Pos, bool Append);

    TR7Register* FRegister = nullptr;
    TFindCodeMode FMode = TFindCodeMode::Containing;
    QStringList FParamNames;
    QVariantList FParamValues;
};

#endif // REFBOOKS_FINDCODEUNIT_H
