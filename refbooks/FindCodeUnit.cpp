/*
 * Looks up the name supplied by the register in the matching reference book and reports the user's
 * decision as the dialog result: 1 for a chosen or created record, 2 for stop, 5 for skip, 250 for
 * an excluded name, 260 for a rejected one. Find splits the search text into terms, binds them to
 * a generated statement and lets the remaining rows load in the background. It also keeps the
 * bound names and values, so that Enter picks a record only while the result still matches the
 * text and mode on screen. Data that goes with a decision is stored before done is called.
 */
#include "refbooks/FindCodeUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "gui/Forms.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/EditMemo1Unit.h"
#include "refbooks/r7IdleFetch.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefElementGoodsMissUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <tuple>

namespace {

const char* const kFindCodeSection = "TFindCodeForm";

// Ends a word when the first stem is cut from a name. The hyphen and the percent sign are not in
// the set, so "сыр-косичка" counts as one word here, while isWordBreak splits it in two.
bool isStemSeparator(QChar c)
{
    static const QString separators = QStringLiteral(" \t\r\n.,;+=/\\:()*!~`@\"'&$#");
    return separators.contains(c);
}

// Ends a word when one is picked with the mouse. Characters above 255, Cyrillic among them, belong
// to words without a look at the list; a zero character counts as a break.
bool isWordBreak(QChar c)
{
    if (c.unicode() > 255)
        return false;
    static const QString breaks = QStringLiteral(" \r\n\"'#%()[]{}*+,-./\\:;<=>");
    return c.unicode() == 0 || breaks.contains(c);
}

// Base of the parameter names for a kind; GetParamName adds the index and the mode suffix. Goods
// leave the switch and take the last return, and so would a value that has no case here.
QString searchPrefix(TGlossaryTypes Kind)
{
    switch (Kind) {
    case gtProducer:
        return QStringLiteral("p_producer");
    case gtCertif:
        return QStringLiteral("p_certif");
    case gtOrg:
        return QStringLiteral("p_org");
    case gtCertifAnalize:
    case gtCountry:
        return QStringLiteral("p_country");
    case gtGoods:
        break;
    }
    return QStringLiteral("p_name_goods");
}

QPlainTextEdit* findCodeMemo(QWidget* Parent, const QString& Hint, int Lines)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setReadOnly(true);
    memo->setToolTip(Hint);
    // The height limit is the given number of text lines plus 10 pixels; a longer text has to be
    // scrolled.
    memo->setMaximumHeight(memo->fontMetrics().lineSpacing() * Lines + 10);
    return memo;
}

// A field missing from the result and a null field both read as empty text, so callers can ask for
// columns that only some of the statements select.
QString findCodeFieldText(const TDataSet* DataSet, const char* Name)
{
    const TField* f = DataSet->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

} // namespace

// Register must not be null here: it is dereferenced to create Query, although Kind and some
// handlers allow for a missing one. Query has to exist before CreateControls, which hands it to
// the grid and connects to its signals.
TFindCodeForm::TFindCodeForm(TR7Register* Register) : QDialog(nullptr), FRegister(Register)
{
    setObjectName(QStringLiteral("FindCodeForm"));
    setWindowTitle(QStringLiteral("Поиск:"));
    setMinimumSize(600, 380);
    resize(760, 480);
    Query = FRegister->DataModule().CreateFibDataSet(this, false, false);
    CreateControls();
    // Rows added by the background load arrive through this signal, so the counter grows without a
    // further call from Find.
    connect(Query, &TDataSet::rowsInserted, this, [this] { ShowFetched(); });
    // These four stay hidden until SetFields gives them a non-empty text.
    for (QPlainTextEdit* memo : {stNameProducer, stNameCountry, stPrice, stPlaceCap})
        memo->hide();
    LabSpeed->clear();
    BtnDoWords->setEnabled(Kind() == gtGoods);
    // A valid mode is set before the settings are read, so the dialog has one even when the
    // reading throws.
    SetSearchMode(TFindCodeMode::Containing);
    // The dialog opens also when its settings cannot be read.
    try {
        // The key ends in the number of the kind, so each kind of book remembers its own mode. A
        // stored number that is no mode, or Words for a book other than goods, is turned into
        // Containing by SetSearchMode.
        SetSearchMode(static_cast<TFindCodeMode>(AppIniFile().ReadInteger(
            QString::fromLatin1(kFindCodeSection), QStringLiteral("DoFindOption") + QString::number(Kind()), 2)));
        Grid1->Saver()->SetThVariant(GetGlossaryTableName(Kind()));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании формы"));
    }
}

TFindCodeForm::~TFindCodeForm()
{
    // An exception leaving a destructor would end the program, so a failure to store the mode or
    // to close the query is only logged.
    try {
        AppIniFile().WriteInteger(QString::fromLatin1(kFindCodeSection), QStringLiteral("DoFindOption") + QString::number(Kind()),
                                  int(FMode));
        Query->Close();
    } catch (...) {
        LogCurrentException(QStringLiteral("closing the code-search dialog"));
    }
}

TGlossaryTypes TFindCodeForm::Kind() const { return FRegister ? FRegister->RegisterType : gtGoods; }

// Builds the widgets in the order in which they appear and then the actions. The buttons are
// connected last, because several of them trigger actions created further down than the buttons
// themselves.
void TFindCodeForm::CreateControls()
{
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    main->addLayout(left, 1);

    auto* names = new QHBoxLayout;
    auto* nameColumn = new QVBoxLayout;
    stName = findCodeMemo(this, QStringLiteral("Двойной клик - выбор слова"), 3);
    stNameProducer = findCodeMemo(this, QStringLiteral("Производитель"), 1);
    stNameCountry = findCodeMemo(this, QStringLiteral("Страна"), 1);
    nameColumn->addWidget(stName);
    nameColumn->addWidget(stNameProducer);
    nameColumn->addWidget(stNameCountry);
    auto* attrColumn = new QVBoxLayout;
    stPrice = findCodeMemo(this, QStringLiteral("Цена"), 1);
    stPlaceCap = findCodeMemo(this, QStringLiteral("Потребительская упаковка"), 1);
    stPrice->setMaximumWidth(110);
    stPlaceCap->setMaximumWidth(110);
    attrColumn->addWidget(stPrice);
    attrColumn->addWidget(stPlaceCap);
    attrColumn->addStretch();
    names->addLayout(nameColumn, 1);
    names->addLayout(attrColumn);
    left->addLayout(names);
    // The filter sits on the viewport because a scrolling text widget receives its mouse events
    // there, not on the widget itself.
    for (QPlainTextEdit* memo : {stName, stNameProducer})
        memo->viewport()->installEventFilter(this);

    auto* search = new QHBoxLayout;
    EditName = new QLineEdit(this);
    search->addWidget(EditName, 1);
    auto modeButton = [&](const QString& Text, const QString& Hint, TFindCodeMode Mode) {
        auto* button = new QToolButton(this);
        button->setText(Text);
        button->setToolTip(Hint);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // Mode is captured by value, since the click comes long after this function has returned.
        // A click repeats the search only if a result is already open; before the first search it
        // just sets the mode.
        connect(button, &QToolButton::clicked, this, [this, Mode] {
            SetSearchMode(Mode);
            if (Query->Active())
                Find();
        });
        search->addWidget(button);
        return button;
    };
    BtnDoStarting = modeButton(QStringLiteral("Н"), QStringLiteral("Наименование начинается с текста"), TFindCodeMode::Starting);
    BtnDoContaining = modeButton(QStringLiteral("С"), QStringLiteral("Наименование содержит текст"), TFindCodeMode::Containing);
    BtnDoWords = modeButton(QStringLiteral("W"), QStringLiteral("Слова наименования начинаются с текста"), TFindCodeMode::Words);
    BtnSwap = new QToolButton(this);
    BtnSwap->setText(QStringLiteral("<>"));
    BtnSwap->setEnabled(false);
    search->addWidget(BtnSwap);
    left->addLayout(search);

    Grid1 = new TkmDBGrid(this);
    Grid1->SetReadOnly(true);
    Grid1->SetOptions(Grid1->Options() | dgRowSelect);
    // The columns cover the widest result, that of goods. UpdateColumns hides those that the
    // current statement does not select.
    for (const auto& [field, title, width] : {std::tuple{"NAME", "Наименование", 240}, std::tuple{"NAME_NORM", "Норм. наименование", 170},
                                              std::tuple{"NAME_PRODUCER", "Производитель", 110}, std::tuple{"NAME_COUNTRY", "Страна", 80}}) {
        TkmColumn* column = Grid1->Columns().Add();
        column->SetFieldName(QString::fromLatin1(field));
        column->Title().SetCaption(QString::fromUtf8(title));
        column->SetWidth(width);
    }
    Grid1->SetDataSet(Query);
    Grid1->OnDblClick = [this](QObject*) { ActionEnterExecute(); };
    left->addWidget(Grid1, 1);

    auto* status = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    LabFetched = new QLabel(this);
    LabSpeed = new QLabel(this);
    status->addWidget(LabRecNo);
    status->addWidget(LabFetched);
    status->addStretch();
    status->addWidget(LabSpeed);
    left->addLayout(status);

    auto* right = new QVBoxLayout;
    main->addLayout(right);
    auto button = [&](const QString& Text, const QString& Hint = QString()) {
        auto* b = new QPushButton(Text, this);
        // Push buttons in a dialog are auto-default in Qt and would take the Enter key; switching
        // that off leaves Enter to ActionEnter.
        b->setAutoDefault(false);
        b->setToolTip(Hint);
        right->addWidget(b);
        return b;
    };
    BtnCopy = button(QStringLiteral("копия"));
    BtnFind = button(QStringLiteral("поиск"));
    BtnMiss = button(QStringLiteral("исключить"), QStringLiteral("Добавить текст в список исключений"));
    BtnList = button(QStringLiteral("Список"));
    BtnBad = button(QStringLiteral("BAD"), QStringLiteral("Не проходит ОТК"));
    right->addStretch();
    BtnOk = button(QStringLiteral("Ok (Enter)"), QStringLiteral("Выбор"));
    BtnStop = button(QStringLiteral("СТОП"), QStringLiteral("Отмена и остановка"));
    BtnInsert = button(QStringLiteral("Создать (Ins)"), QStringLiteral("Добавить в справочник"));
    BtnIgnore = button(QStringLiteral("Пропуск (ESC)"), QStringLiteral("Пропустить этот код и продолжить"));
    BtnOkNoGlossary = button(QStringLiteral("Ok без глоссария"), QStringLiteral("Выбор (без сохранения согласования в глоссариях)"));

    auto action = [&](const QString& Text, const QString& Hint, const QList<QKeySequence>& Keys, auto Slot) {
        auto* a = new QAction(Text, this);
        a->setToolTip(Hint);
        a->setShortcuts(Keys);
        connect(a, &QAction::triggered, this, Slot);
        // Adding the action to the dialog makes its shortcut work although the action is in no
        // menu.
        addAction(a);
        return a;
    };
    ActionEnter = action(QStringLiteral("Ok (Enter)"), QStringLiteral("Выбор"), {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                         [this] { ActionEnterExecute(); });
    ActionInsert = action(QStringLiteral("Создать (Ins)"), QStringLiteral("Добавить в справочник"), {QKeySequence(Qt::Key_Insert)},
                          [this] { ActionInsertExecute(); });
    ActionIgnore = action(QStringLiteral("Пропуск (ESC)"), QStringLiteral("Пропустить этот код и продолжить"),
                          {QKeySequence(Qt::Key_Escape)}, [this] { done(5); });
    ActionClose = action(QStringLiteral("СТОП"), QStringLiteral("Отмена и остановка"), {}, [this] { done(2); });
    NotVisibleActionChangeSearch = action(QString(), QString(), {QKeySequence(Qt::Key_F12)}, [this] { ChangeSearchMode(); });
    ActionBad = action(QStringLiteral("BAD"), QStringLiteral("Не проходит ОТК"), {QKeySequence(Qt::Key_F2)}, [this] { ActionBadExecute(); });
    ActionSwap = action(QStringLiteral("Переставить слова местами"), QStringLiteral("Переставить слова местами"), {},
                        [this] { SwapWords(); });
    ActionSwap->setEnabled(false);

    auto* menu = new QMenu(this);
    ActionGlossary = menu->addAction(QStringLiteral("Глоссарий по данному коду"), this, [this] { ActionGlossaryExecute(); });
    ActionEditCode = menu->addAction(QStringLiteral("Редактировать код"), this, [this] { ActionEditCodeExecute(); });
    ActionGlossary->setEnabled(UserHasAccess(QStringLiteral("REF:GLOSSARY")));
    Grid1->SetPopupMenu(menu);
    // F2 has to work without the popup menu being open, so the action belongs to the dialog as
    // well.
    addAction(ActionEditCode);

    EditName->installEventFilter(this);
    connect(BtnCopy, &QPushButton::clicked, this, [this] {
        EditName->setText(GetForeignName());
        EditName->selectAll();
        EditName->setFocus();
    });
    connect(BtnFind, &QPushButton::clicked, this, [this] { Find(); });
    connect(BtnMiss, &QPushButton::clicked, this, [this] { ActionMissExecute(); });
    connect(BtnList, &QPushButton::clicked, this, [this] { ActionListExecute(); });
    connect(BtnBad, &QPushButton::clicked, ActionBad, &QAction::trigger);
    connect(BtnOk, &QPushButton::clicked, this, [this] { ActionEnterExecute(); });
    connect(BtnStop, &QPushButton::clicked, ActionClose, &QAction::trigger);
    connect(BtnInsert, &QPushButton::clicked, ActionInsert, &QAction::trigger);
    connect(BtnIgnore, &QPushButton::clicked, ActionIgnore, &QAction::trigger);
    connect(BtnOkNoGlossary, &QPushButton::clicked, this, [this] { ActionEnterExecute(true); });
    connect(BtnSwap, &QToolButton::clicked, ActionSwap, &QAction::trigger);
    // Swapping needs exactly one percent sign to split the text at: "сыр%рос" enables it, "сыр"
    // and "а%б%в" do not. Text set by the program passes through here too, because textChanged is
    // also emitted for setText.
    connect(EditName, &QLineEdit::textChanged, this, [this](const QString& Text) {
        const bool one = Text.count(u'%') == 1;
        BtnSwap->setEnabled(one);
        ActionSwap->setEnabled(one);
        if (FMode == TFindCodeMode::Starting && Text.contains(u'%'))
            CreateHintW(QStringLiteral("Символ % при данном выборе варианта поиска работает как пробел"));
    });
    // An open glossary window follows the current record, so moving through the result shows the
    // glossary of each record in turn. A closed or hidden one is left alone.
    connect(Query, &TDataSet::currentRowChanged, this, [this] {
        UpdateLabels();
        TGlossaryForm* glossary = GlossaryForm();
        if (glossary && glossary->isVisible() && Query->Active() && !Query->IsEmpty()) {
            glossary->SetGlossaryType(Kind());
            glossary->SetID(findCodeFieldText(Query, "ID"));
        }
    });
}

// The one place that changes FMode, so the field and the three buttons stay in step. An unknown
// value, or Words for a kind other than goods, becomes Containing. It starts no search, and
// setChecked does not emit clicked, so the button handlers are not entered again.
void TFindCodeForm::SetSearchMode(TFindCodeMode Mode)
{
    if (Mode != TFindCodeMode::Starting && Mode != TFindCodeMode::Containing && Mode != TFindCodeMode::Words)
        Mode = TFindCodeMode::Containing;
    if (Mode == TFindCodeMode::Words && Kind() != gtGoods)
        Mode = TFindCodeMode::Containing;
    FMode = Mode;
    BtnDoStarting->setChecked(Mode == TFindCodeMode::Starting);
    BtnDoContaining->setChecked(Mode == TFindCodeMode::Containing);
    BtnDoWords->setChecked(Mode == TFindCodeMode::Words);
}

// Reads the register's permissions at each show rather than once in the constructor, so they may
// be changed before the dialog is shown again.
void TFindCodeForm::showEvent(QShowEvent* Event)
{
    const TGlossaryTypes kind = Kind();
    BtnMiss->setVisible(FRegister && FRegister->CanMiss && (kind == gtGoods || kind == gtOrg));
    const bool bad = FRegister && FRegister->CanBad;
    BtnBad->setVisible(bad);
    ActionBad->setEnabled(bad);
    // F2 rejects while BAD is offered, else it edits the current record.
    ActionBad->setShortcut(bad ? QKeySequence(Qt::Key_F2) : QKeySequence());
    // The key must be taken away from one action when the other gets it: Qt treats a shortcut
    // shared by two active actions as ambiguous and triggers neither.
    ActionEditCode->setShortcut(bad ? QKeySequence() : QKeySequence(Qt::Key_F2));
    QDialog::showEvent(Event);
}

// A plain Escape that reaches the dialog means skip, result 5. The inherited handler would call
// reject and so give result 2, which stops the whole run.
void TFindCodeForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        ActionIgnore->trigger();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Closing the window by its frame ends here too, so it counts as a stop and not as a skip.
void TFindCodeForm::reject() { done(2); }

// Copies the row's values from the register into the dialog. It also puts a first stem into the
// search text but does not search; that is left to the caller or the user.
void TFindCodeForm::SetFields()
{
    if (!FRegister)
        return;
    SetPlaceCap(FRegister->PlaceCapValue);
    SetPrice(FRegister->PriceValue);
    SetProducer(FRegister->NameProducerValue);
    SetCountry(FRegister->NameCountryVAlue);
    ShowForeignName(FRegister->ShownName());
}

namespace {

// An empty value hides its memo. The same emptiness is tested later: Find sorts by producer or
// country, and PositionOnShown compares them, only when the text is there.
void findCodeSetMemo(QPlainTextEdit* Memo, const QString& Value)
{
    Memo->setPlainText(Value);
    Memo->setVisible(!Value.isEmpty());
}

} // namespace

void TFindCodeForm::SetPlaceCap(const QString& Value) { findCodeSetMemo(stPlaceCap, Value); }
void TFindCodeForm::SetPrice(const QString& Value) { findCodeSetMemo(stPrice, Value); }
void TFindCodeForm::SetProducer(const QString& Value) { findCodeSetMemo(stNameProducer, Value); }
void TFindCodeForm::SetCountry(const QString& Value) { findCodeSetMemo(stNameCountry, Value); }

void TFindCodeForm::ShowForeignName(const QString& Value)
{
    stName->clear();
    stName->setPlainText(Value);
    stName->setToolTip(Value);
    // Only a stem is proposed, so that other forms of the word are found too. It is selected, and
    // typing replaces it at once.
    EditName->setText(GetFirstWordStem(Value));
    EditName->selectAll();
}

QString TFindCodeForm::GetForeignName() const { return stName->toPlainText(); }

// Takes the first word without its ending: "(Кефира) 1%" skips the bracket, stops at the closing
// one, gives "Кефира" and, having more than 5 letters and a final vowel, becomes "Кефир". "Мука"
// is too short and keeps its vowel. A name made of separators gives an empty text.
QString TFindCodeForm::GetFirstWordStem(const QString& Name)
{
    const QString s = Name.trimmed();
    int start = 0;
    while (start < s.size() && isStemSeparator(s[start]))
        ++start;
    int end = start;
    while (end < s.size() && !isStemSeparator(s[end]))
        ++end;
    QString word = s.mid(start, end - start);
    // At most one stray character goes from either end, such as the sign in "10%". The emptiness
    // test is repeated below because this step may have removed the only character.
    if (!word.isEmpty() && !word.front().isLetterOrNumber())
        word.remove(0, 1);
    if (!word.isEmpty() && !word.back().isLetterOrNumber())
        word.chop(1);
    if (word.size() > 5 && QStringLiteral("АЕЁИОУЫЭЮЯаеёиоуыэюя").contains(word.back()))
        word.chop(1);
    return word;
}

// Words mode gives one term per word, "сыр-рос%45" becoming "сыр", "рос" and "45". The other modes
// give a single term: Starting turns "сыр%рос" into "сыр рос", while Containing turns "сыр рос"
// into "сыр%рос", which allows other text between the words.
QStringList TFindCodeForm::SplitSearchText(const QString& Text, TFindCodeMode Mode)
{
    QStringList terms;
    switch (Mode) {
    case TFindCodeMode::Words: {
        QString s = Text;
        s.replace(u'%', u' ').replace(u'-', u' ');
        terms = s.split(u' ', Qt::SkipEmptyParts);
        break;
    }
    case TFindCodeMode::Starting: {
        QString s = Text;
        terms << s.replace(u'%', u' ').replace(u'-', u' ');
        break;
    }
    case TFindCodeMode::Containing: {
        QString s = Text;
        terms << s.replace(u' ', u'%');
        break;
    }
    }
    // A term that is blank or consists of percent signs would match everything, so it is dropped.
    // In Containing mode three blanks have become "%%%" by now and go the same way. An empty list
    // tells Find not to search.
    terms.removeIf([](const QString& t) { return t.trimmed().isEmpty() || t.count(u'%') == t.size(); });
    return terms;
}

// The first parameter carries no number: two goods words give p_name_goods_wo and
// p_name_goods1_wo. SearchSQL and Find must both take their names from here, or the values would
// be set for parameters the statement does not have. The mode suffix also lets ParamsMatchText
// notice a change of mode.
QString TFindCodeForm::GetParamName(TGlossaryTypes Kind, int Index, TFindCodeMode Mode)
{
    QString name = searchPrefix(Kind);
    if (Index > 0)
        name += QString::number(Index);
    switch (Mode) {
    case TFindCodeMode::Starting:
        return name + QStringLiteral("_st");
    case TFindCodeMode::Containing:
        return name + QStringLiteral("_cn");
    case TFindCodeMode::Words:
        break;
    }
    return name + QStringLiteral("_wo");
}

// The search text itself never enters the statement, only parameter names do. The statement thus
// depends on the kind, the mode, the number of terms and the two flags, and Find can leave it
// unchanged when just the words differ.
QString TFindCodeForm::SearchSQL(TGlossaryTypes Kind, TFindCodeMode Mode, int TermCount, bool ProducerShown,
                                 bool CountryShown)
{
    QStringList lines;
    const QString producerJoin = QStringLiteral(" left join PRODUCERS p on a.id_PRODUCERS = p.id");
    const QString countryOfProducerJoin = QStringLiteral(" left join COUNTRIES c on p.id_countries = c.id");
    if (Kind == gtGoods && Mode == TFindCodeMode::Words) {
        lines << QStringLiteral("select a.* ") << QStringLiteral(",p.name as name_producer") << QStringLiteral(",c.name as name_country");
        // Each term gets its own pair of joins, bN for the word reference and cN for the word. All
        // the bN share the id_goods of b0, so a product has to match every term, in whatever order
        // the words stand in its name.
        for (int i = 0; i < TermCount; ++i) {
            const QString n = QString::number(i);
            if (i == 0)
                lines << QStringLiteral("from  goods_words_ref b0");
            else
                lines << QStringLiteral(" join  goods_words_ref b") + n + QStringLiteral(" on b") + n + QStringLiteral(".id_goods=b0.id_goods");
            lines << QStringLiteral("join goods_words c") + n + QStringLiteral(" on c") + n + QStringLiteral(".id=b") + n
                         + QStringLiteral(".id_goods_words");
        }
        // The left joins keep goods that have no producer, and producers that have no country. The
        // condition 1=1 lets each term below begin with "and", the first one included.
        lines << QStringLiteral("left join goods a on a.id=b0.id_goods") << producerJoin << countryOfProducerJoin
              << QStringLiteral("where  1=1");
        for (int i = 0; i < TermCount; ++i)
            lines << QStringLiteral("and c") + QString::number(i) + QStringLiteral(".name starting :") + GetParamName(Kind, i, Mode);
    } else {
        lines << QStringLiteral("select a.*");
        if (Kind == gtGoods)
            lines << QStringLiteral(",p.name as name_producer") << QStringLiteral(",c.name as name_country");
        else if (Kind == gtProducer)
            lines << QStringLiteral(",c.name as name_country");
        lines << QStringLiteral("from ") + GetGlossaryTableName(Kind) + QStringLiteral(" a");
        if (Kind == gtGoods)
            lines << producerJoin << countryOfProducerJoin;
        else if (Kind == gtProducer)
            lines << QStringLiteral(" left join COUNTRIES c on a.id_countries = c.id");
        // Starting mode compares the normalised name, Containing the upper-cased display name;
        // this is why SearchValues upper-cases the terms.
        lines << (Mode == TFindCodeMode::Starting ? QStringLiteral("where  a.name_norm  starting") : QStringLiteral("where  upper(a.name) like"));
        lines << QStringLiteral(":") + GetParamName(Kind, 0, Mode);
    }
    // When the row names a producer, goods are grouped by producer so that the offers of one maker
    // stand together; producers are grouped by country in the same way. The flags have no effect
    // for the other kinds.
    if (Kind == gtProducer && CountryShown)
        lines << QStringLiteral("order by c.name,a.name");
    else if (Kind == gtGoods && ProducerShown)
        lines << QStringLiteral("order by p.name,c.name,a.name");
    else
        lines << QStringLiteral(" order by a.name");
    return lines.join(u'\n');
}

// Prepares the terms for the current mode. Containing makes "%СЫР%РОС%" of "сыр%рос"; Words
// normalises each term the way goods names are normalised. ParamsMatchText calls it again to
// compare, so the same terms must give the same values.
QVariantList TFindCodeForm::SearchValues(const QStringList& Terms) const
{
    QVariantList values;
    for (const QString& term : Terms) {
        switch (FMode) {
        case TFindCodeMode::Words:
            values << FRegister->NormalizedGoodsName(term).toUpper();
            break;
        case TFindCodeMode::Containing:
            values << QStringLiteral("%") + term.toUpper() + QStringLiteral("%");
            break;
        case TFindCodeMode::Starting:
            values << term.toUpper();
            break;
        }
        // Outside Words mode the statement has a single parameter, so only the first term is used.
        if (FMode != TFindCodeMode::Words)
            break;
    }
    return values;
}

// Runs the search for the current text and mode. It is the common path of the buttons, Enter, F12,
// word picking and the refresh after an edit.
void TFindCodeForm::Find()
{
    const QStringList terms = SplitSearchText(EditName->text(), FMode);
    // Returning before the query is closed leaves the previous result on screen.
    if (terms.isEmpty()) {
        CreateHintW(QStringLiteral("Фильтр набора пуст! Введите искомое слово!"));
        return;
    }
    TWaitCursor wait;
    Query->Close();
    const TGlossaryTypes kind = Kind();
    const QString sql = SearchSQL(kind, FMode, terms.size(), !stNameProducer->toPlainText().isEmpty(),
                                  !stNameCountry->toPlainText().isEmpty());
    if (Query->SQL() != sql)
        Query->SetSQL(sql);
    // Names and values are kept beside the query, because ParamsMatchText later checks the edited
    // text against them.
    FParamNames.clear();
    FParamValues = SearchValues(terms);
    for (int i = 0; i < FParamValues.size(); ++i) {
        FParamNames << GetParamName(kind, i, FMode);
        Query->Query()->setParam(FParamNames.back(), FParamValues[i]);
    }
    // The timer goes on running after this method, and ShowFetched reads it again when the last
    // rows have come.
    tmStart.start();
    Query->Open();
    // Moving the focus off the search text is what makes the next Enter choose a record instead of
    // searching again.
    Grid1->setFocus();
    PositionOnShown();
    UpdateColumns();
    LabSpeed->setText(QString::number(tmStart.elapsed() / 1000.0) + QStringLiteral("c."));
    UpdateLabels();
    // The rest comes in the background, the first rows being shown at once.
    FetchRestInBackground(Query, this);
    ShowFetched();
}

// The text of LabFetched doubles as the mark of a load in progress. While rows remain it shows
// their number so far; the first call after the last row clears it and writes the total time.
// Later calls find it empty and return, so a result that came at once keeps the time set by Find.
void TFindCodeForm::ShowFetched()
{
    if (Query->Active() && Query->CanFetchMore()) {
        LabFetched->setText(QString::number(Query->RecordCount()));
        return;
    }
    if (LabFetched->text().isEmpty())
        return;
    LabFetched->clear();
    UpdateLabels();
    LabSpeed->setText(QString::number(tmStart.elapsed() / 1000.0) + QStringLiteral("c."));
}

// Tells whether the open result belongs to the text and mode on screen. After a Containing search
// for "сыр", changing the text to "сырок" makes the value "%СЫРОК%" differ from the stored
// "%СЫР%", and the answer is false. This keeps Enter from choosing a record out of an outdated
// list.
bool TFindCodeForm::ParamsMatchText() const
{
    if (!Query->Active())
        return false;
    const QStringList terms = SplitSearchText(EditName->text(), FMode);
    if (terms.isEmpty() || FParamNames.size() != (FMode == TFindCodeMode::Words ? terms.size() : 1))
        return false;
    for (int i = 0; i < FParamNames.size(); ++i) {
        if (FParamNames[i] != GetParamName(Kind(), i, FMode))
            return false;
    }
    return SearchValues(terms) == FParamValues;
}

// Moves to the first record that fits the producer and country of the row, so the likely choice is
// already current. Goods need a shown producer for this and producers a shown country; for other
// kinds the first record stays.
void TFindCodeForm::PositionOnShown()
{
    const TGlossaryTypes kind = Kind();
    const QString producer = stNameProducer->toPlainText();
    const QString country = stNameCountry->toPlainText();
    if (Query->IsEmpty() || (kind == gtGoods ? producer.isEmpty() : kind != gtProducer || country.isEmpty()))
        return;
    // Has to be paired with the EnableControls at the end; there is no return between the two.
    Query->DisableControls();
    bool found = false;
    for (Query->First(); !Query->Eof(); Query->Next()) {
        const TField* c = Query->FindField(QStringLiteral("NAME_COUNTRY"));
        // The shown text need only be the beginning of the stored name, whatever the case: "рос"
        // fits "Россия". Without a shown country only a record that has no country fits.
        const bool countryFits = country.isEmpty() ? (!c || c->IsNull()) : findCodeFieldText(Query, "NAME_COUNTRY").startsWith(country, Qt::CaseInsensitive);
        const bool producerFits = kind != gtGoods || findCodeFieldText(Query, "NAME_PRODUCER").startsWith(producer, Qt::CaseInsensitive);
        if (countryFits && producerFits) {
            found = true;
            break;
        }
    }
    // A search without a match has run to the end of the data, so it goes back to the first
    // record.
    if (!found)
        Query->First();
    Query->EnableControls();
}

void TFindCodeForm::UpdateColumns()
{
    for (int i = 0; i < Grid1->Columns().Count(); ++i) {
        TkmColumn* column = Grid1->Columns().Items(i);
        column->SetVisible(Query->FindField(column->FieldName()) != nullptr);
    }
}

// Shows the current record and the number of rows loaded, "3:120" for the third of 120, and "0:0"
// for an empty result. The second number can still grow while the load goes on.
void TFindCodeForm::UpdateLabels()
{
    if (!Query->Active()) {
        LabRecNo->clear();
        LabFetched->clear();
        return;
    }
    LabRecNo->setText(QString::number(Query->IsEmpty() ? 0 : Query->RecNo()) + QStringLiteral(":") + QString::number(Query->RecordCount()));
}

// Enter works in two steps: in the search text it searches, and then, with the focus in the grid,
// it accepts the current record. If the text or mode has changed since the search, or nothing was
// found, it searches again instead of accepting.
void TFindCodeForm::ActionEnterExecute(bool NoGlossary)
{
    if (EditName->hasFocus()) {
        Find();
        return;
    }
    if (Query->Active() && !Query->IsEmpty() && ParamsMatchText()) {
        FID = findCodeFieldText(Query, "ID");
        SaveInGlossaryResult = !NoGlossary;
        done(1);
        return;
    }
    Find();
    // Find leaves the focus where it was when the text is empty, so it is moved here for that case
    // too.
    Grid1->setFocus();
}

// Opens the dialog for a new record filled in from the row: the full name, not the search text,
// and whatever producer, package size, rate or country applies to the kind. An identifier that is
// not found leaves its field cleared for the user to fill.
void TFindCodeForm::ActionInsertExecute()
{
    const TGlossaryTypes kind = Kind();
    std::unique_ptr<TkmRefElement> element(CreateRefElement(GetGlossaryElementClass(kind), this));
    element->ClearValues();
    const QString producer = stNameProducer->toPlainText();
    const QString country = stNameCountry->toPlainText();
    if (kind == gtGoods && !producer.isEmpty()) {
        const QVariant id = FRegister->FindProducerID(producer, country);
        if (!VarIsClear(id))
            element->SetValue(QStringLiteral("id_producers"), id);
    }
    if (kind == gtGoods && !stPlaceCap->toPlainText().isEmpty()) {
        bool ok = false;
        const int placeCap = stPlaceCap->toPlainText().trimmed().toInt(&ok);
        // A package text that is not a whole number is entered as 0.
        element->SetValue(QStringLiteral("place_cap"), ok ? placeCap : 0);
    }
    // The VAT rate of the price row the name comes from, when it has one.
    if (kind == gtGoods && FRegister) {
        bool ok = false;
        const int vat = FRegister->NDSValue.trimmed().remove(u'%').toInt(&ok);
        // "20%" loses its sign and gives 20; an empty text, a word or a number outside 0 to 100
        // leaves the field unset.
        if (ok && vat >= 0 && vat <= 100)
            element->SetValue(QStringLiteral("nds"), vat);
    }
    if (kind == gtProducer && !country.isEmpty()) {
        const QVariant id = FRegister->FindCountryID(country);
        if (!VarIsClear(id))
            element->SetValue(QStringLiteral("id_countries"), id);
    }
    element->SetValue(QStringLiteral("name"), GetForeignName());
    // The dialog closes only when a record with an identifier has come out; after a cancel the
    // user is back at the search.
    if (element->InsertDialog() && !element->ID().isEmpty()) {
        FID = element->ID();
        SaveInGlossaryResult = true;
        done(1);
    }
}

// An organisation is excluded by the plain mark 1, without a dialog. Goods get a record in the
// exclusion book, and its identifier goes into MissedValue. Both ways end with result 250.
void TFindCodeForm::ActionMissExecute()
{
    if (!FRegister)
        return;
    if (Kind() == gtOrg) {
        FRegister->MissedValue = 1;
        done(250);
        return;
    }
    if (Kind() != gtGoods)
        return;
    std::unique_ptr<Tr7RefElementGoodsMiss> element(CreateRefElement<Tr7RefElementGoodsMiss>(this));
    element->SetValue(QStringLiteral("Name"), GetForeignName());
    if (element->InsertDialog()) {
        FRegister->MissedValue = element->ID().toLongLong();
        done(250);
    }
}

// Chooses from the whole book, regardless of the search text and of the current result.
void TFindCodeForm::ActionListExecute()
{
    std::unique_ptr<TkmRefElement> element(CreateRefElement(GetGlossaryElementClass(Kind()), this));
    if (element->SelectDialog()) {
        FID = element->AsString(QStringLiteral("id"));
        // A choice from the list is remembered like one from the result.
        SaveInGlossaryResult = true;
        done(1);
    }
}

void TFindCodeForm::ActionBadExecute()
{
    // Repeats the check made in showEvent, so the handler does nothing when rejection is not
    // permitted, whichever way it is called.
    if (!FRegister || !FRegister->CanBad)
        return;
    TEditMemo1Form form(this);
    form.setWindowTitle(QStringLiteral("Комментарий"));
    if (ShowModal(&form) == QDialog::Accepted) {
        // The text is taken out now because the form is local to this method and goes when it
        // ends.
        IsBadCommentResult = form.EditMemo->toPlainText();
        done(260);
    }
}

void TFindCodeForm::ActionEditCodeExecute()
{
    if (!Query->Active() || Query->IsEmpty()) {
        kmMessageWarning(QStringLiteral("Таблица не открыта или пуста"), QStringLiteral("!"));
        return;
    }
    std::unique_ptr<TkmRefElement> element(CreateRefElement(GetGlossaryElementClass(Kind()), this));
    const QString id = findCodeFieldText(Query, "ID");
    // The row on screen may be older than the book, so its identifier is checked before the record
    // is opened.
    if (!element->IsValidID(id)) {
        kmMessageWarning(QStringLiteral("Не найдена такая запись!"), QStringLiteral("!"));
        return;
    }
    element->SetID(id);
    // The repeated search brings in the changed values. It uses the text as it now stands and does
    // not return to the edited record.
    if (element->UpdateDialog())
        Find();
}

// The window is shown without blocking the dialog, and the currentRowChanged handler keeps it on
// the current record afterwards. With no result open it gets an empty identifier. A failure is
// shown as a hint and the dialog goes on.
void TFindCodeForm::ActionGlossaryExecute()
{
    try {
        TGlossaryForm* glossary = CreateGlossaryForm();
        glossary->SetGlossaryType(Kind());
        glossary->SetID(Query->Active() && !Query->IsEmpty() ? findCodeFieldText(Query, "ID") : QString());
        glossary->show();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// F12 goes round from Starting to Containing to Words and back. Unlike the mode buttons it
// searches even if no result is open yet.
void TFindCodeForm::ChangeSearchMode()
{
    switch (FMode) {
    case TFindCodeMode::Starting:
        SetSearchMode(TFindCodeMode::Containing);
        break;
    case TFindCodeMode::Containing:
        // Words mode searches goods only: the other books go round to the start.
        SetSearchMode(Kind() == gtGoods ? TFindCodeMode::Words : TFindCodeMode::Starting);
        break;
    case TFindCodeMode::Words:
        SetSearchMode(TFindCodeMode::Starting);
        break;
    }
    Find();
}

// Turns "сыр%рос" into "рос%сыр". The order matters in Containing mode, where the second part must
// come after the first in the name. A sign at either end leaves nothing to swap, so the text
// stays.
void TFindCodeForm::SwapWords()
{
    const QString text = EditName->text();
    const int p = text.indexOf(u'%');
    if (text.count(u'%') != 1 || p == 0 || p == text.size() - 1)
        return;
    EditName->setText(text.mid(p + 1) + u'%' + text.left(p));
    Find();
}

// Pos is a gap between characters, from 0 to the length inclusive, as text cursors count. In "Сыр
// Рос" both 0 and 3 give "Сыр", and 4 gives "Рос". A gap with breaks on both sides gives an empty
// text.
QString TFindCodeForm::WordAt(const QString& Text, int Pos)
{
    if (Pos < 0 || Pos > Text.size())
        return QString();
    int start = Pos;
    while (start > 0 && !isWordBreak(Text[start - 1]))
        --start;
    int end = Pos;
    while (end < Text.size() && !isWordBreak(Text[end]))
        ++end;
    return Text.mid(start, end - start);
}

// Puts a word of the memo into the search text and searches: a right click replaces the text, a
// double click adds to it. For a replacement, text selected in the memo takes precedence over the
// word under the mouse.
void TFindCodeForm::PickWord(QPlainTextEdit* Memo, const QPoint& Pos, bool Append)
{
    const QString selection = Memo->textCursor().selectedText().trimmed();
    QString word;
    if (!Append && !selection.isEmpty()) {
        word = selection;
    } else {
        if (!Append)
            FCP = Pos;
        word = WordAt(Memo->toPlainText(), Memo->cursorForPosition(Append && !FCP.isNull() ? FCP : Pos).position());
        // A click between words still yields something: the first stem of the selection or,
        // without one, of the whole memo.
        if (word.isEmpty())
            word = GetFirstWordStem(selection.isEmpty() ? Memo->toPlainText() : selection);
    }
    // The percent sign suits all three modes: Words splits at it, Starting reads it as a blank,
    // and Containing lets other text stand there.
    if (Append && !EditName->text().trimmed().isEmpty())
        EditName->setText(EditName->text() + u'%' + word);
    else
        EditName->setText(word);
    Find();
}

bool TFindCodeForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == EditName) {
        // Anything dropped onto the search text puts the whole name there, as "копия".
        if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
            // Qt sends a drop only to a widget that has accepted the drag, so the enter and move
            // events must be accepted too. The cast holds because both are derived from
            // QDropEvent.
            static_cast<QDropEvent*>(Event)->acceptProposedAction();
            return true;
        }
        if (Event->type() == QEvent::Drop) {
            static_cast<QDropEvent*>(Event)->acceptProposedAction();
            BtnCopy->click();
            // Returning true keeps the line edit from inserting the dropped text itself.
            return true;
        }
    }
    for (QPlainTextEdit* memo : {stName, stNameProducer}) {
        if (Watched != memo->viewport())
            continue;
        // Other events, a plain left press among them, go on to the memo, so text can still be
        // selected there with the mouse.
        if (Event->type() != QEvent::MouseButtonPress && Event->type() != QEvent::MouseButtonDblClick)
            continue;
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (Event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            PickWord(memo, mouse->position().toPoint(), false);
            return true;
        }
        if (Event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            PickWord(memo, mouse->position().toPoint(), true);
            // The memo does not see the double click, so it does not select the word under the
            // mouse as it normally would.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
