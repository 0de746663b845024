/*
 * Builds the designer's control panel, its tool bars and its menus, and carries out their commands
 * on the editor's current selection. The bars stand together on one widget, ControlBarTop11, which
 * may be moved to another window; TBarAtPanel brings it home for a moment when the layout is
 * saved, restored or cleared. Commands read the selection from the editor, change the components
 * and then have the editor refresh its markers and picture. Closing the design form passes through
 * ThOnClose(), where CannotSave, set when a variant is deleted or cleared, suppresses the question
 * about saving.
 */
#include "reports/designer/PanelUnit.h"

#include "grid/kmColumsEditorDialogs.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmMessageUnit.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/designer/RepoEditDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace {

// A spin box whose up arrow lowers the value (the step of -1 of the top and height boxes).
class TReversedSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    // The arrow buttons, the arrow keys and the wheel all arrive here, so one override turns them
    // all round. From 40 the up arrow gives 39, which moves a component up, as Top grows
    // downwards.
    void stepBy(int Steps) override { QSpinBox::stepBy(-Steps); }
};

} // namespace

namespace QRKind {
// qobject_cast gives null for a null pointer, so these tests are false for null. They also accept
// derived classes, so one component may pass several of them.
bool IsLabel(const QObject* C) { return qobject_cast<const TQRCustomLabel*>(C); }
bool IsRich(const QObject* C) { return qobject_cast<const TQRRichText*>(C); }
bool IsImage(const QObject* C) { return qobject_cast<const TQRImage*>(C); }
bool IsDBImage(const QObject* C) { return qobject_cast<const TQRDBImage*>(C); }
bool IsShape(const QObject* C) { return qobject_cast<const TQRShape*>(C); }
bool IsBarcode(const QObject* C) { return qobject_cast<const TREBarcode*>(C); }
bool IsPrintable(const QObject* C) { return qobject_cast<const TQRPrintable*>(C); }
bool IsBand(const QObject* C) { return qobject_cast<const TQRCustomBand*>(C); }
bool IsReport(const QObject* C) { return qobject_cast<const TQuickRep*>(C); }
// Panels are the components that hold others: SelectAll() descends into them and AlignClick()
// centres within them.
bool IsPanel(const QObject* C) { return IsBand(C) || IsReport(C); }
} // namespace QRKind

using namespace QRKind;

// The order of the steps matters: createMenus() connects to buttons made by createBars(), and
// RestoreToolBars() needs the bars in place. The items of the "Панели" menu come after the
// restore, so their check marks start from the restored state.
TQREditPanelForm::TQREditPanelForm(TRepoEditDesigner* Editor, QWidget* Owner) : TForm(Owner), editor(Editor)
{
    setObjectName(QStringLiteral("QREditPanelForm"));
    SetCaption(QStringLiteral("Панель управления"));
    SetBorderStyle(bsToolWindow);
    createBars();
    createMenus();
    RestoreToolBars();
    // The menu "Панели": one item per tool bar.
    for (int i = 0; i < ToolBars.size(); ++i) {
        QToolBar* bar = ToolBars[i];
        QAction* item = NPanelsList->addAction(bar->windowTitle());
        item->setCheckable(true);
        // isHidden() tells whether a bar itself was hidden. isVisible() would be false for each
        // bar here, since the window is not on screen yet.
        item->setChecked(!bar->isHidden());
        // The index into ToolBars is kept in the item, so RestoreToolBars() can find the bar that
        // belongs to it.
        item->setData(i);
        bar->setProperty("Tag", i);
        // Connected after setChecked(), so setting the first check mark does not change the bar's
        // visibility.
        connect(item, &QAction::toggled, this, [this, i](bool On) { ToolBars[i]->setVisible(On); });
    }
    NotSaveToolBars = false;
    InButtonsSetting = 0;
    CannotSave = false;
    QStringList fonts;
    if (!QPrinterInfo::availablePrinters().isEmpty())
        fonts = QFontDatabase::families(QFontDatabase::Any);
    if (fonts.isEmpty())
        fonts = QFontDatabase::families();
    fonts.sort(Qt::CaseInsensitive);
    EditFont->addItems(fonts);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        EditFontSize->addItem(QString::number(size));
    connectProps();
    SetEditorButtons();
}

// Saves the bars' layout on the way out, while the child widgets still exist. After
// DefaultToolBars() nothing is saved.
TQREditPanelForm::~TQREditPanelForm()
{
    saveToolBars();
}

// The bar becomes the button's parent and deletes it. Buttons stand on the bar in the order of the
// calls.
QToolButton* TQREditPanelForm::addButton(QToolBar* Bar, const QString& Name, const QString& Text,
                                         const QString& Hint, bool Checkable)
{
    auto* b = new QToolButton(Bar);
    b->setObjectName(Name);
    b->setText(Text);
    b->setToolTip(Hint);
    b->setCheckable(Checkable);
    b->setAutoRaise(true);
    Bar->addWidget(b);
    return b;
}

// Makes the bars in the order in which they are laid out below. That order is also their index in
// ToolBars, used by the "Панели" menu, so a bar inserted in the middle shifts the indexes after
// it.
void TQREditPanelForm::createBars()
{
    ControlBarTop11 = new QWidget(this);
    ControlBarTop11->setObjectName(QStringLiteral("ControlBarTop11"));
    auto bar = [this](const QString& Name, const QString& Caption) {
        auto* b = new QToolBar(Caption, ControlBarTop11);
        b->setObjectName(Name);
        b->setIconSize(QSize(16, 16));
        // The same 23 pixels as a row of the layout at the end of this method; a taller bar would
        // cover the row under it.
        b->setFixedHeight(23);
        b->setContentsMargins(0, 0, 0, 0);
        ToolBars << b;
        return b;
    };
    auto combo = [](QToolBar* Bar, const QString& Name, const QString& Hint, int Width, bool Editable = false) {
        auto* c = new QComboBox(Bar);
        c->setObjectName(Name);
        c->setToolTip(Hint);
        c->setEditable(Editable);
        c->setFixedWidth(Width);
        Bar->addWidget(c);
        return c;
    };
    auto spin = [](QToolBar* Bar, const QString& Name, const QString& Hint, bool Reversed = false) {
        QSpinBox* s = Reversed ? new TReversedSpinBox(Bar) : new QSpinBox(Bar);
        s->setObjectName(Name);
        s->setToolTip(Hint);
        // The default range of QSpinBox is 0 to 99, which would cut a Left of 350 down to 99 and
        // could not show a negative position at all.
        s->setRange(-100000, 100000);
        s->setFixedWidth(60);
        Bar->addWidget(s);
        return s;
    };
    auto color = [](QToolBar* Bar, const QString& Name, const QString& Hint) {
        auto* c = new TkmColorBox(Bar, false);
        c->setObjectName(Name);
        c->setToolTip(Hint);
        c->setFixedWidth(90);
        Bar->addWidget(c);
        return c;
    };

    QToolBar* b = bar(QStringLiteral("ToolBar3"), QStringLiteral("Выход"));
    BtnCancel = addButton(b, QStringLiteral("BtnCancel"), QStringLiteral("Выход"), QStringLiteral("Отвалиться"));

    b = bar(QStringLiteral("ToolBar4"), QStringLiteral("Шрифт"));
    BtnFont = addButton(b, QStringLiteral("BtnFont"), QStringLiteral("Ш"), QStringLiteral("Шрифт"));
    EditFont = combo(b, QStringLiteral("EditFont"), QStringLiteral("Наименование шрифта"), 140, true);
    EditFontSize = combo(b, QStringLiteral("EditFontSize"), QStringLiteral("Размер шрифта"), 50, true);
    BtnFontBold = addButton(b, QStringLiteral("BtnFontBold"), QStringLiteral("Ж"), QStringLiteral("Жирный шрифт"), true);
    BtnFontItalic = addButton(b, QStringLiteral("BtnFontItalic"), QStringLiteral("К"), QStringLiteral("Наклонный шрифт"), true);
    BtnFontUnderline = addButton(b, QStringLiteral("BtnFontUnderline"), QStringLiteral("Ч"), QStringLiteral("Подчеркивание"), true);
    BtnFontStrikeOut = addButton(b, QStringLiteral("BtnFontStrikeOut"), QStringLiteral("З"), QStringLiteral("Зачеркнутый"), true);
    BtnAlignLeft = addButton(b, QStringLiteral("BtnAlignLeft"), QStringLiteral("⇤"), QStringLiteral("Выравнивание текста слева"), true);
    BtnAlignCenter = addButton(b, QStringLiteral("BtnAlignCenter"), QStringLiteral("↔"), QStringLiteral("Выравнивание текста по середине"), true);
    BtnAlignRight = addButton(b, QStringLiteral("BtnAlignRight"), QStringLiteral("⇥"), QStringLiteral("Выравнивание текста справа"), true);
    EditFontColor = color(b, QStringLiteral("EditFontColor"), QStringLiteral("Цвет шрифта"));

    b = bar(QStringLiteral("ToolBar5"), QStringLiteral("Размеры"));
    ImageLeft = addButton(b, QStringLiteral("ImageLeft"), QStringLiteral("←"), QString());
    EditLeft = spin(b, QStringLiteral("EditLeft"), QStringLiteral("Отступ слева"));
    ImageTop = addButton(b, QStringLiteral("ImageTop"), QStringLiteral("↑"), QString());
    // Reversed, as the height box is: the up arrow makes the value smaller. Left and width keep
    // the usual direction.
    EditTop = spin(b, QStringLiteral("EditTop"), QStringLiteral("Отступ сверху"), true);
    ImageHeight = addButton(b, QStringLiteral("ImageHeight"), QStringLiteral("↕"), QString());
    EditHeight = spin(b, QStringLiteral("EditHeight"), QStringLiteral("Высота"), true);
    ImageWidth = addButton(b, QStringLiteral("ImageWidth"), QStringLiteral("↔"), QString());
    EditWidth = spin(b, QStringLiteral("EditWidth"), QStringLiteral("Ширина"));

    b = bar(QStringLiteral("ToolBar677"), QStringLiteral("Содержимое"));
    EditCaption = new QLineEdit(b);
    EditCaption->setObjectName(QStringLiteral("EditCaption"));
    EditCaption->setToolTip(QStringLiteral("Текст"));
    EditCaption->setFixedWidth(180);
    b->addWidget(EditCaption);
    BtnEditCaption = addButton(b, QStringLiteral("BtnEditCaption"), QStringLiteral("…"), QStringLiteral("Редактор заголовка"));
    BtnDopParams = addButton(b, QStringLiteral("BtnDopParams"), QStringLiteral("+…"), QStringLiteral("Редактор дополнительных свойств"));

    b = bar(QStringLiteral("ToolBar7"), QStringLiteral("Обрамление объекта, панели."));
    BtnFrameLeft = addButton(b, QStringLiteral("BtnFrameLeft"), QStringLiteral("▏"), QStringLiteral("Обрамление слева"), true);
    BtnFrameRight = addButton(b, QStringLiteral("BtnFrameRight"), QStringLiteral("▕"), QStringLiteral("Обрамление справа"), true);
    BtnFrameTop = addButton(b, QStringLiteral("BtnFrameTop"), QStringLiteral("▔"), QStringLiteral("Обрамление сверху"), true);
    BtnFrameBottom = addButton(b, QStringLiteral("BtnFrameBottom"), QStringLiteral("▁"), QStringLiteral("Обрамление снизу"), true);
    EditFrameWidth = spin(b, QStringLiteral("EditFrameWidth"), QStringLiteral("Ширина рамки"));
    // Replaces the wide range set by the spin helper, so a frame cannot be given a width of zero
    // or less.
    EditFrameWidth->setRange(1, 100);
    EditFrameWidth->setValue(1);
    EditFrameColor = color(b, QStringLiteral("EditFrameColor"), QStringLiteral("Цвет рамки"));
    EditFrameStyle = combo(b, QStringLiteral("EditFrameStyle"), QStringLiteral("Стиль рамки"), 90);
    // The entries stand in the order of the VCL's pen styles, from psSolid to psInsideFrame, so an
    // entry's index equals the ordinal of its style: DashDot is 3. Keep the order when changing
    // the texts.
    EditFrameStyle->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                              QStringLiteral("DashDot"), QStringLiteral("DashDotDot"), QStringLiteral("Clear"),
                              QStringLiteral("InsideFrame")});

    b = bar(QStringLiteral("ToolBar8"), QStringLiteral("Активность компонента"));
    EditEnabled = new QCheckBox(QStringLiteral("Активен"), b);
    EditEnabled->setObjectName(QStringLiteral("EditEnabled"));
    EditEnabled->setToolTip(QStringLiteral("Активность компонента (неактивные не печатаются)"));
    b->addWidget(EditEnabled);

    b = bar(QStringLiteral("ToolBar2"), QStringLiteral("Компоненты"));
    BtnParam = addButton(b, QStringLiteral("BtnParam"), QStringLiteral("Общие"), QString());
    BtnSeeAll = addButton(b, QStringLiteral("BtnSeeAll"), QStringLiteral("Компоненты.."), QString());
    // Has no click handler of its own; createMenus() gives it the menu of components to add.
    SpButtonPlus = addButton(b, QStringLiteral("SpButtonPlus"), QStringLiteral("+"), QStringLiteral("Добавить компонент"));
    BtnMinus = addButton(b, QStringLiteral("BtnMinus"), QStringLiteral("−"), QStringLiteral("Удалить компонент"));
    EditHideDisabled = addButton(b, QStringLiteral("EditHideDisabled"), QStringLiteral("◌"),
                                 QStringLiteral("Показать / скрыть отключенные объекты"), true);

    b = bar(QStringLiteral("ToolBar13"), QStringLiteral("Увеличение"));
    BtnZoomIn = addButton(b, QStringLiteral("BtnZoomIn"), QStringLiteral("+🔍"), QStringLiteral("Увеличить масштаб"));
    btnZoomOut = addButton(b, QStringLiteral("btnZoomOut"), QStringLiteral("−🔍"), QStringLiteral("Уменьшить масштаб"));

    b = bar(QStringLiteral("ToolBarFront"), QStringLiteral("Размещение"));
    BtnBringToFront = addButton(b, QStringLiteral("BtnBringToFront"), QStringLiteral("▲"), QStringLiteral("Перенести на передний план"));
    BtnSendToBack = addButton(b, QStringLiteral("BtnSendToBack"), QStringLiteral("▼"), QStringLiteral("Перенести на задний план"));

    b = bar(QStringLiteral("ToolBarVisProp"), QStringLiteral("Видимость, перенос и т.д."));
    BtnTransparent = addButton(b, QStringLiteral("BtnTransparent"), QStringLiteral("Пр"), QStringLiteral("Прозрачность"), true);
    BtnWordWrap = addButton(b, QStringLiteral("BtnWordWrap"), QStringLiteral("Пс"), QStringLiteral("Перенос слова"), true);
    BtnAutosize = addButton(b, QStringLiteral("BtnAutosize"), QStringLiteral("Ар"), QStringLiteral("Авторазмер"), true);
    BtnAutoStretch = addButton(b, QStringLiteral("BtnAutoStretch"), QStringLiteral("Рс"), QString(), true);
    BtnImageCenter = addButton(b, QStringLiteral("BtnImageCenter"), QStringLiteral("Цк"), QStringLiteral("Центрирование картинки"), true);

    b = bar(QStringLiteral("ToolBarMask155"), QStringLiteral("Маска"));
    EditMask = combo(b, QStringLiteral("EditMask"), QStringLiteral("Маска текста"), 110, true);
    // The empty first entry lets the user take a mask away by choosing from the list. The box is
    // editable, so masks that are not listed can be typed in.
    EditMask->addItems({QString(), QStringLiteral("#.00"), QStringLiteral("#.00; ; ;"), QStringLiteral("#.00;-#.00; ;"),
                        QStringLiteral("#.#"), QStringLiteral("#.#;-#.#; ;"), QStringLiteral("### ### ###.00"),
                        QStringLiteral("dd.mm.yy"), QStringLiteral("dd.mm.yyyy")});
    BtnResetAfterPrint = addButton(b, QStringLiteral("BtnResetAfterPrint"), QStringLiteral("Оч"),
                                   QStringLiteral("Очищать после печати (для выражений)."), true);

    b = bar(QStringLiteral("ToolBarColor"), QStringLiteral("Цвет"));
    EditColor = color(b, QStringLiteral("EditColor"), QStringLiteral("Цвет"));

    b = bar(QStringLiteral("ToolBarBrushAndImage"), QStringLiteral("Цвет"));
    EditBrushColor = color(b, QStringLiteral("EditBrushColor"), QStringLiteral("Цвет фона"));
    EditBrushStyle = combo(b, QStringLiteral("EditBrushStyle"), QStringLiteral("Стиль фона"), 90);
    // These follow the VCL's brush styles in the same way: Solid is 0, Clear is 1, Horizontal is
    // 2.
    EditBrushStyle->addItems({QStringLiteral("Solid"), QStringLiteral("Clear"), QStringLiteral("Horizontal"),
                              QStringLiteral("Vertical"), QStringLiteral("FDiagonal"), QStringLiteral("BDiagonal"),
                              QStringLiteral("Cross"), QStringLiteral("DragCross")});

    b = bar(QStringLiteral("ToolBarEditPanel"), QStringLiteral("Цвет"));
    EditBandType = combo(b, QStringLiteral("EditBandType"), QStringLiteral("Тип панели"), 170);
    // The order is that of QuickReport's band types, from rbTitle at 0 to rbChild at 10. The
    // captions can be reworded, but moving an entry changes the type its index corresponds to.
    EditBandType->addItems({QStringLiteral("Заголовок (Title)"), QStringLiteral("Верхник колонтитул (Pageheader)"),
                            QStringLiteral("Детализация (Detail)"), QStringLiteral("Нижний колонтитул (PageFooter)"),
                            QStringLiteral("Конец отчета (Summary)"), QStringLiteral("Заголовок группы (Groupheader)"),
                            QStringLiteral("Конец группы (GroupFooter)"), QStringLiteral("Доп. детализация (SubDetail)"),
                            QStringLiteral("Заголовок для детализации (ColumnHeader)"), QStringLiteral("Overlay"),
                            QStringLiteral("Подчиненная (Child)")});
    BtnForceNewColumn = addButton(b, QStringLiteral("BtnForceNewColumn"), QStringLiteral("Кл"),
                                  QStringLiteral("Направление печати в несколько колонок\rЕсли включено, то горизонтально, иначе - вертикальное."), true);
    BtnForceNewPage = addButton(b, QStringLiteral("BtnForceNewPage"), QStringLiteral("Нс"),
                                QStringLiteral("Для каждой записи - новую страницу"), true);
    BtnAlignToBottom = addButton(b, QStringLiteral("BtnAlignToBottom"), QStringLiteral("Вн"),
                                 QStringLiteral("Записи выравнивать книзу страницы"), true);

    b = bar(QStringLiteral("ToolBarExpr"), QStringLiteral("Цвет"));
    EditSysDATA = combo(b, QStringLiteral("EditSysDATA"), QStringLiteral("Тип системных данных"), 140);
    // Again the order of QuickReport's own enumeration, qrsTime to qrsDetailNo, with the page
    // number at 3.
    EditSysDATA->addItems({QStringLiteral("Время"), QStringLiteral("Дата"), QStringLiteral("Дата-Время"),
                           QStringLiteral("Номер страницы"), QStringLiteral("Заголовок отчета"),
                           QStringLiteral("Количество записей"), QStringLiteral("Номер записи")});

    b = bar(QStringLiteral("ToolBaralign"), QStringLiteral("Выравнивание"));
    BtnAlLeft = addButton(b, QStringLiteral("BtnAlLeft"), QStringLiteral("|←"), QStringLiteral("Выравнивание по левому краю первого компонента"));
    BtnAlRight = addButton(b, QStringLiteral("BtnAlRight"), QStringLiteral("→|"), QStringLiteral("Выравнивание по правому краю первого компонента"));
    BtnAlTop = addButton(b, QStringLiteral("BtnAlTop"), QStringLiteral("⤒"), QStringLiteral("Выравнивание по верхнему краю первого компонента"));
    BtnAlBottom = addButton(b, QStringLiteral("BtnAlBottom"), QStringLiteral("⤓"), QStringLiteral("выравнивание по нижнему краю"));
    BtnAlHorSpace = addButton(b, QStringLiteral("BtnAlHorSpace"), QStringLiteral("⇹"), QStringLiteral("Распределить компоненты равномерно по горизонтали"));
    BtnAlVertSpace = addButton(b, QStringLiteral("BtnAlVertSpace"), QStringLiteral("⇳"), QStringLiteral("Разместить компоненты равномерно по вертикали"));
    BtnAlHorCenter = addButton(b, QStringLiteral("BtnAlHorCenter"), QStringLiteral("╫"), QStringLiteral("Выравнивание компонентов по центру (горизонталь) первого"));
    BtnAlVertCenter = addButton(b, QStringLiteral("BtnAlVertCenter"), QStringLiteral("╪"), QStringLiteral("Выравнивание компонентов по центру (вертикаль) первого"));
    BtnAlHORWIndCENTER = addButton(b, QStringLiteral("BtnAlHORWIndCENTER"), QStringLiteral("⊟"), QStringLiteral("Выравнивание компонентов по центру окна (горизонталь)"));
    btnAlVertWindCenter = addButton(b, QStringLiteral("btnAlVertWindCenter"), QStringLiteral("⊞"), QStringLiteral("Выравнивание компонентов по центру окна (вертикль)"));
    // One handler serves all ten buttons; AlignClick() tells them apart by the pointer it is
    // given.
    for (QToolButton* a : {BtnAlLeft, BtnAlRight, BtnAlTop, BtnAlBottom, BtnAlHorSpace, BtnAlVertSpace, BtnAlHorCenter,
                           BtnAlVertCenter, BtnAlHORWIndCENTER, btnAlVertWindCenter})
        connect(a, &QToolButton::clicked, this, [this, a] { AlignClick(a); });

    // The design layout: the bars one after another in rows of 23 pixels.
    int x = 0, y = 0;
    // This is the starting layout; the constructor then calls RestoreToolBars(), which may move
    // the bars to saved places.
    const int rowWidth = 1000;
    for (QToolBar* t : ToolBars) {
        t->adjustSize();
        const int w = t->sizeHint().width();
        // A bar that would pass the row's end starts the next row: at x = 900 a bar 150 wide would
        // reach 1050, so it goes to x = 0, 23 pixels lower. The test x > 0 keeps a bar wider than
        // the whole row from leaving an empty row above it.
        if (x > 0 && x + w > rowWidth) {
            x = 0;
            y += 23;
        }
        t->setGeometry(x, y, w, 23);
        x += w;
    }
    // y is the top of the last row, so one more row height makes room for that row too.
    ControlBarTop11->setMinimumHeight(y + 23);

    // The form is looked up at the moment of the click, because the bars may stand on another
    // window by then. When they stand on this panel itself, nothing is closed.
    connect(BtnCancel, &QToolButton::clicked, this, [this] {
        if (TForm* form = OwnerForm(ControlBarTop11->parentWidget()); form && form != this)
            form->close();
    });
    connect(BtnParam, &QToolButton::clicked, this, [this] { editor->ParamClick(); });
    connect(BtnSeeAll, &QToolButton::clicked, this, [this] { editor->SeeAllClick(); });
    connect(BtnMinus, &QToolButton::clicked, this, [this] { editor->OnDeleteItemClick(); });
    connect(EditHideDisabled, &QToolButton::clicked, this, [this] { HideDisabledClick(); });
    connect(BtnZoomIn, &QToolButton::clicked, this, [this] { Zoom(10); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { Zoom(-10); });
    connect(BtnBringToFront, &QToolButton::clicked, this, [this] { ZOrder(true); });
    connect(BtnSendToBack, &QToolButton::clicked, this, [this] { ZOrder(false); });
}

// Many menu items only click a button made by createBars(), so that method has to run first. The
// submenu NPanelsList stays empty here; the constructor fills it once the bars are restored.
void TQREditPanelForm::createMenus()
{
    MainMenuEditor = new QMenuBar(this);
    MainMenuEditor->setObjectName(QStringLiteral("MainMenuEditor"));
    // Keeps the menu bar inside the window on platforms that would otherwise show it in a
    // system-wide bar.
    MainMenuEditor->setNativeMenuBar(false);

    PopupMenuAddButton = new QMenu(this);
    PopupMenuAddButton->setObjectName(QStringLiteral("PopupMenuAddButton"));
    // QMenu does not show the tool tips of its actions by default, and the hints set below would
    // stay unseen.
    PopupMenuAddButton->setToolTipsVisible(true);
    // One row per kind of component: the action's object name, its caption, its hint and the class
    // name given to the editor. A row with a null Name stands for a separator.
    struct Item { const char* Name; QString Caption; QString Hint; const char* Class; };
    const Item items[] = {
        {"NExpression", QStringLiteral("Выражение"),
         QStringLiteral("Универсальная компонента для вставки\r1. строк в двойных кавычках\r2. полей таблиц (просто имя, в квадратных скобках или как таблица.поле)\r3. функций из списка функций"),
         "TQRExpr"},
        {"NLabel", QStringLiteral("Текст"), QStringLiteral("Вставка текста (кавычки не нужны)"), "TQRLabel"},
        {"NField", QStringLiteral("Поле таблицы"), QStringLiteral("Вставка поля (кавычки не нужны)"), "TQRDBText"},
        {"NSysDATA", QStringLiteral("Системные данные"),
         QStringLiteral("Вставка системных данных (время,дата, тек.запись, тек.страница, кол-во записей и т.д.)"), "TQRSysData"},
        {"Nmemo", QStringLiteral("Обычный текст из файла"),
         QStringLiteral("Вставка обычного текста из файла, содержимое которого\rнаходится во внешнем файле"), "TQRMemo"},
        {"NImage", QStringLiteral("Картинка из файла"), QStringLiteral("Вставка картинки, которая находится во внешнем файле"), "TQRImage"},
        {"NDBImage", QStringLiteral("Картинка из таблицы"),
         QStringLiteral("Вставка картинки, находящейся в таблице (для таблиц,\rподдерживающих хранение картинок)"), "TQRDBImage"},
        {"NRichText", QStringLiteral("Форматированный текст"),
         QStringLiteral("Вставка текста в Rich-формате,\rкоторый находится во внешнем файле"), "TQRRichText"},
        {"NShape", QStringLiteral("Фигура"), QStringLiteral("Окружность, прямоугольник, линия и др."), "TQRShape"},
        {"NShapeAH", QStringLiteral("Вертикальная линия"),
         QStringLiteral("Линия от верха до низу панели с целью нарисовать\rвертикальные линии в таблицах"), "TQRShapeAH"},
        {"NBarcode", QStringLiteral("Штрих-код"), QStringLiteral("Штрих-код"), "TREBarcode"},
        {nullptr, {}, {}, nullptr},
        {"NPanel", QStringLiteral("Панель"), QStringLiteral("Панели разных типов"), "TQRBand"},
        {"NGroup", QStringLiteral("Панель группы"), QStringLiteral("Панель групповая"), "TQRGroup"},
    };
    for (const Item& item : items) {
        if (!item.Name) {
            PopupMenuAddButton->addSeparator();
            continue;
        }
        QAction* a = PopupMenuAddButton->addAction(item.Caption);
        a->setObjectName(QString::fromLatin1(item.Name));
        a->setToolTip(item.Hint);
        a->setStatusTip(item.Hint);
        // The lambda copies this string, since the table is local and is gone by the time an item
        // is chosen.
        const QString cls = QString::fromLatin1(item.Class);
        connect(a, &QAction::triggered, this, [this, cls] { editor->CreateNewAPPENDOBJ(cls); });
    }
    SpButtonPlus->setMenu(PopupMenuAddButton);
    // Pressing the button opens the menu at once.
    SpButtonPlus->setPopupMode(QToolButton::InstantPopup);

    QMenu* m = MainMenuEditor->addMenu(QStringLiteral("Отчет"));
    // The item goes through the button's click(), which does nothing while the button is disabled,
    // so both follow the same state and the same handler.
    connect(m->addAction(QStringLiteral("Свойства")), &QAction::triggered, BtnParam, &QToolButton::click);
    // ThOnClose() triggers this action as well when the user agrees to save, so closing and the
    // menu share one way of saving.
    NSave = m->addAction(QStringLiteral("Сохранить вариант отчета"));
    connect(NSave, &QAction::triggered, this, [this] { editor->SaveVariantClick(); });
    NChangeVariantName = m->addAction(QStringLiteral("Изменить имя варианта"));
    connect(NChangeVariantName, &QAction::triggered, this, [this] { editor->ChangeVariantNameClick(); });
    NClearVariant = m->addAction(QStringLiteral("Очистить все настройки для данного варианта, не удаляя его."));
    connect(NClearVariant, &QAction::triggered, this, [this] { ClearVariant(); });
    NDeleteVariant = m->addAction(QStringLiteral("Удалить данный вариант отчета"));
    connect(NDeleteVariant, &QAction::triggered, this, [this] { DeleteVariant(); });
    NExit = m->addAction(QStringLiteral("Выход"));
    NExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(NExit, &QAction::triggered, BtnCancel, &QToolButton::click);

    m = MainMenuEditor->addMenu(QStringLiteral("Редактирование"));
    // Opens the same menu as the "+" button, at the mouse pointer, since the menu item has no
    // button to open it under.
    connect(m->addAction(QStringLiteral("Добавить")), &QAction::triggered, this,
            [this] { PopupMenuAddButton->popup(QCursor::pos()); });
    NMinus = m->addAction(QStringLiteral("Удалить"));
    connect(NMinus, &QAction::triggered, BtnMinus, &QToolButton::click);
    NSelectAll = m->addAction(QStringLiteral("Выделить все"));
    connect(NSelectAll, &QAction::triggered, this, [this] { SelectAll(); });
    connect(m->addAction(QStringLiteral("Список компонентов")), &QAction::triggered, BtnSeeAll, &QToolButton::click);
    connect(m->addAction(QStringLiteral("Увеличить масштаб")), &QAction::triggered, BtnZoomIn, &QToolButton::click);
    connect(m->addAction(QStringLiteral("Уменьшить масштаб")), &QAction::triggered, btnZoomOut, &QToolButton::click);
    NShowEnabled = m->addAction(QStringLiteral("Показать отлюченные компоненты"));
    NShowEnabled->setCheckable(true);
    NShowEnabled->setChecked(true);
    // Uses triggered, which comes from the user and not from setChecked(), so the setChecked() in
    // HideDisabledClick() does not come back here. The button holds the state: it is flipped
    // first, and HideDisabledClick() is called directly because changing the check from code emits
    // no clicked signal.
    connect(NShowEnabled, &QAction::triggered, this, [this] {
        EditHideDisabled->setChecked(!EditHideDisabled->isChecked());
        HideDisabledClick();
    });

    m = MainMenuEditor->addMenu(QStringLiteral("Панели кнопок"));
    NRestoreBars = m->addAction(QStringLiteral("Восстановить"));
    connect(NRestoreBars, &QAction::triggered, this, [this] { RestoreToolBars(); });
    NDefaultBars = m->addAction(QStringLiteral("По-умолчанию"));
    connect(NDefaultBars, &QAction::triggered, this, [this] { DefaultToolBars(); });
    NHideButtons = m->addAction(QStringLiteral("Скрыть"));
    NHideButtons->setCheckable(true);
    // Hides the widget that carries the bars and leaves the state of each bar alone, so unchecking
    // the item brings back the same set.
    connect(NHideButtons, &QAction::toggled, this, [this](bool On) { ControlBarTop11->setVisible(!On); });
    NPanelsList = m->addMenu(QStringLiteral("Панели"));
    NPanelsList->setObjectName(QStringLiteral("NPanelsList"));
}

// ---- tool-bar layout --------------------------------------------------------------------------

namespace {
// The layout is kept under the panel's class wherever the bar stands now.
class TBarAtPanel
{
public:
    // The present parent is noted before the move, so the destructor knows where to return the
    // bar. A bar that already stands on the panel is not touched.
    TBarAtPanel(QWidget* Bar, QWidget* Panel) : m_bar(Bar), m_parent(Bar->parentWidget())
    {
        if (m_parent != Panel)
            m_bar->setParent(Panel);
    }
    // Returns the bar when the scope ends, so the scope has to close before any code that needs
    // the bar in its usual place.
    ~TBarAtPanel()
    {
        if (m_bar->parentWidget() != m_parent) {
            // Changing the parent took the widget out of the old parent's layout and hid it. It is
            // therefore added to the layout again and shown, even if it was hidden before;
            // RestoreToolBars() corrects that itself.
            m_bar->setParent(m_parent);
            if (m_parent && m_parent->layout())
                m_parent->layout()->addWidget(m_bar);
            m_bar->show();
        }
    }

private:
    QWidget* m_bar;
    QWidget* m_parent;
};
} // namespace

void TQREditPanelForm::RestoreToolBars()
{
    // Remembered because moving the widget to the panel and back changes its visibility. It is
    // applied after the inner block, when the guard has already put the bar back and shown it.
    const bool hidden = ControlBarTop11->isHidden();
    {
        TBarAtPanel at(ControlBarTop11, this);
        RestoreControlBar(ControlBarTop11, true, {});
    }
    ControlBarTop11->setHidden(hidden);
    // The height has to reach the bottom of the lowest bar not hidden: one at y = 46 with a height
    // of 23 gives 69. With no such bar a single row of 23 remains.
    int bottom = 23;
    for (QToolBar* t : ToolBars)
        if (!t->isHidden())
            bottom = qMax(bottom, t->y() + t->height());
    ControlBarTop11->setMinimumHeight(bottom);
    // Brings the check marks in line with the restored bars. On the first call, from the
    // constructor, the submenu has no items yet and the loop does nothing.
    for (QAction* item : NPanelsList ? NPanelsList->actions() : QList<QAction*>()) {
        const int i = item->data().toInt();
        if (i >= 0 && i < ToolBars.size())
            item->setChecked(!ToolBars[i]->isHidden());
    }
}

// The guard moves the bar to the panel while SaveControlBar() runs, so that the layout is stored
// under the same owner that RestoreToolBars() reads it from.
void TQREditPanelForm::saveToolBars()
{
    if (NotSaveToolBars || !ControlBarTop11)
        return;
    const TBarAtPanel at(ControlBarTop11, this);
    SaveControlBar(ControlBarTop11);
}

// Removes the stored layout and leaves the bars on screen as they are; the defaults appear when
// the form is opened again, as the message tells the user.
void TQREditPanelForm::DefaultToolBars()
{
    {
        const TBarAtPanel at(ControlBarTop11, this);
        ClearControlBar(ControlBarTop11);
    }
    // Without this flag the destructor would store the present layout again and undo the clearing.
    NotSaveToolBars = true;
    kmMessage(QStringLiteral("Перезагрузите форму, чтобы восстановить настройки панелей по-умолчанию"),
              QStringLiteral("!"));
}

// ---- commands ---------------------------------------------------------------------------------

void TQREditPanelForm::HideDisabledClick()
{
    const bool show = EditHideDisabled->isChecked();
    if (QObject* main = editor->MainWin()) {
        for (TQRComponent* c : main->findChildren<TQRComponent*>()) {
            // Reports and bands are left alone even when disabled, so a disabled band stays
            // reachable in the designer.
            if (IsReport(c) || IsBand(c) || c->Enabled)
                continue;
            editor->SetHidden(c, !show);
        }
    }
    // The menu item follows the button, whichever of the two was used.
    NShowEnabled->setChecked(show);
    editor->UpdateMarkers();
    editor->Repaint();
}

// Changes the scale by Delta and then refreshes what depends on it. Without a report there is
// nothing to scale, and the call does nothing.
void TQREditPanelForm::Zoom(int Delta)
{
    TQuickRep* rep = editor->ThReport();
    if (!rep)
        return;
    // The scale stays between 10 and 400: from 400 a step up remains 400, and from 15 a step down
    // stops at 10.
    rep->Zoom = qBound(10, rep->Zoom + Delta, 400);
    editor->Repaint();
    editor->UpdateStatusBar(editor->OldX, editor->OldY);
    editor->SetRectCoord();
}

// Works through the selection in its order, so with several components of one parent the last
// selected ends up frontmost, or rearmost when sending back. A report and components without a
// parent are skipped.
void TQREditPanelForm::ZOrder(bool Front)
{
    for (TQRComponent* c : editor->SelectedList()) {
        QObject* parent = c->parent();
        if (!parent || IsReport(c))
            continue;
        // Child order is paint order: re-parenting puts a child last; the others follow it to the back.
        if (Front) {
            // setParent() with the parent it already has changes nothing, so the child must be
            // detached first to be added again at the end.
            c->setParent(nullptr);
            c->setParent(parent);
        } else {
            // A copy, because the parent's own list changes with each step of the loop. The others
            // keep their order among themselves: with A, B, C and C selected, A and B move to the
            // end and the result is C, A, B.
            const QObjectList others = parent->children();
            for (QObject* o : others) {
                if (o == c)
                    continue;
                o->setParent(nullptr);
                o->setParent(parent);
            }
        }
    }
    editor->SetRectCoord();
    editor->Repaint();
}

// Widens the selection by one level: a selected panel adds its direct children, and a selected
// printable component adds the others on its panel. With nothing selected it starts from the
// report.
void TQREditPanelForm::SelectAll()
{
    TQuickRep* rep = editor->ThReport();
    if (!rep)
        return;
    // The report serves only as a starting point here and is taken out of the selection again
    // below.
    if (editor->SelectedList().isEmpty())
        editor->AddToSelection(rep);
    // A copy of the selection as it was at the start. Components added in the loop are not
    // visited, so selecting the report adds its bands but not the contents of those bands.
    const QList<TQRComponent*> visit = editor->SelectedList();
    auto addChildren = [this](QObject* Parent) {
        for (TQRComponent* c : Parent->findChildren<TQRComponent*>(Qt::FindDirectChildrenOnly)) {
            if (c == editor->AppendOBJ)
                continue;
            // Bands are taken whether hidden or not, other printable components only if the editor
            // does not hide them. AppendOBJ, skipped above, is therefore never added through this
            // path.
            if (IsBand(c) || (IsPrintable(c) && !editor->IsHidden(c)))
                editor->AddToSelection(c);
        }
    };
    for (int i = visit.size() - 1; i >= 0; --i) {
        TQRComponent* c = visit[i];
        if (IsPanel(c))
            addChildren(c);
        else if (IsPrintable(c) && c->parent() && IsPanel(c->parent()))
            addChildren(c->parent());
    }
    editor->RemoveFromSelection(rep);
    editor->SetFrameStyle(TFrameStyle::fsNone);
    editor->SetRectCoord();
    SetEditorButtons();
}

namespace {
// Gives the panel's size along the chosen axis, its height when Horizontal is false. The size
// comes from the editor's ReportRect() and not from the component's own Width and Height.
int PanelWidth(TRepoEditDesigner* Editor, TQRComponent* P, bool Horizontal)
{
    const QRect r = Editor->ReportRect(P);
    return Horizontal ? r.width() : r.height();
}
} // namespace

// The first selected component is the reference and stays where it is, except when centring on the
// panel, where the whole group moves. Sizes do not change in any case. The result depends on the
// order of selection, not on the order on the page.
void TQREditPanelForm::AlignClick(QToolButton* Button)
{
    const QList<TQRComponent*> sel = editor->SelectedList();
    const int n = sel.size();
    // Spacing moves only the components between the first and the last, so it needs at least
    // three; the other commands need two. This also keeps the divisor n - 1 below from being zero.
    const int needs = Button == BtnAlHorSpace || Button == BtnAlVertSpace ? 3 : 2;
    if (n < needs)
        return;
    TQRComponent* r = sel.first();
    auto setLeft = [](TQRComponent* C, int V) { C->SetBounds(V, C->Top, C->Width, C->Height); };
    auto setTop = [](TQRComponent* C, int V) { C->SetBounds(C->Left, V, C->Width, C->Height); };
    if (Button == BtnAlHorSpace || Button == BtnAlVertSpace) {
        const bool h = Button == BtnAlHorSpace;
        const int start = h ? r->Left : r->Top;
        // Spaces the left or top edges evenly, not the gaps between components. With four
        // selected, the first at 10 and the last at 100, the step is 90 / 3 = 30 and the inner
        // ones go to 40 and 70. A remainder of the division is left in the last interval.
        const int step = ((h ? sel.last()->Left : sel.last()->Top) - start) / (n - 1);
        for (int i = 1; i <= n - 2; ++i)
            h ? setLeft(sel[i], start + step * i) : setTop(sel[i], start + step * i);
    } else if (Button == BtnAlHORWIndCENTER || Button == btnAlVertWindCenter) {
        QObject* p = r->parent();
        auto* panel = qobject_cast<TQRComponent*>(p);
        // The reference must lie directly on a band or a report; otherwise there is nothing to
        // centre in and no component moves.
        if (panel && IsPanel(panel)) {
            const bool h = Button == BtnAlHORWIndCENTER;
            QList<TQRComponent*> run;
            // Takes components from the start of the selection up to the first one with another
            // parent, as positions on different panels cannot share one shift. The first is always
            // included, so the run is not empty and lo and hi below get real values.
            for (TQRComponent* c : sel) {
                if (c->parent() != p)
                    break;
                run << c;
            }
            int lo = INT_MAX, hi = INT_MIN;
            for (TQRComponent* c : run) {
                lo = qMin(lo, h ? c->Left : c->Top);
                hi = qMax(hi, h ? c->Left + c->Width : c->Top + c->Height);
            }
            // One shift for the whole run keeps the distances within it. On a panel 400 wide, a
            // run from 50 to 150 has its middle at 100 and moves by 200 - 100 = 100, to 150
            // through 250.
            const int shift = PanelWidth(editor, panel, h) / 2 - (lo + hi) / 2;
            for (TQRComponent* c : run)
                h ? setLeft(c, c->Left + shift) : setTop(c, c->Top + shift);
        }
    } else {
        // Each component is placed against the reference using its own size. With a reference at
        // 100 and 50 wide, a component 20 wide goes to 130 for right alignment and to 100 + 25 -
        // 10 = 115 for centring.
        for (int i = 1; i < n; ++i) {
            TQRComponent* c = sel[i];
            if (Button == BtnAlLeft)
                setLeft(c, r->Left);
            else if (Button == BtnAlRight)
                setLeft(c, r->Left + r->Width - c->Width);
            else if (Button == BtnAlTop)
                setTop(c, r->Top);
            else if (Button == BtnAlBottom)
                setTop(c, r->Top + r->Height - c->Height);
            else if (Button == BtnAlHorCenter)
                setLeft(c, r->Left + r->Width / 2 - c->Width / 2);
            else if (Button == BtnAlVertCenter)
                setTop(c, r->Top + r->Height / 2 - c->Height / 2);
        }
    }
    editor->SetRectCoord();
    editor->Repaint();
}

// Any answer other than 1 leaves the variant alone. After the deletion the designer is closed,
// since its contents belong to a variant that is gone.
void TQREditPanelForm::DeleteVariant()
{
    if (GetConfirm(QStringLiteral("Вы хотите удалить данный вариант?")) != 1)
        return;
    editor->Runner.DeleteSavedReport(true);
    kmMessage(QStringLiteral("Данный вариант удален"), QStringLiteral("!"));
    // Set before the form is closed: ThOnClose() would otherwise offer to save, and a yes would
    // write the deleted variant again.
    CannotSave = true;
    editor->EditorFormClose();
    if (TRepoEditDesignForm* form = editor->Form())
        form->close();
}

// Takes the same path as DeleteVariant() but passes false to DeleteSavedReport(), so the settings
// go and the variant itself is kept. CannotSave again prevents the old design from being saved
// while closing.
void TQREditPanelForm::ClearVariant()
{
    if (GetConfirm(QStringLiteral("Вы хотите очистить данный вариант, не удаляя его?")) != 1)
        return;
    editor->Runner.DeleteSavedReport(false);
    kmMessage(QStringLiteral("Все индивидуальные настройки данного варианта устранены!"), QStringLiteral("!"));
    CannotSave = true;
    editor->EditorFormClose();
    if (TRepoEditDesignForm* form = editor->Form())
        form->close();
}

// Stands in for the design form's close query while the designer is open, and hands over to the
// former handler once closing is agreed.
void TQREditPanelForm::ThOnClose(QObject* Sender, bool& CanClose)
{
    if (CannotSave) {
        // The flag counts for one closing only, so the next one asks about saving again.
        CannotSave = false;
    } else {
        // Answer 1 saves and closes, and 5 keeps the form open. Any other answer closes without
        // saving.
        const int answer = GetConfirm(QStringLiteral("Сохранить изменения ?"), QStringLiteral("Отменить"));
        if (answer == 1) {
            NSave->trigger();
        } else if (answer == 5) {
            CanClose = false;
            // Leaves before the former handler is put back, so the next attempt to close comes
            // here and asks again.
            return;
        }
    }
    if (TRepoEditDesignForm* form = editor->Form()) {
        // The former handler is restored and then called with the same CanClose, so it can still
        // refuse the closing.
        form->OnCloseQuery = OldOnClose;
        if (OldOnClose)
            OldOnClose(Sender, CanClose);
    }
}
