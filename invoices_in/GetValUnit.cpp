/*
 * Extends the base value input with a rounding rule list and a round-up flag, and handles the keys
 * that step through the list before the base class sees them.
 */
#include "invoices_in/GetValUnit.h"

#include "core/kmMath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>

TGetValForm::TGetValForm(QWidget* Owner) : TGetVal1Form(Owner)
{
    setObjectName(QStringLiteral("GetValForm"));
    EditValue->setToolTip(QStringLiteral(" Вызов калькулятора - CTRL+Стрелка ВНИЗ"));
    EditRovn = new QComboBox(this);
    QStringList modes;
    GetRoundingMoneyVariants(modes);
    EditRovn->addItems(modes);
    EditRovn->setCurrentIndex(0);
    EditRovnUp = new QCheckBox(QStringLiteral("Округлять вверх"), this);
    layout()->addWidget(EditRovn);
    layout()->addWidget(EditRovnUp);
    // eventFilter uses EditRovn without a null test, so the list is created before the filters are
    // installed here.
    EditValue->installEventFilter(this);
    WatchKeys(this);
}

void TGetValForm::SetValue(double Value)
{
    TGetVal1Form::SetValue(Value);
    if (EditValue->text().isEmpty())
        EditValue->setText(QStringLiteral("0"));
}

bool TGetValForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(Event);
        const bool modified = e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
        if (modified && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            const int i = EditRovn->currentIndex();
            if (e->key() == Qt::Key_Left && i > 0)
                EditRovn->setCurrentIndex(i - 1);
            else if (e->key() == Qt::Key_Right && i < EditRovn->count() - 1)
                EditRovn->setCurrentIndex(i + 1);
            // The key is consumed even at either end of the list, where the index stays put: with
            // 4 rules, Right at index 3 changes nothing and the text cursor does not move either.
            return true;
        }
    }
    return TGetVal1Form::eventFilter(Watched, Event);
}
