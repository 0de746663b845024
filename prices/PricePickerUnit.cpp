/*
 * Shows a dialog that copies matching rows of its parent price-list window into a dataset of its
 * own and lets the user put order quantities on them. A search rebuilds that dataset from the
 * window's rows; Enter and Delete in the grid then set or clear a quantity through the window's
 * Preq object, which also calculates the computed columns. The difference is carried over to the
 * demand row, if one is assigned. The parent must be a TMultiPriceUIForm, because fields, columns
 * and rows all come from it, and OpenData has to run before quantities can be entered.
 */
#include "prices/PricePickerUnit.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/MultiPriceCells.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PreqTyped.h"
#include "refbooks/GetValUnit1.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace pricePickerUnit {
namespace {

const QString section = QStringLiteral("TPreqGetGoodsForm");

// The grid's keys to the picker.
class TPickerKeys : public QObject
{
public:
    // Parented to the form, so Qt deletes the filter together with the dialog and m_form can't
    // outlive its target.
    explicit TPickerKeys(TPreqGetGoodsForm* Form) : QObject(Form), m_form(Form) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Handled on key press and consumed, so the grid itself never sees Enter. EnterKey's
            // result isn't used here.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                m_form->EnterKey();
                return true;
            }
        } else if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            m_form->DeleteQuantity();
            return true;
        }
        return false;
    }

private:
    TPreqGetGoodsForm* m_form;
};

} // namespace
} // namespace pricePickerUnit

TPreqGetGoodsForm::TPreqGetGoodsForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Выбор по прайс-листу:"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    EditGoodsName = new QLineEdit(this);
    auto* find = new QPushButton(QStringLiteral("Поиск"), this);
    top->addWidget(EditGoodsName, 0, 0, 1, 3);
    top->addWidget(find, 0, 3);
    RBGoods = new QRadioButton(QStringLiteral("По совпадению кодов товара"), this);
    RBGoodsAndProducers = new QRadioButton(QStringLiteral("По совпадению кодов товара и производителя"), this);
    RBGoodsLeftName = new QRadioButton(QStringLiteral("По совпадению первого слова:"), this);
    RBGoodsContainingName = new QRadioButton(QStringLiteral("По любой части наименования:"), this);
    int column = 0;
    for (QRadioButton* rb : {RBGoods, RBGoodsAndProducers, RBGoodsLeftName, RBGoodsContainingName}) {
        // Without focus on click, picking a mode leaves the keyboard where it was, for example in
        // the grid.
        rb->setFocusPolicy(Qt::NoFocus);
        top->addWidget(rb, 1, column++);
        connect(rb, &QRadioButton::clicked, this, &TPreqGetGoodsForm::OpenData);
    }
    CheckNotRegGoods = new QCheckBox(QStringLiteral("Отфильтровать незарегистрированнные товары"), this);
    top->addWidget(CheckNotRegGoods, 2, 0, 1, 4);
    root->addLayout(top);
    GridMain3 = new TkmDBGrid(this);
    GridMain3->SetReadOnly(true);
    GridMain3->installEventFilter(new pricePickerUnit::TPickerKeys(this));
    root->addWidget(GridMain3, 1);
    auto* bottom = new QHBoxLayout;
    LabFetched = new QLabel(this);
    LabCount = new QLabel(this);
    bottom->addWidget(LabFetched);
    bottom->addWidget(LabCount);
    bottom->addStretch();
    auto* goOn = new QPushButton(QStringLiteral("Продолжить"), this);
    auto* stop = new QPushButton(QStringLiteral("Остановить"), this);
    bottom->addWidget(goOn);
    bottom->addWidget(stop);
    root->addLayout(bottom);
    // The two buttons close with different codes, so the caller can tell going on to the next step
    // from mrStop.
    connect(goOn, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(stop, &QPushButton::clicked, this, [this] { done(mrStop); });
    connect(find, &QPushButton::clicked, this, &TPreqGetGoodsForm::OpenData);
    connect(EditGoodsName, &QLineEdit::returnPressed, this, &TPreqGetGoodsForm::OpenData);
    connect(CheckNotRegGoods, &QCheckBox::clicked, this, [this] {
        if (FCDS->Active())
            OpenData();
    });
    // Single shot: five seconds after the latest search the timing text is cleared, while the row
    // count stays.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, LabFetched, &QLabel::clear);
    FCDS = new TClientDataSet(this);
    FCDS->OnCalcFields = [this](TDataSet* ds) { CalcRow(ds); };
    // Checking a button from code doesn't emit clicked, so restoring the saved mode starts no
    // search. The buttons must already exist here.
    SetSearchMode(AppIniFile().ReadInteger(pricePickerUnit::section, QStringLiteral("RBIndex"), 0));
    // With a parent of another type the grid gets no columns here, and OpenData later stops with a
    // hint.
    if (TMultiPriceUIForm* w = Window()) {
        CheckEnterTakesAll = w->ExtDefectOptions.PreqForDemandCheckEnter;
        // The window's columns.
        for (int i = 0; i < w->GridMain3->Columns().Count(); ++i) {
            TkmColumn* src = w->GridMain3->Columns()[i];
            TkmColumn* c = GridMain3->Columns().Add();
            c->SetFieldName(src->FieldName());
            c->Title().SetCaption(src->Title().Caption());
            c->SetWidth(src->Width());
            c->SetVisible(src->Visible());
        }
    }
}

TPreqGetGoodsForm::~TPreqGetGoodsForm()
{
    if (!NoSaveParams)
        AppIniFile().WriteInteger(pricePickerUnit::section, QStringLiteral("RBIndex"), SearchMode());
}

TMultiPriceUIForm* TPreqGetGoodsForm::Window() const { return qobject_cast<TMultiPriceUIForm*>(parentWidget()); }

void TPreqGetGoodsForm::SetCurrentNameGoods(const QString& Value) { EditGoodsName->setText(Value); }

// The number is the button's position, 0 to 3, and is what the settings store. With none of the
// other three checked the answer is 0.
int TPreqGetGoodsForm::SearchMode() const
{
    return RBGoodsAndProducers->isChecked() ? 1 : RBGoodsLeftName->isChecked() ? 2 : RBGoodsContainingName->isChecked() ? 3 : 0;
}

void TPreqGetGoodsForm::SetSearchMode(int Mode)
{
    QRadioButton* buttons[] = {RBGoods, RBGoodsAndProducers, RBGoodsLeftName, RBGoodsContainingName};
    // The clamp keeps a damaged setting inside the array: 7 selects the last button, -2 the first.
    buttons[std::clamp(Mode, 0, 3)]->setChecked(true);
}

// Mirrors the window's field list into FCDS. It uses the window unchecked, so the caller must have
// tested it, as OpenData does. FFieldsBuilt makes later searches reuse the same fields.
void TPreqGetGoodsForm::BuildFields()
{
    TMultiPriceUIForm* w = Window();
    TDataSet* main = w->MainDS();
    FCDS->Close();
    FCDS->ClearFields();
    for (int i = 0; i < main->FieldCount(); ++i) {
        TField* f = main->Fields(i);
        const QString name = f->FieldName();
        // These fields are declared calculated, so their values come from CalcRow through
        // OnCalcFields instead of being copied from the window.
        const bool calculated = name.startsWith(QLatin1String("PREQ_FLD"), Qt::CaseInsensitive)
                                || name.compare(QLatin1String("SUMM"), Qt::CaseInsensitive) == 0
                                || name.compare(QLatin1String("SUMM_DISCOUNT"), Qt::CaseInsensitive) == 0;
        TField* copy = FCDS->AddField(name, f->DataType(), f->Size(), calculated ? fkCalculated : fkData);
        copy->SetDisplayFormat(f->DisplayFormat());
    }
    FFieldsBuilt = true;
}

void TPreqGetGoodsForm::CalcRow(TDataSet* DataSet)
{
    if (TMultiPriceUIForm* w = Window())
        w->Preq()->CalcRow(DataSet);
}

void TPreqGetGoodsForm::OpenData()
{
    TMultiPriceUIForm* w = Window();
    if (!w) {
        CreateHintE(QStringLiteral("Предком формы не может быть форма, отличная от прайс-листа!\rОбратитесь в техподдержку!"));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // A new result list starts with no remembered order column and nothing ordered, which EnterKey
    // relies on when it decides whether to fill in the needed amount.
    OldPREQField.clear();
    FCurrAmount = 0;
    if (!FFieldsBuilt)
        BuildFields();
    FCDS->Close();
    FCDS->CreateDataSet();
    FCDS->SetLogChanges(false);
    TDataSet* main = w->MainDS();
    if (!main->Active())
        return;
    // The scan moves the window's own cursor, so the user's row is remembered first and restored
    // after the loop.
    const TBookmark position = main->GetBookmark();
    TControlsOff off(main);
    const int mode = SearchMode();
    // Upper-casing both sides makes the name searches ignore case. Blank input becomes empty and
    // matches nothing in modes 2 and 3.
    const QString text = EditGoodsName->text().trimmed().toUpper();
    TField* idGoods = main->FieldByName(QStringLiteral("ID_GOODS"));
    TField* idProducers = main->FieldByName(QStringLiteral("ID_PRODUCERS"));
    TField* nameNorm = main->FieldByName(QStringLiteral("NAME_NORM"));
    TField* name = main->FieldByName(QStringLiteral("NAME"));
    const auto matches = [&]() {
        switch (mode) {
        case 0:
            // Zero stands for no current goods, so it never matches, even against rows whose code
            // reads as zero.
            return CurrentIDGoods != 0 && idGoods->AsLargeInt() == CurrentIDGoods;
        case 1:
            return CurrentIDGoods != 0 && CurrentIDProducers != 0 && idGoods->AsLargeInt() == CurrentIDGoods
                   && idProducers->AsLargeInt() == CurrentIDProducers;
        case 2:
            return !text.isEmpty() && nameNorm->AsString().toUpper().startsWith(text);
        default:
            return !text.isEmpty() && name->AsString().toUpper().contains(text);
        }
    };
    // Matching rows of the first three modes follow each other in the window's order.
    bool started = false;
    for (main->First(); !main->Eof(); main->Next()) {
        const bool m = matches();
        if (!m) {
            // For rows no, yes, yes, no the loop copies the second and third and stops at the
            // fourth. Mode 3 reads on to the end, since its matches may be scattered.
            if (started && mode != 3)
                break;
            continue;
        }
        started = true;
        // With the box ticked only rows with a null ID_GOODS are kept. A row skipped here has
        // already set started, so it still counts for the early stop above.
        if (CheckNotRegGoods->isChecked() && !idGoods->IsNull())
            continue;
        FCDS->Append();
        for (int i = 0; i < main->FieldCount(); ++i) {
            TField* f = main->Fields(i);
            if (!f->Calculated())
                FCDS->FieldByName(f->FieldName())->SetValue(f->Value());
        }
        FCDS->Post();
    }
    if (main->BookmarkValid(position))
        main->GotoBookmark(position);
    GridMain3->SetDataSet(FCDS);
    FCDS->First();
    // Rounds to tenths of a second: 1234 ms gives 12.34, then 12, shown as 1.2.
    LabFetched->setText(QString::number(std::round(timer.elapsed() / 100.0) / 10.0, 'f', 1) + QStringLiteral(" сек."));
    LabCount->setText(QString::number(FCDS->RecordCount()));
    Timer1->start();
}

// Prefers the column used last, provided FCDS has it, and otherwise takes the first order column
// in field order. An empty string means there is none, and callers then do nothing.
QString TPreqGetGoodsForm::OrderField() const
{
    if (MultiPriceCells::IsOrderColumn(OldPREQField) && FCDS->FindField(OldPREQField))
        return OldPREQField;
    for (int i = 0; i < FCDS->FieldCount(); ++i)
        if (MultiPriceCells::IsOrderColumn(FCDS->Fields(i)->FieldName()))
            return FCDS->Fields(i)->FieldName();
    return QString();
}

// Adds a difference, not a new total, to the demand row's preq field. No demand row, an inactive
// one or a zero difference leaves everything untouched.
void TPreqGetGoodsForm::ChangeDemand(qint64 Delta)
{
    if (!DemandRow || !DemandRow->Active() || Delta == 0)
        return;
    TField* preq = DemandRow->FindField(QStringLiteral("preq"));
    if (!preq)
        return;
    DemandRow->Edit();
    preq->SetAsFloat(preq->AsFloat() + Delta);
    DemandRow->Post();
}

void TPreqGetGoodsForm::TypeQuantity(qint64 Value)
{
    TMultiPriceUIForm* w = Window();
    if (!w || !FCDS->Active() || FCDS->IsEmpty())
        return;
    const QString field = OrderField();
    if (field.isEmpty())
        return;
    OldPREQField = field;
    const qint64 previous = w->Preq()->AddPReqToCDS(TPreqTyped::GetID_BranchFromFieldName(field), Value, false, FCDS);
    // AddPReqToCDS hands back the earlier quantity, so only the change reaches the demand:
    // replacing 5 with 8 adds 3, replacing 5 with 2 subtracts 3.
    ChangeDemand(Value - previous);
    FCurrAmount += int(Value);
    FCDS->Refresh();
}

void TPreqGetGoodsForm::DeleteQuantity()
{
    TMultiPriceUIForm* w = Window();
    // Works on the selected column only and doesn't fall back to another as TypeQuantity does.
    // With nothing selected the name is empty and the method returns below.
    const QString column = GridMain3->SelectedField() ? GridMain3->SelectedField()->FieldName() : QString();
    if (!w || !FCDS->Active() || FCDS->IsEmpty() || !MultiPriceCells::IsOrderColumn(column))
        return;
    const qint64 previous = w->Preq()->AddPReqToCDS(TPreqTyped::GetID_BranchFromFieldName(column), 0, false, FCDS);
    // The demand's ordered count loses what the row had, as typing adjusts it by the difference.
    ChangeDemand(-previous);
    FCDS->Refresh();
}

// Either takes the whole needed amount and accepts the dialog, or opens an editor for the
// quantity. True is returned only when the dialog was accepted; the editor path returns false even
// after a quantity was stored.
bool TPreqGetGoodsForm::EnterKey()
{
    if (GridMain3->SelectedField() && MultiPriceCells::IsOrderColumn(GridMain3->SelectedField()->FieldName()))
        OldPREQField = GridMain3->SelectedField()->FieldName();
    if (CheckEnterTakesAll) {
        // An amount entered since the last search is kept, and Enter then just accepts the dialog.
        if (FCurrAmount == 0) {
            if (!MultiPriceCells::IsOrderColumn(OldPREQField))
                OldPREQField = TPreqTyped::GetPreqFieldName(0);
            TypeQuantity(NeedAmount);
        }
        done(QDialog::Accepted);
        return true;
    }
    const QString field = OrderField();
    if (field.isEmpty())
        return false;
    OldPREQField = field;
    TGetVal1Form editor(this);
    editor.SetDecimals(0);
    editor.SetValue(double(FCDS->FieldByName(field)->AsLargeInt()));
    editor.seltext = true;
    // Stays -1 when the grid has no column for the field; the editor is then shown without being
    // placed over a cell.
    int column = -1;
    for (int i = 0; i < GridMain3->Columns().Count(); ++i)
        if (GridMain3->Columns()[i]->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            column = i;
    if (column >= 0)
        editor.SetCoord(GridMain3->viewport(), GridMain3->visualRect(GridMain3->model()->index(FCDS->CurrentRow(), column)),
                        true, false);
    if (ShowModal(&editor) != QDialog::Accepted)
        return false;
    // An empty result means the value can't be held as a 64-bit integer. The hint shows the raw
    // number and the row stays unchanged.
    const std::optional<qint64> quantity = CheckedRound<qint64>(editor.Value());
    if (!quantity) {
        CreateHintW(QStringLiteral("Количество вне допустимого диапазона: ") + QString::number(editor.Value(), 'g', 17));
        return false;
    }
    TypeQuantity(*quantity);
    // The cursor moves only after the quantity is stored, because TypeQuantity works on the
    // current row. Closing the editor with Down or Up thus lets the user go through the list row
    // by row.
    if (editor.LastKey() == Qt::Key_Down)
        FCDS->Next();
    else if (editor.LastKey() == Qt::Key_Up)
        FCDS->Prior();
    return false;
}
