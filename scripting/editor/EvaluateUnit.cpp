/*
 * Evaluates a typed expression in a script object and shows the value as text. The button and the
 * Enter key both lead to ActionCalcExecute, which asks ScriptSource for the script, evaluates the
 * expression and passes the value through EvaluateResultText into the read-only result field. An
 * exception from the evaluation ends up in the same field as an error text, so the window stays
 * usable.
 */
#include "scripting/editor/EvaluateUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmFormSaver.h"
#include "scripting/FastScriptUnit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString EvaluateResultText(const QVariant& Value)
{
    if (VarIsNull(Value))
        return QStringLiteral("Null");
    switch (Value.metaType().id()) {
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        // The bytes are read in the local 8-bit encoding: abc shows as 'abc'. Quotes inside are
        // not doubled.
        return u'\'' + QString::fromLocal8Bit(Value.toByteArray()) + u'\'';
    default:
        return AsString(Value);
    }
}

TEvaluateForm::TEvaluateForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("EvaluateForm"));
    setWindowTitle(QStringLiteral("Переменные:"));
    SetFormStyle(fsStayOnTop);
    SetBorderStyle(bsSizeToolWin);
    // The form deletes itself on closing, so whoever keeps a pointer to it needs one that turns
    // null, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Переменная/выражение:"), this);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    EditExpression = new QLineEdit(this);
    EditExpression->setObjectName(QStringLiteral("EditExpression"));
    label->setBuddy(EditExpression);
    ButtonCalc = new QPushButton(QStringLiteral("Расчет"), this);
    ButtonCalc->setObjectName(QStringLiteral("ButtonCalc"));
    row->addWidget(EditExpression, 1);
    row->addWidget(ButtonCalc);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Результат:"), this));
    MemoResult = new QPlainTextEdit(this);
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    layout->addWidget(MemoResult, 1);
    resize(360, 200);

    connect(ButtonCalc, &QPushButton::clicked, this, &TEvaluateForm::ActionCalcExecute);
    connect(EditExpression, &QLineEdit::returnPressed, this, &TEvaluateForm::ActionCalcExecute);
    auto* close = new QAction(QStringLiteral("Закрыть"), this);
    close->setShortcut(Qt::Key_Escape);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The shortcut works only once the action belongs to a widget; creating it with a parent is
    // not enough.
    addAction(close);
    kmFormSaver1 = new TkmFormSaver(this);
}

QString TEvaluateForm::Expression() const { return EditExpression->text(); }
void TEvaluateForm::SetExpression(const QString& Value) { EditExpression->setText(Value); }

void TEvaluateForm::ActionCalcExecute()
{
    if (Expression().isEmpty())
        return;
    // Calling an unset std::function would throw, hence the test. The pointer is fetched for this
    // calculation and not kept, as the script object may be gone by the next one.
    TMyFastScript* script = ScriptSource ? ScriptSource() : nullptr;
    if (!script)
        return;
    try {
        MemoResult->setPlainText(EvaluateResultText(script->Evaluate(Expression())));
    } catch (const std::exception& e) {
        MemoResult->setPlainText(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
}
