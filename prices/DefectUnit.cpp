/*
 * Moves one defect record between the book's element and its edit form. OnGetValues fills the
 * boxes and OnSetValues writes them back; both expect the form class named by GetEditFormClass,
 * since the cast result is used untested. The form's constructor binds the goods book to
 * EditTovar, and both methods need that binding to reach the goods id.
 */
#include "prices/DefectUnit.h"

#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementGoodsUnit.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

// The left join keeps items that have only a name; an inner join would hide them.
QString tr7RefElementDefect::SQLText()
{
    return QStringLiteral("select defect.*,GOODS.name as name from defect left join GOODS on defect.id_GOODS=GOODS.id");
}

TRefEditFormClass tr7RefElementDefect::GetEditFormClass() { return RefEditFormClass<TEditDefectForm>(); }

void tr7RefElementDefect::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditDefectForm*>(Form);
    GetElement<TkmRefElement>(f->EditTovar)->SetIDInt(AsString(QStringLiteral("ID_GOODS")).toLongLong());
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditQuantity->setValue(AsString(QStringLiteral("QUANTITY")).toDouble());
    f->EditPrice->setValue(AsString(QStringLiteral("PRICE")).toDouble());
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementDefect::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditDefectForm*>(Form);
    const qint64 goods = GetElement<TkmRefElement>(f->EditTovar)->IDInt();
    SetValue(QStringLiteral("ID_GOODS"), goods ? QVariant(goods) : QVariant());
    // An empty ID box marks a new record, so the date is set once and later edits do not move it.
    if (f->EditID->text().trimmed().isEmpty())
        SetValue(QStringLiteral("DATE_DOC"), QDate::currentDate());
    // A typed name wins over the text of the goods box; null is stored only when both are empty.
    const QString name = !f->EditName->text().isEmpty() ? f->EditName->text() : f->EditTovar->text();
    SetValue(QStringLiteral("NAME"), name.isEmpty() ? QVariant() : QVariant(name));
    SetValue(QStringLiteral("QUANTITY"), f->EditQuantity->value());
    SetValue(QStringLiteral("PRICE"), f->EditPrice->value());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

TEditDefectForm::TEditDefectForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Дефектура"))
{
    setObjectName(QStringLiteral("EditDefectForm"));
    EditTovar = new TkmComboEdit(this);
    EditTovar->setObjectName(QStringLiteral("EditTovar"));
    EditTovar->SetClickKey(Qt::Key_Down);
    Fields()->addRow(QStringLiteral("Товар:"), EditTovar);
    EditName = new QLineEdit(this);
    Fields()->addRow(QStringLiteral("по наименованию:"), EditName);
    EditQuantity = new QDoubleSpinBox(this);
    EditQuantity->setDecimals(6);
    // Needed because Qt's default upper limit is 99.99 and a larger value would be cut to it.
    EditQuantity->setRange(0, 1e9);
    Fields()->addRow(QStringLiteral("требуется"), EditQuantity);
    EditPrice = new QDoubleSpinBox(this);
    EditPrice->setDecimals(2);
    EditPrice->setRange(0, 1e12);
    Fields()->addRow(QStringLiteral("ср.цена"), EditPrice);
    EditID = AddIDField();
    InitComboEdit<Tr7RefElementGoods>(EditTovar);
}
