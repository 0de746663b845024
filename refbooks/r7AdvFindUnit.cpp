/*
 * Searches the table behind the first suitable reference-book list window and keeps that list on
 * the row picked in the results. Search gets the list from Getr7RefForm, builds the SQL from its
 * table name and Condition, and opens Query; a row change in Query then calls Find, which locates
 * the same ID in the list. TableName records which table the open result came from, so the list is
 * moved only while it shows that table. Closing the window deletes it, and the destructor stores
 * the history and the match mode for the next one.
 */
#include "refbooks/r7AdvFindUnit.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmDBForms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QPointer<TAdvFindForm> theAdvFindForm;

constexpr int kHistoryLines = 20;

} // namespace

TAdvFindForm* CreateAdvFindForm()
{
    if (!theAdvFindForm) {
        theAdvFindForm = new TAdvFindForm(nullptr);
        theAdvFindForm->show();
    }
    return theAdvFindForm;
}

TAdvFindForm::TAdvFindForm(QWidget* Owner) : TAdvFindForm(Owner, false) {}

TAdvFindForm::TAdvFindForm(QWidget* Owner, bool Goods)
    : TForm(Owner)
    , FSection(Goods ? QStringLiteral("TAdvFindGoodsForm") : QStringLiteral("TAdvFindForm"))
{
    setAttribute(Qt::WA_DeleteOnClose);
    SetFormStyle(fsStayOnTop);
    SetCaption(Goods ? QStringLiteral("Поиск в справочнике товаров") : QStringLiteral("Поиск в списке"));
    resize(480, 360);
    Query = DM ? DM->CreateFibDataSet(this, false, false) : new TFbDataSet(this);
    // Query must exist by now, because CreateControls gives it to the grid and connects to its row
    // signal.
    CreateControls(Goods);
    TableName.clear();
    QFile file(HistoryFileName());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.isEmpty())
                EditText->addItem(line);
        }
    }
    // Adding the first item to an empty combo box selects it and fills the edit line, so the line
    // is cleared to open blank.
    EditText->setCurrentText(QString());
    SetDoContaining(AppIniFile().ReadBool(FSection, QStringLiteral("DoContaining"), true));
    EditText->setFocus();
}

// EditText and the mode buttons are still alive here, since Qt deletes child widgets only in the
// base destructor. Nothing may escape a destructor, so a failure to save is logged and dropped.
TAdvFindForm::~TAdvFindForm()
{
    try {
        QFile file(HistoryFileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&file);
            const QStringList lines = History();
            for (const QString& line : lines)
                out << line << '\n';
        }
        AppIniFile().WriteBool(FSection, QStringLiteral("DoContaining"), DoContaining());
    } catch (...) {
        LogCurrentException(QStringLiteral("saving the search history"));
    }
}

// The name does not depend on FSection, so the goods window and the general one share a single
// history file; the match mode is kept per section.
QString TAdvFindForm::HistoryFileName() { return GetAppLocalDataFolder() + QStringLiteral("FindOptions.ini"); }

QStringList TAdvFindForm::History() const
{
    QStringList lines;
    // New texts are inserted at index 0, so cutting the list at 20 drops the ones at the end: of
    // 23 items, 0 to 19 are saved.
    for (int i = 0; i < EditText->count() && lines.size() < kHistoryLines; ++i)
        lines << EditText->itemText(i);
    return lines;
}

void TAdvFindForm::CreateControls(bool Goods)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    EditText = new QComboBox(this);
    EditText->setEditable(true);
    EditText->setMaxVisibleItems(30);
    EditText->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(EditText, 1);
    auto modeButton = [&](const QString& Text, const QString& Hint) {
        auto* b = new QToolButton(this);
        b->setText(Text);
        b->setToolTip(Hint);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // clicked is emitted for a press of the button, not by setChecked, so SetDoContaining
        // starts no search by itself.
        connect(b, &QToolButton::clicked, this, [this] {
            if (Query->Active())
                Search();
        });
        top->addWidget(b);
        return b;
    };
    BtnDoStarting = modeButton(QStringLiteral("Н"), QStringLiteral("Начинается с"));
    BtnDoContaining = modeButton(QStringLiteral("С"), QStringLiteral("Содержит"));
    BitBtnFind = new QPushButton(QStringLiteral("Поиск"), this);
    BitBtnFind->setToolTip(QStringLiteral("Поиск"));
    BitBtnOk = new QPushButton(QStringLiteral("Перейти"), this);
    BitBtnOk->setToolTip(QStringLiteral("Перейти"));
    BitBtnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtnCancel->setToolTip(QStringLiteral("Закрыть"));
    for (QPushButton* b : {BitBtnFind, BitBtnOk, BitBtnCancel}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    layout->addLayout(top);

    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    Grid->SetOptions(Grid->Options() | dgRowSelect);
    TkmColumn* name = Grid->Columns().Add();
    name->SetFieldName(QStringLiteral("NAME"));
    name->Title().SetCaption(QStringLiteral("Наименование"));
    name->SetWidth(Goods ? 280 : 420);
    if (Goods) {
        TkmColumn* mnn = Grid->Columns().Add();
        mnn->SetFieldName(QStringLiteral("MNN"));
        mnn->Title().SetCaption(QStringLiteral("МНН"));
        mnn->SetWidth(160);
    } else {
        Grid->SetOptions(Grid->Options() & ~TDBGridOptions(dgTitles));
    }
    Grid->SetDataSet(Query);
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor&, bool Highlight) {
        if (Highlight || !Query->Active() || Query->IsEmpty())
            return;
        // ZeroBalanceField is virtual and is asked at paint time, after construction, so the goods
        // window's own field name is used. A result without that field, or a null balance, keeps
        // the normal font.
        const TField* balance = Query->FindField(ZeroBalanceField());
        if (balance && !balance->IsNull() && balance->AsFloat() == 0)
            AFont.Color = AppIniFile().GetColorNullOstat();
    };
    Grid->OnDblClick = [this](QObject*) { GoTo(); };
    layout->addWidget(Grid, 1);
    auto* status = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    LabFetched = new QLabel(this);
    status->addWidget(LabRecNo);
    status->addStretch();
    status->addWidget(LabFetched);
    layout->addLayout(status);

    Timer1 = new QTimer(this);
    Timer1->setInterval(3000);
    // Stopping itself makes the timer fire once per search: the elapsed time disappears after 3
    // seconds, and a new search restarts the wait.
    connect(Timer1, &QTimer::timeout, this, [this] {
        LabFetched->clear();
        Timer1->stop();
    });
    auto* menu = new QMenu(this);
    ActionSelect = menu->addAction(QStringLiteral("Выбор"), this, [this] { SelectExecute(); });
    ActionSelect->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    menu->setDefaultAction(ActionSelect);
    ActionBack = menu->addAction(QStringLiteral("Вернуться"), this, [this] { GoBack(); });
    ActionBack->setToolTip(QStringLiteral("Вернуться обратно"));
    ActionBack->setShortcut(Qt::Key_F3);
    addActions(menu->actions());
    Grid->SetPopupMenu(menu);
    InvisibleF12Action = new QAction(this);
    InvisibleF12Action->setShortcut(Qt::Key_F12);
    connect(InvisibleF12Action, &QAction::triggered, this, [this] { ToggleMode(); });
    addAction(InvisibleF12Action);
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);

    connect(BitBtnFind, &QPushButton::clicked, this, [this] { Search(); });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { GoTo(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QWidget::close);
    // The label shows position and count, such as 3:57, and is blank with no rows. Find then
    // carries the list window along, so moving through the results moves the list as well.
    connect(Query, &TDataSet::currentRowChanged, this, [this] {
        LabRecNo->setText(Query->Active() && !Query->IsEmpty()
                              ? QString::number(Query->RecNo()) + QStringLiteral(":") + QString::number(Query->RecordCount())
                              : QString());
        Find();
    });
}

bool TAdvFindForm::DoContaining() const { return BtnDoContaining->isChecked(); }

void TAdvFindForm::SetDoContaining(bool Value)
{
    // Both calls are needed: Qt ignores unchecking the checked button of an auto-exclusive pair,
    // so for false it is the second call, checking BtnDoStarting, that clears BtnDoContaining.
    BtnDoContaining->setChecked(Value);
    BtnDoStarting->setChecked(!Value);
}

QString TAdvFindForm::Condition(bool Containing) const
{
    return Containing ? QStringLiteral(" where name containing :where_subname") : QStringLiteral(" where name_norm starting :where_subname");
}

Tr7RefForm* TAdvFindForm::Getr7RefForm() const
{
    for (QWidget* w : ScreenForms()) {
        if (auto* form = qobject_cast<Tr7RefForm*>(w))
            return form;
    }
    return nullptr;
}

void TAdvFindForm::Search()
{
    FStart.start();
    const QString text = EditText->currentText();
    // Only the test trims: the text is searched as typed, blanks included. A blank text returns
    // before Query is closed, so the previous result stays open.
    if (text.trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Наберите текст для поиска"), QStringLiteral(" "), 5);
        return;
    }
    TWaitCursor wait;
    Grid->setUpdatesEnabled(false);
    // Turns painting back on at every way out, including the early return below and an exception
    // from Open.
    struct TResume
    {
        QWidget* Grid;
        ~TResume() { Grid->setUpdatesEnabled(true); }
    } resume{Grid};
    Query->Close();
    // While TableName is empty, row changes during Open do not match the list's table, so Find
    // leaves the list alone; if Open throws, it stays empty.
    TableName.clear();
    Tr7RefForm* list = Getr7RefForm();
    if (!list || !list->Element())
        return;
    const QString table = list->Element()->TableName();
    Query->SetSQL(QStringLiteral("select * from ") + table + QStringLiteral(" a\n") + Condition(DoContaining()));
    Query->Query()->setParam(QStringLiteral("where_subname"), text.toUpper());
    Query->Open();
    TableName = table;
    if (!Query->IsEmpty()) {
        Grid->setFocus();
        Query->First();
        if (EditText->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            EditText->insertItem(0, text);
            EditText->setCurrentIndex(0);
        }
        Find();
    }
    // Rounds to tenths of a second: 1260 ms gives 12.6, rounded to 13, shown as 1.3.
    LabFetched->setText(QString::number(std::round(FStart.elapsed() / 100.0) / 10.0) + QStringLiteral(" сек."));
    Timer1->start();
}

bool TAdvFindForm::Find()
{
    if (!Query->Active() || Query->IsEmpty())
        return false;
    // The list is looked up afresh, since another window may have come forward after the search;
    // an ID from a different table would point to an unrelated row.
    Tr7RefForm* list = Getr7RefForm();
    if (!list || !list->Table() || !list->Table()->Active() || !list->Element()
        || list->Element()->TableName().compare(TableName, Qt::CaseInsensitive) != 0)
        return false;
    return list->Table()->Locate(QStringLiteral("ID"), Query->FieldByName(QStringLiteral("ID"))->AsVariant());
}

void TAdvFindForm::GoTo()
{
    Find();
    GoBack();
}

void TAdvFindForm::GoBack()
{
    Tr7RefForm* list = Getr7RefForm();
    if (!list)
        return;
    list->show();
    list->raise();
    if (list->Grid)
        list->Grid->setFocus();
    if (list->FormStyle() == fsMDIChild && ApplicationMainForm())
        ApplicationMainForm()->show();
}

void TAdvFindForm::SelectExecute()
{
    // Enter is shared by the whole window, so focus decides: in the text box it searches, in the
    // grid it goes to the row, elsewhere it does nothing.
    if (EditText->hasFocus() || EditText->lineEdit()->hasFocus())
        Search();
    else if (Grid->hasFocus())
        GoTo();
}

void TAdvFindForm::ToggleMode()
{
    SetDoContaining(!DoContaining());
    if (Query->Active())
        Search();
}
