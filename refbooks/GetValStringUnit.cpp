/*
 * Lets the user type one text in a combo edit that fills the form. The caller can set SelText,
 * DigitsOnly and Check beforehand; PlaceCaret reads the first, CanAccept the other two. CanAccept
 * runs Check before the digit test and gives both the trimmed text, while Edit keeps what was
 * typed.
 */
#include "refbooks/GetValStringUnit.h"

#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"

#include <QToolButton>
#include <QVBoxLayout>

TGetValStringForm::TGetValStringForm(QWidget* Owner) : TGetValBaseForm(Owner)
{
    setObjectName(QStringLiteral("GetValStringForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Edit = new TkmComboEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    layout->addWidget(Edit);
    SetButtonVisible(false);
    WatchKeys(this);
}

bool TGetValStringForm::ButtonVisible() const
{
    // isHidden tells the button's own state, so the answer holds before the form is shown, when
    // isVisible would still be false.
    return !Edit->Button()->isHidden() && Edit->Button()->width() > 0;
}

void TGetValStringForm::SetButtonVisible(bool Value)
{
    Edit->Button()->setVisible(Value);
}

QWidget* TGetValStringForm::SizeContent()
{
    return Edit;
}

void TGetValStringForm::showEvent(QShowEvent* e)
{
    TGetValBaseForm::showEvent(e);
    Edit->setFocus();
}

void TGetValStringForm::PlaceCaret()
{
    if (SelText)
        Edit->selectAll();
    else
        Edit->setCursorPosition(int(Edit->text().size()));
}

bool TGetValStringForm::CanAccept()
{
    const QString text = Edit->text().trimmed();
    if (Check) {
        try {
            Check(text);
        } catch (const Exception& e) {
            CreateHintW(e.message() + QStringLiteral(" Исправьте значение или нажмите Esc, чтобы оставить прежнее."),
                        QStringLiteral("Неверное значение"));
            Edit->setFocus();
            Edit->selectAll();
            return false;
        }
    }
    if (!DigitsOnly)
        return true;
    // An empty text passes, as the loop has nothing to test; "12 3" is refused for its inner
    // space. The range test takes ASCII digits alone, unlike QChar::isDigit.
    for (const QChar c : text)
        if (c < u'0' || c > u'9') {
            CreateHintW(QStringLiteral("«%1» — здесь вводятся только цифры. Исправьте значение или нажмите Esc, "
                                       "чтобы оставить прежнее.")
                            .arg(text),
                        QStringLiteral("Неверное значение"));
            Edit->setFocus();
            Edit->selectAll();
            return false;
        }
    return true;
}
