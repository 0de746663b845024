/*
 * Keeps a combo box and integer ids in step: each item carries its id as item data, and selection
 * is read or set through that id. Fill rebuilds the items from the virtual ItemSource, which the
 * query-based helper overrides. The helper is a child of its combo box, so GetHelper can find it
 * again without a stored pointer.
 */
#include "cash/CashPrepayCombo.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QComboBox>

TComboBoxHelper::TComboBoxHelper(QObject* AOwner, bool aWithNulls) : QObject(AOwner), FWithNulls(aWithNulls)
{
    FCombo = qobject_cast<QComboBox*>(AOwner);
    if (!FCombo) {
        CreateHint(QStringLiteral("Неверное создание TComboBoxHelper: Owher должен быть класса TCombobox"),
                   QStringLiteral(" "), -1, mtError);
        return;
    }
    FCombo->setEditable(false);
    Fill();
}

void TComboBoxHelper::Fill()
{
    if (!FCombo)
        return;
    TWaitCursor wait;
    // Listeners of the combo box get no index changes while the list is emptied and refilled.
    const QSignalBlocker block(FCombo);
    FCombo->clear();
    if (FWithNulls)
        FCombo->addItem(QString(), qint64(0));
    for (const TItemRec& r : ItemSource())
        FCombo->addItem(r.Name, r.ID);
    FCombo->setCurrentIndex(FCombo->count() > 0 ? 0 : -1);
}

qint64 TComboBoxHelper::GetID() const
{
    if (!FCombo || FCombo->currentIndex() < 0)
        return 0;
    // An empty item and no selection both give 0.
    return FCombo->currentData().toLongLong();
}

void TComboBoxHelper::SetID(qint64 Value)
{
    if (!FCombo)
        return;
    for (int i = 0; i < FCombo->count(); ++i)
        if (FCombo->itemData(i).toLongLong() == Value) {
            FCombo->setCurrentIndex(i);
            return;
        }
    FCombo->setCurrentIndex(-1);
}

TComboBoxHelper* TComboBoxHelper::GetHelper(QObject* Owner, bool ExceptionIfNotFound)
{
    if (Owner)
        if (auto* helper = Owner->findChild<TComboBoxHelper*>(QString(), Qt::FindDirectChildrenOnly))
            return helper;
    if (ExceptionIfNotFound)
        throw Exception(QStringLiteral("GetHelper: искомый объект типа ") + QString::fromLatin1(staticMetaObject.className())
                        + QStringLiteral(" не найден"));
    return nullptr;
}

// During the base constructor the virtual call still resolves to the base ItemSource, which
// returns no items.
TR7ComboBoxHelper::TR7ComboBoxHelper(TDM* Dm, QObject* AOwner, const QString& aSQL, bool aWithNulls)
    : TComboBoxHelper(AOwner, aWithNulls), FDm(Dm), FSQL(aSQL)
{
    // The base filled the box before the query was known.
    Fill();
}

TComboBoxHelper::TItemRecArr TR7ComboBoxHelper::ItemSource()
{
    TItemRecArr out;
    // Without a query or data module the list holds at most the empty item.
    if (FSQL.isEmpty() || !FDm)
        return out;
    auto rows = FDm->ReadQuery(FSQL);
    for (rows->First(); !rows->Eof(); rows->Next())
        out.append({rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), rows->FieldByName(QStringLiteral("name"))->AsString()});
    return out;
}
