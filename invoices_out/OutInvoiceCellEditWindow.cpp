// In-grid editing of the outgoing window: the dialogs a keystroke, the "Редактировать поле"
// command, the ellipsis button or a double click opens over the current cell, and what their values
// do through the cell rules and the batch choice.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_in/BarCodeDialogUnit.h"
#include "invoices_in/InInvoiceCellEdit.h"
#include "invoices_in/InvoiceCellDialogs.h"
#include "invoices_in/GetValUnit.h"
#include "invoices_out/OutInvoiceBatch.h"
#include "invoices_out/OutInvoiceCellEdit.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceRows.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Keys typed into the grid go to the window's cell editing.
class TOutCellKeys final : public QObject
{
public:
    TOutCellKeys(TOutInvoiceForm* Form) : QObject(Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return QObject::eventFilter(Watched, Event);
        auto* e = static_cast<QKeyEvent*>(Event);
        const QString text = e->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return FForm->EditSelectedCell(text.at(0));
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return FForm->EditSelectedCell(QChar(13));
        if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier)
            return FForm->EditSelectedCell(QChar(8));
        return QObject::eventFilter(Watched, Event);
    }

private:
    TOutInvoiceForm* FForm;
};

} // namespace

void TOutInvoiceForm::BindCellEditing()
{
    auto* keys = new TOutCellKeys(this);
    Grid->installEventFilter(keys);
    Grid->viewport()->installEventFilter(keys);
    if (QAction* edit = PopupMenuNaklForm->findChild<QAction*>(QStringLiteral("NEditField")))
        connect(edit, &QAction::triggered, this, [this] { EditSelectedCell(QChar(0)); });
    Grid->OnDblClick = [this](QObject*) {
        if (Grid->ReadOnly())
            return;
        if (CurrentField().compare(QStringLiteral("BarCode"), Qt::CaseInsensitive) == 0) {
            GridEditButtonClick();
            return;
        }
        // "Отметить позицию".
        FRowsUnits.Rows->ToggleSelect();
        Grid->viewport()->update();
    };
}

QString TOutInvoiceForm::CurrentField() const
{
    const TkmColumn* column = Grid ? Grid->SelectedField() : nullptr;
    return column ? column->FieldName() : QString();
}

void TOutInvoiceForm::NextField()
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active() || ds->ControlsDisabled())
        return;
    static const QStringList required{QStringLiteral("ID_GOODS"), QStringLiteral("CODE_GOODS"), QStringLiteral("ID_CARDS"),
                                      QStringLiteral("PRICE"),    QStringLiteral("QUANTITY"),   QStringLiteral("QUANTITY_DNMR")};
    for (int i = 0; i < Grid->Columns().Count(); ++i) {
        const QString name = Grid->Columns().Items(i)->FieldName().toUpper();
        TField* f = ds->FindField(name);
        if (f && f->IsNull() && required.contains(name)) {
            Grid->SetSelectedIndex(i);
            return;
        }
    }
}

void TOutInvoiceForm::OnChangeBarCodebuttonClick(TkmComboEdit* Editor)
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    TBarCodeDialogForm dialog(this);
    const QString code = Editor ? Editor->text() : ds->FieldByName(QStringLiteral("BarCode"))->AsString();
    if (dialog.ShowModalWith(code) != QDialog::Accepted)
        return;
    if (Editor)
        Editor->setText(dialog.Code());
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    ds->FieldByName(QStringLiteral("BarCode"))->SetValue(dialog.Code());
}

void TOutInvoiceForm::GridEditButtonClick()
{
    if (Grid->ReadOnly())
        return;
    const QString f = CurrentField().toUpper();
    if ((f == u"MARKS_COUNT" || f == u"ISMARKING") && ActionMarks->isEnabled())
        ActionMarks->trigger();
    else if (f == u"NAME")
        ActionSpTovar->trigger();
    else if (f == u"BARCODE")
        OnChangeBarCodebuttonClick(nullptr);
    else if (f == u"SERIA") {
        if (QAction* bad = findChild<QAction*>(QStringLiteral("NGetBadSeries")))
            bad->trigger();
    }
}

bool TOutInvoiceForm::EditSelectedCell(QChar Key)
{
    using namespace OutInvoiceCellEdit;
    TClientDataSet* ds = FData->TaThis();
    if (!Grid || Grid->ReadOnly() || !Grid->isEnabled() || !ds->Active() || ds->IsEmpty())
        return false;
    if (FIsInKeyPress > 0)
        return true;
    const QString field = CurrentField();
    const TRule rule = RuleFor(field, Key, ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt() == 0);
    if (rule == TRule::None)
        return false;
    ++FIsInKeyPress;
    struct TLower
    {
        int& c;
        ~TLower() { --c; }
    } lower{FIsInKeyPress};
    const bool wasEditing = ds->State() == dsEdit || ds->State() == dsInsert;
    const QRect cell = Grid->SelectedCoord();
    const QString first = FirstText(rule, Key);
    TOutInvoiceCellEdit edit(FRowsUnits.Rows);
    TOutInvoiceBatch* batch = FRowsUnits.Batch;
    int lastKey = 0;
    bool hadNoGoods = false;
    try {
        if (rule == TRule::Percent) {
            // The rounding rule of each column is remembered for this window class.
            InvoiceCellDialogs::TPercentAnswer answer;
            if (!InvoiceCellDialogs::AskPercent(this, Grid, QStringLiteral("TOutInvoiceForm"), field,
                                                [&first](TGetValForm& d) { d.EditValue->setText(first); }, answer))
                return true;
            lastKey = answer.LastKey;
            edit.ApplyPercent(field, answer.Value, answer.Mode, answer.Up);
        } else if (rule == TRule::Value || rule == TRule::PriceFirstWithNds || rule == TRule::PriceOutDnmr
                   || rule == TRule::IdCards) {
            TGetVal1Form dialog(this);
            dialog.SetCoord(Grid->viewport(), cell, true, true);
            // A card number is whole.
            if (rule == TRule::IdCards)
                dialog.SetDecimals(0);
            dialog.EditValue->setText(first);
            if (ShowModal(&dialog) != QDialog::Accepted)
                return true;
            lastKey = dialog.LastKey();
            if (rule == TRule::IdCards)
                batch->AddByCardNumber(dialog.EditValue->text());
            else
                edit.ApplyValue(field, dialog.Value());
        } else {
            TGetValStringForm dialog(this);
            dialog.SetCoord(Grid->viewport(), cell, true, true);
            TkmComboEdit* editor = dialog.Edit;
            dialog.DigitsOnly = rule == TRule::IdGoods;
            editor->setText(first);
            if (rule == TRule::Barcode) {
                dialog.SetButtonVisible(true);
                connect(editor, &TkmComboEdit::ButtonClick, this, [this, editor] { OnChangeBarCodebuttonClick(editor); });
            } else if (rule == TRule::IdGoods) {
                // OnChangeNNButtonClick: the goods book's choice into the editor.
                dialog.SetButtonVisible(true);
                connect(editor, &TkmComboEdit::ButtonClick, this, [this, editor] {
                    Tr7RefElementGoods goods(this);
                    if (goods.SelectDialog())
                        editor->setText(goods.ID().trimmed());
                });
            } else if (rule == TRule::Quantity) {
                dialog.SetButtonVisible(true);
            }
            if (ShowModal(&dialog) != QDialog::Accepted)
                return true;
            lastKey = dialog.LastKey();
            const QString text = editor->text();
            hadNoGoods = ds->FieldByName(QStringLiteral("ID_GOODS"))->IsNull();
            switch (rule) {
            case TRule::Barcode:
                if (ds->State() != dsEdit && ds->State() != dsInsert)
                    ds->Edit();
                ds->FieldByName(QStringLiteral("BarCode"))->SetValue(text);
                break;
            case TRule::CodeGoods:
                batch->SetCodeGoods(text);
                break;
            case TRule::Name:
                batch->SetNameLike(text);
                break;
            case TRule::IdGoods:
                batch->SetIDGoods(InInvoiceCellEdit::GoodsIdFromText(text));
                break;
            case TRule::Quantity:
                edit.ApplyQuantity(text);
                break;
            default:
                break;
            }
        }
        if (!wasEditing && (ds->State() == dsEdit || ds->State() == dsInsert) && rule != TRule::Quantity)
            ds->Post();
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
        return true;
    }
    if (!InvoiceCellDialogs::MoveAfterCell(ds, Grid, lastKey) && hadNoGoods && rule == TRule::Barcode
        && lastKey == Qt::Key_Return)
        NextField();
    return true;
}
