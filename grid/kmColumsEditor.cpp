/*
 * Edits a grid's columns, fonts, colours and options in a dialog and hands the result to the
 * grid's TDBGridSaver. The constructor builds and wires the controls, then FormCreate fills them
 * from the saver and the grid; until BitBtnOkClick the changes live in the dialog alone. A column
 * is split in two: its texts are a row of SGFields, its fonts and colours are the entry of m_rows
 * with the same index, so the two must grow and shrink together. Whether a control is enabled
 * carries meaning too, because accepting skips many of the disabled ones. Accepting writes the
 * options, then one line per row, and finally lets the saver rebuild the grid.
 */
#include "grid/kmColumsEditor.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/Forms.h"
#include "gui/kmGraphics.h"
#include "gui/kmMessageUnit.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// These two texts are the stored state of the flag cells, not just their display: the painter, the
// click handler and BitBtnOkClick compare against them.
const QString Yes = QStringLiteral("Да");
const QString No = QStringLiteral("Нет");
const QString EditorSection = QStringLiteral("ColumnsEditor");

// The editor's own column widths: the workstation settings, else "GridSaver.ini".
class EditorIni
{
public:
    // m_own is filled only when there is no default ini, and then frees the file object with this
    // helper; the default one is merely borrowed.
    EditorIni()
    {
        m_ini = DefaultIniFile();
        if (!m_ini) {
            m_own = std::make_unique<TIniFile>(GetAppLocalDataFolder() + QStringLiteral("GridSaver.ini"));
            m_ini = m_own.get();
        }
    }
    TCustomIniFile& operator*() { return *m_ini; }

private:
    TCustomIniFile* m_ini = nullptr;
    std::unique_ptr<TIniFile> m_own;
};

// Check-box cells and font cells of the editor's table.
class FieldsDelegate : public QStyledItemDelegate
{
public:
    explicit FieldsDelegate(TColEditForm* Form) : QStyledItemDelegate(Form), m_form(Form) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        const int row = index.row();
        if (col == TColEditForm::colVisible || col == TColEditForm::colReadOnly) {
            p->fillRect(option.rect, m_form->SGFields->palette().base());
            // The box side is half the smaller cell dimension, but at least 12 pixels where the
            // cell has room for that. A 60 by 20 cell gives max(12, 10) = 12, a 60 by 40 cell
            // gives 20, and a 60 by 8 cell gives 8, so the box does not outgrow the cell.
            const int side = std::max(std::min({12, option.rect.width(), option.rect.height()}),
                                      std::min(option.rect.width(), option.rect.height()) / 2);
            const QRect box(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
            DrawRectBorders(*p, box, 2);
            if (index.data().toString() == Yes) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(QPen(Qt::black, 2));
                // The tick is three points at fractions of the side, so it scales with the box:
                // from the left middle down to the low point, then up to the right.
                const QPointF pts[3] = {QPointF(box.left() + side * 0.2, box.top() + side * 0.5),
                                        QPointF(box.left() + side * 0.42, box.top() + side * 0.75),
                                        QPointF(box.left() + side * 0.8, box.top() + side * 0.25)};
                p->drawPolyline(pts, 3);
                p->restore();
            }
            // The base class paint is skipped for these columns, so the focus frame has to be
            // drawn here. The one pixel taken off keeps the right and bottom edges within the
            // cell.
            if (option.state & QStyle::State_HasFocus)
                p->drawRect(option.rect.adjusted(0, 0, -1, -1));
            return;
        }
        if ((col == TColEditForm::colFont || col == TColEditForm::colTitleFont) && row >= 0) {
            // The row number is used directly as the index of the font and colour record, which is
            // why addRow and BitBtnDeleteClick change the table and m_rows at the same position.
            const TMyOBJ& obj = m_form->RowObject(row);
            const bool title = col == TColEditForm::colTitleFont;
            const TGridFont& font = title ? obj.TitleFont : obj.Font;
            // The cell is a sample of the result: the column's own background, font and font
            // colour, with the font name as its text.
            p->fillRect(option.rect, TColorToQColor(title ? obj.TitleColor : obj.Color));
            p->setFont(font.ToQFont());
            p->setPen(TColorToQColor(font.Color));
            DrawCellText(*p, option.rect, font.Name, 1, false, 2);
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    TColEditForm* m_form;
};

// Leaves out the editable flag, so such a cell can be selected but not typed into; its text
// changes through SGFieldsClick or the two popup menus.
QTableWidgetItem* ReadOnlyItem(const QString& Text)
{
    auto* item = new QTableWidgetItem(Text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TColEditForm::TColEditForm(TDBGridSaver* AOwner)
    : QDialog(AOwner ? AOwner->ThisGrid() : nullptr)
    , m_saver(AOwner)
    , m_grid(AOwner ? AOwner->ThisGrid() : nullptr)
{
    // A null saver also gives a null grid, so this one test covers both. It comes before anything
    // is built, and since a constructor that throws runs no destructor of its own class,
    // FormDestroy does not meet an SGFields that was never made.
    if (!m_grid)
        throw Exception(QStringLiteral("Редактору таблицы не указана таблица"));
    setObjectName(QStringLiteral("ColEditForm"));
    buildControls();
    FormCreate();
}

TColEditForm::~TColEditForm()
{
    FormDestroy();
}

// The box starts as a child of the dialog; the layout it is added to later moves it to its page.
QCheckBox* TColEditForm::check(const QString& Caption)
{
    return new QCheckBox(Caption, this);
}

// Creates and connects the controls but loads no values, which is left to FormCreate. The
// connections therefore already exist while the values go in: addRow blocks the table's signals
// for that reason, and a change of drawing style during loading just recomputes which controls are
// enabled.
void TColEditForm::buildControls()
{
    resize(900, 520);
    PageControl = new QTabWidget(this);

    // Columns and content.
    auto* page1 = new QWidget(PageControl);
    SGFields = new QTableWidget(0, colCount, page1);
    SGFields->setItemDelegate(new FieldsDelegate(this));
    SGFields->setSelectionMode(QAbstractItemView::SingleSelection);
    SGFields->verticalHeader()->hide();
    BitBtnDelete = new QPushButton(page1);
    BitBtnInsert = new QPushButton(page1);
    SpeedButtonIncFont = new QToolButton(page1);
    SpeedButtonIncFont->setText(QStringLiteral("A+"));
    SpeedButtonDecFont = new QToolButton(page1);
    SpeedButtonDecFont->setText(QStringLiteral("A-"));
    EditFont = new QPushButton(page1);
    EditTitleFont = new QPushButton(page1);
    auto* tools = new QHBoxLayout;
    tools->addWidget(BitBtnDelete);
    tools->addWidget(BitBtnInsert);
    tools->addWidget(SpeedButtonIncFont);
    tools->addWidget(SpeedButtonDecFont);
    tools->addStretch();
    tools->addWidget(new QLabel(QStringLiteral("Шрифт данных:"), page1));
    tools->addWidget(EditFont);
    tools->addWidget(new QLabel(QStringLiteral("Шрифт заголовков:"), page1));
    tools->addWidget(EditTitleFont);
    auto* l1 = new QVBoxLayout(page1);
    l1->addWidget(SGFields);
    l1->addLayout(tools);
    PageControl->addTab(page1, QStringLiteral("Колонки и содержимое"));

    // Style.
    auto* page2 = new QWidget(PageControl);
    EditDrawingStyle = new QComboBox(page2);
    EditDrawingStyle->addItems({QStringLiteral("Классический"), QStringLiteral("Текущая тема"), QStringLiteral("Градиент")});
    EditColor = new TkmColorBox(page2, true, false);
    EditFixedColor = new TkmColorBox(page2, true, false);
    EditGradientStartColor = new TkmColorBox(page2, true, false);
    EditGradientEndColor = new TkmColorBox(page2, true, false);
    EditGradientHighlightStartColor = new TkmColorBox(page2, true, false);
    EditGradientHighlightEndColor = new TkmColorBox(page2, true, false);
    EditLineColor = new TkmColorBox(page2, true, false);
    EditHighlightColor = new TkmColorBox(page2, true, false);
    EditHighlightTextColor = new TkmColorBox(page2, true, true);
    LabelGradient = new QLabel(QStringLiteral("Градиент:"), page2);
    LabelClassic = new QLabel(QStringLiteral("Классический стиль:"), page2);
    LabelFixedColor = new QLabel(QStringLiteral("Цвет заголовков"), page2);
    auto* f2 = new QFormLayout(page2);
    f2->addRow(QStringLiteral("Стиль отрисовки"), EditDrawingStyle);
    f2->addRow(QStringLiteral("Цвет таблицы"), EditColor);
    f2->addRow(LabelGradient);
    f2->addRow(QStringLiteral("Начальный цвет заголовков"), EditGradientStartColor);
    f2->addRow(QStringLiteral("Конечный цвет заголовков"), EditGradientEndColor);
    f2->addRow(QStringLiteral("Начальный цвет выделения"), EditGradientHighlightStartColor);
    f2->addRow(QStringLiteral("Конечный цвет выделения"), EditGradientHighlightEndColor);
    f2->addRow(LabelClassic);
    f2->addRow(LabelFixedColor, EditFixedColor);
    f2->addRow(QStringLiteral("Цвет линий"), EditLineColor);
    f2->addRow(QStringLiteral("Цвет выделения"), EditHighlightColor);
    f2->addRow(QStringLiteral("Цвет текста выделения"), EditHighlightTextColor);
    PageControl->addTab(page2, QStringLiteral("Опции стиля таблицы"));

    // Miscellaneous.
    auto* page3 = new QWidget(PageControl);
    EditFixedCols = new QSpinBox(page3);
    EditFixedCols->setRange(0, 100);
    EditLineWidth = new QSpinBox(page3);
    EditLineWidth->setRange(0, 10);
    EditTitleMinHeight = new QSpinBox(page3);
    EditTitleMinHeight->setRange(1, 1000);
    EditMaxColumnWidth = new QSpinBox(page3);
    EditMaxColumnWidth->setRange(1, 100000);
    EditCellHeights = new QSpinBox(page3);
    EditCellHeights->setRange(1, 1000);
    EditHintInterval = new QSpinBox(page3);
    EditHintInterval->setRange(0, 3600);
    EditCellLayout = new QComboBox(page3);
    EditTitleLayout = new QComboBox(page3);
    CBIndicator = check(QStringLiteral("Индикатор"));
    CBTitleHotTrack = check(QStringLiteral("Подсветка заголовков"));
    CBTabStop = check(QStringLiteral("Переход по TAB"));
    CBAlwaysShowEditor = check(QStringLiteral("Всегда показывать редактор"));
    CBTitles = check(QStringLiteral("Заголовки"));
    CBReadOnly = check(QStringLiteral("Только чтение"));
    CBEnter2Tab = check(QStringLiteral("ENTER как TAB"));
    CBColSizing = check(QStringLiteral("Изменение ширины колонок"));
    CBRowSizing = check(QStringLiteral("Изменение высоты строк"));
    CBColMoving = check(QStringLiteral("Перемещение колонок"));
    CBAutoSizeColumns = check(QStringLiteral("Колонки по ширине таблицы"));
    CBHintCells = check(QStringLiteral("Подсказки в ячейках"));
    CBLinesV = check(QStringLiteral("Вертикальные линии"));
    CBLinesH = check(QStringLiteral("Горизонтальные линии"));
    auto* g3 = new QGridLayout(page3);
    auto* f3 = new QFormLayout;
    f3->addRow(QStringLiteral("Зафиксировано колонок"), EditFixedCols);
    f3->addRow(QStringLiteral("Толщина линий"), EditLineWidth);
    f3->addRow(QStringLiteral("Миним. высота заголовка"), EditTitleMinHeight);
    f3->addRow(QStringLiteral("Максимальная ширина ячейки"), EditMaxColumnWidth);
    f3->addRow(QStringLiteral("Высота ячейки"), EditCellHeights);
    f3->addRow(QStringLiteral("Время подсказки, сек"), EditHintInterval);
    f3->addRow(QStringLiteral("Выравнивание ячеек"), EditCellLayout);
    f3->addRow(QStringLiteral("Выравнивание заголовков"), EditTitleLayout);
    g3->addLayout(f3, 0, 0, 8, 1);
    // Two groups of seven check boxes fill the second and third columns of the page; the counter
    // starts again at 0 for the second group.
    int r = 0;
    for (QCheckBox* cb : {CBIndicator, CBTitleHotTrack, CBTabStop, CBAlwaysShowEditor, CBTitles, CBReadOnly, CBEnter2Tab})
        g3->addWidget(cb, r++, 1);
    r = 0;
    for (QCheckBox* cb : {CBColSizing, CBRowSizing, CBColMoving, CBAutoSizeColumns, CBHintCells, CBLinesV, CBLinesH})
        g3->addWidget(cb, r++, 2);
    PageControl->addTab(page3, QStringLiteral("Опции - разное"));

    // Row selection.
    auto* page4 = new QWidget(PageControl);
    CBAlwaysShowSelection = check(QStringLiteral("Всегда показывать выделение"));
    CBRowSelect = check(QStringLiteral("Выделение строки целиком"));
    CBMultiSelect = check(QStringLiteral("Выделение нескольких строк"));
    CBStrippedRows = check(QStringLiteral("Полосы через строк:"));
    EditStrippedRows = new QSpinBox(page4);
    EditStrippedRows->setRange(0, 100);
    EditStrippedLumi = new QSpinBox(page4);
    EditStrippedLumi->setRange(0, 240);
    EditFullRowSelectionColor = new TkmColorBox(page4, false, true);
    Button1 = new QToolButton(page4);
    Button1->setText(QStringLiteral("x"));
    Button1->setToolTip(QStringLiteral("Очистить"));
    auto* f4 = new QFormLayout(page4);
    f4->addRow(CBAlwaysShowSelection);
    f4->addRow(CBRowSelect);
    f4->addRow(CBMultiSelect);
    f4->addRow(CBStrippedRows, EditStrippedRows);
    f4->addRow(QStringLiteral("Затемнение полос"), EditStrippedLumi);
    auto* current = new QHBoxLayout;
    current->addWidget(EditFullRowSelectionColor, 1);
    current->addWidget(Button1);
    f4->addRow(QStringLiteral("Цвет текущей строки"), current);
    PageControl->addTab(page4, QStringLiteral("Опции выделения строк"));

    BitBtnOk = new QPushButton(this);
    BBDefault = new QPushButton(this);
    BitBtnCancel = new QPushButton(this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BBDefault);
    bottom->addStretch();
    bottom->addWidget(BitBtnOk);
    bottom->addWidget(BitBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(bottom);

    PopupAlignment = new QMenu(this);
    const QStringList alignItems = {QStringLiteral("По левому краю"), QStringLiteral("По центру"),
                                    QStringLiteral("По правому краю")};
    // Translates the menu position into the alignment value, so the order of the captions need not
    // agree with the order of the enumeration. The value is copied into a local, because the
    // lambda runs long after the loop has ended.
    const int alignOf[3] = {int(taLeftJustify), int(taCenter), int(taRightJustify)};
    for (int i = 0; i < 3; ++i) {
        const int a = alignOf[i];
        connect(PopupAlignment->addAction(alignItems[i]), &QAction::triggered, this,
                [this, a] { NAlignmentLeftJustifyClick(a); });
    }
    PopupFont = new QMenu(this);
    connect(PopupFont->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, &TColEditForm::N1Click);
    connect(PopupFont->addAction(QStringLiteral("Цвет фона")), &QAction::triggered, this, &TColEditForm::N2Click);
    connect(PopupFont->addAction(QStringLiteral("По-умолчанию")), &QAction::triggered, this, &TColEditForm::N3Click);

    // Wraps a handler so that an exception, such as the one for a width that is not a number, is
    // reported here and does not travel out through Qt's signal delivery. The dialog stays open,
    // as the handler has not reached its closing call.
    auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                ApplicationHandleException(this, e);
            }
        };
    };
    connect(BitBtnOk, &QPushButton::clicked, this, guarded(&TColEditForm::BitBtnOkClick));
    connect(BBDefault, &QPushButton::clicked, this, guarded(&TColEditForm::BBDefaultClick));
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnInsert, &QPushButton::clicked, this, guarded(&TColEditForm::BitBtnInsertClick));
    connect(BitBtnDelete, &QPushButton::clicked, this, guarded(&TColEditForm::BitBtnDeleteClick));
    connect(SpeedButtonIncFont, &QToolButton::clicked, this, &TColEditForm::SpeedButtonIncFontClick);
    connect(SpeedButtonDecFont, &QToolButton::clicked, this, &TColEditForm::SpeedButtonDecFontClick);
    connect(EditFont, &QPushButton::clicked, this, &TColEditForm::EditFontClick);
    connect(EditTitleFont, &QPushButton::clicked, this, &TColEditForm::EditTitleFontClick);
    connect(EditColor, &TkmColorBox::colorSelected, this, &TColEditForm::EditColorSelect);
    connect(EditFixedColor, &TkmColorBox::colorSelected, this, &TColEditForm::EditFixedColorSelect);
    connect(EditDrawingStyle, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TColEditForm::EditDrawingStyleChange);
    // Picking a gradient colour runs the same method as picking a style. It just derives the
    // enabled states again and changes no colour.
    for (TkmColorBox* box : {EditGradientStartColor, EditGradientEndColor, EditGradientHighlightStartColor,
                             EditGradientHighlightEndColor})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &TColEditForm::EditDrawingStyleChange);
    connect(Button1, &QToolButton::clicked, this, &TColEditForm::Button1Click);
    connect(SGFields, &QTableWidget::cellClicked, this, &TColEditForm::SGFieldsClick);
    connect(SGFields, &QTableWidget::currentCellChanged, this, [this](int row) { SGFieldsSelectCell(row); });
    connect(SGFields, &QTableWidget::cellChanged, this, &TColEditForm::SGFieldsSetEditText);
    // The row count can be edited only while stripes are ticked. FormCreate sets the state once
    // more after loading, because it also depends on whether a global option is in force.
    connect(CBStrippedRows, &QCheckBox::toggled, EditStrippedRows, &QWidget::setEnabled);
}

// The inverse of AlignmentOf for the three known values. An unknown value is shown as left, and
// the text is what the cell stores, so both methods have to use the same wording.
QString TColEditForm::AlignmentText(int Alignment)
{
    switch (Alignment) {
    case taRightJustify: return QStringLiteral("Правое");
    case taCenter: return QStringLiteral("По центру");
    default: return QStringLiteral("Левое");
    }
}

// Compares whole texts; whatever is neither left nor centre counts as right. A caption reworded in
// AlignmentText alone would thus turn into right alignment on accepting.
int TColEditForm::AlignmentOf(const QString& Text)
{
    if (Text == QStringLiteral("Левое"))
        return taLeftJustify;
    if (Text == QStringLiteral("По центру"))
        return taCenter;
    return taRightJustify;
}

// A cell without an item reads as an empty text, so callers need no null test.
QString TColEditForm::cellText(int Row, int Col) const
{
    const QTableWidgetItem* item = SGFields->item(Row, Col);
    return item ? item->text() : QString();
}

// Changes an existing item and does not create one. The change emits cellChanged, which
// SGFieldsSetEditText ignores for columns other than the width.
void TColEditForm::setCellText(int Row, int Col, const QString& Text)
{
    if (QTableWidgetItem* item = SGFields->item(Row, Col))
        item->setText(Text);
}

// Inserts the table row and its font and colour record at the same index, keeping both in step.
// Row may be at most the present row count, which appends. The signals are blocked because filling
// the cells one by one would otherwise run the edit handlers on a half-built row. A negative width
// is stored as 0.
void TColEditForm::addRow(int Row, const QString& ID, const QString& Field, const QString& Caption, int Width,
                          bool Visible, int Alignment, bool ReadOnly, int TitleAlignment, const TMyOBJ& Obj)
{
    const QSignalBlocker block(SGFields);
    SGFields->insertRow(Row);
    m_rows.insert(m_rows.begin() + Row, Obj);
    SGFields->setItem(Row, colID, ReadOnlyItem(ID));
    SGFields->setItem(Row, colField, new QTableWidgetItem(Field.trimmed()));
    SGFields->setItem(Row, colCaption, new QTableWidgetItem(Caption.trimmed()));
    SGFields->setItem(Row, colWidth, new QTableWidgetItem(QString::number(std::max(0, Width))));
    SGFields->setItem(Row, colVisible, ReadOnlyItem(Visible ? Yes : No));
    SGFields->setItem(Row, colAlignment, ReadOnlyItem(AlignmentText(Alignment)));
    SGFields->setItem(Row, colReadOnly, ReadOnlyItem(ReadOnly ? Yes : No));
    SGFields->setItem(Row, colTitleAlignment, ReadOnlyItem(AlignmentText(TitleAlignment)));
    SGFields->setItem(Row, colFont, ReadOnlyItem(Obj.Font.Name));
    SGFields->setItem(Row, colTitleFont, ReadOnlyItem(Obj.TitleFont.Name));
}

// Loads the rows first and the options after them. A control whose option is set globally still
// shows its value but is disabled, and BitBtnOkClick uses the enabled state of many of these
// controls to decide whether to write them. The fonts are copies, so changing them in the dialog
// does not touch the grid.
void TColEditForm::FormCreate()
{
    TDBGridSaver* s = m_saver;
    TkmDBGrid* g = m_grid;
    // 1. The columns.
    SGFields->setHorizontalHeaderLabels({QString(), QStringLiteral("Поле"), QStringLiteral("Заголовок"),
                                         QStringLiteral("Ширина"), QStringLiteral("Видимо"),
                                         QStringLiteral("Выравнивание"), QStringLiteral("Только чтение"),
                                         QStringLiteral("Выравн.заг."), QStringLiteral("Данные"),
                                         QStringLiteral("Заголовок")});
    const TkmDBGridColumns& columns = g->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TkmColumn* c = columns[i];
        // Fonts and colours are copied from the column, so Cancel has nothing to undo. Column ids
        // below 0 are shown as 0, which keeps -1 free as the mark of a row added in this dialog.
        TMyOBJ obj;
        obj.Font = c->Font();
        obj.TitleFont = c->Title().Font();
        obj.Color = c->Color();
        obj.TitleColor = c->Title().Color();
        addRow(i, QString::number(std::max(0, c->ID())), c->FieldName(), c->Title().Caption(), c->Width(),
               c->Visible(), int(c->Alignment()), c->ReadOnly(), int(c->Title().Alignment()), obj);
    }
    // 2. The grid's options.
    EditFixedCols->setValue(std::max(0, s->FixedCols()));
    EditLineWidth->setValue(s->GridLineWidth());
    CBIndicator->setChecked(s->Indicator());
    CBTitleHotTrack->setChecked(s->TitleHotTrack());
    CBTitleHotTrack->setEnabled(!GlobalGridOptionInForce(goTitleHotTrack));
    CBTabStop->setChecked(s->TabStop());
    CBAlwaysShowEditor->setChecked(s->AlwaysShowEditor());
    CBAlwaysShowSelection->setChecked(s->AlwaysShowSelection());
    CBAlwaysShowSelection->setEnabled(!GlobalGridOptionInForce(goAlwaysShowSelection));
    CBTitles->setChecked(s->CheckTitle());
    CBRowSelect->setChecked(s->SelectRows());
    EditColor->SetDefaultColorColor(g->ThisDefaultColor());
    EditColor->SetSelected(s->Color());
    // Kept so that EditColorSelect can tell the rows that follow the table colour from those with
    // a colour of their own.
    m_lastColor = s->Color();
    EditFixedColor->SetDefaultColorColor(clBtnFace);
    EditFixedColor->SetSelected(s->FixedColor());
    m_lastFixedColor = s->FixedColor();
    CBMultiSelect->setChecked(s->MultiSelect());
    // A stored style outside 0 to 2 is brought to the nearest entry, as the box has three.
    EditDrawingStyle->setCurrentIndex(std::clamp(s->DrawingStyle(), 0, 2));
    EditDrawingStyle->setEnabled(!GlobalGridOptionInForce(goDrawingStyle));
    EditGradientStartColor->SetDefaultColorColor(clWhite);
    EditGradientStartColor->SetSelected(s->GradientStartColor());
    EditGradientEndColor->SetDefaultColorColor(ColorAdjustLuma(0xF0F0F0, -25));
    EditGradientEndColor->SetSelected(s->GradientEndColor());
    EditGradientHighlightStartColor->SetDefaultColorColor(ColorAdjustLuma(ColorToRGB(clHighlight), 75));
    EditGradientHighlightStartColor->SetSelected(s->GradientHighlightStartColor());
    EditGradientHighlightEndColor->SetDefaultColorColor(ColorAdjustLuma(ColorToRGB(clHighlight), 20));
    EditGradientHighlightEndColor->SetSelected(s->GradientHighlightEndColor());
    const bool stripesFree = !GlobalGridOptionInForce(goStrippedRows);
    // Stripes count as on from 2 rows upwards: a stored 0 or 1 leaves the box unticked, 3 ticks it
    // and shows 3 in the edit.
    CBStrippedRows->setChecked(s->StrippedRows() > 1);
    EditStrippedRows->setValue(s->StrippedRows());
    CBStrippedRows->setEnabled(stripesFree);
    EditStrippedRows->setEnabled(stripesFree && CBStrippedRows->isChecked());
    EditStrippedLumi->setValue(s->StrippedRowShadowLumi());
    EditStrippedLumi->setEnabled(!GlobalGridOptionInForce(goStrippedRowShadowLumi));
    EditFullRowSelectionColor->SetSelected(s->FullRowSelectionColor());
    EditFullRowSelectionColor->setEnabled(!GlobalGridOptionInForce(goFullRowSelectionColor));
    Button1->setEnabled(EditFullRowSelectionColor->isEnabled());
    EditLineColor->SetDefaultColorColor(clBtnFace);
    EditLineColor->SetSelected(s->ColorLine());
    EditHighlightColor->SetDefaultColorColor(clBtnFace);
    EditHighlightColor->SetSelected(s->HighlightColor());
    EditHighlightTextColor->SetDefaultColorColor(clNone);
    EditHighlightTextColor->SetSelected(s->HighlightTextColor());
    EditHighlightTextColor->setEnabled(!GlobalGridOptionInForce(goHighlightTextColor));
    EditDrawingStyleChange();
    // 3. Fonts.
    m_contentFont = g->Font();
    m_titleFont = g->TitleFont();
    applyContentFont();
    EditTitleFont->setText(m_titleFont.Name);
    // 4. Read-only.
    CBReadOnly->setChecked(g->ReadOnly());
    // A grid that is read-only by default cannot be made writable from here: the box is greyed,
    // and BitBtnOkClick then skips it.
    CBReadOnly->setEnabled(!s->DefaultReadOnly());
    // 5. The options of this grid.
    EditTitleMinHeight->setValue(s->TitleMinHeight());
    EditMaxColumnWidth->setValue(s->MaxColumnWidth());
    EditCellHeights->setValue(s->CELLROWS());
    CBEnter2Tab->setChecked(s->Enter2Tab());
    CBColSizing->setChecked(s->ColSizing());
    CBRowSizing->setChecked(s->RowSizing());
    CBColMoving->setChecked(s->ColMoving());
    CBAutoSizeColumns->setChecked(s->AutoSizeColumns());
    // The saver keeps milliseconds and the dialog edits whole seconds: 3000 is shown as 3 and
    // written back as 3 * 1000.
    EditHintInterval->setValue(s->HintInterval() / 1000);
    CBHintCells->setChecked(s->CellHint());
    CBLinesV->setChecked(s->ColLines());
    CBLinesH->setChecked(s->RowLines());
    // 6. Buttons and captions.
    SGFieldsSelectCell(0);
    PageControl->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Редактор таблицы"));
    BitBtnDelete->setText(QStringLiteral("Удалить"));
    BitBtnInsert->setText(QStringLiteral("Вставить"));
    BBDefault->setText(QStringLiteral("По умолчанию"));
    BitBtnCancel->setText(QStringLiteral("Отменить"));
    BitBtnOk->setText(QStringLiteral("Принять"));
    SpeedButtonIncFont->setToolTip(QStringLiteral("Увеличить шрифт"));
    SpeedButtonDecFont->setToolTip(QStringLiteral("Уменьшить шрифт"));
    // When the saver forbids new columns the button stays greyed, and BitBtnInsertClick tests the
    // same state again for calls that do not come from a click.
    BitBtnInsert->setEnabled(!s->CannotAddColumns());
    // 7. Vertical placement.
    const QStringList layouts = {QStringLiteral("По верхнему краю"), QStringLiteral("Середина ячейки"),
                                 QStringLiteral("По нижнему краю")};
    EditCellLayout->addItems(layouts);
    EditTitleLayout->addItems(layouts);
    EditCellLayout->setCurrentIndex(s->CellLayout());
    EditTitleLayout->setCurrentIndex(s->TitleLayout());
    // 8. The editor's own column widths.
    EditorIni ini;
    const QFontMetrics fm(SGFields->font());
    // The id column is designed to fit three digits plus 4 pixels, the others start from the
    // table's present width. That width is only the fallback for a ColWidth key not yet in the ini
    // file.
    for (int c = 0; c < colCount; ++c) {
        const int designed = c == colID ? fm.horizontalAdvance(QStringLiteral("000")) + 4 : SGFields->columnWidth(c);
        SGFields->setColumnWidth(c, (*ini).ReadInteger(EditorSection, QStringLiteral("ColWidth%1").arg(c), designed));
    }
}

// Writes the widths under the same ColWidth keys that FormCreate reads. It is called from the
// destructor, where an escaping exception would end the program, so the catch takes everything.
void TColEditForm::FormDestroy()
{
    m_rows.clear();
    try {
        EditorIni ini;
        for (int c = 0; c < colCount; ++c)
            (*ini).WriteInteger(EditorSection, QStringLiteral("ColWidth%1").arg(c), SGFields->columnWidth(c));
        (*ini).UpdateFile();
    } catch (...) {
        // The editor's column widths are a convenience.
    }
}

// The table is shown in the content font, so the row height has to follow it: the height of a
// capital and a descender, plus 4 pixels. Call it after each change of m_contentFont; the button's
// caption is renewed here as well.
void TColEditForm::applyContentFont()
{
    const QFont f = m_contentFont.ToQFont();
    SGFields->setFont(f);
    SGFields->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).boundingRect(QStringLiteral("Hg")).height() + 4);
    EditFont->setText(m_contentFont.Name);
}

// Enables the colours that belong to the chosen style: four for the gradient, three for the
// classic one, none for the current theme. Colours fixed by a global option stay disabled even
// under their own style. BitBtnOkClick skips the disabled ones, so the saver keeps the colours of
// the style that is not in use.
void TColEditForm::EditDrawingStyleChange()
{
    const int style = EditDrawingStyle->currentIndex();
    const bool gradient = style == gdsGradient;
    const bool classic = style == gdsClassic;
    LabelGradient->setEnabled(gradient);
    EditGradientStartColor->setEnabled(gradient && !GlobalGridOptionInForce(goGradientStartColor));
    EditGradientEndColor->setEnabled(gradient && !GlobalGridOptionInForce(goGradientEndColor));
    EditGradientHighlightStartColor->setEnabled(gradient && !GlobalGridOptionInForce(goGradientHighlightStartColor));
    EditGradientHighlightEndColor->setEnabled(gradient && !GlobalGridOptionInForce(goGradientHighlightEndColor));
    LabelClassic->setEnabled(classic);
    EditLineColor->setEnabled(classic && !GlobalGridOptionInForce(goColorLine));
    EditFixedColor->setEnabled(classic);
    LabelFixedColor->setEnabled(classic);
    EditHighlightColor->setEnabled(classic && !GlobalGridOptionInForce(goHighlightColor));
}

// The two flag columns flip at once. For other columns the cell is remembered in m_menuRow and
// m_menuCol, from which the menu handlers learn what to change.
void TColEditForm::SGFieldsClick(int Row, int Col)
{
    if (Row < 0 || Row >= SGFields->rowCount())
        return;
    if (Col == colVisible || Col == colReadOnly) {
        setCellText(Row, Col, cellText(Row, Col) == Yes ? No : Yes);
        SGFields->viewport()->update();
        return;
    }
    m_menuRow = Row;
    m_menuCol = Col;
    if (Col == colAlignment || Col == colTitleAlignment) {
        // The menu opens only for a dialog really on the screen. The cell has been recorded by
        // then, so the handlers also work when they are called directly.
        if (!testAttribute(Qt::WA_DontShowOnScreen) && isVisible())
            PopupAlignment->popup(QCursor::pos());
        return;
    }
    if (Col == colFont || Col == colTitleFont) {
        if (!testAttribute(Qt::WA_DontShowOnScreen) && isVisible())
            PopupFont->popup(QCursor::pos());
    }
}

// Only inserted columns may be deleted: those with id -1, added in this dialog, and those the
// saver lists as inserted. Without a current row, as with -1 in an empty table, the button is
// disabled.
void TColEditForm::SGFieldsSelectCell(int Row)
{
    bool inserted = false;
    if (Row >= 0 && Row < SGFields->rowCount()) {
        const QString id = cellText(Row, colID);
        inserted = id == QStringLiteral("-1") || m_saver->IsInserted(id.toInt());
    }
    BitBtnDelete->setEnabled(inserted);
}

// Warns about a width that is not a whole number but leaves the text for the user to correct;
// BitBtnOkClick parses it again and refuses it there.
void TColEditForm::SGFieldsSetEditText(int Row, int Col)
{
    if (Col != colWidth)
        return;
    bool ok = false;
    cellText(Row, Col).trimmed().toInt(&ok);
    if (!ok)
        ShowNotice(QStringLiteral("Что это за число?"), QStringLiteral(" "), -1, nkError);
}

// The button's state is tested as well as the row, so a column that was not inserted stays even
// when this is called directly. The record in m_rows goes with the table row, otherwise later rows
// would show and save the fonts of their neighbours. The button is then set again for the row that
// has become current.
void TColEditForm::BitBtnDeleteClick()
{
    const int row = SGFields->currentRow();
    if (!BitBtnDelete->isEnabled() || row < 0 || row >= SGFields->rowCount())
        return;
    SGFields->removeRow(row);
    m_rows.erase(m_rows.begin() + row);
    SGFieldsSelectCell(SGFields->currentRow());
}

// Adds the new column as the last row with width 50, visible, left-aligned and writable, its
// caption equal to the field name. The id -1 marks it as new until it is accepted. Cancelling the
// field dialog or leaving the name empty adds nothing.
void TColEditForm::BitBtnInsertClick()
{
    if (!BitBtnInsert->isEnabled())
        return;
    TNewFieldForm form(this);
    // The grid may have no dataset; the dialog then opens without a list of field names.
    if (const TDataSet* ds = m_grid->DataSet())
        form.SetFieldNames(ds->FieldNames());
    if (ShowModal(&form) != QDialog::Accepted || form.FieldName().isEmpty())
        return;
    const QString field = form.FieldName();
    TMyOBJ obj;
    // A new column starts with the fonts and colours now chosen in the dialog, not those the grid
    // still has. Its colour therefore matches the table colour, and a later EditColorSelect
    // carries it along.
    obj.Font = m_contentFont;
    obj.TitleFont = m_titleFont;
    obj.Color = EditColor->Color();
    obj.TitleColor = EditFixedColor->Color();
    const int row = SGFields->rowCount();
    addRow(row, QStringLiteral("-1"), field, field, 50, true, taLeftJustify, false, taLeftJustify, obj);
    SGFields->setCurrentCell(row, colField);
    SGFieldsSelectCell(row);
}

// Shifts the two table fonts and the fonts of each row by the same step, so differences between
// columns remain: 8 and 10 become 9 and 11. No size drops below 1, so columns that reach the limit
// end up equal. The buttons show only font names, which a change of size leaves as they are.
void TColEditForm::changeFontSizes(int Delta)
{
    m_contentFont.Size = std::max(1, m_contentFont.Size + Delta);
    applyContentFont();
    m_titleFont.Size = std::max(1, m_titleFont.Size + Delta);
    for (TMyOBJ& obj : m_rows) {
        obj.Font.Size = std::max(1, obj.Font.Size + Delta);
        obj.TitleFont.Size = std::max(1, obj.TitleFont.Size + Delta);
    }
    SGFields->viewport()->update();
}

void TColEditForm::SpeedButtonIncFontClick()
{
    changeFontSizes(1);
}

void TColEditForm::SpeedButtonDecFontClick()
{
    changeFontSizes(-1);
}

// Changes the table's own content font. Rows keep the fonts they have; a row takes this one over
// through N3Click. Accepting passes both to the saver.
void TColEditForm::EditFontClick()
{
    TkmFontDialogForm form(this);
    form.SetSelectedFont(&m_contentFont);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    form.GetSelectedFont(&m_contentFont);
    applyContentFont();
}

// The counterpart for titles. The editor's table is not drawn in this font, so renewing the
// caption is enough.
void TColEditForm::EditTitleFontClick()
{
    TkmFontDialogForm form(this);
    form.SetSelectedFont(&m_titleFont);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    form.GetSelectedFont(&m_titleFont);
    EditTitleFont->setText(m_titleFont.Name);
}

// Rows that still had the previous table colour follow the new one, rows with their own colour
// keep it. With white before and grey chosen, rows of white, yellow and white become grey, yellow
// and grey. A row whose own colour happens to equal the table's counts as following.
void TColEditForm::EditColorSelect()
{
    const TColor color = EditColor->Color();
    QPalette pal = SGFields->palette();
    // The base colour is what the delegate fills the flag cells with, so the editor shows the new
    // colour at once.
    pal.setColor(QPalette::Base, TColorToQColor(color));
    SGFields->setPalette(pal);
    for (TMyOBJ& obj : m_rows)
        if (obj.Color == m_lastColor)
            obj.Color = color;
    // Updated after the loop, which still needs the old colour; without it the next choice would
    // find no rows to change.
    m_lastColor = color;
    SGFields->viewport()->update();
}

// Same rule for the title colours, with a separate remembered value. The palette stays as it is,
// because the title colour is seen only in the title font cells.
void TColEditForm::EditFixedColorSelect()
{
    const TColor color = EditFixedColor->Color();
    for (TMyOBJ& obj : m_rows)
        if (obj.TitleColor == m_lastFixedColor)
            obj.TitleColor = color;
    m_lastFixedColor = color;
    SGFields->viewport()->update();
}

// Puts the colour of the current row back to none; it reaches the saver on accepting like a picked
// colour.
void TColEditForm::Button1Click()
{
    EditFullRowSelectionColor->SetSelected(clNone);
}

// Acts on the cell remembered by SGFieldsClick; the title font column selects the title font,
// otherwise the data font is meant. The row is checked against m_rows because it may have been
// deleted since the click. The reference points into m_rows and holds while the modal dialog is
// open; Cancel leaves the font untouched.
void TColEditForm::N1Click()
{
    if (m_menuRow < 0 || m_menuRow >= int(m_rows.size()))
        return;
    TMyOBJ& obj = m_rows[size_t(m_menuRow)];
    TGridFont& font = m_menuCol == colTitleFont ? obj.TitleFont : obj.Font;
    TkmFontDialogForm form(this);
    form.SetSelectedFont(&font);
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    form.GetSelectedFont(&font);
    setCellText(m_menuRow, m_menuCol, font.Name);
    SGFields->viewport()->update();
}

// Chooses a cell background, for the title or for the data by the same rule as N1Click. The colour
// dialog works on a copy, which is stored only when a colour has been accepted.
void TColEditForm::N2Click()
{
    if (m_menuRow < 0 || m_menuRow >= int(m_rows.size()))
        return;
    TMyOBJ& obj = m_rows[size_t(m_menuRow)];
    TColor& color = m_menuCol == colTitleFont ? obj.TitleColor : obj.Color;
    TColor chosen = color;
    if (ExecuteColorDialog(chosen))
        color = chosen;
    SGFields->viewport()->update();
}

// Returns one cell to the table's settings as they stand in the dialog now, including changes not
// yet accepted. Colour and font go together, and the row follows later changes of the table colour
// again, since the colours are equal once more.
void TColEditForm::N3Click()
{
    if (m_menuRow < 0 || m_menuRow >= int(m_rows.size()))
        return;
    TMyOBJ& obj = m_rows[size_t(m_menuRow)];
    if (m_menuCol == colTitleFont) {
        obj.TitleColor = EditFixedColor->Color();
        obj.TitleFont = m_titleFont;
        setCellText(m_menuRow, m_menuCol, obj.TitleFont.Name);
    } else {
        obj.Color = EditColor->Color();
        obj.Font = m_contentFont;
        setCellText(m_menuRow, m_menuCol, obj.Font.Name);
    }
    SGFields->viewport()->update();
}

// The remembered column is checked too, because a text written into another column would replace
// its content.
void TColEditForm::NAlignmentLeftJustifyClick(int Alignment)
{
    if (m_menuRow < 0 || m_menuRow >= SGFields->rowCount()
        || (m_menuCol != colAlignment && m_menuCol != colTitleAlignment))
        return;
    setCellText(m_menuRow, m_menuCol, AlignmentText(Alignment));
}

// Writes in a fixed order: options, then the column lines between LoadValues and EndValues, then
// the inserted columns, which are rebuilt from those lines. Options go to the saver, not to the
// grid directly. An exception on the way leaves through the guard made in buildControls, and
// accept is not reached.
void TColEditForm::BitBtnOkClick()
{
    TDBGridSaver* s = m_saver;
    TkmDBGrid* g = m_grid;
    g->StartLayout();
    // Ends the layout block on every way out, including the exception for a bad width; otherwise
    // StartLayout would be left without its StopLayout.
    struct LayoutEnd
    {
        TkmDBGrid* g;
        ~LayoutEnd() { g->StopLayout(); }
    } layoutEnd{g};
    // 1. Options.
    if (EditFixedCols->isEnabled())
        s->SetFixedCols(EditFixedCols->value());
    s->SetGridLineWidth(EditLineWidth->value());
    s->SetIndicator(CBIndicator->isChecked());
    if (CBTitleHotTrack->isEnabled())
        s->SetTitleHotTrack(CBTitleHotTrack->isChecked());
    s->SetTabStop(CBTabStop->isChecked());
    s->SetAlwaysShowEditor(CBAlwaysShowEditor->isChecked());
    if (CBAlwaysShowSelection->isEnabled())
        s->SetAlwaysShowSelection(CBAlwaysShowSelection->isChecked());
    s->SetMultiSelect(CBMultiSelect->isChecked());
    s->SetCheckTitle(CBTitles->isChecked());
    s->SetSelectRows(CBRowSelect->isChecked());
    if (EditFixedColor->isEnabled())
        s->SetFixedColor(EditFixedColor->Color(true));
    s->SetColor(EditColor->Color(true));
    s->SetFont(m_contentFont);
    s->SetTitleFont(m_titleFont);
    // Unticked stripes are written as 0, whatever the row count says, which FormCreate reads back
    // as unticked. With the box ticked and 3 in the edit, 3 is written.
    if (CBStrippedRows->isEnabled())
        s->SetStrippedRows(CBStrippedRows->isChecked() ? EditStrippedRows->value() : 0);
    if (EditDrawingStyle->isEnabled())
        s->SetDrawingStyle(EditDrawingStyle->currentIndex());
    // Enabled here means that the gradient style is chosen and no global option holds this colour,
    // as worked out by EditDrawingStyleChange. The same test guards the other style colours below.
    if (EditGradientStartColor->isEnabled())
        s->SetGradientStartColor(EditGradientStartColor->Color(true));
    if (EditGradientHighlightStartColor->isEnabled())
        s->SetGradientHighlightStartColor(EditGradientHighlightStartColor->Color(true));
    if (EditGradientEndColor->isEnabled())
        s->SetGradientEndColor(EditGradientEndColor->Color(true));
    if (EditGradientHighlightEndColor->isEnabled())
        s->SetGradientHighlightEndColor(EditGradientHighlightEndColor->Color(true));
    if (EditStrippedLumi->isEnabled())
        s->SetStrippedRowShadowLumi(std::max(0, EditStrippedLumi->value()));
    if (EditFullRowSelectionColor->isEnabled())
        s->SetFullRowSelectionColor(EditFullRowSelectionColor->Selected());
    if (EditLineColor->isEnabled())
        s->SetColorLine(EditLineColor->Color(true));
    if (EditHighlightColor->isEnabled())
        s->SetHighlightColor(EditHighlightColor->Color(true));
    s->SetHighlightTextColor(EditHighlightTextColor->Color(true));
    // 2. Options of this grid.
    s->SetTitleMinHeight(EditTitleMinHeight->value());
    s->SetMaxColumnWidth(EditMaxColumnWidth->value());
    s->SetCELLROWS(EditCellHeights->value());
    s->SetEnter2Tab(CBEnter2Tab->isChecked());
    if (EditCellLayout->isEnabled())
        s->SetCellLayout(EditCellLayout->currentIndex());
    if (EditTitleLayout->isEnabled())
        s->SetTitleLayout(EditTitleLayout->currentIndex());
    if (CBHintCells->isEnabled())
        s->SetCellHint(CBHintCells->isChecked());
    s->SetColLines(CBLinesV->isChecked());
    s->SetRowLines(CBLinesH->isChecked());
    s->SetRowSizing(CBRowSizing->isChecked());
    s->SetColSizing(CBColSizing->isChecked());
    s->SetColMoving(CBColMoving->isChecked());
    s->SetAutoSizeColumns(CBAutoSizeColumns->isChecked());
    if (EditHintInterval->isEnabled())
        s->SetHintInterval(EditHintInterval->value() * 1000);
    // 3. Read-only.
    if (CBReadOnly->isEnabled())
        s->SetReadOnly(CBReadOnly->isChecked());
    // 4. One column line per row.
    s->LoadValues();
    const int rows = SGFields->rowCount();
    for (int row = 0; row < rows; ++row) {
        const TMyOBJ& obj = m_rows[size_t(row)];
        const QString idText = cellText(row, colID);
        bool ok = false;
        // The width is typed freely, so it is parsed once more: 120 passes, 12a or an empty cell
        // throws with the offending text in the message.
        const int width = cellText(row, colWidth).trimmed().toInt(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' не является целым числом").arg(cellText(row, colWidth)));
        // A new row has the text -1, which gives id 0 and inserted true. A row with the text 7
        // gives id 7 and is inserted only if the saver lists 7. The mark is read from the text
        // because the id has lost it by then.
        const int id = std::max(0, idText.toInt());
        const bool inserted = idText == QStringLiteral("-1") || s->IsInserted(idText.toInt());
        // Each font and colour is passed beside the table's own value, so the saver receives both
        // the column's setting and the one to compare it with. The row number gives the position.
        s->SetValues(id, row, cellText(row, colField), cellText(row, colCaption), width,
                     cellText(row, colVisible) != No, AlignmentOf(cellText(row, colAlignment)),
                     cellText(row, colReadOnly) == Yes, AlignmentOf(cellText(row, colTitleAlignment)), obj.Color,
                     EditColor->Color(true), obj.Font, m_contentFont, obj.TitleColor, EditFixedColor->Color(true),
                     obj.TitleFont, m_titleFont, inserted);
    }
    // 5. Surplus lines go; the layout is written.
    s->EndValues(rows);
    // 6. Inserted columns come back from their lines, in their new places.
    TkmDBGridColumns& columns = g->Columns();
    // Runs backwards, because deleting a column moves those after it down by one; going forwards
    // would skip the column that follows a deleted one.
    for (int i = columns.Count() - 1; i >= 0; --i)
        if (s->IsInserted(columns[i]->ID()))
            columns.Delete(i);
    // Emptied after the old columns are gone and before RestoreGrid, so the restore does not begin
    // with ids of columns that no longer exist.
    s->Inserted().clear();
    s->RestoreGrid();
    accept();
}

// Resets the saver's settings and drops what was edited in the dialog. Closing with mrAbort gives
// the caller a result that is neither accepted nor rejected.
void TColEditForm::BBDefaultClick()
{
    m_saver->SetDefault();
    kmMessage(QStringLiteral("Данные изменения придут в действие только после перезагрузки формы"), QStringLiteral("!"));
    done(mrAbort);
}
