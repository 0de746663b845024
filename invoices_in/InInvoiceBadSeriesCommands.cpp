/*
 * Connects the quality menus and buttons of the invoice window to the row operations, and adds the
 * checks, questions, wait windows and messages around them. The operations run on a short-lived
 * TInInvoiceBadSeries over the form's data, so what passes between commands lives in the rows
 * themselves: the series search leaves references there that the attribute copy reads. The checked
 * type items are the state of the row filter, which is rebuilt from them after each change.
 * Commands that alter certificate data or attributes mark the invoice as changed afterwards.
 */
#include "invoices_in/InInvoiceBadSeriesCommands.h"
#include "invoices_in/InInvoiceState.h"

#include "invoices_in/ConfirmVarSertUnit.h"
#include "invoices_in/InInvoiceBadSeries.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"

#include "core/WaitWindow.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

// Builds the rejected series menu in display order, then attaches handlers to actions and buttons
// the form already owns. The objects made here are children of the form or of its menus, so they
// are destroyed with it.
TInInvoiceBadSeriesCommands::TInInvoiceBadSeriesCommands(TInInvoiceForm* Form, const TControls& Controls)
    : QObject(Form), FForm(Form)
{
    setObjectName(QStringLiteral("BadSeriesCommands"));
    MenuBadSEries = new QMenu(Form);
    MenuBadSEries->setObjectName(QStringLiteral("MenuBadSEries"));
    // The action is added to the form as well as to the menu, so that its shortcut works while the
    // menu is closed.
    auto item = [this](const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
        QAction* a = MenuBadSEries->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        a->setShortcut(Key);
        FForm->addAction(a);
        return a;
    };
    ActionBadSEriesToNN = item("ActionBadSEriesToNN", QStringLiteral("Забракованные серии по данному коду "),
                               QKeySequence(Qt::ALT | Qt::Key_F3));
    connect(ActionBadSEriesToNN, &QAction::triggered, this, [this] { ShowSearch(false); });
    ActionGetBadSeriesToSeria = item("ActionGetBadSeriesToSeria", QStringLiteral("Поиск в браке по выбранной серии"),
                                     QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(ActionGetBadSeriesToSeria, &QAction::triggered, this, [this] { ShowSearch(true); });
    ActionBadSeriesAll = item("ActionBadSeriesAll", QStringLiteral("Забракованные серии по всему документу"),
                              QKeySequence(Qt::ALT | Qt::Key_F1));
    connect(ActionBadSeriesAll, &QAction::triggered, this, [this] { ActionBadSeriesAllExecute(); });
    MenuBadSEries->addSeparator();
    NFilterAll = item("NFilterAll", QStringLiteral("Фильтровать все с браком"));
    NFilterAll->setCheckable(true);
    connect(NFilterAll, &QAction::triggered, this, [this] { NFilterAllClick(); });
    MenuBadSEries->addSeparator();
    // The type items come from the database. If the read fails, the user gets a hint and the
    // window still opens with the rest of the menu; TypeItems is then empty and the type filter
    // selects nothing.
    try {
        const QMap<int, QString> names = TInInvoiceBadSeries(Form->Data()).TypeNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            QAction* a = MenuBadSEries->addAction(it.value());
            a->setObjectName(QStringLiteral("BadSeriaItem") + QString::number(it.key()));
            // The type number travels in the action's data, from which ApplyBadSeriesFilter builds
            // its condition.
            a->setData(it.key());
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, a] { NFilterPartialBadSeries3Click(a); });
            TypeItems << a;
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации накладной"));
    }
    // Added after the type items because menu order is the order of the calls.
    N32 = item("N32", QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"));
    connect(N32, &QAction::triggered, this, [this] { N32Click(); });
    Controls.BtnBadSeries->setMenu(MenuBadSEries);
    Controls.BtnBadSeries->setPopupMode(QToolButton::InstantPopup);

    NCheckSertif = Controls.PopupMenuNaklForm->addAction(QStringLiteral("Скопировать данные о сертификате из предыдущих накладных"));
    NCheckSertif->setObjectName(QStringLiteral("NCheckSertif"));
    connect(NCheckSertif, &QAction::triggered, this, [this] { NCheckSertifClick(); });
    connect(Controls.SpButtonSetSertifName, &QToolButton::clicked, this, [this] { SpButtonSetSertifNameClick(); });
    // Finds the actions by object name, so N20, N18 and N25 must exist under the clone menu with
    // exactly these names before this constructor runs. Renaming one there breaks its link here
    // without a compile error.
    auto clone = [menu = Controls.MenuCloneCards](const char* Name) { return menu->findChild<QAction*>(QLatin1String(Name)); };
    connect(clone("N20"), &QAction::triggered, this, [this] {
        kmMessage(QStringLiteral("Найдено повторов: ") + QString::number(SearchSeries(true)));
    });
    connect(clone("N18"), &QAction::triggered, this, [this] {
        kmMessage(QStringLiteral("Найдено повторов (без учета производителя): ") + QString::number(SearchSeries(false)));
    });
    connect(clone("N25"), &QAction::triggered, this, [this] { CopySeriesAttributes(); });
    connect(Controls.ActionInInvoicesRowsBlock, &QAction::triggered, this, [this] { ActionInInvoicesRowsBlockExecute(); });
}

// Passes the current row's goods and, for a search by series, its series as well. With the dataset
// closed the fields are not read, and 0 and an empty text are sent instead.
void TInInvoiceBadSeriesCommands::ShowSearch(bool BySeria)
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    const qint64 goods = rows->Active() ? rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() : 0;
    const QString seria = BySeria && rows->Active() ? rows->FieldByName(QStringLiteral("SERIA"))->AsString() : QString();
    // The search window is a higher library's: one window, reached by its class name.
    TForm* search = FindFormByClassName(QStringLiteral("TSearchInBadSeriesForm"));
    // Reuses an open search window and creates one only when none is found. If the class is not
    // registered, the command ends quietly.
    if (!search)
        search = CreateRegisteredForm(QStringLiteral("TSearchInBadSeriesForm"));
    if (!search)
        return;
    // The call goes by method name because the window's class is not known here. The argument
    // types must match the invokable method exactly, as a mismatch shows up only at run time.
    QMetaObject::invokeMethod(search, "ShowSearchInBadSeries", Q_ARG(bool, true), Q_ARG(bool, true), Q_ARG(QString, seria),
                              Q_ARG(qint64, goods), Q_ARG(qint64, qint64(0)));
}

// Gathers the header data from the form and hands it to the report with the rows and the current
// selection. An open invoice is required, since the number, date and storage are taken from it.
void TInInvoiceBadSeriesCommands::N32Click()
{
    if (!FForm->IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта"));
        return;
    }
    TInvoiceBadSeriesReport::TInvoice invoice;
    invoice.NumberDoc = FForm->State().Text(TInHeaderText::NumberDoc).trimmed();
    invoice.DateDoc = FForm->GetDateDoc();
    invoice.ReasonName = FForm->DocReasonText();
    invoice.Storage = FForm->GetIDStorage();
    Report.Execute(FForm->Data()->TaThis(), FForm->Data()->Rows()->Selection, invoice, FForm);
}

// Turns the checked types into one condition: types 1 and 3 give "[type_bs]=1 or [type_bs]=3",
// apart from spacing. No checked type, or a closed dataset, gives an empty filter.
void TInInvoiceBadSeriesCommands::ApplyBadSeriesFilter()
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    QStringList parts;
    if (rows->Active())
        for (QAction* a : TypeItems)
            if (a->isChecked())
                parts << QStringLiteral(" [type_bs]=") + QString::number(a->data().toInt());
    const QString filter = parts.join(QStringLiteral(" or "));
    rows->SetFilter(filter);
    // Filtering stays on with an empty text while FilterSelected is set, so unchecking the types
    // does not switch off the filter by selected rows.
    rows->SetFiltered(!filter.isEmpty() || FForm->Data()->Rows()->FilterSelected);
}

// setChecked does not emit triggered, so the items' own handlers stay silent here and the filter
// is rebuilt once, after the last item is set.
void TInInvoiceBadSeriesCommands::NFilterAllClick()
{
    for (QAction* a : TypeItems)
        a->setChecked(NFilterAll->isChecked());
    ApplyBadSeriesFilter();
}

// Unchecking one type means "all" no longer holds, so that mark is removed. Checking every type
// one by one does not set it.
void TInInvoiceBadSeriesCommands::NFilterPartialBadSeries3Click(QAction* Item)
{
    if (!Item->isChecked())
        NFilterAll->setChecked(false);
    ApplyBadSeriesFilter();
}

// Resets the type filter, scans, and reports the types found. The filter goes first because the
// scan walks the visible rows, and rows hidden by type would be missed. An error at any point of
// the scan ends in a hint without a report.
void TInInvoiceBadSeriesCommands::ActionBadSeriesAllExecute()
{
    NFilterAll->setChecked(false);
    for (QAction* a : TypeItems)
        a->setChecked(false);
    ApplyBadSeriesFilter();
    if (!FForm->Data()->TaThis()->Active()) {
        CreateHintW(QStringLiteral("Необходимо сначала открыть данные, по которым будет проходить запрос"));
        return;
    }
    TInInvoiceBadSeries::TScanResult result;
    QMap<int, QString> names;
    try {
        TInInvoiceBadSeries bad(FForm->Data());
        names = bad.TypeNames();
        // The wait window belongs to the try block, so it is destroyed before either the error
        // hint or the report is shown.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет сканирование накладной на забракованные серии"), true);
        result = bad.ScanAll(wait.get());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сканировании забракованных серий"));
        return;
    }
    // A stopped scan gives no report, as its counts would cover part of the document. Batches
    // recorded before the stop stay recorded.
    if (result.Stopped)
        return;
    const QString report = TInInvoiceBadSeries::ScanReport(result, names);
    if (!report.isEmpty())
        kmMessageWarning(report);
    else
        kmMessage(QStringLiteral("Забракованных серий не найдено"));
}

// The search is limited to invoices of one supplier, so the command refuses to run until the
// header names one. With no selection it handles the current row.
void TInInvoiceBadSeriesCommands::NCheckSertifClick()
{
    const qint64 org = FForm->GetIDORG();
    if (org == 0) {
        CreateHintE(QStringLiteral("Необходимо сначала указать поставщика в накладной"));
        return;
    }
    TInInvoiceBadSeries::TCheckResult r;
    {
        // The inner block ends the wait cursor before the result is shown.
        TWaitCursor cursor;
        r = TInInvoiceBadSeries(FForm->Data()).CopyCertificates(org, FForm->Data()->Rows()->Selection);
    }
    // Nothing was checked, for example because the invoice has no rows, so it is not marked as
    // changed.
    if (r.Checked == 0)
        return;
    FForm->SetInvoiceChanged();
    CreateHintI(QStringLiteral("Найдено ") + QString::number(r.Found) + QStringLiteral(" позиций из ")
                + QString::number(r.Checked) + QStringLiteral(" проверенных "));
}

// Asks which bodies to set and whether to clear the old ones, then runs over all visible rows.
// Choosing neither kind ends the command even if clearing was ticked.
void TInInvoiceBadSeriesCommands::SpButtonSetSertifNameClick()
{
    if (!FForm->Data()->TaThis()->Active())
        return;
    bool sertif = false, analize = false, clear = false;
    {
        TConfirmVarSertForm dialog(FForm);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        // The answers are copied out because the dialog is destroyed at the end of this block,
        // before the long pass begins.
        sertif = dialog.CheckSertif->isChecked();
        analize = dialog.CheckAnalize->isChecked();
        clear = dialog.CheckClearFields->isChecked();
    }
    if (!sertif && !analize)
        return;
    // repaint draws at once instead of waiting for the event loop, so the area the dialog covered
    // is redrawn before the pass starts.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
    {
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет анализ данных"), false);
        TInInvoiceBadSeries(FForm->Data()).SetCertifiers(sertif, analize, clear, wait.get());
    }
    // The rows were edited with their controls off: the save must still see the change.
    FForm->SetInvoiceChanged();
}

// The wait window is destroyed on return, so it is gone before the caller shows the number of
// matches.
int TInInvoiceBadSeriesCommands::SearchSeries(bool WithProducer)
{
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет поиск серий в предыдущих приходах"), true);
    return TInInvoiceBadSeries(FForm->Data()).SearchSeriesInEarlierIncomes(WithProducer, wait.get());
}

// Relies on references left by a former SearchSeries; rows without one are not changed. The wait
// window is closed before the form is told of the change.
void TInInvoiceBadSeriesCommands::CopySeriesAttributes()
{
    std::unique_ptr<IWaitWindow> wait =
        CreateWaitWindow(QStringLiteral("Идет копирование атрибутов серий из предыдущих приходов"), false);
    TInInvoiceBadSeries(FForm->Data()).CopySeriesAttributes(wait.get());
    wait.reset();
    FForm->SetInvoiceChanged();
}

void TInInvoiceBadSeriesCommands::ActionInInvoicesRowsBlockExecute()
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    if (!rows->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (rows->IsEmpty()) {
        CreateHint(QStringLiteral("Таблица пуста"));
        return;
    }
    // ToggleBlock computes 1 minus this value, so rows in any state other than 0 or 1 are refused
    // here. The state also selects the wording of the question.
    const int state = rows->FieldByName(QStringLiteral("BLOCKISENABLED"))->AsInteger();
    if (state != 0 && state != 1)
        return;
    if (GetConfirm(state == 1 ? QStringLiteral("Снять с блокировки?")
                              : QStringLiteral("Установить блокировку для указанного товара?"))
        != 1)
        return;
    try {
        // An empty notice means the change needs no explanation: either the row is stored and the
        // database was updated, or an unstored row was unblocked.
        const QString notice = TInInvoiceBadSeries(FForm->Data()).ToggleBlock();
        if (!notice.isEmpty())
            CreateHint(notice);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}
