/*
 * Builds the fixed-size, stay-on-top tool window with the details of an error and fills it from a
 * TExceptForm. The constructor lays out captions, value labels and a read-only memo at fixed
 * coordinates; the value labels stay empty until Fill copies in the error's type, its sender, the
 * sender's window and the call stack. Fill takes over texts only, so nothing here refers to the
 * error window afterwards.
 */
#include "gui/GlobalExeptionDetailUnit.h"

#include "gui/GlobalExceptUnit.h"

#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>

namespace {

// The parent owns the label, so callers need not delete it. Captions take the default width from x
// = 16 to 216, where the value labels begin; those are 385 wide and end at 601, as the memo does
// (16 + 585).
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w = 200)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

} // namespace

TGlobalExceptionDetailsForm::TGlobalExceptionDetailsForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Подробно об ошибке:"));
    setFixedSize(621, 405);
    Label8 = label(this, QStringLiteral("Класс,"), 16, 8);
    Label3 = label(this, QStringLiteral("выдавший ошибку:"), 16, 24);
    LabClass = label(this, QString(), 216, 24, 385);
    LabClass->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label5 = label(this, QStringLiteral("Тип ошибки:"), 16, 48);
    LabTypExcept = label(this, QString(), 216, 48, 385);
    Label6 = label(this, QStringLiteral("Имя формы,"), 16, 68);
    Label4 = label(this, QStringLiteral("в которой произошла ошибка:"), 16, 84);
    LabParent = label(this, QString(), 216, 68, 385);
    LabNameForm = label(this, QString(), 216, 84, 385);
    LabNameForm->setWordWrap(true);
    Label7 = label(this, QStringLiteral("Данные трассировки:"), 16, 100);
    MemoComment = new QPlainTextEdit(this);
    MemoComment->setGeometry(16, 116, 585, 269);
    MemoComment->setReadOnly(true);
    MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoComment->setBackgroundRole(QPalette::Window);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QDialog::close);
}

void TGlobalExceptionDetailsForm::Fill(const TExceptForm& form)
{
    // An empty class name marks a script error, which has a source text instead of an exception
    // class.
    if (!form.ExcClassName.isEmpty()) {
        LabTypExcept->setText(form.ExcClassName);
    } else {
        LabTypExcept->setText(QStringLiteral("Ошибка в скрипте"));
        LabClass->setText(form.FbstrSource);
    }
    // ExcClass is a QPointer and is null once the object is destroyed; the class and window labels
    // then keep what they had. A living sender replaces the script source written above.
    if (QObject* sender = form.ExcClass.data()) {
        QString text = QString::fromLatin1(sender->metaObject()->className());
        // A QPushButton named BtnOk gives "QPushButton-объект: BtnOk"; without an object name the
        // class stands alone.
        if (!sender->objectName().isEmpty())
            text += QStringLiteral("-объект: ") + sender->objectName();
        LabClass->setText(text);
        auto* widget = qobject_cast<QWidget*>(sender);
        QWidget* window = widget ? widget->window() : nullptr;
        // A sender that is no widget has no window, and one that is itself the window is already
        // named in LabClass, so both leave the form labels untouched.
        if (window && window != widget) {
            LabParent->setText(u'(' + window->objectName() + u')');
            LabNameForm->setText(window->windowTitle());
        }
    }
    MemoComment->clear();
    Label7->setText(QStringLiteral("Стек вызовов"));
    QStringList lines;
    lines << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (!form.comment.isEmpty())
        lines << form.comment;
    // The stack is one string that may hold many lines; the empty string after it makes the text
    // end with a line break.
    lines << form.FCallStack << QString();
    MemoComment->setPlainText(lines.join(u'\n'));
}
