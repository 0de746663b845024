/*
 * Searches the table behind the open reference list by name and phone, shows the matches in a grid
 * and keeps the list on the row chosen there. BitBtnFindClick reads the edits, has
 * ClubManSearchQuery build the select, opens Query and records the searched table in TableName.
 * From then on a row change in Query runs Find, which locates the same ID in the list as long as
 * the list still shows that table. Searched texts live in the two combo boxes: the constructor
 * fills them from the history files and the destructor writes them back.
 */
#include "clients/r7AdvFindClubManUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmDBForms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace advFindClubMan {
namespace {

// A QPointer turns null by itself when the form is deleted, which WA_DeleteOnClose does on
// closing, so AdvFindClubManForm can tell a closed window from a live one.
QPointer<TAdvFindClubManForm> clubManSingle;

const QString kAdvFindSection = QStringLiteral("TAdvFindClubManForm");

// Reads one entry per line in stored order and drops blank lines. A file that cannot be opened, as
// before the first save, gives an empty list.
QStringList readHistory(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// Replaces the whole file, one entry per line, in the form readHistory expects.
void writeHistory(const QString& FileName, const QStringList& Lines)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;  // an unwritable history is ignored
    QTextStream out(&f);
    for (const QString& line : Lines)
        out << line << '\n';
}

QStringList items(const QComboBox* Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// Puts a new text on top, so that the cut to 20 drops the entries at the bottom. A text already in
// the box keeps its place. The comparison respects case: "Ivanov" and "ivanov" are two entries.
void remember(QComboBox* Box, const QString& Text)
{
    if (!Text.isEmpty() && Box->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        Box->insertItem(0, Text);
        Box->setCurrentIndex(0);
    }
}

} // namespace
} // namespace advFindClubMan

// Other characters stay: "+7 (912) 345-67" becomes "7(912)34567". The phone condition in
// ClubManSearchQuery strips the same three characters from the columns, so both must change
// together.
QString ClubManStripPhone(const QString& Phone)
{
    QString s = Phone;
    s.remove(u'+').remove(u'-').remove(u' ');
    return s;
}

QStringList ClubManHistoryCut(const QStringList& Entries)
{
    return Entries.mid(0, 20);
}

// The two modes search different columns: containing matches upper(name) against a pattern,
// starting matches the beginning of name_norm. Names and values are added in pairs, because the
// caller binds them by common index. Table goes into the text, as SQL takes no parameter for a
// table name.
TClubManSearch ClubManSearchQuery(const QString& Table, const QString& Name, const QString& Phone, bool Containing)
{
    TClubManSearch s;
    s.SQL = QStringLiteral("select * from ") + Table + QStringLiteral(" a where 1=1\n") +
            (Containing ? QStringLiteral("and upper(name) like :where_subname") : QStringLiteral("and name_norm starting :where_subname"));
    QString pattern = Name.trimmed().toUpper();
    // Blanks become wildcards, so the words must occur in the typed order but may have other text
    // between them: " ivan petr " is first "IVAN PETR", then "IVAN%PETR", and is then enclosed in
    // percent signs.
    if (Containing)
        pattern = EncloseStr(pattern.replace(u' ', u'%'), u'%', u'%');
    s.ParamNames << QStringLiteral("where_subname");
    s.ParamValues << pattern;
    if (!Phone.isEmpty()) {
        // One parameter name serves all three phone columns, so its value is added once below.
        const QString column = QStringLiteral("replace(replace(replace(%1,'+',''),'-',''),' ','') containing :where_telephone");
        s.SQL += QStringLiteral("\nand (") + column.arg(QStringLiteral("telephone")) + QStringLiteral(" or ") +
                 column.arg(QStringLiteral("telephone_home")) + QStringLiteral(" or ") +
                 column.arg(QStringLiteral("telephone_mobile")) + u')';
        s.ParamNames << QStringLiteral("where_telephone");
        s.ParamValues << ClubManStripPhone(Phone);
    }
    return s;
}

// Callers should ask for the window anew rather than keep the pointer, since closing the window
// deletes it.
TAdvFindClubManForm* AdvFindClubManForm()
{
    if (!advFindClubMan::clubManSingle)
        advFindClubMan::clubManSingle = new TAdvFindClubManForm(nullptr);
    return advFindClubMan::clubManSingle;
}

// Despite the extension the content is plain lines without sections or keys; it is read and
// written by readHistory and writeHistory, not through AppIniFile.
QString TAdvFindClubManForm::NameHistoryFile()
{
    return GetAppLocalDataFolder() + QStringLiteral("FindOptions.ini");
}

QString TAdvFindClubManForm::PhoneHistoryFile()
{
    return GetAppLocalDataFolder() + QStringLiteral("FindOptions1.ini");
}

// CreateControls has to come first, because the code after it uses Query, the combo boxes and the
// mode buttons.
TAdvFindClubManForm::TAdvFindClubManForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("AdvFindClubManForm"));
    SetCaption(QStringLiteral("Поиск в списке клиентов"));
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    // FormCreate
    if (TDM* dm = DM) {
        FTransaction = new TFbTransaction(dm->FibDB(), this);
        FTransaction->setParams(false, false, false);
        Query->SetTransaction(FTransaction);
    }
    EditText->addItems(advFindClubMan::readHistory(NameHistoryFile()));
    EditTelephone->addItems(advFindClubMan::readHistory(PhoneHistoryFile()));
    // Filling an empty combo box selects its first entry; -1 clears that, so the window opens with
    // blank search texts.
    EditText->setCurrentIndex(-1);
    EditTelephone->setCurrentIndex(-1);
    const bool containing = AppIniFile().ReadBool(advFindClubMan::kAdvFindSection, QStringLiteral("DoContaining"), true);
    // setChecked does not emit clicked, so restoring the mode starts no search.
    BtnDoContaining->setChecked(containing);
    BtnDoStarting->setChecked(!containing);
    EditText->setFocus();
}

// The child controls are deleted only after this body has run, so their entries and states can
// still be read here.
TAdvFindClubManForm::~TAdvFindClubManForm()
{
    // FormDestroy
    advFindClubMan::writeHistory(NameHistoryFile(), ClubManHistoryCut(advFindClubMan::items(EditText)));
    advFindClubMan::writeHistory(PhoneHistoryFile(), ClubManHistoryCut(advFindClubMan::items(EditTelephone)));
    // An exception leaving a destructor would end the program, so a failed write of the setting is
    // only logged.
    try {
        AppIniFile().WriteBool(advFindClubMan::kAdvFindSection, QStringLiteral("DoContaining"), BtnDoContaining->isChecked());
    } catch (const std::exception& e) {
        qWarning().noquote() << "TAdvFindClubManForm: settings:" << ExceptionMessage(e);
    }
}

// Creates the widgets, Query and the timer, and wires them up. The handlers are connected with
// this form as context, so they are dropped together with it.
void TAdvFindClubManForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    EditText = new QComboBox(this);
    EditText->setObjectName(QStringLiteral("EditText"));
    EditText->setEditable(true);
    EditText->setMaxVisibleItems(30);
    // Pressing Enter must not add the typed text by itself; remember adds it, and only after a
    // search that found something.
    EditText->setInsertPolicy(QComboBox::NoInsert);
    EditTelephone = new QComboBox(this);
    EditTelephone->setObjectName(QStringLiteral("EditTelephone"));
    EditTelephone->setEditable(true);
    EditTelephone->setInsertPolicy(QComboBox::NoInsert);
    BtnDoStarting = new QToolButton(this);
    BtnDoStarting->setText(QStringLiteral("А.."));
    BtnDoStarting->setCheckable(true);
    // Auto-exclusive buttons under one parent act as a group: checking one mode unchecks the
    // other.
    BtnDoStarting->setAutoExclusive(true);
    BtnDoContaining = new QToolButton(this);
    BtnDoContaining->setText(QStringLiteral("..А.."));
    BtnDoContaining->setCheckable(true);
    BtnDoContaining->setAutoExclusive(true);
    BitBtnFind = new QPushButton(QStringLiteral("Поиск"), this);
    row->addWidget(EditText, 2);
    row->addWidget(new QLabel(QStringLiteral("телефон"), this));
    row->addWidget(EditTelephone, 1);
    row->addWidget(BtnDoStarting);
    row->addWidget(BtnDoContaining);
    row->addWidget(BitBtnFind);
    layout->addLayout(row);
    Query = new TFbDataSet(this);
    Grid = new TkmDBGrid(this);
    Grid->SetReadOnly(true);
    const struct { const char* Field; const char* Title; } columns[] = {
        {"Name", "Наименование"}, {"telephone", "Телефон"}, {"telephone_home", "Телефон дом."}, {"Telephone_mobile", "Телефон моб."}};
    for (const auto& c : columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QLatin1String(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
    }
    layout->addWidget(Grid, 1);
    auto* bottom = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    LabFetched = new QLabel(this);
    BitBtnOk = new QPushButton(QStringLiteral("Перейти"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    bottom->addWidget(LabRecNo);
    bottom->addWidget(LabFetched);
    bottom->addStretch();
    bottom->addWidget(BitBtnOk);
    bottom->addWidget(BitBtnCancel);
    layout->addLayout(bottom);
    Timer1 = new QTimer(this);
    Timer1->setInterval(3000);
    // The slot stops the timer, so the elapsed time is shown for three seconds after a search and
    // then cleared once.
    connect(Timer1, &QTimer::timeout, this, [this] {
        LabFetched->clear();
        Timer1->stop();
    });
    auto* select = new QAction(QStringLiteral("Выбор"), this);
    select->setShortcuts({Qt::Key_Return, Qt::Key_Enter});
    addAction(select);
    // Enter has two meanings: with the focus in the grid it picks the current match, elsewhere it
    // starts the search. A successful search moves the focus to the grid, so a second Enter goes
    // to the client.
    connect(select, &QAction::triggered, this, [this] {
        if (Grid->hasFocus())
            BitBtnOkClick();
        else
            BitBtnFindClick();
    });
    auto* back = new QAction(QStringLiteral("Вернуться"), this);
    back->setShortcut(Qt::Key_F3);
    addAction(back);
    connect(back, &QAction::triggered, this, [this] { NREturnClick(); });
    auto* f12 = new QAction(this);
    f12->setShortcut(Qt::Key_F12);
    addAction(f12);
    connect(f12, &QAction::triggered, this, [this] { InvisibleF12ActionExecute(); });
    connect(BitBtnFind, &QPushButton::clicked, this, [this] { BitBtnFindClick(); });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QWidget::close);
    // The clicked signal comes from the user and not from setChecked, which is why
    // InvisibleF12ActionExecute calls the handler itself.
    connect(BtnDoStarting, &QToolButton::clicked, this, [this] { BtnDoStartingClick(); });
    connect(BtnDoContaining, &QToolButton::clicked, this, [this] { BtnDoStartingClick(); });
    connect(Query, &TDataSet::currentRowChanged, this, [this] { Find(); });
}

// The order of ScreenForms decides when several lists are open. The list is looked up anew on each
// use, so one closed in the meantime is not kept as a stale pointer.
Tr7RefForm* TAdvFindClubManForm::GeTr7RefForm() const
{
    for (QWidget* w : ScreenForms())
        if (auto* form = qobject_cast<Tr7RefForm*>(w))
            return form;
    return nullptr;
}

// With both texts blank the previous result stays. Otherwise the old result is dropped before the
// list is looked up, so without an open list the grid ends up empty.
void TAdvFindClubManForm::BitBtnFindClick()
{
    FStart.start();
    const QString name = EditText->currentText();
    const QString phone = EditTelephone->currentText();
    if (name.trimmed().isEmpty() && phone.trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Наберите текст для поиска"), QString(), 5);
        return;
    }
    const TWaitCursor wait;
    Grid->setUpdatesEnabled(false);
    // The destructor turns repainting on again on every way out, including the early return and an
    // exception from opening the query.
    struct TResume
    {
        QWidget* W;
        ~TResume() { W->setUpdatesEnabled(true); }
    } resume{Grid};
    Grid->SetDataSet(nullptr);
    Query->Close();
    // While TableName is empty, Find does not match the list's table, so a row change signalled
    // during Open does not move the list. The name is set only once the query is open.
    TableName.clear();
    Tr7RefForm* list = GeTr7RefForm();
    if (!list || !list->Element())
        return;
    const QString table = list->Element()->TableName();
    const TClubManSearch s = ClubManSearchQuery(table, name, phone, BtnDoContaining->isChecked());
    Query->SetSQL(s.SQL);
    for (int i = 0; i < s.ParamNames.size(); ++i)
        Query->Query()->setParam(s.ParamNames[i], s.ParamValues[i]);
    Query->Open();
    TableName = table;
    Grid->SetDataSet(Query);
    LabRecNo->setText(QString::number(Query->RecordCount()));
    if (!Query->IsEmpty()) {
        Grid->setFocus();
        Query->First();
        Find();
        // Only a search with a result enters the history; empty texts are skipped by remember.
        advFindClubMan::remember(EditText, name);
        advFindClubMan::remember(EditTelephone, phone);
    }
    // Rounds to tenths of a second: 1234 ms gives 12.34, rounded to 12, shown as 1.2.
    LabFetched->setText(QString::number(std::round(FStart.elapsed() / 100.0) / 10.0) + QStringLiteral(" сек."));
    Timer1->start();
}

// An ID is meaningful only within its own table, so the search is refused when the list has since
// switched to another one. It also returns false when there is no current result or the list is
// not open.
bool TAdvFindClubManForm::Find()
{
    if (!Query->Active() || Query->IsEmpty())
        return false;
    Tr7RefForm* list = GeTr7RefForm();
    if (!list || !list->Table() || !list->Table()->Active() || !list->Element() ||
        list->Element()->TableName().compare(TableName, Qt::CaseInsensitive) != 0)
        return false;
    return list->Table()->Locate(QStringLiteral("ID"), Query->FieldByName(QStringLiteral("ID"))->AsVariant());
}

// Goes to the list only when the match was located there; otherwise this window simply stays in
// front.
void TAdvFindClubManForm::BitBtnOkClick()
{
    if (Find() && GeTr7RefForm())
        NREturnClick();
}

// Brings the list forward without locating anything, so F3 works without a search too.
void TAdvFindClubManForm::NREturnClick()
{
    Tr7RefForm* list = GeTr7RefForm();
    if (!list)
        return;
    list->show();
    list->raise();
    if (list->Grid)
        list->Grid->setFocus();
    // An MDI child is visible only inside the main window, so that has to be shown as well.
    if (list->FormStyle() == fsMDIChild && ApplicationMainForm())
        ApplicationMainForm()->show();
}

// Repeats the search in the new mode, with the texts now in the edits, but only if a result is
// already open.
void TAdvFindClubManForm::BtnDoStartingClick()
{
    if (Query->Active())
        BitBtnFindClick();
}

// Switches by checking the other button, because a checked button in an exclusive group cannot be
// unchecked directly.
void TAdvFindClubManForm::InvisibleF12ActionExecute()
{
    if (BtnDoStarting->isChecked())
        BtnDoContaining->setChecked(true);
    else
        BtnDoStarting->setChecked(true);
    BtnDoStartingClick();
}
