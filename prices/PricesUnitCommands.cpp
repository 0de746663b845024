// The price-rows window's row commands (glossary, producers' barcodes, re-reading a row), the
// rows grid's type-ahead and fetch counter, and its interfaces to the element and other windows.
#include "prices/PricesUnit.h"

#include "core/Exception.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/Field.h"
#include "prices/ElementPricesUnit.h"
#include "refbooks/r7GridTypeAhead.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

// Wires the popup menus, keys, timer and type-ahead of the two grids, then answers the row
// commands and the calls that other windows make through the interfaces. The commands read the
// current row of QueryPRices; re-reading a row or header copies one freshly selected record over
// the current one and falls back to reopening the list when that fails. Ids passed as text become
// numbers first, with 0 standing for no record. CreateRowCommands needs the grids, FButtons and
// QueryPRices to exist already, and it creates the timer that SetSearchBuffer uses.
void TPricesForm::CreateRowCommands()
{
    // The headers' popup: items that click their buttons.
    auto* headersMenu = new QMenu(GridR1);
    // Builds an item that clicks an existing button, so menu and button share one handler.
    // QToolButton::click() does nothing on a disabled button, so the item cannot get round the
    // button's state.
    const auto follow = [&](QMenu* menu, const QString& caption, const char* name, QWidget* button) {
        auto* a = menu->addAction(caption, button, [button] {
            if (auto* b = qobject_cast<QToolButton*>(button))
                b->click();
        });
        a->setObjectName(QLatin1String(name));
        FPopupItems.append({a, button});
        return a;
    };
    follow(headersMenu, QStringLiteral("Добавить"), "nappendreestr", FButtons.value(0));
    follow(headersMenu, QStringLiteral("Редактировать"), "nchangereestr", FButtons.value(1));
    follow(headersMenu, QStringLiteral("Удалить"), "ndeletereestr", FButtons.value(2));
    GridR1->SetPopupMenu(headersMenu);

    // The rows' popup; its keys act in the rows grid only.
    auto* menu = new QMenu(GridDetail1);
    // The action is added to the grid as well as the menu because a Qt::WidgetShortcut fires only
    // while a widget holding the action has the focus.
    const auto shortcut = [this](QAction* a, const QKeySequence& key) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        GridDetail1->addAction(a);
    };
    // The handler may be a lambda or a member function, hence auto; an empty key leaves the item
    // without a shortcut.
    const auto add = [&](const QString& caption, const char* name, const QKeySequence& key, auto handler) {
        auto* a = menu->addAction(caption, this, handler);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            shortcut(a, key);
        return a;
    };
    shortcut(follow(menu, QStringLiteral("Нов.товар"), "NPlus", FButtons.value(4)), QKeySequence(Qt::Key_Insert));
    // Price rows are not edited here: the item stays hidden and disabled.
    QAction* change = add(QStringLiteral("Изм.цену"), "NChange", QKeySequence(Qt::Key_F2),
                          [] { CreateHintW(QStringLiteral("Запрещено редактировать строки прайс-листов")); });
    change->setVisible(false);
    change->setEnabled(false);
    shortcut(follow(menu, QStringLiteral("Удал.товар"), "NDel", FButtons.value(5)), QKeySequence(Qt::Key_Delete));
    menu->addSeparator();
    NGlossaryGoods = add(QStringLiteral("Глоссарии к данному коду товара"), "NGlossaryGoods", {},
                         &TPricesForm::NGlossaryGoodsClick);
    N10 = add(QStringLiteral("Справочник \"Штрихкоды от производителей\""), "N10", {}, &TPricesForm::N10Click);
    N5 = add(QStringLiteral("Обновить строку"), "N5", QKeySequence(Qt::CTRL | Qt::Key_R), &TPricesForm::N5Click);
    // The right is checked once, when the menu is built.
    NGlossaryGoods->setEnabled(UserHasAccess(QStringLiteral("REF:GLOSSARY")));
    GridDetail1->SetPopupMenu(menu);

    // Drops the type-ahead text five seconds after its last change: with keys at 0 s and 3 s that
    // both change it, it empties at 8 s.
    FClearBufferTimer = new QTimer(this);
    FClearBufferTimer->setInterval(5000);
    FClearBufferTimer->setSingleShot(true);
    connect(FClearBufferTimer, &QTimer::timeout, this, [this] { SetSearchBuffer(QString()); });
    InstallGridKeyHandler(GridDetail1, this, [this](QEvent* e) { return GridDetail1KeyEvent(e); });
    connect(QueryPRices, &TDataSet::rowsInserted, this, &TPricesForm::ShowFetched);
}

// ---- row commands

void TPricesForm::NGlossaryGoodsClick()
{
    if (!QueryPRices->Active()) {
        CreateHintW(QStringLiteral("Не открыта таблица"));
        return;
    }
    TField* goods = QueryPRices->FieldByName(QStringLiteral("ID_GOODS"));
    if (QueryPRices->IsEmpty() || goods->IsNull()) {
        CreateHintW(QStringLiteral("В данной строке код товара не определен,") + QChar(13)
                    + QStringLiteral("Невозможно показать глоссарии"));
        return;
    }
    try {
        TGlossaryForm* glossary = CreateGlossaryForm();
        glossary->SetGlossaryType(gtGoods);
        glossary->SetID(goods->AsString());
        glossary->show();
        glossary->raise();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Looks the row's barcode up in the producers' book, reusing an open window of that class before
// creating one. The book is shown even when the barcode is missing from it, and the hint then says
// so.
void TPricesForm::N10Click()
{
    if (!QueryPRices->Active()) {
        CreateHintW(QStringLiteral("Не открыта таблица"));
        return;
    }
    const QString barcode =
        QueryPRices->IsEmpty() ? QString() : QueryPRices->FieldByName(QStringLiteral("BARCODE"))->AsString().trimmed();
    if (barcode.isEmpty()) {
        CreateHintW(QStringLiteral("В данной строке штрихкод не определен,") + QChar(13)
                    + QStringLiteral("Поиск в справочнике штрихкодов невозможен"));
        return;
    }
    // The book belongs to the invoice import; it is reached by its registered class name.
    const QString bookClass = QStringLiteral("tr7RefProducerBarcodesForm");
    TForm* form = FindFormByClassName(bookClass);
    if (!form)
        form = CreateRegisteredForm(bookClass);
    // The cast also gives null when no form was found or created, so one test covers both cases.
    auto* book = qobject_cast<Tr7RefForm*>(form);
    if (!book)
        return;
    // A book that is already open is not reopened, only repositioned.
    if (!book->Table() || !book->Table()->Active())
        book->Open();
    const bool found = book->Table() && book->Table()->Active()
                       && book->Table()->Locate(QStringLiteral("BARCODE"), barcode);
    book->show();
    book->raise();
    if (!found)
        CreateHintW(QStringLiteral("Данный штрихкод не найден в справочнике штрихкодов от производителей"));
}

void TPricesForm::N5Click()
{
    // The id is 0 when there is no current row to re-read.
    const qint64 id = CurrentRowID();
    if (id == 0)
        return;
    // A row that is gone leaves the list with it.
    if (!RereadRecord(QueryPRices, RowsSQL(QStringLiteral("a.id = :ID")), id))
        OpenDetail();
}

// Overwrites the current record of DataSet with what SQL returns for ID. It does not locate the
// record, so the caller must already stand on ID, and SQL must contain the :ID parameter. False
// also comes back for a closed or empty dataset; callers answer it by reopening the list.
bool TPricesForm::RereadRecord(TFbDataSet* DataSet, const QString& SQL, qint64 ID)
{
    if (!DataSet->Active() || DataSet->IsEmpty())
        return false;
    TFbQuery query(FTransaction);
    // A transaction started here is left running on return.
    if (!FTransaction->inTransaction())
        FTransaction->start();
    query.setSQL(SQL);
    query.setParam(QStringLiteral("ID"), ID);
    query.execute();
    if (query.eof())
        return false;
    DataSet->Edit();
    for (int i = 0; i < query.fieldCount(); ++i) {
        const TFbColumn& column = query.field(i);
        // Columns are matched by alias, or by name when there is no alias; a column the dataset
        // lacks is skipped.
        if (TField* f = DataSet->FindField(column.alias.isEmpty() ? column.name : column.alias))
            f->SetValue(query.value(i));
    }
    DataSet->Post();
    query.close();
    return true;
}

// ---- type-ahead and the fetch counter of the rows grid

bool TPricesForm::GridDetail1KeyEvent(QEvent* Event)
{
    // The helpers edit a copy, so a key that leaves the text unchanged neither repaints the label
    // nor restarts the clearing timer.
    QString buffer = FSearchBuffer;
    bool taken = false;
    if (Event->type() == QEvent::KeyPress)
        taken = GridTypeAheadKeyPress(GridDetail1, static_cast<QKeyEvent*>(Event), buffer);
    else if (Event->type() == QEvent::KeyRelease)
        GridTypeAheadKeyRelease(static_cast<QKeyEvent*>(Event), buffer);
    if (buffer != FSearchBuffer)
        SetSearchBuffer(buffer);
    // Only a key press can be reported as taken; a release always goes on to the grid.
    return taken;
}

// Keeps the buffer, its label and the timer in step: the timer runs only while there is text, and
// start() on a running timer begins the interval again. Changing FSearchBuffer directly would
// break this.
void TPricesForm::SetSearchBuffer(const QString& Value)
{
    FSearchBuffer = Value;
    BufferText->setText(Value);
    if (Value.isEmpty())
        FClearBufferTimer->stop();
    else
        FClearBufferTimer->start();
}

// The count appears only while more rows remain to be fetched; once the last are in, the label
// goes blank.
void TPricesForm::ShowFetched()
{
    if (QueryPRices->Active() && QueryPRices->CanFetchMore())
        LabFetched->setText(QString::number(QueryPRices->RecordCount()));
    else
        LabFetched->clear();
}

void TPricesForm::showEvent(QShowEvent* Event)
{
    TForm::showEvent(Event);
    // Applied once, at the first show, when the splitter has sizes to divide. With sizes 250 and
    // 350 and a remembered height of 200, the parts become 200 and 400; a height above the total
    // leaves 1 for the lower part. Resetting to -1 keeps later shows from undoing the user's own
    // setting.
    if (FSplitterHeight >= 0) {
        const QList<int> sizes = Splitter1->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        Splitter1->setSizes({FSplitterHeight, std::max(total - FSplitterHeight, 1)});
        FSplitterHeight = -1;
    }
    // Opening waits for the event loop, so the show event finishes first. Activity is tested again
    // inside because the list may have been opened in the meantime.
    if (!QueryHeaders->Active() && !FOpening)
        QTimer::singleShot(0, this, [this] {
            if (!QueryHeaders->Active())
                OpenDoc();
        });
}

// ---- IkmRefControlInterface and IkmRefControlInterfaceDetail

QString TPricesForm::GetID()
{
    const qint64 id = CurrentHeaderID();
    return id ? QString::number(id) : QString();
}

// The setters go through the element rather than moving the grid themselves.
void TPricesForm::SetID(const QString& Value) { Element->SetID(Value); }

void TPricesForm::SetIDInt(qint64 Value) { Element->SetIDInt(Value); }

void TPricesForm::Open()
{
    OpenDoc();
}

QString TPricesForm::GetElementClassName() { return QString::fromLatin1(TElementPrices::staticMetaObject.className()); }

// Index 0 is the sole valid one, in line with GetMultiSelectIDCount returning 1.
QString TPricesForm::GetMultiSelectID(qint64 Index) { return Index == 0 ? GetID() : QString(); }

// Text that is not a number gives false without a search: " 42 " looks for 42, "abc" fails.
bool TPricesForm::FindRec(const QString& ID)
{
    bool ok = false;
    const qint64 id = ID.trimmed().toLongLong(&ok);
    return ok && FindRec(id);
}

// Empty text means the current header; text that is not a number converts to 0 and nothing
// happens.
void TPricesForm::RefreshRecord(const QString& ID)
{
    const qint64 id = ID.trimmed().isEmpty() ? CurrentHeaderID() : ID.trimmed().toLongLong();
    if (id == 0)
        return;
    // Only the current header can be re-read in place, since RereadRecord writes into the current
    // record; another id reopens the lists. The condition is appended to the element's select,
    // which must therefore name its table ph and have no where clause of its own at the end.
    if (QueryHeaders->Active() && id == CurrentHeaderID()
        && RereadRecord(QueryHeaders, Element->SQLText() + QStringLiteral("\r\nwhere ph.id = :ID"), id))
        return;
    OpenDoc(id);
}

QString TPricesForm::GetIDdetail()
{
    const qint64 id = CurrentRowID();
    return id ? QString::number(id) : QString();
}

void TPricesForm::SetIDdetail(const QString& Value) { Element->SetIDDetail(Value); }

void TPricesForm::SetIDIntDetail(qint64 Value) { Element->SetIDIntDetail(Value); }

bool TPricesForm::FindRecDetail(const QString& ID)
{
    bool ok = false;
    const qint64 id = ID.trimmed().toLongLong(&ok);
    return ok && FindRecDetail(id);
}

void TPricesForm::OpenDetail(const QString& ID)
{
    // The position is taken before reopening, because afterwards the current row may be a
    // different one. With no usable id the list is reopened without a search.
    const qint64 back = ID.trimmed().isEmpty() ? CurrentRowID() : ID.trimmed().toLongLong();
    OpenDetail();
    if (back)
        FindRecDetail(back);
}
