// The card file's list printing: the report manager over the open table with the filters as
// report variables.
#include "journals/CardsUnit.h"

#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

void TCardsForm::PrintList()
{
    if (!MainDS()->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Картотека");
    manager.SetDataSet(MainDS());
    manager.OnNeedData = [this, &manager](QObject*) { RepoManagerNeedData(&manager); };
    RepoManagerNeedData(&manager);
    manager.Execute(0);
}

void TCardsForm::RepoManagerNeedData(TRepoManager* Manager)
{
    const auto pickerName = [](TkmComboEdit* Edit) {
        TkmRefElement* e = GetElement(Edit, false);
        return e && e->IDInt() != 0 ? e->GetValue(QStringLiteral("NAME")).toString() : QString();
    };
    Manager->SetVariable(QStringLiteral("VARSTORAGE"), GetIDStorage());
    Manager->SetVariable(QStringLiteral("VarStorageName"), pickerName(EditStorage));
    Manager->SetVariable(QStringLiteral("VArFilterBalances"), EditFiltOstat->currentText());
    Manager->SetVariable(QStringLiteral("VARSort"), EditOrder->currentText());
    Manager->SetVariable(QStringLiteral("VARFilterCard"), EditCard->text());
    Manager->SetVariable(QStringLiteral("VARFilterSeria"), EditSeria->text());
    Manager->SetVariable(QStringLiteral("VARGOODSID"), GetIDGoods());
    Manager->SetVariable(QStringLiteral("VARGOODSNAME"), EditGoods->text());
}
