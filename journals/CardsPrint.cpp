// The card file's list printing: the report manager over the open table with the filters as
// report variables.
#include "journals/CardsUnit.h"

#include "gui/kmWaitUnit1.h"

#include "core/Exception.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/PrintSetupKartUnit.h"
#include "platform/dataset/Field.h"
#include "refbooks/CennikBufferUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

void TCardsForm::PrintList()
{
    if (!MainDS()->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    // The variables are set once before Execute and again whenever the manager asks for data. The
    // callback holds this local manager by reference, so it must not be called after PrintList
    // returns.
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Картотека");
    manager.SetDataSet(MainDS());
    manager.OnNeedData = [this, &manager](QObject*) { RepoManagerNeedData(&manager); };
    RepoManagerNeedData(&manager);
    manager.Execute(0);
}

void TCardsForm::RepoManagerNeedData(TRepoManager* Manager)
{
    // A picker with no element, or with an element whose ID is 0, gives an empty name, so a report
    // can tell that no storage was chosen.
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

// Puts batch IDs into the label buffer window. The choice dialog appears only while no buffer
// window exists; with one present, the remembered choice is used, or 3 (selected rows) if the last
// run finished and cleared it. A dialog result of 0 or less ends the action before a window is
// obtained.
void TCardsForm::ActionPrintKartExecute()
{
    TDataSet* d = MainDS();
    if (!d->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    try {
        TCennikBufferForm* buffer = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<TCennikBufferForm*>(w))
                buffer = b;
        if (!buffer) {
            const TPrintSetupKartResult choice = ShowPrintSetupKartDialog(true, false, 1, this);
            PrintKartResult = choice.Choice;
            PrintOnlyNotREcepted = choice.OnlyNotRecepted;
            if (PrintKartResult <= 0)
                return;
            buffer = GetCennikBufferForm();
        } else if (PrintKartResult == 0) {
            PrintKartResult = 3;
        }
        const QVector<qint64> selected = Selection->GetSelectionIDInt64Arr();
        // Choices 1 and 2 walk the whole table, and so does a selection under another choice. With
        // nothing selected, just the current record is added.
        if (PrintKartResult == 1 || PrintKartResult == 2 || !selected.isEmpty()) {
            // The walk moves the table's cursor, so the record number is kept and restored on both
            // the normal and the stopped exit.
            const int rec = d->RecNo();
            TMyWait wait(QStringLiteral("Идет вставка"), nullptr, this, true, true);
            wait.SetProgressBounds(0, d->RecordCount());
            d->DisableControls();
            for (d->First(); !d->Eof(); d->Next()) {
                // A stop ends the walk; the buffer window stays as it was and the choice is kept.
                if (wait.CheckStop()) {
                    d->SetRecNo(rec);
                    d->EnableControls();
                    return;
                }
                wait.IncProgress();
                const qint64 id = d->FieldByName(QStringLiteral("ID"))->AsLargeInt();
                const TField* balance = d->FindField(QStringLiteral("BALANCE"));
                const TField* recepted = d->FindField(QStringLiteral("ISRECEPTED_GOODS"));
                // Choice 1 takes all rows, 2 those with a balance above zero (a missing or null
                // balance fails), and 3 those whose ID is selected.
                const bool take = PrintKartResult == 1
                    || (PrintKartResult == 2 && balance && !balance->IsNull() && balance->AsFloat() > 0)
                    || (PrintKartResult == 3 && selected.contains(id));
                if (take && (!PrintOnlyNotREcepted || !recepted || recepted->AsInteger() == 0))
                    buffer->AddID(id, true);
            }
            d->SetRecNo(rec);
            d->EnableControls();
        } else if (CurrentID() != 0) {
            buffer->AddID(CurrentID(), true);
        }
        if (!buffer->isVisible())
            buffer->show();
        // Reached when nothing was stopped or thrown, so an interrupted run leaves its choice for
        // the next one.
        PrintKartResult = 0;
    } catch (const std::exception& e) {
        // The exception may come before DisableControls, for example from the dialog, so controls
        // are enabled just when they are still disabled.
        if (d->ControlsDisabled())
            d->EnableControls();
        CreateHintE(ExceptionMessage(e));
    }
}
