/*
 * Joins one cash window to its row fill, gifts, search and cell entry. The constructor builds the
 * four objects, each on the ones before it, then hooks into the check, the grid and the window's
 * signals. From then on the window's row-filler calls are passed straight to the fill or the
 * search, typed grid keys go to the cell entry, and posted rows add to the cross-sale note.
 * Settings are read at construction and again at each opening of the check, so the fill works on a
 * copy in between.
 */
#include "cash/CashRowFillFeature.h"

#include "cash/CashFeatureOrder.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPricing.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmControls.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>

namespace {

// The window's own: its balance refresh (with the window's read transaction and its notices).
class TCashFormRowFill final : public TCashRowFill
{
public:
    TCashFormRowFill(TDM& Dm, TCashForm& Form) : TCashRowFill(Dm, *Form.Check()), FForm(Form) {}

protected:
    void RefreshRowBalances() override { FForm.RefreshRowBalances(&FRows); }
    // A filled row takes the sale price in the window's price digits; the check's percent comes
    // with its re-pricing.
    void SetRecordPrice() override
    {
        // Looked up at each call, so the pay types feature may be created later than this one or
        // be absent; without it the base takes the batch's sale price.
        if (TCashPayTypesFeature* part = TCashPayTypesFeature::Of(FForm))
            part->Pricing().SetRecordPrice(0);
        else
            TCashRowFill::SetRecordPrice();
    }
    // The check's current basis as the device groups list it.
    QString CheckOsnovCode() override
    {
        TCashPayTypesFeature* part = TCashPayTypesFeature::Of(FForm);
        // Basis 0 stands for none chosen and becomes an empty code; basis 7 becomes "7".
        const qint64 basis = part ? part->Modes().GetOsnov() : 0;
        return basis != 0 ? QString::number(basis) : QString();
    }

private:
    TCashForm& FForm;
};

// Turns the check's after-post hook into a plain callback. FCall runs without a test, so it must
// not be empty.
class TCashNoteHooks final : public ICashRowHooks
{
public:
    explicit TCashNoteHooks(std::function<void()> Call) : FCall(std::move(Call)) {}
    void AfterPost(TCashCheck&) override { FCall(); }

private:
    std::function<void()> FCall;
};

QObject* CreateCashRowFillFeature(TCashForm& Form)
{
    // The constructor dereferences the data module, so a window without one gets no feature.
    if (!Form.Dm())
        return nullptr;
    return new TCashRowFillFeature(Form);
}

} // namespace

TCashRowFillFeature::TCashRowFillFeature(TCashForm& Form) : QObject(&Form), FForm(Form)
{
    // Of() finds the feature by this name among the window's direct children; the two strings must
    // stay equal.
    setObjectName(QStringLiteral("CashRowFillFeature"));
    TDM& dm = *Form.Dm();
    FFill = std::make_unique<TCashFormRowFill>(dm, Form);
    FGifts = std::make_unique<TCashGifts>(dm, *FFill, this);
    FSearch = std::make_unique<TCashSearch>(dm, *FFill, *FGifts, this);
    FCellEdit = std::make_unique<TCashCellEdit>(*FFill, *FSearch, *FGifts, this);
    Form.WatchGrid(this);
    FNoteHooks = std::make_unique<TCashNoteHooks>([this] { AfterPost(); });
    Form.Check()->AddRowHooks(FNoteHooks.get());
    connect(Form.Check(), &TCashCheck::opened, this, [this] {
        ReadSettings();
        // A restored check's rows bring their joined goods into the note.
        TDataSet& rows = FFill->Rows();
        // The note is rebuilt from an empty list, so lines of the previous check do not survive.
        // The loop moves the current row, hence the return to the first row at the end.
        if (!FForm.MemoGoodsJoinCodes || !rows.Active())
            return;
        QStringList memo;
        for (int row = 0; row < rows.RowCount(); ++row) {
            rows.GotoRow(row);
            FGifts->CheckGoodsJoinCashInfo(memo);
        }
        if (!rows.IsEmpty())
            rows.First();
        FForm.MemoGoodsJoinCodes->setPlainText(memo.join(QLatin1Char('\n')));
    });
    ActionGoodsJoinCash = new QAction(QStringLiteral("Допродажи"), &Form);
    ActionGoodsJoinCash->setObjectName(QStringLiteral("ActionGoodsJoinCash"));
    ActionGoodsJoinCash->setToolTip(QStringLiteral("Предложить сопутствующие товары (допродажи)"));
    ActionGoodsJoinCash->setShortcut(Qt::Key_F8);
    ActionGoodsJoinCash->setShortcutContext(Qt::WindowShortcut);
    // Added to the window as well as the toolbar, so F8 works when there is no toolbar.
    Form.addAction(ActionGoodsJoinCash);
    if (Form.ToolBarButtons)
        Form.ToolBarButtons->addAction(ActionGoodsJoinCash);
    connect(ActionGoodsJoinCash, &QAction::triggered, this, [this] { FGifts->CheckGoodsJoinCash(); });
    // The client-order labels are checked against the mode and the field as they stand.
    connect(&Form, &TCashForm::payInputsChanged, this,
            [this] { FFill->PreqMode = FForm.Check()->Inputs.Mode == TClientMode::cmPreq; });
    connect(&Form, &TCashForm::infoPreqChanged, this, [this](const QString& Text) { FFill->InfoPreqText = Text; });
    Form.SetRowFiller(this);
    ReadSettings();
}

TCashRowFillFeature::~TCashRowFillFeature()
{
    // The check holds a raw pointer to the hook, so it is taken out before the member is
    // destroyed.
    FForm.Check()->RemoveRowHooks(FNoteHooks.get());
    // Another filler may have taken the place since; only our own registration is cleared.
    if (FForm.RowFiller() == this)
        FForm.SetRowFiller(nullptr);
}

TCashRowFillFeature* TCashRowFillFeature::Of(const TCashForm& Form)
{
    return Form.findChild<TCashRowFillFeature*>(QStringLiteral("CashRowFillFeature"), Qt::FindDirectChildrenOnly);
}

// Without a database the settings, mode and client-order text stay as they were.
void TCashRowFillFeature::ReadSettings()
{
    TDM* dm = FForm.Dm();
    if (!dm || !dm->FibDB())
        return;
    TMyDBIniFile shared(nullptr, *dm->Ini());
    FFill->Settings = TCashRowFillSettings::Read(shared, &AppIniFile());
    FFill->PreqMode = FForm.Check()->Inputs.Mode == TClientMode::cmPreq;
    FFill->InfoPreqText = FForm.Check()->Inputs.InfoPreq;
}

void TCashRowFillFeature::SetRecord()
{
    FFill->SetRecord();
}

void TCashRowFillFeature::SetQuantity(const TRational& Value)
{
    FFill->SetQuantity(Value);
}

void TCashRowFillFeature::SetIDGOODS(qint64 Value)
{
    FSearch->SetIDGOODS(Value);
}

void TCashRowFillFeature::SetMNN(const QString& Value, bool Like)
{
    if (Like)
        FSearch->SetMNNLike(Value);
    else
        FSearch->SetMNN(Value);
}

void TCashRowFillFeature::ShowSummary()
{
    if (FForm.Check()->AutoshowSummaryEnabled())
        FForm.ShowSumma(false, QString());
}

void TCashRowFillFeature::SelectColumn(const QString& Field)
{
    FForm.SelectGridColumn(Field);
}

// The :: picks the free function; a plain call would make the method call itself endlessly.
void TCashRowFillFeature::UpdateVisibleForms()
{
    ::UpdateVisibleForms();
}

// Returning false lets the key go on to the grid; true from the cell entry swallows it.
bool TCashRowFillFeature::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* grid = qobject_cast<QWidget*>(Watched);
    if (!grid || Event->type() != QEvent::KeyPress || !FForm.IsGrid(grid))
        return QObject::eventFilter(Watched, Event);
    auto* key = static_cast<QKeyEvent*>(Event);
    // Ctrl and Alt combinations are left to shortcuts; Shift passes, as it is needed for capitals.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QChar typed;
    // Enter and Backspace are named by key code to give the entry fixed characters, 13 and 8.
    // Other keys need one printable character: "5" passes, while arrows and Tab stay with the
    // grid.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        typed = u'\r';
    else if (key->key() == Qt::Key_Backspace)
        typed = QChar(8);
    else if (key->text().size() == 1 && key->text().at(0).isPrint())
        typed = key->text().at(0);
    else
        return false;
    const QString field = FForm.GridSelectedField();
    if (field.isEmpty())
        return false;
    return FCellEdit->EditCellByKey(field, typed, grid);
}

void TCashRowFillFeature::AfterPost()
{
    TDataSet& rows = FFill->Rows();
    // Posts made while the controls are disabled leave the note alone.
    if (rows.ControlsDisabled() || !FForm.MemoGoodsJoinCodes)
        return;
    QStringList memo = FForm.MemoGoodsJoinCodes->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int before = memo.size();
    FGifts->CheckGoodsJoinCashInfo(memo);
    // Rewritten only when the line count changed, say from 2 to 3, since setPlainText resets the
    // memo's cursor and undo history.
    if (memo.size() != before)
        FForm.MemoGoodsJoinCodes->setPlainText(memo.join(QLatin1Char('\n')));
}

void RegisterCashRowFillFeature()
{
    // The static's initialiser runs once, so repeated calls do not register the feature twice.
    static const bool registered = [] {
        RegisterCashFormFeature(CashFeatureOrder::RowFill, &CreateCashRowFillFeature);
        return true;
    }();
    Q_UNUSED(registered);
}
