// The length a book's text column holds, kept on the edit that types it: the edit takes any text
// (a pasted name is never cut short in silence), and the edit dialog refuses to save while a text
// is longer, saying which field and how long, with the text kept for the user to shorten.
#ifndef REFBOOKS_REFTEXTLIMIT_H
#define REFBOOKS_REFTEXTLIMIT_H

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

inline constexpr const char* RefTextLimitProperty = "ostTextLimit";

inline void SetRefTextLimit(QLineEdit* Edit, int Length)
{
    if (Edit && Length > 0)
        Edit->setProperty(RefTextLimitProperty, Length);
}

// The caption a user knows an edit by: its label in the dialog, else its hint.
inline QString RefEditCaption(const QLineEdit* Edit)
{
    const QWidget* parent = Edit->parentWidget();
    if (parent)
        if (auto* form = qobject_cast<QFormLayout*>(parent->layout()))
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(const_cast<QLineEdit*>(Edit))))
                return label->text().remove(u'&').remove(u':').trimmed();
    if (parent)
        for (const QLabel* label : parent->findChildren<QLabel*>())
            if (label->buddy() == Edit)
                return label->text().remove(u'&').remove(u':').trimmed();
    return Edit->toolTip().isEmpty() ? QStringLiteral("Текст") : Edit->toolTip();
}

// Empty when every limited text of the dialog fits; else what to tell the user.
inline QString RefTextOverLimit(const QWidget* Dialog)
{
    for (const QLineEdit* edit : Dialog->findChildren<QLineEdit*>()) {
        const int limit = edit->property(RefTextLimitProperty).toInt();
        if (limit > 0 && edit->text().size() > limit)
            return QStringLiteral("Поле «%1» содержит %2 символов, допускается не более %3. Сократите текст: введенное "
                                  "сохранено в окне.")
                .arg(RefEditCaption(edit))
                .arg(edit->text().size())
                .arg(limit);
    }
    return QString();
}

#endif // REFBOOKS_REFTEXTLIMIT_H
