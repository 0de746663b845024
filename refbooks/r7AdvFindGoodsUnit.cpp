/*
 * Specialises the general search window for the goods list: it follows only goods list windows,
 * searches the MNN along with the name, and keeps one live instance that is made again after it
 * closes.
 */
#include "refbooks/r7AdvFindGoodsUnit.h"

#include "gui/kmDBForms.h"
#include "gui/kmFormRegistry.h"
#include "refbooks/r7RefGoodsUnit.h"

#include <QPointer>

namespace {

QPointer<TAdvFindGoodsForm> theAdvFindGoodsForm;

} // namespace

TAdvFindGoodsForm* CreateAdvFindGoodsForm()
{
    if (!theAdvFindGoodsForm) {
        theAdvFindGoodsForm = new TAdvFindGoodsForm(nullptr);
        theAdvFindGoodsForm->show();
    }
    return theAdvFindGoodsForm;
}

TAdvFindGoodsForm::TAdvFindGoodsForm(QWidget* Owner) : TAdvFindForm(Owner, true) {}

Tr7RefForm* TAdvFindGoodsForm::Getr7RefForm() const
{
    for (QWidget* w : ScreenForms()) {
        if (auto* form = qobject_cast<tR7RefGoodsForm*>(w))
            return form;
    }
    return nullptr;
}

QString TAdvFindGoodsForm::Condition(bool Containing) const
{
    // Both fields share one parameter, so Search binds where_subname once for either form of the
    // condition.
    return Containing ? QStringLiteral(" where (name containing :where_subname or mnn containing :where_subname)")
                      : QStringLiteral(" where (name_norm starting :where_subname or mnn starting :where_subname)");
}
