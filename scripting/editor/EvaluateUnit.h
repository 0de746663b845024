// The expression window of the script editor: an expression of a running or paused script and its
// value. It asks its source for the script object each time it calculates.
#ifndef SCRIPTING_EDITOR_EVALUATEUNIT_H
#define SCRIPTING_EDITOR_EVALUATEUNIT_H

#include "gui/Forms.h"

#include <QString>
#include <QVariant>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TkmFormSaver;
class TMyFastScript;

// A value as the window shows it: "True"/"False", an 8-bit string in single quotes, "Null", the
// text of anything else.
QString EvaluateResultText(const QVariant& Value);

class TEvaluateForm : public TForm
{
    Q_OBJECT
public:
    // Stays on top; freed when closed.
    explicit TEvaluateForm(QWidget* Owner = nullptr);

    // The script object of the compile or run in progress; nullptr when none.
    std::function<TMyFastScript*()> ScriptSource;

    QLineEdit* EditExpression = nullptr;
    QPushButton* ButtonCalc = nullptr;
    QPlainTextEdit* MemoResult = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    QString Expression() const;
    void SetExpression(const QString& Value);
    // "Расчет": nothing while the expression is empty or there is no script object.
    void ActionCalcExecute();
};

#endif // SCRIPTING_EDITOR_EVALUATEUNIT_H
