/*
 * Shows the letters in a grid with the current letter's description beside it, and lets users with
 * the right access delete letters or mark them as allowed for distribution. Both actions first ask
 * ActedIDs which letters are meant, then work by ID through a reference element and reopen the
 * list. ActedIDs also tells them whether the grid is in multi-select mode, which decides between
 * the batch path and the single-letter path. FormCreate must have run before the description pane
 * and the extra action exist.
 */
#include "registers/BadSeriesLettersForm.h"

#include "core/WaitWindow.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmDBGridSelection.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "registers/BadSeriesLetters.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <cmath>

namespace {

const char* const LettersSection = "tR7RefLabLettersForm";

} // namespace

// Saves the pane width under the key FormCreate reads. The child widgets still exist here, since
// the QWidget base destroys them after this body; the pointer is null if FormCreate never got as
// far as making the pane.
tR7RefLabLettersForm::~tR7RefLabLettersForm()
{
    if (MemoDescr)
        AppIniFile().WriteInteger(QLatin1String(LettersSection), QStringLiteral("Splitter"), MemoDescr->width());
}

void tR7RefLabLettersForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Письма"));

    SplitterDescr = new QSplitter(Qt::Horizontal, this);
    SplitterDescr->setObjectName(QStringLiteral("SplitterDescr"));
    // The swap must come before addWidget, which reparents Splitter and so takes it out of the
    // layout. replaceWidget returns the old layout item, which the caller owns; deleting it does
    // not delete the widget.
    delete layout()->replaceWidget(Splitter, SplitterDescr);
    SplitterDescr->addWidget(Splitter);
    MemoDescr = new QPlainTextEdit(SplitterDescr);
    MemoDescr->setObjectName(QStringLiteral("MemoDescr"));
    MemoDescr->setReadOnly(true);
    SplitterDescr->addWidget(MemoDescr);
    // Extra width goes to the list when the window grows, while the description keeps its size.
    SplitterDescr->setStretchFactor(0, 1);
    // The lower bounds keep a stored 0 or negative width from collapsing the pane. With a
    // 1000-pixel form and a stored 185 the sizes are 815 and 185; on a form narrower than the pane
    // the list still gets 1.
    const int width = std::max({AppIniFile().ReadInteger(QLatin1String(LettersSection), QStringLiteral("Splitter"), 185),
                                SplitterDescr->handleWidth(), 1});
    SplitterDescr->setSizes({std::max(1, this->width() - width), width});

    struct TColumn
    {
        const char* Field;
        const char* Caption;
        int Width;
    };
    static const TColumn columns[] = {{"DATE_DOC", "Дата", 80},       {"DATE_REG", "Дата регистр.", 90},
                                      {"NAME", "Номер", 140},         {"ORGAN_TYPE_NAME", "Орган", 200},
                                      {"ID", "Код", 60},              {"CODE", "Код письма", 100}};
    int index = 0;
    for (const TColumn& c : columns)
        AddGridColumn(Grid, QLatin1String(c.Field), QString::fromUtf8(c.Caption), c.Width, index++);
    // This makes the batch branches of both actions the usual ones for this form.
    Grid->SetOptions(Grid->Options() | dgMultiSelect);

    // The framework's delete gives way to the letters' own.
    disconnect(ActionDelete, &QAction::triggered, this, nullptr);
    connect(ActionDelete, &QAction::triggered, this, &tR7RefLabLettersForm::ActionDeleteExecute);
    ActionCheckCanUseLetter = new QAction(QStringLiteral("Разрешить выбранные письма к распространению"), this);
    ActionCheckCanUseLetter->setObjectName(QStringLiteral("ActionCheckCanUseLetter"));
    connect(ActionCheckCanUseLetter, &QAction::triggered, this, &tR7RefLabLettersForm::ActionCheckCanUseLetterExecute);
    MainPopup->addSeparator();
    MainPopup->addAction(ActionCheckCanUseLetter);
    const bool change = CanChange();
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        // Access can only narrow what the base form allowed: an action already disabled stays
        // disabled.
        action->setEnabled(action->isEnabled() && change);
        action->setVisible(change);
    }
    // Set once by hand, because the connection below reports only later changes. From then on the
    // marking action follows ActionAdd, so it is greyed out without access but stays in the menu.
    ActionCheckCanUseLetter->setEnabled(ActionAdd->isEnabled());
    connect(ActionAdd, &QAction::changed, ActionCheckCanUseLetter,
            [this] { ActionCheckCanUseLetter->setEnabled(ActionAdd->isEnabled()); });
}

TkmRefElementClass tR7RefLabLettersForm::GetElementClass()
{
    return &tr7RefElementLabLetters::staticMetaObject;
}

// Until FormCreate has made the pane, only the base handling runs. An empty table, an absent DESCR
// field or a Null clears the text, so the previous letter's description does not linger.
void tR7RefLabLettersForm::TableAfterScroll(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterScroll(DataSet);
    if (!MemoDescr)
        return;
    const TField* descr = DataSet->Active() && !DataSet->IsEmpty() ? DataSet->FindField(QStringLiteral("DESCR")) : nullptr;
    MemoDescr->setPlainText(descr && !descr->IsNull() ? descr->AsString() : QString());
}

bool tR7RefLabLettersForm::CanChange()
{
    return UserHasAccess(QStringLiteral("REF:BADSERIES"));
}

// Returns the IDs to act on, or an empty list when access is refused, the table is closed or
// nothing qualifies. Multi stays untouched if access is refused, so callers initialise it.
QStringList tR7RefLabLettersForm::ActedIDs(bool& Multi)
{
    QStringList ids;
    if (!CanChange()) {
        CreateHintW(QStringLiteral("Нет доступа к изменению справочника забракованных серий"));
        return ids;
    }
    TDataSet* table = Table();
    Multi = Grid->Options() & dgMultiSelect;
    if (!table || !table->Active())
        return ids;
    if (Multi) {
        // Reading the IDs moves the table cursor through the selected rows, so the current row is
        // remembered and restored if its bookmark is still valid. With no rows selected the list
        // stays empty, even if there is a current row.
        const TBookmark current = table->GetBookmark();
        for (int i = 0; i < Grid->SelectedRows().Count(); ++i) {
            table->GotoBookmark(Grid->SelectedRows().Items(i));
            ids.append(RefRowID(table));
        }
        if (!current.IsEmpty() && table->BookmarkValid(current))
            table->GotoBookmark(current);
    } else if (!table->IsEmpty() && Grid->hasFocus()) {
        // Outside multi-select mode the current row counts only while the grid has the focus.
        ids.append(RefRowID(table));
    }
    return ids;
}

void tR7RefLabLettersForm::ActionDeleteExecute()
{
    bool multi = false;
    const QStringList ids = ActedIDs(multi);
    if (ids.isEmpty())
        return;
    if (multi) {
        if (GetConfirm(QStringLiteral("Удалить письма с их содержимыми (") + QString::number(ids.size())
                       + QStringLiteral(" писем)?"))
            != mrOk)
            return;
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(
            QStringLiteral("Идет удаление писем и их содержимых в справочнике забракованных серий"));
        wait->setMax(ids.size());
        // Screen updates stay off during the loop and must be turned back on along both ways out,
        // hence the catch that rethrows. After an error the list is not reopened.
        Table()->DisableControls();
        try {
            for (int i = 0; i < ids.size(); ++i) {
                wait->setPosition(i);
                Element()->SetID(ids.at(i));
                // The element works on the ID just set, and the letter's series go before the
                // letter itself.
                Element()->DeleteAllDetail();
                Element()->Delete();
            }
        } catch (...) {
            Table()->EnableControls();
            throw;
        }
        Table()->EnableControls();
        Open();
        return;
    }
    Element()->SetID(ids.first());
    // The question is asked only if the letter has series: with 12 of them the user must confirm,
    // with 0 the code goes straight to the deletion.
    const qint64 count = Element()->CountDetail();
    if (count > 0) {
        if (GetConfirm(QStringLiteral("Удалить все содержимое этого письма?\rВсего ") + QString::number(count)
                       + QStringLiteral(" записей."))
            != mrOk)
            return;
        Element()->DeleteAllDetail();
    }
    Element()->Delete();
    Open();
}

void tR7RefLabLettersForm::ActionCheckCanUseLetterExecute()
{
    bool multi = false;
    const QStringList ids = ActedIDs(multi);
    if (ids.isEmpty())
        return;
    // The flag is read as a number and rounded, so it is compared as an integer: 0.2 counts as 0,
    // 1.0 as 1.
    const auto canUse = [](TkmRefElement* e) { return std::lround(e->AsFloat(QStringLiteral("CAN_USE"))); };
    if (multi) {
        if (GetConfirm(QStringLiteral("Пометить все выбранные письма с как разрешенные к распространению (")
                       + QString::number(ids.size()) + QStringLiteral(" писем)?"))
            != mrOk)
            return;
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет включение писем.."));
        wait->setMax(ids.size());
        // The batch uses its own element, freed by the unique_ptr, so the form's Element() keeps
        // its ID and values.
        std::unique_ptr<TkmRefElement> element(CreateRefElement(GetElementClass(), nullptr));
        for (int i = 0; i < ids.size(); ++i) {
            wait->setPosition(i);
            element->SetID(ids.at(i));
            // Letters already marked are skipped without an update, though the confirmation
            // counted them too.
            if (canUse(element.get()) == 0) {
                element->SetValue(QStringLiteral("CAN_USE"), 1);
                element->Update();
            }
        }
        Open();
        return;
    }
    Element()->SetID(ids.first());
    // The order matters: a letter already marked raises no question. The list is reopened either
    // way, even after a refusal.
    if (canUse(Element()) == 0
        && GetConfirm(QStringLiteral("Пометить письмо как разрешенное к распространению?")) == mrOk) {
        Element()->SetValue(QStringLiteral("CAN_USE"), 1);
        Element()->Update();
    }
    Open();
}
