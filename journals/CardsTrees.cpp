// The card file's tree pages: storages, head organisations, first storages, suppliers, bases and
// assortment plans, whose checked nodes filter the list.
#include "journals/CardsUnit.h"

#include "gui/kmShowHintUnit.h"
#include "core/Exception.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

template <class Helper, class... Args>
TTreeViewHelper* cardsTreePage(QTabWidget* Pages, const char* Name, const QString& Caption, bool UseNull, Args... args)
{
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    auto* tree = new TVirtualStringTree(page);
    tree->setObjectName(QLatin1String(Name));
    layout->addWidget(tree);
    Pages->addTab(page, Caption);
    auto* helper = new Helper(tree, args...);
    helper->UseNull = UseNull;
    try {
        helper->GenerateList();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Картотека"));
    }
    return helper;
}

} // namespace

void TCardsForm::BuildTreePages()
{
    FTrees.insert(QStringLiteral("ListStorages"),
                  cardsTreePage<TTreeViewHelperStorages>(Pages, "ListStorages", QStringLiteral("Склады"), false));
    FTrees.insert(QStringLiteral("ListParentOrgs"),
                  cardsTreePage<TTreeViewHelperParentOrgs>(Pages, "ListParentOrgs", QStringLiteral("Головные предприятия"), true));
    FTrees.insert(QStringLiteral("ListStoragesFirst"),
                  cardsTreePage<TTreeViewHelperStorages>(Pages, "ListStoragesFirst", QStringLiteral("Склады прихода (первичные)"), true));
    FTrees.insert(QStringLiteral("ListOrgsFirst"),
                  cardsTreePage<TTreeViewHelperSuppliers>(Pages, "ListOrgsFirst", QStringLiteral("Поставщики товара (первичные)"), true));
    FTrees.insert(QStringLiteral("ListOrgsLast"),
                  cardsTreePage<TTreeViewHelperSuppliers>(Pages, "ListOrgsLast", QStringLiteral("Поставщики (вторичные)"), false));
    FTrees.insert(QStringLiteral("ListDocReasonsSup"),
                  cardsTreePage<TTreeViewHelperDocReasons>(Pages, "ListDocReasonsSup", QStringLiteral("Основания приходов (первичные)"),
                                                           true, true, true));
    FTrees.insert(QStringLiteral("ListDocReasonsLast"),
                  cardsTreePage<TTreeViewHelperDocReasons>(Pages, "ListDocReasonsLast", QStringLiteral("Основания приходов (вторичные)"),
                                                           false, true, true));
    FTrees.insert(QStringLiteral("ListAssortGroups"),
                  cardsTreePage<TTreeViewHelperAssortGroups>(Pages, "ListAssortGroups", QStringLiteral("Асс.планы"), true));
}

TTreeViewHelper* TCardsForm::Tree(const QString& Name) const
{
    return FTrees.value(Name);
}

void TCardsForm::TreeFilters(TCardsFilter& F) const
{
    const auto fill = [this](TCardsRefFilter& R, const char* Name) {
        TTreeViewHelper* h = Tree(QString::fromLatin1(Name));
        if (!h)
            return;
        R.checked = h->GetCheckedIDsArr();
        R.allChecked = !R.checked.isEmpty() && h->CheckedAll();
    };
    fill(F.storage, "ListStorages");
    fill(F.storageFirst, "ListStoragesFirst");
    fill(F.orgFirst, "ListOrgsFirst");
    fill(F.orgLast, "ListOrgsLast");
    fill(F.docReasonFirst, "ListDocReasonsSup");
    fill(F.docReasonLast, "ListDocReasonsLast");
    if (TTreeViewHelper* h = Tree(QStringLiteral("ListParentOrgs")))
        F.parentOrgs = h->GetCheckedIDsArr();
    if (TTreeViewHelper* h = Tree(QStringLiteral("ListAssortGroups")))
        F.assortGroups = h->GetCheckedIDsArr();
}
