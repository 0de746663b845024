// The toolbar of the rejected-series window and what its buttons do.
#include "registers/BadSeriesUnit.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "datamodule/DBMainUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "registers/BadSeriesElement.h"
#include "registers/BadSeriesLogInput.h"
#include "registers/BadSeriesThreads.h"
#include "reports/RepoManagerUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace badSeriesActions {
namespace {

// An invalid date stands for a bound that is not set and becomes an empty string.
QString dateText(const QDate& D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
// Makes an SQL-style string literal: O'Neil becomes 'O''Neil' and an empty string becomes ''. The
// argument is copied first because replace changes the string it is called on.
QString quoted(const QString& S)
{
    return QLatin1Char('\'') + QString(S).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace
} // namespace badSeriesActions

void TbadseriesForm::BuildActions()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The form needs its QVBoxLayout before this method runs, as the bar is placed into that
    // layout.
    qobject_cast<QVBoxLayout*>(layout())->addWidget(bar);
    // Creates an action owned by the form, wires it to Handler and returns it. Putting it on the
    // bar is a separate step below, which lets the order of the buttons differ from the order of
    // creation.
    const auto action = [&](const char* Name, const char* Caption, const char* Hint, const QKeySequence& Key, auto Handler) {
        auto* a = new QAction(QString::fromUtf8(Caption), this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(QString::fromUtf8(Hint));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            // The key works while the focus is in this form or one of its children, so the same
            // keys, such as F2 or Delete, stay free for other windows.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, Handler);
        // The shortcut context refers to the widget that holds the action, so the action is added
        // to the form itself and not only to the bar.
        addAction(a);
        return a;
    };
    ActionOpen = action("ActionOpen", "Открыть", "Открыть/обновить информацию", QKeySequence(QStringLiteral("Ctrl+R")),
                        [this] { Open(); });
    ActionFind = action("ActionFind", "Поиск", "Расширенный поиск", QKeySequence(Qt::Key_F3), [this] { ActionFindExecute(); });
    ActionPrint = action("ActionPrint", "Печать", "Печать справочника", QKeySequence(), [this] { ActionPrintExecute(); });
    ActionEdit = action("ActionEdit", "Изменить", "Изменить", QKeySequence(Qt::Key_F2), [this] { ActionEditExecute(); });
    ActionAppend = action("ActionAppend", "Добавить", "Добавить запись", QKeySequence(Qt::Key_F6), [this] { ActionAppendExecute(); });
    Actiondel = action("Actiondel", "Удалить", "Удалить", QKeySequence(Qt::Key_Delete), [this] { ActiondelExecute(); });
    ActionDelLetter = action("ActionDelLetter", "Удал.письмо", "Удалить все письмо", QKeySequence(), [this] { ActionDelLetterExecute(); });
    ActionCheckRepeal = action("ActionCheckRepeal", "Подтв.отмены", "Наше подтверждение письма отмены (вкл./выкл.)", QKeySequence(),
                               [this] { ActionCheckRepealExecute(); });
    ActionImport = action("ActionImport", "Импорт", "Прием данных из нового справочника забракованных серий", QKeySequence(),
                          [this] { StartBadSeriesImport(); });
    bar->addAction(ActionOpen);
    bar->addAction(ActionFind);
    bar->addAction(ActionPrint);
    bar->addAction(ActionImport);

    BtnRegistration = new QToolButton(bar);
    BtnRegistration->setObjectName(QStringLiteral("BtnRegistration"));
    BtnRegistration->setText(QStringLiteral("Регистрация"));
    BtnRegistration->setToolTip(QStringLiteral("Регистрация справочников"));
    // The button has no action of its own, so a press opens the menu at once.
    BtnRegistration->setPopupMode(QToolButton::InstantPopup);
    auto* reg = new QMenu(BtnRegistration);
    // Both automatic entries lead to the same method and differ only in the flag for registering
    // again. The thread it returns is not needed here.
    NAutoReg = reg->addAction(QStringLiteral("Автокоды по всему реестру"), this, [this] { NAutoRegClick(false); });
    NAutoReg->setObjectName(QStringLiteral("NAutoReg"));
    NAutoReReg = reg->addAction(QStringLiteral("Автокоды по всему реестру  с перерегистрацией"), this, [this] { NAutoRegClick(true); });
    NAutoReReg->setObjectName(QStringLiteral("NAutoReReg"));
    reg->addSeparator();
    NimportTovar = reg->addAction(QStringLiteral("Ручная регистрация товаров"), this, [this] { NimportTovarClick(); });
    NimportTovar->setObjectName(QStringLiteral("NimportTovar"));
    NImportProducer = reg->addAction(QStringLiteral("Ручная регистрация производителей"), this, [this] { NImportProducerClick(); });
    NImportProducer->setObjectName(QStringLiteral("NImportProducer"));
    BtnRegistration->setMenu(reg);
    bar->addWidget(BtnRegistration);

    BtnLogs = new QToolButton(bar);
    BtnLogs->setObjectName(QStringLiteral("BtnLogs"));
    BtnLogs->setText(QStringLiteral("Логи"));
    BtnLogs->setToolTip(QStringLiteral("Отчет об импорте данного реестра из внешнего файла"));
    BtnLogs->setEnabled(false);
    connect(BtnLogs, &QToolButton::clicked, this, [this] { (new TSeeBadSeriaLogInputForm(this))->show(); });
    bar->addWidget(BtnLogs);
    BtnGlossary = new QToolButton(bar);
    BtnGlossary->setObjectName(QStringLiteral("BtnGlossary"));
    BtnGlossary->setText(QStringLiteral("Глоссарий"));
    BtnGlossary->setEnabled(false);
    BtnGlossary->setPopupMode(QToolButton::InstantPopup);
    auto* glossary = new QMenu(BtnGlossary);
    // An action group is exclusive by default, so checking one kind unchecks the other.
    // PointGlossary relies on this and asks only about the goods entry.
    auto* kinds = new QActionGroup(glossary);
    // Read once while the bar is built. Without this right both entries of the glossary menu stay
    // disabled.
    const bool glossaryRight = UserHasAccess(QStringLiteral("REF:GLOSSARY"));
    const auto kind = [&](const char* Name, const char* Caption) {
        QAction* a = glossary->addAction(QString::fromUtf8(Caption));
        a->setObjectName(QString::fromLatin1(Name));
        a->setCheckable(true);
        a->setEnabled(glossaryRight);
        kinds->addAction(a);
        // Qt changes the checked state before it emits triggered, so PointGlossary already sees
        // the new choice. The form is created first, because PointGlossary does nothing without
        // one. Errors become a hint here, since an exception must not pass through Qt's signal
        // delivery.
        connect(a, &QAction::triggered, this, [this] {
            try {
                CreateGlossaryForm();
                PointGlossary();
            } catch (...) {
                CreateHintE(CurrentExceptionMessage());
            }
        });
        return a;
    };
    NGlossaryGoods = kind("NGlossaryGoods", "Товары");
    NGlossaryProducers = kind("NGlossaryProducers", "Производители");
    BtnGlossary->setMenu(glossary);
    bar->addWidget(BtnGlossary);
    bar->addSeparator();
    for (QAction* a : {ActionEdit, ActionAppend, Actiondel, ActionDelLetter, ActionCheckRepeal})
        bar->addAction(a);
}

// Brings an existing glossary form in line with the current row. It returns at once if there is no
// such form, and with a closed or empty table it passes an empty id but still shows the form.
void TbadseriesForm::PointGlossary()
{
    TGlossaryForm* g = GlossaryForm();
    if (!g)
        return;
    if (!TableOpen() || FTable->IsEmpty()) {
        g->SetID(QString());
    } else if (NGlossaryGoods->isChecked()) {
        // The type is set before the id, because the same form serves goods and producers and the
        // id belongs to one of them. If neither entry is checked, the producer branch applies.
        g->SetGlossaryType(gtGoods);
        g->SetID(FTable->FieldByName(QStringLiteral("ID_GOODS"))->AsString());
    } else {
        g->SetGlossaryType(gtProducer);
        g->SetID(FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsString());
    }
    g->setVisible(true);
}

// Shows the refusal itself, so callers simply return on false. Import is not covered by it and
// asks for a right of its own.
bool TbadseriesForm::CheckChangeRight()
{
    if (UserHasAccess(kBadSeriesRight))
        return true;
    CreateHintW(QStringLiteral("Нет прав на изменение справочника забракованных серий"));
    return false;
}

void TbadseriesForm::StartBadSeriesImport()
{
    try {
        if (!UserHasAccess(kBadSeriesImportRight)) {
            CreateHintW(QStringLiteral("Нет прав на загрузку реестра забракованных серий"));
            return;
        }
        TForm* form = CreateRegisteredForm(QStringLiteral("TGetBadSeriesFileForm"), nullptr, true);
        if (!form)
            return;
        if (!form->isVisible())
            form->show();
        // Queued, so the file dialogue step starts from the event loop after this method has
        // returned and the form is shown. The method is found by its name at run time, so renaming
        // it there has to be repeated here. An exception thrown in that later call does not reach
        // the catch below.
        QMetaObject::invokeMethod(form, "BtnReadNewFileClick", Qt::QueuedConnection);
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при загрузке забракованных серий"));
    }
}

void TbadseriesForm::ActionFindExecute()
{
    if (TForm* form = CreateRegisteredForm(QStringLiteral("TSearchInBadSeriesForm"), this, true))
        form->show();
}

void TbadseriesForm::ActionEditExecute()
{
    const qint64 id = CurrentRowID();
    // Id 0 means there is no current row. That is tested first, so a user without the right gets
    // no refusal when there is nothing to edit.
    if (id == 0 || !CheckChangeRight())
        return;
    FElement->SetIDInt(id);
    if (FElement->IsValidID())
        FElement->UpdateDialog();
}

void TbadseriesForm::ActionAppendExecute()
{
    if (!CheckChangeRight())
        return;
    // FElement is shared with editing and deleting and may still hold the values of another row,
    // so it is emptied before a new one. A letter chosen in EditLabLetter is then filled in, and
    // without one the field stays empty.
    FElement->ClearValues();
    if (const TkmRefElement* letter = GetElement(EditLabLetter, false); letter && letter->IDInt() != 0)
        FElement->SetValue(QStringLiteral("ID_BAD_S_LETTERS"), letter->IDInt());
    FElement->InsertDialog();
}

void TbadseriesForm::ActiondelExecute()
{
    // The Delete key belongs to the whole form, so it also arrives while another page is shown.
    // Only the data page may react.
    if (PageControl->currentWidget() != PageData)
        return;
    const qint64 id = CurrentRowID();
    if (id == 0) {
        kmMessage(QStringLiteral("Не вижу данных"), QStringLiteral("!"));
        return;
    }
    // The right is tested before the question, so a user without it is not asked to confirm in
    // vain. Any answer but 1 cancels.
    if (!CheckChangeRight() || AskConfirm(QStringLiteral("Удалить строку")) != 1)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FElement->SetIDInt(id);
        if (FElement->IsValidID())
            FElement->Delete();
    } catch (...) {
        // Override cursors are stacked, so the one set above has to be taken off on this path too,
        // before the error goes on to the caller. Otherwise the wait cursor would remain.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    Open();
}

void TbadseriesForm::ActionDelLetterExecute()
{
    if (PageControl->currentWidget() != PageData)
        return;
    if (CurrentRowID() == 0) {
        kmMessage(QStringLiteral("Не вижу данных"), QStringLiteral("!"));
        return;
    }
    if (!CheckChangeRight())
        return;
    TDM* dm = FDm;
    if (!dm)
        return;
    // The letter comes from the current row, and the number of its series goes into the question,
    // so the user sees how much will be deleted along with that row.
    const qint64 letter = FTable->FieldByName(QStringLiteral("ID_BAD_S_LETTERS"))->AsLargeInt();
    const qint64 count = BadSeriesLetterSeriesCount(*dm, letter);
    const QString question = QStringLiteral("Удалить письмо ") + FTable->FieldByName(QStringLiteral("LETTER_NAME"))->AsString()
        + QStringLiteral(" от ") + FTable->FieldByName(QStringLiteral("LETTER_DATE_DOC"))->AsString() + QStringLiteral("  и все забракованные в этом письме серии (")
        + QString::number(count) + QStringLiteral(") ?");
    if (AskConfirm(question) != 1)
        return;
    // The database comes first: if this call throws, the row in the table is left as it was.
    DeleteBadSeriesLetter(*dm, letter);
    FTable->Delete();
    UpdateActions();
}

void TbadseriesForm::ActionCheckRepealExecute()
{
    if (!TableOpen() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица не открыта или пуста"), QStringLiteral(" "));
        return;
    }
    if (!CheckChangeRight())
        return;
    TDM* dm = FDm;
    if (!dm)
        return;
    const qint64 id = CurrentRowID();
    // The field being null is what marks a repeal letter as not yet confirmed, so the action works
    // as a switch between null and a value.
    const bool checked = !FTable->FieldByName(QStringLiteral("LETTER_REPEAL_CHECKED"))->IsNull();
    // The question depends on the present state, and only an answer of 1 changes it. A refusal
    // fails both conditions and ends in the return, so the table is not reopened for nothing.
    if (!checked && AskConfirm(QStringLiteral("Установить подтверждение письма отмены?")) == 1)
        SetBadSeriesRepealChecked(*dm, id, true);
    else if (checked && AskConfirm(QStringLiteral("Снять подтверждение письма отмены?")) == 1)
        SetBadSeriesRepealChecked(*dm, id, false);
    else
        return;
    Open();
}

void TbadseriesForm::ActionPrintExecute()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    const TBadSeriesFilter f = Filter();
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Справочник забракованных серий");
    manager.SetDataSet(FTable);
    // The report variables are passed as quoted text. A lower bound of 5 March 2026 arrives as
    // '05.03.2026', and a bound that is not set as ''.
    manager.SetVariable(QStringLiteral("VarMinBreakDate"), badSeriesActions::quoted(badSeriesActions::dateText(f.MinBreakDate)));
    manager.SetVariable(QStringLiteral("VarMaxBreakDate"), badSeriesActions::quoted(badSeriesActions::dateText(f.MaxBreakDate)));
    manager.SetVariable(QStringLiteral("VarMinInputDate"), badSeriesActions::quoted(badSeriesActions::dateText(f.MinInputDate)));
    manager.SetVariable(QStringLiteral("VarMaxInputDate"), badSeriesActions::quoted(badSeriesActions::dateText(f.MaxInputDate)));
    // Id 0 means no letter is chosen and is passed as '' and not as '0'.
    manager.SetVariable(QStringLiteral("VARLabLetter"),
                        badSeriesActions::quoted(f.LetterID ? QString::number(f.LetterID) : QString()));
    manager.SetVariable(QStringLiteral("VARLabLetterRepeal"),
                        badSeriesActions::quoted(f.LetterRepealID ? QString::number(f.LetterRepealID) : QString()));
    manager.SetVariable(QStringLiteral("VARLabLetterName"), badSeriesActions::quoted(EditLabLetter->text()));
    manager.SetVariable(QStringLiteral("VARLabLetterRepealName"), badSeriesActions::quoted(EditLabLetterRepeal->text()));
    manager.Execute(0);
}

// Starts the registration for all rows of the open table and returns the running thread, or null
// if it was not started. An open but empty table still starts it, with an empty list.
TMyRegistryThread* TbadseriesForm::NAutoRegClick(bool ReReg)
{
    if (!TableOpen()) {
        CreateHintE(QStringLiteral("Не открыты данные"), QStringLiteral(" "));
        return nullptr;
    }
    if (!CheckChangeRight())
        return nullptr;
    QList<qint64> ids;
    try {
        // The walk below moves the cursor of the table the user is looking at, so the position is
        // kept and put back afterwards. The controls are off meanwhile so that they do not follow
        // each step. The field object is fetched once, as it reads from whichever row is current.
        const int recNo = FTable->RecNo();
        FTable->DisableControls();
        TField* id = FTable->FieldByName(QStringLiteral("ID"));
        for (FTable->First(); !FTable->Eof(); FTable->Next())
            ids << id->AsLargeInt();
        // There is no position to return to when the record number is 0.
        if (recNo > 0)
            FTable->SetRecNo(recNo);
        FTable->EnableControls();
    } catch (...) {
        // The controls have to come back on after an error as well, or the grid would stay frozen.
        // No thread is started with a partial list.
        FTable->EnableControls();
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при создании массива данных для регистрации"), -1, mtCustom);
        return nullptr;
    }
    TDM* dm = FDm;
    auto* thread = new TMyRegistryThread(RequireDM(dm), true);
    thread->ReReg = ReReg;
    auto* wait = new TMyWaitOpening(QStringLiteral("Идет авторегистрация"), nullptr, nullptr, true);
    wait->SetAdvancedText(QStringLiteral("Копирование данных"));
    thread->SetWaitForm(wait);
    thread->SetFreeWaitForm(true);
    // The thread receives a plain list of ids collected beforehand, so it does not have to walk
    // the table while the user works with it. Everything is set before Start, because the thread
    // may read it as soon as it runs.
    thread->SetIDs(ids);
    thread->Start();
    return thread;
}
