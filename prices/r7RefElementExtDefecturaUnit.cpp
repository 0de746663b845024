/*
 * Ties one row of ext_defectura to its edit dialog. The element supplies the query and the form
 * classes, OnGetValues copies the row's columns into the editors and OnSetValues writes the
 * editors back under the same column names, so a new column needs a line in both. The goods item
 * is passed as an id held by the element attached to EditTovar, which the form's constructor
 * attaches before either copy can run.
 */
#include "prices/r7RefElementExtDefecturaUnit.h"

#include "gui/kmComboEdit.h"
#include "prices/r7RefExtDefecturaUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

QString tr7RefElementExtDefectura::SQLText()
{
    // The left join keeps rows whose goods id is null, which OnSetValues can store, or matches no
    // goods; their name is null.
    return QStringLiteral("select ext_defectura.*,GOODS.name as name from ext_defectura left join GOODS on "
                          "ext_defectura.id_GOODS=GOODS.id");
}

TRefEditFormClass tr7RefElementExtDefectura::GetEditFormClass() { return RefEditFormClass<TEditExtDefecturaForm>(); }

TRefSelectFormClass tr7RefElementExtDefectura::GetSelectFormClass() { return RefSelectFormClass<tR7RefExtDefecturaForm>(); }

void tr7RefElementExtDefectura::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditExtDefecturaForm*>(Form);
    GetElement<TkmRefElement>(f->EditTovar)->SetIDInt(AsString(QStringLiteral("ID_GOODS")).toLongLong());
    f->EditBalance->setValue(AsString(QStringLiteral("BALANCE")).toDouble());
    f->EditDemand->setValue(AsString(QStringLiteral("DEMAND")).toDouble());
    f->EditSalesRate->setValue(AsString(QStringLiteral("SALES_RATE")).toDouble());
    f->EditAVGPrice->setValue(AsString(QStringLiteral("AVG_PRICE")).toDouble());
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementExtDefectura::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditExtDefecturaForm*>(Form);
    const qint64 goods = GetElement<TkmRefElement>(f->EditTovar)->IDInt();
    // Id 0 means that no goods item is chosen and is stored as null; 15 is stored as 15.
    SetValue(QStringLiteral("ID_GOODS"), goods ? QVariant(goods) : QVariant());
    SetValue(QStringLiteral("BALANCE"), f->EditBalance->value());
    SetValue(QStringLiteral("DEMAND"), f->EditDemand->value());
    SetValue(QStringLiteral("SALES_RATE"), f->EditSalesRate->value());
    SetValue(QStringLiteral("AVG_PRICE"), f->EditAVGPrice->value());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

TEditExtDefecturaForm::TEditExtDefecturaForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Дефектура"))
{
    setObjectName(QStringLiteral("EditExtDefecturaForm"));
    EditTovar = new TkmComboEdit(this);
    EditTovar->setObjectName(QStringLiteral("EditTovar"));
    EditTovar->SetClickKey(Qt::Key_Down);
    Fields()->addRow(QStringLiteral("Товар:"), EditTovar);
    const auto number = [this](const char* caption, int decimals) {
        auto* e = new QDoubleSpinBox(this);
        e->setDecimals(decimals);
        // Without this the spin box keeps Qt's default range of 0 to 99.99, and a balance of 150
        // would be shown and saved as 99.99.
        e->setRange(-1e12, 1e12);
        Fields()->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    EditBalance = number("остаток", 6);
    EditDemand = number("требуется", 6);
    EditSalesRate = number("ск.продаж", 6);
    // The spin box rounds to its decimals, so a price of 12.348 is shown and saved as 12.35.
    EditAVGPrice = number("ср.цена", 2);
    EditID = AddIDField();
    InitComboEdit<Tr7RefElementGoods>(EditTovar);
}
