// The ellipsis-button actions of the incoming rows' grid and of its in-place editors.
#include "invoices_in/InInvoiceRowsView.h"

#include "invoices_in/BarCodeDialogUnit.h"
#include "invoices_in/GetAdvPricesInUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/kmCalendarUnit.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"

#include <QAction>
#include <QToolButton>

namespace {

// Puts a single button over the selected grid cell and turns its click into the action of that
// cell's column. PlaceEllipsis creates the button, shows or hides it and connects it to
// GridEditButtonClick, which picks the action by the upper-cased field name, so the names in both
// column lists must be upper case too. Handlers that take an editor write only into its text;
// otherwise the value goes into the current row, which editRow puts into edit state once the
// dialog has been accepted. FollowRowInOtherWindows works the other way round and hands the
// current row to windows that already exist.
bool isDateColumn(const QString& Field)
{
    static const QStringList dates{QStringLiteral("SHELF_LIFE"), QStringLiteral("SHELF_LIFE_CERTIFICATE"),
                                   QStringLiteral("DATE_CERTIFICATE"), QStringLiteral("DATE_ANALIZE"),
                                   QStringLiteral("DATE_PASSPORT"), QStringLiteral("DATE_PRODUCER_OUT")};
    return dates.contains(Field);
}

// Columns whose cell carries the ellipsis button.
bool hasEllipsis(const QString& Field)
{
    static const QStringList columns{QStringLiteral("CODE_GOODS"), QStringLiteral("NAME"), QStringLiteral("SERIA"),
                                     QStringLiteral("NAME_PRODUCERS"), QStringLiteral("NAME_CERTIFIERS"),
                                     QStringLiteral("NAME_CERTIFIERS_ANALIZE"), QStringLiteral("BARCODE"),
                                     QStringLiteral("ADVPRICESIN"), QStringLiteral("ID_GOODS"),
                                     QStringLiteral("MARKS_COUNT"), QStringLiteral("ISMARKING")};
    return columns.contains(Field) || isDateColumn(Field);
}

// A row already being edited or inserted keeps its state, so values typed earlier stay part of the
// same pending change.
void editRow(TClientDataSet* ds)
{
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
}

} // namespace

void TInInvoiceRowsView::PlaceEllipsis()
{
    if (!FGrid)
        return;
    // Made once, on the first call that has a grid. As a child of the viewport it is positioned in
    // viewport coordinates, and without a focus policy a click leaves the keyboard focus where it
    // was.
    if (!EllipsisButton) {
        EllipsisButton = new QToolButton(FGrid->viewport());
        EllipsisButton->setObjectName(QStringLiteral("EllipsisButton"));
        EllipsisButton->setText(QStringLiteral("…"));
        EllipsisButton->setFocusPolicy(Qt::NoFocus);
        EllipsisButton->hide();
        connect(EllipsisButton, &QToolButton::clicked, this, [this] { GridEditButtonClick(); });
    }
    TClientDataSet* ds = FData->TaThis();
    const QRect cell = FGrid->SelectedCoord();
    const bool shown = !FGrid->ReadOnly() && ds->Active() && !ds->IsEmpty() && cell.isValid()
        && hasEllipsis(CurrentField().toUpper());
    if (shown) {
        const int w = qMin(cell.height(), cell.width());
        // The button is a square at the right edge, or the whole width of a cell narrower than it
        // is high. QRect::right() is left + width - 1, hence the + 1: a cell at x 100, 80 wide and
        // 20 high, has right 179, so the button starts at 160 and covers 160 to 179.
        const QRect place(cell.right() - w + 1, cell.top(), w, cell.height());
        if (EllipsisButton->geometry() != place)
            EllipsisButton->setGeometry(place);
    }
    if (EllipsisButton->isVisible() != shown)
        EllipsisButton->setVisible(shown);
}

void TInInvoiceRowsView::GridEditButtonClick()
{
    TClientDataSet* ds = FData->TaThis();
    if (!FGrid || FGrid->ReadOnly() || !ds->Active())
        return;
    const QString field = CurrentField();
    const QString f = field.toUpper();
    // Actions are found by object name. A missing or disabled one is skipped silently, so the
    // button obeys the same enabling as the action itself.
    auto trigger = [this](const char* Name) {
        if (QAction* a = FForm->findChild<QAction*>(QLatin1String(Name)); a && a->isEnabled())
            a->trigger();
    };
    // An exception from any branch ends as a hint, after which the grid is still repainted; only
    // the early returns inside the block skip the repaint.
    try {
        if (f == u"MARKS_COUNT" || f == u"ISMARKING") {
            trigger("ActionMarks");
        } else if (f == u"NAME_PRODUCERS") {
            ChooseProducer(QString(), QString());
        } else if (f == u"NAME_CERTIFIERS" || f == u"NAME_CERTIFIERS_ANALIZE") {
            ChooseCertifier(QString(), f == u"NAME_CERTIFIERS_ANALIZE");
        } else if (f == u"NAME") {
            trigger("ActionSpTovar");
        } else if (f == u"SERIA") {
            if (FControls.BtnBadSeries && FControls.BtnBadSeries->isEnabled())
                FControls.BtnBadSeries->click();
        } else if (ds->IsEmpty()) {
            // The branches above may run with no rows at all; those below read the current row, so
            // an empty table stops here.
            return;
        } else if (f == u"BARCODE") {
            OnChangeBarCodebuttonClick(nullptr);
        } else if (f == u"ADVPRICESIN") {
            EditAdvPricesIn();
        } else if (f == u"ID_GOODS") {
            FindGoodsCode();
        } else if (isDateColumn(f)) {
            TField* target = ds->FieldByName(field);
            // An empty date opens the calendar on today. Cancelling returns before editRow, so the
            // row is not put into edit state for nothing; accepting an invalid date clears the
            // field.
            QDate date = target->IsNull() ? QDate::currentDate() : target->AsDateTime().date();
            if (!ShowCalendarDialog(date))
                return;
            editRow(ds);
            if (date.isValid())
                target->SetAsDateTime(QDateTime(date, QTime()));
            else
                target->Clear();
        }
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
    }
    FGrid->viewport()->update();
}

// With an editor the code travels from its text and back into it, and the dataset is neither
// checked nor changed, so this works without rows. With nullptr the BARCODE of the current row is
// used, and the row stays in edit state, not posted.
void TInInvoiceRowsView::OnChangeBarCodebuttonClick(TkmComboEdit* Editor)
{
    TClientDataSet* ds = FData->TaThis();
    if (!Editor && (!ds->Active() || ds->IsEmpty()))
        return;
    TBarCodeDialogForm dialog(FForm);
    const QString code = Editor ? Editor->text() : ds->FieldByName(QStringLiteral("BARCODE"))->AsString();
    if (dialog.ShowModalWith(code) != QDialog::Accepted)
        return;
    if (Editor) {
        Editor->setText(dialog.Code());
        return;
    }
    editRow(ds);
    ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(dialog.Code());
}

// The chosen id goes into the editor's text only; the dataset is not touched here.
void TInInvoiceRowsView::OnChangeNNButtonClick(TkmComboEdit* Editor)
{
    Tr7RefElementGoods goods(FForm);
    if (goods.SelectDialog() && Editor)
        Editor->setText(goods.ID().trimmed());
}

// The prices pass through the dialog as one string, the form in which the field holds them. The
// row is left unposted after the change.
void TInInvoiceRowsView::EditAdvPricesIn()
{
    TClientDataSet* ds = FData->TaThis();
    TField* field = ds->FieldByName(QStringLiteral("AdvPricesIn"));
    TGetAdvPricesInForm dialog(FForm);
    dialog.SetPrices(field->AsString());
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    editRow(ds);
    field->SetValue(dialog.Prices());
}

// The search window is called by method name, so Qt matches the name and argument types only at
// run time: a change to that method's signature still compiles here but the call then fails.
void TInInvoiceRowsView::FollowRowInOtherWindows()
{
    TClientDataSet* ds = FData->TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    // The rejected-series search is reached by its class name: refreshed, never opened here.
    if (TForm* search = FindFormByClassName(QStringLiteral("TSearchInBadSeriesForm")))
        QMetaObject::invokeMethod(search, "ShowSearchInBadSeries", Q_ARG(bool, false), Q_ARG(bool, false),
                                  Q_ARG(QString, ds->FieldByName(QStringLiteral("SERIA"))->AsString()),
                                  Q_ARG(qint64, goods),
                                  Q_ARG(qint64, ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt()));
    TGetNNKartForm* picker = ExistingGetNNKartForm();
    // While the picker is the active window it is left alone, so its search does not change under
    // the user working in it.
    if (!picker || picker->isActiveWindow())
        return;
    picker->thID_STORAGE = FForm->GetIDStorage();
    if (picker->CodeType() == TCodeTypeEnum::ctBarcode)
        picker->SetBarcode(ds->FieldByName(QStringLiteral("BARCODE"))->AsString());
    else
        picker->SetID_GOODS(goods);
}

void TInInvoiceRowsView::FindGoodsCode()
{
    TClientDataSet* ds = FData->TaThis();
    // Remembered before anything can start an edit, so that the end of the method can tell its own
    // edit from one the user had already begun.
    const bool wasEditing = ds->State() == dsEdit || ds->State() == dsInsert;
    // The finder keeps a pointer to reg, so reg must be declared first: locals are destroyed in
    // reverse order and it outlives the form.
    TR7Register reg(FForm);
    reg.RegisterType = gtGoods;
    reg.CanMiss = false;
    reg.NameValue = ds->FieldByName(QStringLiteral("NAME"))->AsString();
    reg.PlaceCapValue = ds->FieldByName(QStringLiteral("PLACE_CAP"))->AsString();
    reg.PriceValue = ds->FieldByName(QStringLiteral("PRICE"))->AsString();
    TFindCodeForm finder(&reg);
    finder.SetFields();
    finder.Find();
    FGrid->setFocus();
    if (ShowModal(&finder) != 1)
        return;
    // A stored row keeps its id: without it the save would insert a second row and leave this one.
    // The row takes the goods' name, unit and VAT as a row entered by the goods id does.
    bool ok = false;
    // Empty or non-numeric text leaves ok false and is handled like an id of 0: the row's goods id
    // is set to 0. Text such as " 125 " is trimmed and gives goods 125.
    const qint64 goods = finder.FID.trimmed().toLongLong(&ok);
    if (ok && goods != 0) {
        FData->Rows()->GoodsEntry->SetGoodsOfRow(goods);
    } else {
        editRow(ds);
        ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(0);
    }
    // Posts only an edit begun here; a row the user was already editing stays open. The state is
    // read again because the goods entry may have left the row in either state.
    if (!wasEditing && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Post();
}
