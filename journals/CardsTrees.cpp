// The card file's tree pages: storages, head organisations, first storages, goods groups, suppliers,
// bases and assortment plans, whose checked nodes filter the list, the pickers that follow their
// trees, and the page of the saved goods-code sets.
#include "journals/CardsUnit.h"

#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/OutJournalGoodsForm.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The tree has no parent yet; AddTreePage() gives it one. Its object name is the key under which
// FTrees keeps the helper.
TVirtualStringTree* cardsTree(const char* Name)
{
    auto* tree = new TVirtualStringTree;
    tree->setObjectName(QLatin1String(Name));
    return tree;
}

qint64 pickerID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

} // namespace

// Puts the helper's tree on a page of its own, with a new picker below it when Picker is given,
// and registers the helper. A failure to load the list is shown as a notice, but the page and its
// FTrees entry are made all the same, so later pages are still built and Tree() finds the helper.
TTreeViewHelper* TCardsForm::AddTreePage(TTreeViewHelper* Helper, const QString& Caption, TkmComboEdit** Picker)
{
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    TVirtualStringTree* tree = Helper->TreeView();
    tree->setParent(page);
    layout->addWidget(tree, 1);
    if (Picker) {
        *Picker = new TkmComboEdit(page);
        layout->addWidget(*Picker);
    }
    Pages->addTab(page, Caption);
    // Only the column widths come back; the checks of an earlier use do not.
    try {
        Helper->GenerateList();
        Helper->RestoreGrid();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Картотека"));
    }
    FTrees.insert(tree->objectName(), Helper);
    return Helper;
}

// Makes the pickers that stand under trees, so it has to run before InitComboEdit() and
// PairPickerWithTree() in BuildControls(). EditStorage is an exception: it stands on the common
// page, so its tree gets no picker here.
void TCardsForm::BuildTreePages()
{
    const auto page = [this](auto* Helper, const QString& Caption, bool UseNull, TkmComboEdit** Picker = nullptr) {
        // Set before AddTreePage(), which generates the list at once.
        Helper->UseNull = UseNull;
        return AddTreePage(Helper, Caption, Picker);
    };
    page(new TTreeViewHelperStorages(cardsTree("ListStorages")), QStringLiteral("Склады"), false);
    page(new TTreeViewHelperParentOrgs(cardsTree("ListParentOrgs")), QStringLiteral("Головные предприятия"), true);
    page(new TTreeViewHelperStorages(cardsTree("ListStoragesFirst")), QStringLiteral("Склады прихода (первичные)"), true,
         &EditStorageFirst);
    page(new TTreeViewHelperGoodsGroups(cardsTree("ListGoodsGroups")), QStringLiteral("Товарные группы"), false);

    auto* codes = new QWidget(Pages);
    auto* codesLayout = new QVBoxLayout(codes);
    // Without a registered implementation the page stays empty, and TreeFilters() adds no
    // condition for it.
    if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>()) {
        CodeSetsFrame = sets->CreateFrame(codes);
        codesLayout->addWidget(CodeSetsFrame);
    }
    Pages->addTab(codes, QStringLiteral("Фильтры по кодам"));

    page(new TTreeViewHelperSuppliers(cardsTree("ListOrgsFirst")), QStringLiteral("Поставщики товара (первичные)"), true,
         &EditOrgFirst);
    page(new TTreeViewHelperSuppliers(cardsTree("ListOrgsLast")), QStringLiteral("Поставщики (вторичные)"), false,
         &EditOrgLast);
    page(new TTreeViewHelperDocReasons(cardsTree("ListDocReasonsSup"), true, true),
         QStringLiteral("Основания приходов (первичные)"), true, &EditDocReasonFirst);
    page(new TTreeViewHelperDocReasons(cardsTree("ListDocReasonsLast"), true, true),
         QStringLiteral("Основания приходов (вторичные)"), false, &EditDocReasonLast);
    page(new TTreeViewHelperAssortGroups(cardsTree("ListAssortGroups")), QStringLiteral("Асс.планы"), true);

    EditStorageFirst->setObjectName(QStringLiteral("EditStorageFirst"));
    EditOrgFirst->setObjectName(QStringLiteral("EditOrgFirst"));
    EditOrgLast->setObjectName(QStringLiteral("EditOrgLast"));
    EditDocReasonFirst->setObjectName(QStringLiteral("EditDocReasonFirst"));
    EditDocReasonLast->setObjectName(QStringLiteral("EditDocReasonLast"));
}

// Ties the two both ways: a new id in the picker is carried to the tree, and a change of the
// tree's checks is carried to the picker. One checked node with id 15 becomes the picker's id 15;
// none or several become 0, which empties the picker.
void TCardsForm::PairPickerWithTree(TkmComboEdit* Picker, const QString& TreeName)
{
    TTreeViewHelper* t = Tree(TreeName);
    if (!t)
        return;
    if (TkmRefElement* e = GetElement(Picker, false))
        connect(e, &TkmRefElement::OnSetID, this, [t](TkmRefElement* Sender) { t->SynchronizeFrom(Sender); });
    t->TreeView()->OnChecked = [Picker, t](TVirtualStringTree*, TTreeNode*) {
        const QList<qint64> ids = t->GetCheckedIDsArr();
        const qint64 id = ids.size() == 1 ? ids.first() : 0;
        // The comparison ends the round trip: a check that came from the picker's own id finds the
        // same id here and does not set it again.
        if (pickerID(Picker) != id)
            if (TkmRefElement* e = GetElement(Picker, false))
                e->SetID(id == 0 ? QString() : QString::number(id));
    };
}

TTreeViewHelper* TCardsForm::Tree(const QString& Name) const
{
    return FTrees.value(Name);
}

void TCardsForm::TreeFilters(TCardsFilter& F) const
{
    const auto fill = [this](TCardsRefFilter& R, const char* Name, TkmComboEdit* Picker) {
        if (Picker) {
            R.id = pickerID(Picker);
            // An id wins over text; what the user typed counts only while no element is chosen.
            if (R.id == 0)
                R.text = Picker->text();
        }
        TTreeViewHelper* h = Tree(QString::fromLatin1(Name));
        if (!h)
            return;
        R.checked = h->GetCheckedIDsArr();
        // CheckedAll() is asked only when something is checked, so a tree without checks is not
        // taken for a fully checked one.
        R.allChecked = !R.checked.isEmpty() && h->CheckedAll();
    };
    fill(F.storage, "ListStorages", EditStorage);
    fill(F.storageFirst, "ListStoragesFirst", EditStorageFirst);
    fill(F.orgFirst, "ListOrgsFirst", EditOrgFirst);
    fill(F.orgLast, "ListOrgsLast", EditOrgLast);
    fill(F.docReasonFirst, "ListDocReasonsSup", EditDocReasonFirst);
    fill(F.docReasonLast, "ListDocReasonsLast", EditDocReasonLast);
    if (TTreeViewHelper* h = Tree(QStringLiteral("ListParentOrgs")))
        F.parentOrgs = h->GetCheckedIDsArr();
    if (TTreeViewHelper* h = Tree(QStringLiteral("ListAssortGroups")))
        F.assortGroups = h->GetCheckedIDsArr();
    // The cast gives null for a missing tree as well, so one test covers both cases.
    if (auto* h = qobject_cast<TTreeViewHelperGoodsGroups*>(Tree(QStringLiteral("ListGoodsGroups"))))
        h->GenCheckedArrays(&F.goodsGroups);
    // The condition is written for the three columns named here, and its parameter values travel
    // beside it in codeSetsParams.
    if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>(); sets && CodeSetsFrame)
        F.codeSetsCondition = sets->FilterSQL(CodeSetsFrame, QStringLiteral("iir.id_goods"), QStringLiteral("goods.code"),
                                              QStringLiteral("goods.name"), F.codeSetsParams);
}
