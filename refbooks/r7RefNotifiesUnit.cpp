/*
 * Shows the notification log as a reference list with two filters, check boxes for the read and
 * closed times, and commands that set or clear those times. The combo boxes' indexes are turned
 * into SQL conditions, which SetFilterMacros hands to the element. Marks are written through the
 * element, after which the row or the whole list is read again. FReady links the stages: until
 * FormCreate has restored the saved filters, a combo change does not open the list and the
 * destructor saves nothing.
 */
#include "refbooks/r7RefNotifiesUnit.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementNotifiesUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <qdrawutil.h>

namespace r7RefNotifiesUnit {
namespace {

// The spots named ShowErrors, filter and filtertype are the macros that SetFilterMacros fills. As
// written they hold conditions that are true for any row, so the text is valid SQL by itself. The
// type is selected for the row colours and gets no visible column.
const char* const NotifiesSelect =
    "select regdt_read, regdt_close, msg, regdt_create, sender, subject, id, notify_log_type from NOTIFY_LOGS "
    "where true and /*ShowErrors*/true/**/ and (/*filter*/1=1/**/ and /*filtertype*/1=1/**/) order by regdt_create desc";

// Shared by the cell painting and ActionMarkExecute, so the columns drawn as boxes are the ones
// that can be toggled.
bool isMarkColumn(const QString& Name)
{
    return Name.compare(QStringLiteral("REGDT_READ"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QStringLiteral("REGDT_CLOSE"), Qt::CaseInsensitive) == 0;
}

// The check mark in the box of a set time.
void drawCheck(QPainter& Canvas, const QRect& Box)
{
    // The points are fractions of the box, so the mark scales with it: a 12 by 12 box at 0,0 gives
    // about (2.4, 6), (5, 9) and (9.6, 3).
    QPainterPath path;
    path.moveTo(Box.left() + Box.width() * 0.2, Box.top() + Box.height() * 0.5);
    path.lineTo(Box.left() + Box.width() * 0.42, Box.top() + Box.height() * 0.75);
    path.lineTo(Box.left() + Box.width() * 0.8, Box.top() + Box.height() * 0.25);
    // The painter belongs to the grid; restoring it keeps this pen and the smoothing out of later
    // drawing.
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(QPen(Qt::black, 2));
    Canvas.drawPath(path);
    Canvas.restore();
}

} // namespace
} // namespace r7RefNotifiesUnit

// The cases follow the order of the items added to ComboFilter, so the two must change together.
// Index 0 and a combo without a selection (-1) give no restriction.
QString NotifyStateCondition(int Index)
{
    switch (Index) {
    case 1: return QStringLiteral("regdt_close is null");
    case 2: return QStringLiteral("regdt_read is null");
    default: return QStringLiteral("1=1");
    }
}

// Follows the item order of ComboFilterType: information, errors (type 1), warnings (type 2). A
// null type counts as 0 and so as information; without coalesce, "not in" would yield null and the
// row would be missing from that choice.
QString NotifyTypeCondition(int Index)
{
    switch (Index) {
    case 1: return QStringLiteral("coalesce(notify_log_type, 0) not in (1, 2)");
    case 2: return QStringLiteral("notify_log_type = 1");
    case 3: return QStringLiteral("notify_log_type = 2");
    default: return QStringLiteral("1=1");
    }
}

// Builds the filter combos and the marking commands on the base form's toolbar and pop-up menu.
// Saved filters are not read here but in FormCreate.
Tr7RefNotifiesForm::Tr7RefNotifiesForm(QObject* Owner) : Tr7RefForm(Owner)
{
    auto* stateLabel = new QLabel(QStringLiteral("Состояние:"), ToolBar1);
    ComboFilter = new QComboBox(ToolBar1);
    ComboFilter->setObjectName(QStringLiteral("ComboFilter"));
    ComboFilter->addItems({QStringLiteral("Все сообщения"), QStringLiteral("Незакрытые сообщения"),
                           QStringLiteral("Непрочитанные сообщения")});
    auto* typeLabel = new QLabel(QStringLiteral("Тип:"), ToolBar1);
    ComboFilterType = new QComboBox(ToolBar1);
    ComboFilterType->setObjectName(QStringLiteral("ComboFilterType"));
    ComboFilterType->addItems({QStringLiteral("Все сообщения"), QStringLiteral("Информация"),
                               QStringLiteral("Сообщения об ошибках"), QStringLiteral("Предупреждения")});
    ToolBar1->addSeparator();
    ToolBar1->addWidget(stateLabel);
    ToolBar1->addWidget(ComboFilter);
    ToolBar1->addWidget(typeLabel);
    ToolBar1->addWidget(ComboFilterType);
    for (QComboBox* combo : {ComboFilter, ComboFilterType})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            // Restoring the filters in FormCreate also changes the indexes, and must not open the
            // list halfway through the set-up.
            if (FReady)
                Open();
        });

    ActionMark = new QAction(QStringLiteral("Пометить/снять пометку"), this);
    ActionMark->setObjectName(QStringLiteral("ActionMark"));
    ActionMarkAllRead = new QAction(QStringLiteral("Пометить все как прочитанные"), this);
    ActionMarkAllRead->setObjectName(QStringLiteral("ActionMarkAllRead"));
    ActionMarkAllClosed = new QAction(QStringLiteral("Пометить все как закрытые"), this);
    ActionMarkAllClosed->setObjectName(QStringLiteral("ActionMarkAllClosed"));
    connect(ActionMark, &QAction::triggered, this, [this] { ActionMarkExecute(); });
    connect(ActionMarkAllRead, &QAction::triggered, this, [this] { MarkAll(QStringLiteral("REGDT_READ")); });
    connect(ActionMarkAllClosed, &QAction::triggered, this, [this] { MarkAll(QStringLiteral("REGDT_CLOSE")); });
    // The new commands go before the menu's former first item, in the order of these calls. For an
    // empty menu this is a null pointer, and Qt then appends.
    QAction* first = MainPopup->actions().value(0);
    MainPopup->insertAction(first, ActionMark);
    MainPopup->setDefaultAction(ActionMark);
    MainPopup->insertAction(first, ActionMarkAllRead);
    MainPopup->insertAction(first, ActionMarkAllClosed);
    MainPopup->insertSeparator(first);
}

Tr7RefNotifiesForm::~Tr7RefNotifiesForm()
{
    // Without a finished FormCreate the combos may still hold their initial items, and saving them
    // would overwrite the user's stored choice.
    if (!FReady)
        return;
    const QString section = QString::fromLatin1(metaObject()->className());
    // An exception must not leave a destructor, so a failed save ends as a log line.
    try {
        AppIniFile().WriteInteger(section, QStringLiteral("filter"), ComboFilter->currentIndex());
        AppIniFile().WriteInteger(section, QStringLiteral("FilterType"), ComboFilterType->currentIndex());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Tr7RefNotifiesForm: saving the filters:" << ExceptionMessage(e);
    }
}

// MarkAll casts the element to this class to reach SetMarks.
TkmRefElementClass Tr7RefNotifiesForm::GetElementClass() { return &tr7RefElementNotifies::staticMetaObject; }

void Tr7RefNotifiesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Уведомления:"));
    PanelEdits->hide();
    PanelOrderFields->hide();
    // The standard filters fit no column of the book.
    ToolButtonFilter->hide();
    const QString section = QString::fromLatin1(metaObject()->className());
    // A failure here is shown as a hint and the set-up goes on, so the grid handlers are still
    // attached and FReady is still set.
    try {
        SetSQL(QString::fromLatin1(r7RefNotifiesUnit::NotifiesSelect));
        // The bounds are the first and last item index, so a stored 7 becomes 2 and -1 becomes 0.
        // With nothing stored the list starts with unread messages.
        ComboFilter->setCurrentIndex(qBound(0, AppIniFile().ReadInteger(section, QStringLiteral("filter"), 2), 2));
        ComboFilterType->setCurrentIndex(qBound(0, AppIniFile().ReadInteger(section, QStringLiteral("FilterType"), 0), 3));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor& Background, bool Highlight) {
        TDataSet* t = Table();
        TField* kind = t && t->Active() ? t->FindField(QStringLiteral("NOTIFY_LOG_TYPE")) : nullptr;
        // Highlighted cells keep the grid's own colours, so the selection stays visible on errors
        // and warnings.
        if (!kind || Highlight)
            return;
        if (kind->AsInteger() == 1) {
            Background = TColor(0x00E2DFFF);
            Font.Color = TColor(0x00000080);
            Font.Bold = true;
        } else if (kind->AsInteger() == 2) {
            Background = TColor(0x00D5FFFF);
            Font.Color = TColor(0x00008080);
            Font.Bold = true;
        }
    };
    // Paints over the mark columns: the fill hides the cell's date text, then a sunken box is
    // drawn, with a check when the time is set. Other columns are left as the grid drew them.
    Grid->OnDrawColumnCell = [this](QObject*, QPainter& Canvas, const QRect& Rect, int, TkmColumn* Column, TGridDrawState) {
        TField* f = Column ? Column->Field() : nullptr;
        if (!f || !r7RefNotifiesUnit::isMarkColumn(f->FieldName()))
            return;
        const QColor grid = TColorToQColor(Grid->Color());
        Canvas.fillRect(Rect, grid);
        // The box is at most 12 pixels a side and at most half the cell: a cell 20 wide and 16
        // high gets a box of 10 by 8, centred.
        const int w = qMin(12, Rect.width() / 2);
        const int h = qMin(12, Rect.height() / 2);
        const QRect box(Rect.center().x() - w / 2, Rect.center().y() - h / 2, w, h);
        qDrawShadePanel(&Canvas, box, Grid->palette(), true, 1, nullptr);
        // Shrunk by one pixel on each side to spare the frame just drawn.
        Canvas.fillRect(box.adjusted(1, 1, -1, -1), grid);
        if (!f->IsNull())
            r7RefNotifiesUnit::drawCheck(Canvas, box);
    };
    // Stays last: from here a combo change reopens the list and the destructor saves the filters.
    FReady = true;
}

// The conditions are taken from the combos at the moment of the call, so a reopened list follows
// the current choice.
void Tr7RefNotifiesForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    Element()->SetParamMacro(QStringLiteral("ShowErrors"), QString());
    Element()->SetParamMacro(QStringLiteral("filter"), NotifyStateCondition(ComboFilter->currentIndex()));
    Element()->SetParamMacro(QStringLiteral("filtertype"), NotifyTypeCondition(ComboFilterType->currentIndex()));
}

void Tr7RefNotifiesForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    static const QList<std::pair<const char*, const char*>> columns = {
        {"REGDT_READ", "Прочитано"},           {"REGDT_CLOSE", "Закрыто"}, {"MSG", "Сообщение"},
        {"REGDT_CREATE", "Дата и вр. создания"}, {"SENDER", "Отправитель"}, {"SUBJECT", "Тема"},
        {"ID", "Код"}};
    // Everything is hidden first, so a field not named in the table above, such as
    // NOTIFY_LOG_TYPE, does not appear in the grid.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : columns)
        if (TField* field = DataSet->FindField(QString::fromLatin1(name))) {
            field->SetVisible(true);
            field->SetDisplayLabel(QString::fromUtf8(caption));
        }
}

// Two lines, state index then type index: unread messages of any type give "2" and "0".
// SetFilterString reads the same layout.
QString Tr7RefNotifiesForm::GetFilterString()
{
    return QString::number(ComboFilter->currentIndex()) + QStringLiteral("\r\n") + QString::number(ComboFilterType->currentIndex());
}

void Tr7RefNotifiesForm::SetFilterString(const QString& Value)
{
    // Accepts both kinds of line break. A missing second line reads as empty text, which is no
    // number, so the type filter then stays as it is.
    const QStringList lines = QString(Value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    bool ok = false;
    const int state = lines.value(0).trimmed().toInt(&ok);
    // toInt returns 0 for bad text, so without the ok test such text would switch the filter to
    // the first item. On a ready form an index that really changes also reopens the list.
    if (ok && state >= 0 && state < ComboFilter->count())
        ComboFilter->setCurrentIndex(state);
    const int type = lines.value(1).trimmed().toInt(&ok);
    if (ok && type >= 0 && type < ComboFilterType->count())
        ComboFilterType->setCurrentIndex(type);
}

// Writes the current time into one mark column of one row, or null to take the mark off. Errors go
// on to the caller, which shows them.
void Tr7RefNotifiesForm::SetMark(const QString& ID, const QString& Column, bool Set)
{
    TkmRefElement* e = Element();
    e->DisableControls();
    try {
        // The element's current ID is the row's: the update is no merge of two codes.
        e->SetID(ID);
        e->ClearValues();
        e->SetValue(QStringLiteral("ID"), ID);
        e->SetValue(Column, Set ? QVariant(QDateTime::currentDateTime()) : QVariant::fromValue(nullptr));
        e->Update();
    } catch (...) {
        // The controls must be enabled again on the failing path too, or the views would stay
        // frozen.
        e->EnableControls();
        throw;
    }
    e->EnableControls();
}

// Toggles the mark in the selected cell; on any column other than the two mark columns, or with no
// row, it does nothing.
void Tr7RefNotifiesForm::ActionMarkExecute()
{
    TDataSet* t = Table();
    TkmColumn* column = Grid->SelectedField();
    if (!t || !t->Active() || t->IsEmpty() || !column || !r7RefNotifiesUnit::isMarkColumn(column->FieldName()))
        return;
    TField* f = t->FindField(column->FieldName());
    if (!f)
        return;
    // Taken before the update, since the same ID is needed afterwards to reread the row.
    const QString id = t->FieldByName(QStringLiteral("ID"))->AsString();
    try {
        // An empty time means "set it now", a filled one means "clear it".
        SetMark(id, column->FieldName().toUpper(), f->IsNull());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    // Runs after a failed save as well, so the row is read again in either case.
    RefreshRecord(id);
}

// Works on the rows the open list holds, so the filters limit it: with unread messages chosen,
// read ones are not touched.
void Tr7RefNotifiesForm::MarkAll(const QString& Column)
{
    TDataSet* t = Table();
    if (!t || !t->Active())
        return;
    QStringList ids;
    // Keeps the grid from following the cursor through the whole table while the IDs are
    // collected.
    t->DisableControls();
    for (t->First(); !t->Eof(); t->Next())
        ids << t->FieldByName(QStringLiteral("ID"))->AsString();
    t->EnableControls();
    {
        TWaitCursor wait;
        Grid->setUpdatesEnabled(false);
        try {
            if (auto* e = qobject_cast<tr7RefElementNotifies*>(Element()))
                e->SetMarks(ids, Column, true);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
        Grid->setUpdatesEnabled(true);
    }
    // Marked rows may no longer fit the filter: after marking everything read, the unread list
    // must lose them. The reload therefore covers the whole list, not single rows, and also
    // follows an error.
    Open();
}
