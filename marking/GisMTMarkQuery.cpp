/*
 * Shows a window that checks one or more marks in GIS MT and explains the answer row by row. A
 * typed or scanned text is split at "|" into marks, which go to the online hosts, the local
 * offline module or ESM, depending on the chosen way. The client returns the raw text for the log
 * and a list of "name=value" lines, from which the in-memory table behind the grid is rebuilt mark
 * by mark. The organisation, the way and the log height are read from the settings when the window
 * is built and written back when it is destroyed. A registration object keeps the window's class
 * in the form registry for as long as it lives.
 */
#include "marking/GisMTMarkQuery.h"
#include "marking/GisMTCashUtilsUnit.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridDraw.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/GisMTUtilsCodes.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimeZone>
#include <QVBoxLayout>

namespace cu = TGisMTCashUtils;

namespace {

// Height of the log pane in pixels while no height is stored in the settings.
constexpr int DefaultBottomHeight = 160;

// The entries of an answer by name (without case), the first of a name counting.
QHash<QString, QString> answerValues(const QStringList& Answer)
{
    QHash<QString, QString> r;
    for (const QString& line : Answer) {
        // Only the first "=" divides a line, so "Mark0.CIS=ab=c" is stored as "mark0.cis" with the
        // value "ab=c". A line without "=" is kept as a name with an empty value. Look-ups must
        // use lower-case names.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = (eq < 0 ? line : line.left(eq)).toLower();
        if (!r.contains(name))
            r.insert(name, eq < 0 ? QString() : line.mid(eq + 1));
    }
    return r;
}

// Trims before unquoting, so that spaces around a value don't keep its quotes from being the first
// and last characters.
QString uq(const QString& S)
{
    return UnquoteString(S.trimmed());
}

// "true"/"false" as "Да"/"Нет"; any other value unchanged.
QString word(const QString& S)
{
    const QString v = uq(S);
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Да");
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Нет");
    return v;
}

// Turns a list such as "[1,2]" into names joined by commas: the brackets go first, then each part
// is looked up by number. An empty list "[]" gives an empty text, and a part that is not a number
// is looked up as 0.
QString authorities(const QString& S)
{
    QStringList names;
    for (const QString& n : uq(S).remove(u'[').remove(u']').split(u',', Qt::SkipEmptyParts))
        names << TGisMTUtils::GetName(TGisMTUtils::GisMTAuthorities, n.trimmed().toInt());
    return names.join(QStringLiteral(", "));
}

// Reads the list in the same way as authorities, but gives each group as "code: name", since the
// number alone tells the user little.
QString groups(const QString& S)
{
    QStringList names;
    for (const QString& n : uq(S).remove(u'[').remove(u']').split(u',', Qt::SkipEmptyParts)) {
        const int g = n.trimmed().toInt();
        names << TGisMTUtils::GetCode(TGisMTUtils::GisMTProductGroups, g) + QStringLiteral(": ")
                     + TGisMTUtils::GetName(TGisMTUtils::GisMTProductGroups, g);
    }
    return names.join(QStringLiteral(", "));
}

// Appends and posts one complete row, so the order of the calls is the order of the rows in the
// grid. The four field names must match those the constructor creates.
void addRow(TClientDataSet* CDS, const QString& Name, const QString& Text, const QString& Value, const QString& Comment)
{
    CDS->Append();
    CDS->FieldByName(QStringLiteral("NAME"))->SetAsString(Name);
    CDS->FieldByName(QStringLiteral("NameText"))->SetAsString(Text);
    CDS->FieldByName(QStringLiteral("FValue"))->SetAsString(Value);
    CDS->FieldByName(QStringLiteral("Comments"))->SetAsString(Comment);
    CDS->Post();
}

// The comment for a value the answer should carry: a remark when it is empty, nothing otherwise.
QString notFound(const QString& V)
{
    return V.isEmpty() ? QStringLiteral("Не найдено") : QString();
}

} // namespace

// Builds the controls, then the table, then the handlers, and applies the stored settings last,
// because these need the finished controls: the organisation needs its edit to be set up, and the
// heights need both panes in the splitter.
TGisMTQueryMarkForm::TGisMTQueryMarkForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("GisMTQueryMarkForm"));
    SetCaption(QStringLiteral("Проверка марки в ГИС МТ"));
    // Closing the window deletes it, and the destructor is what saves the settings; a window that
    // was merely hidden would not store them.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    EditMethod = new QComboBox(this);
    EditMethod->setObjectName(QStringLiteral("EditMethod"));
    // The position of an item is its meaning: BtnOpenClick compares the index with 0, 1 and 2, and
    // the same number is stored in the settings. New ways belong at the end, together with the
    // upper bound used when the setting is read.
    EditMethod->addItems({QStringLiteral("Онлайн-сервера"), QStringLiteral("Оффлайн-сервер"), QStringLiteral("ESM (ТС ПИОТ)")});
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setMinimumWidth(220);
    top->addWidget(new QLabel(QStringLiteral("Способ:"), this));
    top->addWidget(EditMethod);
    top->addWidget(new QLabel(QStringLiteral("Организация:"), this));
    top->addWidget(EditOrg, 1);
    main->addLayout(top);
    auto* codes = new QHBoxLayout;
    EditValue = new QLineEdit(this);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditEncodeSymbols = new QLineEdit(this);
    EditEncodeSymbols->setObjectName(QStringLiteral("EditEncodeSymbols"));
    EditEncodeSymbols->setMaximumWidth(90);
    BtnClear = new QPushButton(QStringLiteral("#"), this);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnClear->setMaximumWidth(30);
    BtnOpen = new QPushButton(QStringLiteral("Подключение"), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setToolTip(QStringLiteral("Проверка марки на валидность"));
    codes->addWidget(new QLabel(QStringLiteral("Марка:"), this));
    codes->addWidget(EditValue, 1);
    codes->addWidget(BtnClear);
    codes->addWidget(new QLabel(QStringLiteral("Кодировать:"), this));
    codes->addWidget(EditEncodeSymbols);
    codes->addWidget(BtnOpen);
    main->addLayout(codes);

    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    const struct
    {
        const char* Name;
        int Size;
        const char* Title;
        int Width;
    } fields[] = {{"NAME", 100, "Параметр", 16}, {"NameText", 1000, "Описание", 50}, {"FValue", 1000, "Значение", 40},
                  {"Comments", 1000, "Комментарий", 40}};
    // The fields have to be added before CreateDataSet, which builds the table from them. The
    // titles are UTF-8 literals, hence fromUtf8, while the field names are plain Latin.
    for (const auto& f : fields) {
        TField* field = CDS->AddField(QString::fromLatin1(f.Name), ftString, f.Size);
        field->SetDisplayLabel(QString::fromUtf8(f.Title));
        field->SetDisplayWidth(f.Width);
    }
    CDS->CreateDataSet();
    SplitterBottom = new QSplitter(Qt::Vertical, this);
    Grid = new TkmDBGrid(SplitterBottom);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSet(CDS);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The "cis" row is the first one AddMarkRows writes for a mark, so the bold line shows where
    // each mark begins when several are checked at once.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor&, bool) {
        if (CDS->FieldByName(QStringLiteral("NAME"))->AsString().compare(QLatin1String("cis"), Qt::CaseInsensitive) == 0)
            Font.Bold = true;
    };
    MemoLog = new QPlainTextEdit(SplitterBottom);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    SplitterBottom->addWidget(Grid);
    SplitterBottom->addWidget(MemoLog);
    main->addWidget(SplitterBottom, 1);
    resize(1000, 600);

    ScanerReceiver = new TkmBarCodeScanerReceiver(this);
    ScanerReceiver->OnScannerEvent = [this](QObject*, QString& Code) { ScanCode(Code); };
    connect(BtnOpen, &QPushButton::clicked, this, [this] { BtnOpenClick(); });
    connect(BtnClear, &QPushButton::clicked, EditValue, &QLineEdit::clear);
    // Both edits pass their key presses through eventFilter, which starts the check on Enter.
    EditValue->installEventFilter(this);
    EditEncodeSymbols->installEventFilter(this);

    // SetOrgID does nothing while the edit has no reference element, so the element is attached
    // before the stored organisation is applied.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsParentOrg"));
    // The section is named after the class, so renaming the class loses the stored settings. In a
    // constructor and a destructor the virtual metaObject resolves to this class, so both use the
    // same section even for a derived form.
    const QString section = QString::fromLatin1(metaObject()->className());
    TAppIniFile& ini = AppIniFile();
    // With nothing stored, the current storage is offered as the organisation; 0 leaves the edit
    // empty.
    const qint64 org = ini.ReadInt64(section, QStringLiteral("ID_ORG"), qint64(ini.GetCurrentStorage()));
    if (org != 0)
        SetOrgID(org);
    // Keeps both panes visible: the log gets at least 30 and the table at least 100. The default
    // gives 440 and 160; a stored 5 becomes 30, and a stored 550 leaves 100 for the table. The
    // splitter scales these figures to its real height.
    const int bottom = qMax(30, ini.ReadInteger(section, QStringLiteral("splitterbottom1"), DefaultBottomHeight));
    SplitterBottom->setSizes({qMax(100, 600 - bottom), bottom});
    // ESM is the default way. The bounds keep a damaged setting inside the list: 7 becomes 2 and
    // -1 becomes 0.
    EditMethod->setCurrentIndex(qBound(0, ini.ReadInteger(section, QStringLiteral("Method"), 2), 2));
}

// The child controls are still alive here, since Qt deletes them only in the base destructor, so
// their values can be read directly.
TGisMTQueryMarkForm::~TGisMTQueryMarkForm()
{
    const QString section = QString::fromLatin1(metaObject()->className());
    TAppIniFile& ini = AppIniFile();
    ini.WriteInt64(section, QStringLiteral("ID_ORG"), OrgID());
    // The height is the second size, so it is read only when the splitter really has two panes.
    if (SplitterBottom->sizes().size() == 2)
        ini.WriteInteger(section, QStringLiteral("splitterbottom1"), SplitterBottom->sizes().at(1));
    ini.WriteInteger(section, QStringLiteral("Method"), EditMethod->currentIndex());
}

// Gives 0 when the edit has no reference element, the same value the rest of the form treats as no
// organisation.
qint64 TGisMTQueryMarkForm::OrgID() const
{
    TkmRefElement* e = GetElement(EditOrg, false);
    return e ? e->IDInt() : 0;
}

void TGisMTQueryMarkForm::SetOrgID(qint64 Value)
{
    if (TkmRefElement* e = GetElement(EditOrg, false))
        e->SetIDInt(Value);
}

// Puts the cursor in the mark field whenever the window appears, so a mark can be typed at once;
// after a successful check the focus moves to the grid.
void TGisMTQueryMarkForm::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    EditValue->setFocus();
}

bool TGisMTQueryMarkForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if ((Watched == EditValue || Watched == EditEncodeSymbols) && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Return is the main key and Enter the one on the numeric pad. The result true consumes
        // the key press, so the edit does not handle it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOpenClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Adds a scanned code to those already in the field and checks them all again: after "A", scanning
// "B" gives "A|B". The clear button starts a new list.
void TGisMTQueryMarkForm::ScanCode(const QString& Code)
{
    EditValue->setText(EditValue->text().isEmpty() ? Code : EditValue->text() + u'|' + Code);
    BtnOpenClick();
}

// Runs one check from the text in the field to the rows in the grid. A failure at any step, an
// empty field included, ends in the handler below as a line in the log, so standard exceptions
// don't leave this method and callers learn nothing of them. The table is emptied only once the
// answer has arrived, so a failed query leaves the rows of the earlier check.
void TGisMTQueryMarkForm::BtnOpenClick()
{
    const TWaitCursor cursor;
    try {
        if (EditValue->text().trimmed().isEmpty())
            throw Exception(QStringLiteral("Не указана марка"));
        MemoLog->clear();
        MemoLog->appendPlainText(QStringLiteral("Марка: ") + EditValue->text());
        QString text = EditValue->text();
        // Each character in the field is escaped in its own pass, in the order typed, so a later
        // pass works on the result of the earlier ones. This happens on the joined text, before it
        // is split into marks.
        for (const QChar c : EditEncodeSymbols->text())
            text = EscapeCharsU(text, QString(c));
        // Spaces around a mark are dropped but empty parts are kept, so "A| B" gives two marks and
        // "A||B" three.
        QStringList marks;
        for (const QString& m : text.split(u'|'))
            marks << m.trimmed();
        const int method = EditMethod->currentIndex();
        // The corrected text is only shown in the log for comparison; the query below gets the
        // marks as they were split.
        if (method != 2) {
            MemoLog->appendPlainText(QStringLiteral("Скорректированная марка: ") + cu::CheckMarkData(text));
            MemoLog->appendPlainText(QString());
        }
        // The clock starts before the token is fetched and the hosts are checked, so the time in
        // the log, in milliseconds, covers the whole way and not just the mark query.
        QElapsedTimer clock;
        clock.start();
        QString source;
        QStringList answer;
        if (method == 0) {
            // Only the online way uses the chosen organisation, through its token; the other two
            // calls take no token. The hosts are checked before the query, with neither a reset
            // nor a release of their locks.
            const QString token = cu::GetToken(OrgID());
            cu::CheckHosts(token, false, false);
            cu::QueryMarkInfo(token, marks, source, answer);
        } else if (method == 1) {
            cu::QueryMarkInfoOffline(marks, source, answer);
        } else {
            cu::QueryMarkInfoESM(marks, source, answer);
        }
        // The raw answer is logged before it is parsed any further, so it can be read even if
        // building the rows fails.
        MemoLog->appendPlainText(QStringLiteral("Текст ответа: ") + source);
        MemoLog->appendPlainText(QString());
        for (const QString& line : answer) {
            const qsizetype eq = line.indexOf(u'=');
            MemoLog->appendPlainText(eq < 0 ? line + QStringLiteral(" : ") : line.left(eq) + QStringLiteral(" : ") + line.mid(eq + 1));
        }
        MemoLog->appendPlainText(QString());
        MemoLog->appendPlainText(QStringLiteral("Завершено за : ") + QString::number(clock.elapsed()));

        // The answer states how many marks it describes. A missing or unreadable count gives 0,
        // which leaves the table empty, while the log still shows the answer.
        const int count = uq(answerValues(answer).value(QStringLiteral("marks_count"))).toInt();
        {
            // Stops the grid from following every append while the table is rebuilt. The guard is
            // confined to this block, so the controls are on again before the move to the first
            // row.
            const TControlsOff quiet(CDS);
            CDS->EmptyDataSet();
            for (int i = 0; i < count; ++i)
                AddMarkRows(CDS, answer, i);
        }
        CDS->First();
        Grid->setFocus();
    } catch (const std::exception& e) {
        MemoLog->appendPlainText(QStringLiteral("Ошибка обращения к серверам: ") + GisMTErrorText(e));
    }
}

// Appends the rows of one mark and never empties the table, which is the caller's task. Index is
// zero-based and selects the entries named "mark0.", "mark1." and so on. An answer of the local
// offline module gets a short set of rows; any other answer gets the full list.
void TGisMTQueryMarkForm::AddMarkRows(TClientDataSet* CDS, const QStringList& Answer, int Index)
{
    const QHash<QString, QString> all = answerValues(Answer);
    const QString prefix = QStringLiteral("mark") + QString::number(Index) + u'.';
    // Returns the value as it came, perhaps still in quotes, so text that is shown or compared
    // goes through uq first. For index 1 the name "isBlocked" is looked up as "mark1.isblocked".
    auto v = [&](const QString& Name) { return all.value(prefix + Name.toLower()); };
    // Some values may stand with the mark or once for the whole answer: "mark0.version" wins, and
    // a plain "version" is used when that one is empty.
    auto orRequest = [&](const QString& Name) {
        const QString own = uq(v(Name));
        return own.isEmpty() ? uq(all.value(Name.toLower())) : own;
    };
    // Without a code there is no comment; otherwise the code is looked up as a number, and one
    // that is not a number as 0.
    auto errorText = [](const QString& Code) {
        const QString c = uq(Code);
        return c.isEmpty() ? QString() : cu::GetErrorMessage(c.toInt());
    };
    auto whenTrue = [](const QString& Value, const char* Text) {
        return StrToBoolProtected(uq(Value)) ? QString::fromUtf8(Text) : QString();
    };
    // The text appears for whatever StrToBoolProtected does not read as true, not just for the
    // word "false".
    auto whenFalse = [](const QString& Value, const char* Text) {
        return StrToBoolProtected(uq(Value)) ? QString() : QString::fromUtf8(Text);
    };
    const QString grey = QStringLiteral("Признак принадлежности продукции к «серой зоне»");
    const QString greyComment = QStringLiteral("Принадлежит к \"серой зоне\"");
    const QString blocked = QStringLiteral("Признак того, что розничная продажа продукции заблокирована по решению ОГВ");
    const QString ogvs = QStringLiteral("Органы государственной власти, установившие блокировку");
    // This flag belongs to the whole answer, not to a mark, so it has no prefix and every mark of
    // one answer gets the same layout.
    if (uq(all.value(QStringLiteral("offline"))) == u"1") {
        const QString version = orRequest(QStringLiteral("version")), ts = orRequest(QStringLiteral("reqtimestamp")),
                      reqid = orRequest(QStringLiteral("reqid")), inst = orRequest(QStringLiteral("inst"));
        QString tsText = notFound(ts);
        if (!ts.isEmpty()) {
            bool ok = false;
            // The time comes as milliseconds since 1970 in UTC and is shown in local time:
            // 1700000000000 is 14.11.2023 22:13:20 UTC, so 15.11.2023 01:13:20 at UTC+3. A value
            // that is not a number is shown as it came.
            const qint64 ms = ts.toLongLong(&ok);
            tsText = ok ? QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : ts;
        }
        const QString printview = uq(v(QStringLiteral("printview")));
        addRow(CDS, QStringLiteral("cis"), QStringLiteral("Марка(СГТИН)"), uq(v(QStringLiteral("cis"))), QString());
        addRow(CDS, QStringLiteral("code"), QStringLiteral("Код ошибки"), v(QStringLiteral("code")), errorText(v(QStringLiteral("code"))));
        addRow(CDS, QStringLiteral("message"), QStringLiteral("Текст ошибки"), uq(v(QStringLiteral("description"))), QString());
        addRow(CDS, QStringLiteral("isBlocked"), blocked, word(v(QStringLiteral("isBlocked"))),
               whenTrue(v(QStringLiteral("isBlocked")), "Продажа заблокирована!"));
        addRow(CDS, QStringLiteral("ogvs"), ogvs, v(QStringLiteral("ogvs")), authorities(v(QStringLiteral("ogvs"))));
        addRow(CDS, QStringLiteral("isGreyGtin"), grey, word(v(QStringLiteral("isGreyGtin"))),
               StrToBoolProtected(uq(v(QStringLiteral("isGreyGtin")))) ? greyComment : QString());
        addRow(CDS, QStringLiteral("version"),
               QStringLiteral("Версия базы \"черного списка\", на которой выполнялась проверка КИ"), version, QString());
        addRow(CDS, QStringLiteral("printview"), QStringLiteral("КИ"), printview,
               printview.isEmpty() ? QStringLiteral("Не извлекается КИ") : QString());
        addRow(CDS, QStringLiteral("reqtimestamp"), QStringLiteral("Дата/вр. запроса"), ts, tsText);
        addRow(CDS, QStringLiteral("reqid"), QStringLiteral("ID запроса"), reqid, notFound(reqid));
        addRow(CDS, QStringLiteral("inst"),
               QStringLiteral("Идентификатор экземпляра СПО \"Локальный модуль \"Честный знак\""), inst, notFound(inst));
        const QString cis = uq(v(QStringLiteral("cis")));
        addRow(CDS, QStringLiteral("gtin"), QStringLiteral("ГТИН"), cis, cis.isEmpty() ? QStringLiteral("Не удалось извлечь") : QString());
        return;
    }
    // An empty date gets no comment and an unreadable one is reported as such. Beyond that only an
    // expiry date is judged, so a production date in the past raises no remark.
    auto dateComment = [](const QString& Value, bool Expire) {
        const QString t = uq(Value);
        if (t.isEmpty())
            return QString();
        const QDateTime at = StrToDateTimeProtected(t, QDateTime());
        if (!at.isValid())
            return QStringLiteral("Не распознано значение строки");
        if (!Expire)
            return QString();
        const QDateTime now = QDateTime::currentDateTime();
        // The past is tested first, because an expired date would also pass the seven-day test
        // below.
        if (at < now)
            return QStringLiteral("Просрочено!");
        // The limit is inclusive to the moment: at noon on 10 May, noon on 17 May still gets the
        // warning and a minute later does not.
        if (at <= now.addDays(7))
            return QStringLiteral("Подходит срок годности!");
        return QString();
    };
    // The order here is the order in the grid. Comment receives the raw value and must unquote it
    // itself; an empty function means no comment. Flag shows true and false as words, and
    // OnlyFilled drops the row when the value is empty. Names may be in mixed case, as the look-up
    // lowers them, while the grid shows the spelling used here.
    const struct
    {
        const char* Name;
        const char* Text;
        std::function<QString(const QString&)> Comment;
        bool Flag;
        bool OnlyFilled;
    } rows[] = {
        {"cis", "Марка", {}, false, false},
        {"errorcode", "Код ошибки", errorText, false, false},
        {"message", "Текст ошибки", {}, false, true},
        {"isblocked", nullptr, [&](const QString& s) { return whenTrue(s, "Продажа заблокирована!"); }, true, false},
        {"ogvs", nullptr, authorities, false, false},
        {"expiredate", "Дата и время истечения срока годности", [&](const QString& s) { return dateComment(s, true); }, false, false},
        {"valid", "Проверка валидности структуры КМ", [&](const QString& s) { return whenFalse(s, "Структура не валидная"); }, true, false},
        {"verified", "Проверка валидности структуры КМ",
         [&](const QString& s) { return whenFalse(s, "Проверка крипто-подписи завершилась с ошибкой"); }, true, false},
        {"found", "Признак наличия кода", [&](const QString& s) { return whenFalse(s, "Код не найден в базе данных"); }, true, false},
        {"realizable", "Признак ввода в оборот",
         [&](const QString& s) { return whenFalse(s, "КИ в статусе, отличном от \"В обороте\""); }, true, false},
        {"sold", "Признак вывода из оборота", [&](const QString& s) { return whenTrue(s, "Товар выведен из оборота"); }, true, false},
        {"utilised", "Признак нанесения КИ на упаковку", [&](const QString& s) { return whenFalse(s, "Не нанесен"); }, true, false},
        {"productiondate", "Дата и время производства", [&](const QString& s) { return dateComment(s, false); }, false, false},
        {"isowner",
         "Признак, определяющий что запрос направлен владельцем кода (определяется по аутентификационному токену)",
         [&](const QString& s) { return whenFalse(s, "КМ не принадлежит участнику, который направил запрос"); }, true, false},
        {"grayzone", nullptr, [&](const QString& s) { return StrToBoolProtected(uq(s)) ? greyComment : QString(); }, true, false},
        {"istracking", "Признак контроля прослеживаемости в товарной группе",
         [&](const QString& s) { return whenFalse(s, "Контроль прослеживаемости в товарной группе для данного КМ выключен"); }, true,
         false},
        {"packagetype", "Упаковка", [](const QString& s) { return uq(s).isEmpty() ? QString() : TGisMTUtils::GetName(TGisMTUtils::GisMTPackageTypes, uq(s)); },
         false, false},
        {"groupids", "Группы", groups, false, false},
        {"producerinn", "ИНН производителя", {}, false, false},
        {"gtin", "GTIN марки", [](const QString& s) { return uq(s).isEmpty() ? QStringLiteral("Не извлекается GTIN") : QString(); },
         false, false},
        {"printview", "КМ без крипто-подписи",
         [](const QString& s) { return uq(s).isEmpty() ? QStringLiteral("Не извлекается КМ") : QString(); }, false, false},
        {"productWeight", "Переменный вес продукции (в граммах)", {}, false, false},
        {"prVetDocument", "Производственный ветеринарный сопроводительный документ", {}, false, false},
        {"InnerUnitCount", "Кол-во единиц товара в упаковке/Фактический объем/Фактический вес", {}, false, false},
        {"SoldUnitCount", "Счетчик проданного и возвращенного товара", {}, false, false},
        {"parent", "КИ агрегата", {}, false, false},
        {"mrp", "Макс.розничная цена (коп.)", {}, false, true},
        {"srp", "Минимальная из возможных единых минимальных цен(коп.)", {}, false, true},
    };
    for (const auto& r : rows) {
        const QString name = QString::fromLatin1(r.Name);
        const QString raw = v(name);
        if (r.OnlyFilled && uq(raw).isEmpty())
            continue;
        // An entry without a text takes one shared with the offline layout. The last branch
        // catches whatever is left, at present "grayzone", so a new entry without a text would be
        // labelled as the grey zone.
        const QString text = r.Text ? QString::fromUtf8(r.Text) : name == u"isblocked" ? blocked : name == u"ogvs" ? ogvs : grey;
        addRow(CDS, name, text, r.Flag ? word(raw) : uq(raw), r.Comment ? r.Comment(raw) : QString());
    }
}

// Reuses an open window if there is one, so repeated calls don't pile up windows. The given mark
// replaces the text in the field, unlike a scan, which adds to it, and an organisation of 0 keeps
// the current choice. The check runs before the return, so the caller gets a window that already
// shows the result or the error.
TGisMTQueryMarkForm* ShowGisMTQueryMark(const QString& Mark, qint64 ID_ORG)
{
    auto* form = FindFormByClass<TGisMTQueryMarkForm>();
    if (!form)
        form = new TGisMTQueryMarkForm();
    form->show();
    form->raise();
    form->activateWindow();
    if (ID_ORG != 0)
        form->SetOrgID(ID_ORG);
    form->EditValue->setText(Mark);
    form->BtnOpenClick();
    return form;
}

TGisMTQueryMarkRegistration::TGisMTQueryMarkRegistration()
{
    RegisterFormClass<TGisMTQueryMarkForm>();
}

TGisMTQueryMarkRegistration::~TGisMTQueryMarkRegistration()
{
    // Works on a copy of the registered classes and puts it back without this form. Entries are
    // matched by meta-object, so the other forms stay registered whatever the order of
    // registration.
    QList<TFormClass> classes = FormClasses();
    classes.removeIf([](const TFormClass& c) { return c.MetaObject == &TGisMTQueryMarkForm::staticMetaObject; });
    SetFormClasses(classes);
}
