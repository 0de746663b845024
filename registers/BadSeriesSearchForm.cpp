/*
 * Lets the user search the rejected-series book and carry the found row back to the window that
 * asked. Criteria gathers the boxes, ActionFindExecute has the select built from them and reads it
 * into Query, and each change of the current row updates the status line and hands an id to the
 * proxy owner. Returning then just brings that owner, or else the goods book, to the front. One
 * window exists at a time through GetSearchInBadSeriesForm, held in a file-level pointer that the
 * constructor sets.
 */
#include "registers/BadSeriesSearchForm.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "registers/BadSeriesImportControls.h"
#include "registers/BadSeriesLetters.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A QPointer becomes null when the window is destroyed, so after a close Existing gives null and
// the next request creates a new window.
QPointer<TSearchInBadSeriesForm> SearchInBadSeriesForm;

TkmComboEdit* NewSearchCombo(QWidget* Parent, const char* Name)
{
    auto* e = new TkmComboEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    return e;
}

} // namespace

TSearchInBadSeriesForm::TSearchInBadSeriesForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("SearchInBadSeriesForm"));
    SetCaption(QStringLiteral("Поиск в справочнике забракованных серий"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(830, 477);
    setAttribute(Qt::WA_DeleteOnClose);
    // GetSearchInBadSeriesForm drops the result of new and relies on this assignment.
    SearchInBadSeriesForm = this;

    auto* main = new QVBoxLayout(this);
    auto* boxes = new QGridLayout;
    main->addLayout(boxes);
    int row = 0;
    // Puts a label, its box and an optional third widget into one grid row and moves on to the
    // next, so the order of the calls is the order on screen.
    const auto add = [&](const QString& Label, QWidget* Box, QWidget* Extra = nullptr) {
        boxes->addWidget(new QLabel(Label, this), row, 0);
        boxes->addWidget(Box, row, 1);
        if (Extra)
            boxes->addWidget(Extra, row, 2);
        ++row;
    };
    EditSeria = new QLineEdit(this);
    EditSeria->setObjectName(QStringLiteral("EditSeria"));
    CheckSeriaEqual = new QCheckBox(QStringLiteral("Точное совпадение"), this);
    CheckSeriaEqual->setObjectName(QStringLiteral("CheckSeriaEqual"));
    add(QStringLiteral("cерия"), EditSeria, CheckSeriaEqual);
    EditTovar = NewSearchCombo(this, "EditTovar");
    add(QStringLiteral("товар"), EditTovar);
    EditProducer = NewSearchCombo(this, "EditProducer");
    LabCountryThis = new QLabel(this);
    LabCountryThis->setObjectName(QStringLiteral("LabCountryThis"));
    add(QStringLiteral("производитель"), EditProducer, LabCountryThis);
    EditPacker = new QLineEdit(this);
    EditPacker->setObjectName(QStringLiteral("EditPacker"));
    add(QStringLiteral("упаковщик"), EditPacker);
    EditParamName = new QLineEdit(this);
    EditParamName->setObjectName(QStringLiteral("EditParamName"));
    add(QStringLiteral("основание"), EditParamName);
    EditMinbreakdate = NewBadSeriesDateEdit(this, "EditMinbreakdate");
    EditMaxbreakDate = NewBadSeriesDateEdit(this, "EditMaxbreakDate");
    auto* period = new QWidget(this);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->addWidget(EditMinbreakdate);
    periodLayout->addWidget(new QLabel(QStringLiteral("..."), period));
    periodLayout->addWidget(EditMaxbreakDate);
    add(QStringLiteral("период забраковки"), period);
    EditLabLetter = NewSearchCombo(this, "EditLabLetter");
    // Criteria takes just the ids of the two letter boxes, so text typed there would have no
    // effect on the search.
    EditLabLetter->SetDirectInput(false);
    add(QStringLiteral("письмо"), EditLabLetter);
    EditLabLetterRepeal = NewSearchCombo(this, "EditLabLetterRepeal");
    EditLabLetterRepeal->SetDirectInput(false);
    add(QStringLiteral("отменено"), EditLabLetterRepeal);

    auto* buttons = new QHBoxLayout;
    auto* find = new QPushButton(QStringLiteral("Поиск"), this);
    find->setObjectName(QStringLiteral("BitBtnFind"));
    auto* ok = new QPushButton(QStringLiteral("Возврат"), this);
    ok->setObjectName(QStringLiteral("BitBtnOk"));
    auto* cancel = new QPushButton(QStringLiteral("Выход"), this);
    cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addWidget(find);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    Query = new TClientDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetDataSet(Query);
    struct TColumn
    {
        const char* Field;
        const char* Caption;
    };
    // The field names must match the columns and aliases in the select of BuildBadSeriesSearch.
    // The order here is the order in the grid.
    static const TColumn columns[] = {
        {"SERIA", "Серия"},
        {"DATESERIA", "Дата забраковки"},
        {"NAME", "Наименование"},
        {"CURR_NAME_GOODS", "Наименование в справочнике"},
        {"NAME_PRODUCERS", "Производитель"},
        {"CURR_NAME_PRODUCERS", "Производитель в справочнике"},
        {"PARAM", "Основание забраковки"},
        {"DATEINPUT", "Дата ввода в базу"},
        {"NAME_PACKER", "Упаковщик"},
        {"NAME_COUNTRIES", "Страна-производитель"},
        {"CURR_NAME_COUNTRIES", "Страна в справочнике производителей"},
    };
    int index = 0;
    for (const TColumn& c : columns)
        AddGridColumn(Grid, QLatin1String(c.Field), QString::fromUtf8(c.Caption), 130, index++);
    main->addWidget(Grid, 1);
    LabStatus = new QLabel(this);
    LabStatus->setObjectName(QStringLiteral("LabStatus"));
    main->addWidget(LabStatus);

    // The action has to be added to the window, with window-wide context, for its key to work from
    // whichever box has the focus.
    const auto action = [this](const char* Name, const QString& Text, const QKeySequence& Key) {
        auto* a = new QAction(Text, this);
        a->setObjectName(QLatin1String(Name));
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    ActionFind = action("ActionFind", QStringLiteral("Поиск"), QKeySequence(Qt::Key_F10));
    ActionReturn = action("ActionReturn", QStringLiteral("Вернуться"), QKeySequence(Qt::Key_F3));
    ActionReturn2 = action("ActionReturn2", QStringLiteral("Вернуться"), QKeySequence(Qt::ALT | Qt::Key_F3));
    ActionEnter = action("ActionEnter", QStringLiteral("Выбор"), QKeySequence(Qt::Key_Return));
    ActionCancel = action("ActionCancel", QStringLiteral("Выход"), QKeySequence(Qt::Key_Escape));
    connect(ActionFind, &QAction::triggered, this, &TSearchInBadSeriesForm::ActionFindExecute);
    connect(ActionReturn, &QAction::triggered, this, &TSearchInBadSeriesForm::ActionReturnExecute);
    connect(ActionReturn2, &QAction::triggered, this, &TSearchInBadSeriesForm::ActionReturnExecute);
    connect(ActionEnter, &QAction::triggered, this, &TSearchInBadSeriesForm::ActionEnterExecute);
    connect(ActionCancel, &QAction::triggered, this, &QWidget::close);
    // The buttons trigger the actions instead of calling the slots, so a click, a key and the menu
    // share one path.
    connect(find, &QPushButton::clicked, ActionFind, &QAction::trigger);
    connect(ok, &QPushButton::clicked, ActionReturn, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, ActionCancel, &QAction::trigger);
    auto* popup = new QMenu(Grid);
    popup->addAction(ActionEnter);
    popup->setDefaultAction(ActionEnter);
    popup->addAction(ActionReturn);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, popup, [this, popup](const QPoint& at) {
        popup->popup(Grid->mapToGlobal(at));
    });

    // The callback repeats the search if a result is already open; before the first search,
    // filling the box starts nothing.
    FGoods = InitComboEdit<Tr7RefElementGoods>(EditTovar, QString(), [this](TkmRefElement*) {
        if (Query->Active())
            ActionFindExecute();
    });
    FProducer = InitComboEdit<tr7RefElementProducers>(EditProducer);
    FLetter = InitComboEdit<tr7RefElementLabLetters>(EditLabLetter);
    FLetterRepeal = InitComboEdit<tr7RefElementLabLetters>(EditLabLetterRepeal);
    CheckSeriaEqual->setChecked(
        AppIniFile().ReadBool(QStringLiteral("TSearchInBadSeriesForm"), QStringLiteral("CheckSeriaEqual"), false));
    // Connected after the saved state is restored, so loading the setting does not count as a
    // change by the user.
    connect(CheckSeriaEqual, &QCheckBox::toggled, this, [this] {
        if (Query->Active())
            ActionFindExecute();
    });
    // The id goes to the proxy owner while the user moves through the rows, not at the moment of
    // return.
    connect(Query, &TDataSet::currentRowChanged, this, [this] {
        UpdateStatus();
        SyncProxyOwner();
    });
    EditSeria->setFocus();
}

TSearchInBadSeriesForm::~TSearchInBadSeriesForm()
{
    // The result closes after the labels are gone.
    disconnect(Query, nullptr, this, nullptr);
    // The check box is a child and still exists in the destructor's body, so its state can be read
    // here, however the window was closed.
    AppIniFile().WriteBool(QStringLiteral("TSearchInBadSeriesForm"), QStringLiteral("CheckSeriaEqual"),
                           CheckSeriaEqual->isChecked());
}

TSearchInBadSeriesForm* TSearchInBadSeriesForm::Existing()
{
    return SearchInBadSeriesForm;
}

// ProxyOwner is passed to the constructor when the window is created; for an existing window the
// call changes the proxy owner alone.
TSearchInBadSeriesForm* TSearchInBadSeriesForm::GetSearchInBadSeriesForm(QWidget* ProxyOwner)
{
    if (!SearchInBadSeriesForm)
        new TSearchInBadSeriesForm(ProxyOwner);
    SearchInBadSeriesForm->SetProxyOwner(ProxyOwner);
    return SearchInBadSeriesForm;
}

// Takes over the values given and then searches. With Overwrite each non-empty value replaces its
// box; without it just the boxes that already hold text are changed. If the series box holds "A1"
// and the goods box is empty, a call with "B2" and goods 5 sets the series to "B2" and leaves
// goods empty. An empty series or an id of 0 leaves its box as it is.
void TSearchInBadSeriesForm::ShowSearchInBadSeries(bool ShowForm, bool Overwrite, const QString& Seria,
                                                   qint64 IDGoods, qint64 IDProducer)
{
    if (Overwrite || !EditTovar->text().isEmpty())
        if (IDGoods != 0)
            SetID_GoodsThis(IDGoods);
    if (!Seria.isEmpty() && (Overwrite || !EditSeria->text().isEmpty()))
        EditSeria->setText(Seria);
    if (IDProducer != 0 && (Overwrite || !EditProducer->text().isEmpty()))
        SetProducerThis(IDProducer);
    if (ShowForm)
        show();
    ActionFindExecute();
}

qint64 TSearchInBadSeriesForm::ID_GoodsThis() const
{
    return FGoods ? FGoods->IDInt() : 0;
}

// An id that is already set is not set again, which spares a needless change of the box.
void TSearchInBadSeriesForm::SetID_GoodsThis(qint64 Value)
{
    if (FGoods && FGoods->IDInt() != Value)
        FGoods->SetIDInt(Value);
}

qint64 TSearchInBadSeriesForm::ProducerThis() const
{
    return FProducer ? FProducer->IDInt() : 0;
}

void TSearchInBadSeriesForm::SetProducerThis(qint64 Value)
{
    if (FProducer && FProducer->IDInt() != Value)
        FProducer->SetIDInt(Value);
    // The label is refreshed even if the id was the same. Producer 0 or no data module clears it
    // without a query.
    LabCountryThis->setText(Value != 0 && DM ? BadSeriesProducerCountry(*DM, Value) : QString());
}

// Id and text are both passed on; BuildBadSeriesSearch uses the text of goods and producer when
// the id is 0.
TBadSeriesSearchCriteria TSearchInBadSeriesForm::Criteria() const
{
    TBadSeriesSearchCriteria c;
    c.MinDateDoc = BadSeriesDateOf(EditMinbreakdate);
    c.MaxDateDoc = BadSeriesDateOf(EditMaxbreakDate);
    c.LetterID = FLetter ? FLetter->IDInt() : 0;
    c.LetterRepealID = FLetterRepeal ? FLetterRepeal->IDInt() : 0;
    c.Seria = EditSeria->text();
    c.SeriaEqual = CheckSeriaEqual->isChecked();
    c.GoodsID = ID_GoodsThis();
    c.GoodsText = EditTovar->text();
    c.ProducerID = ProducerThis();
    c.ProducerText = EditProducer->text();
    c.Packer = EditPacker->text();
    c.Param = EditParamName->text();
    return c;
}

void TSearchInBadSeriesForm::ActionFindExecute()
{
    if (!DM)
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    const TWaitCursor wait(this);
    // The grid's updates are held back while the result is replaced, and both ways out of the try
    // must release them. Building the select belongs inside, since it reads the database too and
    // can fail.
    Query->DisableControls();
    try {
        // Closing comes first, so the old rows are not left standing beside new criteria if the
        // search fails.
        Query->Close();
        const TBadSeriesSearchQuery q = BuildBadSeriesSearch(*DM, Criteria());
        DM->ReadQuery(Query, q.SQL, q.ParamNames, q.ParamValues);
    } catch (...) {
        Query->EnableControls();
        throw;
    }
    Query->EnableControls();
    UpdateStatus();
    // Focus in the grid changes what Enter does: the first press searches, the next one returns
    // with the current row. With no rows the focus stays where it was, ready for another try.
    if (Query->Active() && !Query->IsEmpty())
        Grid->setFocus();
}

void TSearchInBadSeriesForm::UpdateStatus()
{
    // Shows the position and the total, such as "3 / 17", and nothing while no result is open.
    LabStatus->setText(Query->Active() ? QString::number(Query->RecNo()) + QStringLiteral(" / ")
                                             + QString::number(Query->RecordCount())
                                       : QString());
}

// Hands the current row to the proxy owner if that is a reference control; another kind of window
// is left alone, as is everything when there are no rows.
void TSearchInBadSeriesForm::SyncProxyOwner()
{
    if (!Query->Active() || Query->IsEmpty() || !FProxyOwner)
        return;
    auto* owner = qobject_cast<IkmRefControlInterface*>(FProxyOwner.data());
    if (!owner)
        return;
    // An owner that holds goods gets the id of the goods registered for the series; any other gets
    // the ID of the series record itself, which comes from "a.*" in the select.
    const bool goods = owner->GetElementClassName().compare(QLatin1String(Tr7RefElementGoods::staticMetaObject.className()),
                                                            Qt::CaseInsensitive)
                       == 0;
    const TField* id = Query->FindField(goods ? QStringLiteral("CURR_GOODS_ID") : QStringLiteral("ID"));
    if (id)
        owner->SetID(id->AsString());
}

// Switches windows without passing a value, as SyncProxyOwner has already done so. The search
// window stays open.
void TSearchInBadSeriesForm::ActionReturnExecute()
{
    if (FProxyOwner && qobject_cast<IkmRefControlInterface*>(FProxyOwner.data())) {
        FProxyOwner->show();
        FProxyOwner->activateWindow();
        if (TForm* main = ApplicationMainForm())
            main->show();
        return;
    }
    // Without a suitable proxy owner the goods book is used, found by its class name among the
    // forms; if none is found, nothing happens.
    if (TForm* goods = FindFormByClassName(QStringLiteral("tR7RefGoodsForm"))) {
        if (goods->isMinimized())
            goods->showNormal();
        if (TForm* main = ApplicationMainForm())
            main->show();
        goods->show();
        goods->activateWindow();
    }
}

void TSearchInBadSeriesForm::ActionEnterExecute()
{
    // Enter means return when the grid has the focus and shows rows, and search in every other
    // case.
    if (Grid->hasFocus() && Query->Active() && !Query->IsEmpty())
        ActionReturnExecute();
    else
        ActionFindExecute();
}

// Entry point for callers without a window of their own to return to. It creates and shows the
// window if ShowForm is set and none exists; an existing one just gets the values and searches,
// hence the false passed on. With ShowForm false and no window the call does nothing.
void ShowSearchInBadSeries(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods, qint64 IDProducer)
{
    if (ShowForm && !TSearchInBadSeriesForm::Existing())
        TSearchInBadSeriesForm::GetSearchInBadSeriesForm(nullptr)->show();
    if (TSearchInBadSeriesForm* form = TSearchInBadSeriesForm::Existing())
        form->ShowSearchInBadSeries(false, Overwrite, Seria, IDGoods, IDProducer);
}
