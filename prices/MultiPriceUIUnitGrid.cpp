// The multi-price grid: painting, the client filter and in-place search, the quantity editor,
// the current row's labels and pictures, and the commands on the typed orders.
#include "prices/MultiPriceUIUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/kmMath.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/IMultiPriceOrderTotal.h"
#include "prices/MultiPriceDialogs.h"
#include "prices/PreqTyped.h"
#include "prices/PricesUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <cmath>

namespace {

// Makes a string literal for a filter expression by doubling the apostrophes: O'Neil becomes
// 'O''Neil'. The copy is needed because replace changes the string in place.
QString quoted(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

// A missing field and a NULL both give an empty optional, so callers can tell "no value" from 0.
std::optional<int> optInt(const TField* f)
{
    return f && !f->IsNull() ? std::optional<int>(f->AsInteger()) : std::nullopt;
}

// Decides which typed characters feed the in-place search. Letters of any script pass, while
// control characters such as Enter or Escape do not.
bool isSearchChar(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral(" \"+,-=`").contains(c);
}

} // namespace

// ---- Painting -------------------------------------------------------------------------------

TColor TMultiPriceUIForm::TreeNodeColor(TVirtualStringTree* Tree, qint64 ID, bool Background) const
{
    // The nearest colour wins: the node's own, else its parent's, and so on up to the root. With
    // no tree, helper, node or coloured ancestor the result is clNone, which the painting code
    // takes as "leave as is".
    if (!Tree)
        return clNone;
    TTreeViewHelper* helper = TTreeViewHelper::GetHelper(Tree, false);
    TTreeNode* node = helper ? helper->FindNode(ID, false) : nullptr;
    for (; node; node = static_cast<TTreeNode*>(node->parent())) {
        const TColor c = Background ? node->Data.Color : node->Data.FontColor;
        if (!IsColorNone(c))
            return c;
    }
    return clNone;
}

void TMultiPriceUIForm::FillCellTreeColors(TMultiPriceCellRow& Row) const
{
    // Works on the current row of FMainDS. The price list is found by ID with one walk per colour,
    // the goods group by its code with a single walk for both.
    const qint64 priceList = FMainDS->FieldByName(QStringLiteral("ID_PRICES_HEADERS"))->AsLargeInt();
    Row.PriceListBG = TreeNodeColor(TreeOrg, priceList, true);
    Row.PriceListFont = TreeNodeColor(TreeOrg, priceList, false);
    if (TTreeNode* node = FTreeGoodsGroupsHelper
                              ? FTreeGoodsGroupsHelper->FindNode(0, 0, FMainDS->FieldByName(QStringLiteral("CODE_GROUP"))->AsString())
                              : nullptr) {
        // Background and font are inherited separately, and the walk ends once both are known. If
        // the node has only a background and its parent has both, the background comes from the
        // node and the font from the parent.
        for (; node && (IsColorNone(Row.GoodsGroupBG) || IsColorNone(Row.GoodsGroupFont));
             node = static_cast<TTreeNode*>(node->parent())) {
            if (IsColorNone(Row.GoodsGroupBG))
                Row.GoodsGroupBG = node->Data.Color;
            if (IsColorNone(Row.GoodsGroupFont))
                Row.GoodsGroupFont = node->Data.FontColor;
        }
    }
}

TMultiPriceCellRow TMultiPriceUIForm::CurrentCellRow() const
{
    // Gathers what the cell rules need from the row FMainDS stands on now, so the caller must have
    // placed it on the row being painted.
    TMultiPriceCellRow r;
    // FindField gives null for a field absent from the result. Those checked below may be absent;
    // the ones read directly, such as PRICE or ISMARKING, must be in the result set.
    const auto f = [this](const char* name) { return FMainDS->FindField(QString::fromLatin1(name)); };
    r.ID = f("ID")->AsLargeInt();
    r.Sum = FPreq->GetSumPreqFields(FMainDS);
    // A NULL balance leaves BalanceDbl at its initial value, so an unknown balance is not turned
    // into zero here.
    if (TField* b = f("BALANCE_DBL"); b && !b->IsNull())
        r.BalanceDbl = b->AsFloat();
    r.MinAmount = f("MIN_AMOUNT") ? f("MIN_AMOUNT")->AsInteger() : 0;
    r.PlaceCap = f("PLACE_CAP") ? f("PLACE_CAP")->AsInteger() : 0;
    // The days count only when SHELF_LIFE itself is filled; otherwise the days field is ignored,
    // whatever it holds.
    r.ShelfLifeDays = f("SHELF_LIFE") && !f("SHELF_LIFE")->IsNull() ? optInt(f("SHELF_LIFE_DAYS")) : std::nullopt;
    r.PriceNds = optInt(f("PRICE_NDS"));
    r.GoodsNds = optInt(f("GOODS_NDS"));
    r.Price = f("PRICE")->AsFloat();
    r.PriceDiscount = f("PRICE_DISCOUNT")->AsFloat();
    r.GoodsColorTag = f("GOODSCOLORTAG")->AsInteger();
    r.FormColorTag = f("FORMCOLORTAG")->AsInteger();
    r.ProducerColorTag = f("PRODUCERCOLORTAG")->AsInteger();
    r.MinPriceGroupNull = f("MIN_PRICE_GROUP")->IsNull();
    r.MinPriceGroupOtherNull = f("MIN_PRICE_GROUP_OTHER")->IsNull();
    r.IsMarking = f("ISMARKING")->AsInteger() != 0;
    FillCellTreeColors(r);
    return r;
}

void TMultiPriceUIForm::GetCellParams(TField* Field, TGridFont& AFont, TColor& Background, bool Highlight)
{
    // While controls are disabled the data set may be moving through rows for other work, so the
    // cell keeps the colours it came with.
    if (!Field || !FMainDS->Active() || FMainDS->ControlsDisabled())
        return;
    // A copy of Colors is completed with the state of the window's check boxes, so CellParams
    // needs no access to the form and the stored settings stay untouched.
    TMultiPriceColors k = Colors;
    k.FoundPriceID = FFoundPriceID;
    k.ShowShortLifeDays = CheckShowShortLifeDays->isChecked();
    k.HideDiscountPriceIfEqual = CheckHideDiscountPriceIfEqual->isChecked();
    k.HideNames = CheckHideNames->isChecked();
    k.OrgGroupChosen = FOrgGroupElement && FOrgGroupElement->IDInt() != 0;
    // rowAt(0) is the row at the top edge of the viewport, or -1 when there is none; in that case
    // the row counts as the first displayed.
    const int first = GridMain3->rowAt(0);
    const bool firstDisplayed = first < 0 || FMainDS->CurrentRow() == first;
    const TMultiPriceCell cell = MultiPriceCells::CellParams(Field->FieldName(), Highlight, firstDisplayed,
                                                             FMainDS->Filtered(), CurrentCellRow(), k);
    if (!IsColorNone(cell.Font))
        AFont.Color = cell.Font;
    if (!IsColorNone(cell.Background))
        Background = cell.Background;
    // Hidden text is drawn in the background's colour. This has to follow the background
    // assignment above, or the text would show against the new background.
    if (cell.TextHidden)
        AFont.Color = Background;
    // Registered rules run last and in list order, so they can override the colours set above, and
    // a later rule can override an earlier one.
    for (const QString& rule : cell.Rules)
        GridMain3->GetShowColumnProperty(rule, Field, AFont, Background);
}

void TMultiPriceUIForm::DrawColumnCell(QPainter& Canvas, const QRect& Rect, int DataCol)
{
    // Draws the separator as a line along the top edge of the cell. SeparatorColor makes the
    // choice; clNone means no line.
    if (!FMainDS->Active() || FMainDS->IsEmpty())
        return;
    // The field names are listed in grid order because DataCol is an index into that same order.
    QStringList columns;
    for (int i = 0; i < GridMain3->Columns().Count(); ++i)
        columns << GridMain3->Columns()[i]->FieldName();
    TMultiPriceColors k = Colors;
    k.CheckLineFormColor = CheckLineFormColor->isChecked();
    k.CheckLineProducerColor = CheckLineProducerColor->isChecked();
    const TColor line = MultiPriceCells::SeparatorColor(columns, DataCol, FMainDS->Filtered(), CurrentCellRow(), k);
    if (IsColorNone(line))
        return;
    // The painter is shared with the rest of the painting, so the pen is put back afterwards.
    Canvas.save();
    Canvas.setPen(TColorToQColor(line));
    Canvas.drawLine(Rect.topLeft(), Rect.topRight());
    Canvas.restore();
}

// ---- Filter and search ----------------------------------------------------------------------

void TMultiPriceUIForm::ApplyMultiPriceFilter()
{
    // Rebuilds the whole client filter from the separate FFilter members. Code that changes one of
    // them calls this afterwards, and the other conditions stay in force.
    if (!FMainDS->Active())
        return;
    QStringList parts;
    // Each condition is bracketed because it may contain "or". Without brackets, "a or b and c"
    // would let rows through on a alone.
    for (const QString& p : {FFilterName, FFilterMNN, FFilterCode})
        if (!p.isEmpty())
            parts << u'(' + p + u')';
    // A row passes when at least one chosen branch has a quantity: two branches give "(X >0 or Y
    // >0)", with X and Y their order fields.
    if (FFilterPreq) {
        QStringList preq;
        for (const qint64 b : FPreq->BranchesList)
            preq << TPreqTyped::GetPreqFieldName(b) + QStringLiteral(" >0");
        parts << u'(' + preq.join(QStringLiteral(" or ")) + u')';
    }
    // FFilterBadseries serves as a switch here; its text does not go into the expression.
    if (!FFilterBadseries.isEmpty())
        parts << QStringLiteral("(badseries is not null)");
    // The rows at hand are filtered at once, the rows still to come as they arrive.
    FMainDS->SetFilter(parts.join(QStringLiteral(" and ")));
    // With no conditions filtering is switched off altogether. Filtered() is also read by painting
    // and by the in-place search, so it must tell the truth here.
    FMainDS->SetFiltered(!parts.isEmpty());
    LabRecords->setText(QString::number(FMainDS->RecordCount()) + (FLoadingRest ? QStringLiteral("…") : QString()));
}

void TMultiPriceUIForm::SetServerSearch(bool Value)
{
    // Keeps the two buttons opposite to each other. ApplySearch looks at btnFilter1 alone to
    // choose between the server and the client search.
    btnFilter1->setChecked(Value);
    btnFilter2->setChecked(!Value);
}

void TMultiPriceUIForm::ApplySearch()
{
    // On the server path the query is reopened, and FFilterName is left as it was.
    if (btnFilter1->isChecked()) {
        OpenMultiPrice(true, false);
        return;
    }
    // Both sides are upper-cased, so case does not matter. Typing asp gives upper(name) like
    // '%ASP%' or the same on form; an empty box removes the condition.
    const QString t = EditSubText->text().toUpper();
    FFilterName = t.isEmpty() ? QString()
                              : QStringLiteral("upper(name) like ") + quoted(u'%' + t + u'%') + QStringLiteral(" or upper(form) like ")
                                    + quoted(u'%' + t + u'%');
    if (!FServerFilterUsed.isEmpty()) {
        // The rows were fetched with a server filter: all of them first.
        OpenMultiPrice(true, false);
        return;
    }
    ApplyMultiPriceFilter();
    FMainDS->First();
}

void TMultiPriceUIForm::SetGridInPlaceSearchText(const QString& Value)
{
    // All changes of the search buffer go through here, so the label always matches it. start() on
    // a running QTimer begins its interval again, so each keystroke postpones the timeout.
    FGridInPlaceSearchText = Value;
    lbl_BufferText->setText(Value);
    lbl_BufferText->setVisible(!Value.isEmpty());
    TimerHideLblBuffer->start();
}

void TMultiPriceUIForm::GridInPlaceSearch(const QString& Text)
{
    // The buffer grows by one upper-cased character per key: "A", then "AS". It is extended before
    // the checks below, so the label shows the typing even when there are no rows.
    SetGridInPlaceSearchText(FGridInPlaceSearchText + Text.toUpper());
    if (!FMainDS->Active() || FMainDS->IsEmpty())
        return;
    const QString t = FGridInPlaceSearchText;
    // If the current row already fits the longer text the cursor stays, so typing on does not jump
    // back to an earlier match.
    if (FMainDS->FieldByName(QStringLiteral("NAME"))->AsString().toUpper().startsWith(t))
        return;
    // The field objects are looked up once, since the search below may run over many rows; the row
    // scope decides which row they read.
    TField* name = FMainDS->FieldByName(QStringLiteral("NAME"));
    TField* tag = FMainDS->FieldByName(QStringLiteral("GOODSCOLORTAG"));
    const bool filtered = FMainDS->Filtered();
    // Rows still to come are fetched only while the text is not found among those at hand. The rows
    // are sorted by name: unfiltered, the nearest group start at or after the text.
    const int found = FMainDS->FindRow([&](int r) {
        const TDataSet::TRowScope scope(FMainDS, r);
        const QString n = name->AsString().toUpper();
        // With names ANALGIN and ASPIRIN and the text AP, the filtered search finds nothing, while
        // the unfiltered one stops at ASPIRIN, the first name not below AP. When filtered, a real
        // prefix match is required.
        return filtered ? n.startsWith(t) : tag->AsInteger() == 0 && n >= t;
    });
    // Without a match the cursor stays, but the buffer keeps the typed text until it is cleared.
    if (found >= 0)
        FMainDS->GotoRow(found);
}

bool TMultiPriceUIForm::GridKeyPress(QKeyEvent* Event)
{
    // True means the key has been dealt with. The order of the tests matters: a digit is also a
    // search character, so the quantity editor has to be tried before the search.
    const bool orderColumn = GridMain3->SelectedField()
                             && MultiPriceCells::IsOrderColumn(GridMain3->SelectedField()->FieldName());
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        // Outside an order column OldPREQField is left alone, so Enter reopens the editor on the
        // order column used last.
        if (orderColumn)
            OldPREQField = GridMain3->SelectedField()->FieldName();
        EditPreq(QString(), false);
        return true;
    }
    const QString text = Event->text();
    // A digit starts the editor only in an order column and with the second entry style chosen;
    // otherwise it falls through to the search.
    if (text.size() == 1 && text[0].isDigit() && CheckStyleChoicePREQ->currentIndex() == 1 && orderColumn) {
        OldPREQField = GridMain3->SelectedField()->FieldName();
        EditPreq(text, false);
        return true;
    }
    if (text.size() == 1 && isSearchChar(text[0])) {
        GridInPlaceSearch(text);
        return true;
    }
    return false;
}

bool TMultiPriceUIForm::GridKeyRelease(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Delete:
        // Delete stores a quantity of 0 for the branch of the selected column, and is not handled
        // in other columns.
        if (GridMain3->SelectedField() && MultiPriceCells::IsOrderColumn(GridMain3->SelectedField()->FieldName())
            && FMainDS->Active() && !FMainDS->IsEmpty()) {
            FPreq->AddPReqToCDS(TPreqTyped::GetID_BranchFromFieldName(GridMain3->SelectedField()->FieldName()), 0, false);
            return true;
        }
        return false;
    // Moving away or Escape ends the typed search. The result stays false, so these keys are not
    // reported as handled.
    case Qt::Key_Tab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        SetGridInPlaceSearchText(QString());
        return false;
    default:
        return false;
    }
}

bool TMultiPriceUIForm::GridKeyEvent(QEvent* Event)
{
    // The casts rely on the event type checked just before; other events are reported as not
    // handled.
    if (Event->type() == QEvent::KeyPress)
        return GridKeyPress(static_cast<QKeyEvent*>(Event));
    if (Event->type() == QEvent::KeyRelease)
        return GridKeyRelease(static_cast<QKeyEvent*>(Event));
    return false;
}

void TMultiPriceUIForm::EditPreq(const QString& Key, bool ReplaceText)
{
    // Picks the order column, asks for a quantity, stores it for the current row and may move to a
    // neighbouring row. Key carries the digit that opened the editor, or is empty for Enter.
    if (!FMainDS->Active() || FMainDS->IsEmpty())
        return;
    // The remembered column may be gone after a change of branches. The first branch with a field
    // in the result is taken instead, and with none there is nothing to edit.
    if (OldPREQField.isEmpty() || !FMainDS->FindField(OldPREQField)) {
        OldPREQField.clear();
        for (const qint64 b : FPreq->BranchesList)
            if (FMainDS->FindField(TPreqTyped::GetPreqFieldName(b))) {
                OldPREQField = TPreqTyped::GetPreqFieldName(b);
                break;
            }
        if (OldPREQField.isEmpty())
            return;
    }
    // The field can exist without a grid column. The index then stays -1 and the dialog opens
    // without being placed over a cell; the quantity is still stored.
    int column = -1;
    for (int i = 0; i < GridMain3->Columns().Count(); ++i)
        if (GridMain3->Columns()[i]->FieldName().compare(OldPREQField, Qt::CaseInsensitive) == 0)
            column = i;
    if (column >= 0)
        GridMain3->SetSelectedIndex(column);
    TGetVal1Form dialog(this);
    dialog.SetDecimals(0);
    const qint64 current = FMainDS->FieldByName(OldPREQField)->AsLargeInt();
    if (!Key.isEmpty()) {
        // The typed digit stays, the caret after it.
        dialog.EditValue->setText(QString::number(Key.toInt()));
        dialog.seltext = false;
    } else {
        dialog.SetValue(double(current));
        dialog.seltext = !ReplaceText;
    }
    // visualRect is in viewport coordinates, which is why the viewport is passed as the reference
    // widget.
    if (column >= 0)
        dialog.SetCoord(GridMain3->viewport(),
                        GridMain3->visualRect(GridMain3->model()->index(FMainDS->CurrentRow(), column)), true, false);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // The dialog returns a double. If it cannot become a 64-bit integer, the user is told and the
    // old quantity stays.
    const std::optional<qint64> quantity = CheckedRound<qint64>(dialog.Value());
    if (!quantity) {
        CreateHintW(QStringLiteral("Количество вне допустимого диапазона: ") + QString::number(dialog.Value(), 'g', 17));
        return;
    }
    FPreq->AddPReqToCDS(TPreqTyped::GetID_BranchFromFieldName(OldPREQField), *quantity, false);
    // The move must follow the store, because AddPReqToCDS is given a branch but no row. Closing
    // with Down or Up lets quantities be entered row after row.
    if (dialog.LastKey() == Qt::Key_Down)
        FMainDS->Next();
    else if (dialog.LastKey() == Qt::Key_Up)
        FMainDS->Prior();
    GridMain3->viewport()->update();
}

// ---- Current row -----------------------------------------------------------------------------

void TMultiPriceUIForm::MainDSAfterScroll()
{
    // Code that walks the rows disables the controls, so the labels and pictures are not reloaded
    // for each step.
    if (FMainDS->ControlsDisabled() || !FMainDS->Active())
        return;
    // A lone "~" is treated as an empty name.
    const auto text = [this](const char* f) {
        const QString t = FMainDS->FieldByName(QString::fromLatin1(f))->AsString().trimmed();
        return t == QLatin1String("~") ? QString() : t;
    };
    const QString mnn = text("MNN"), rp = text("MNN_RP"), p = text("MNN_P");
    // Repeated names are dropped regardless of case: "A", "a" and "B" show as "A | B".
    // ActionFilterMNNExecute splits this label at the bar, so the separator must stay the same in
    // both places.
    QStringList parts;
    if (!mnn.isEmpty())
        parts << mnn;
    if (!rp.isEmpty() && rp.compare(mnn, Qt::CaseInsensitive) != 0)
        parts << rp;
    if (!p.isEmpty() && p.compare(mnn, Qt::CaseInsensitive) != 0 && p.compare(rp, Qt::CaseInsensitive) != 0)
        parts << p;
    LabMNN->setText(parts.join(QStringLiteral(" | ")));
    TField* reg = FMainDS->FieldByName(QStringLiteral("PRICE_REGISTRY_REF"));
    // A missing and a zero registry price both show as a blank instead of 0.00.
    LabREgistryPrice->setText(reg->IsNull() || reg->AsFloat() == 0 ? QStringLiteral(" ")
                                                                    : QLocale().toString(reg->AsFloat(), 'f', 2));
    LabBadSeries->setText(FMainDS->FieldByName(QStringLiteral("BADSERIES"))->AsString());
    // With the picture panel closed to zero width, the image query on every scroll is spared.
    if (PanelRight->width() > 0)
        LoadImages();
}

void TMultiPriceUIForm::LoadImages()
{
    // Reads the pictures first and changes the labels afterwards. If the query fails, the hint
    // appears and the previous pictures stay.
    try {
        const qint64 goods = FMainDS->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        QList<QImage> images;
        QStringList errors;
        if (goods && DM) {
            TFbTransaction tr(DM->FibDB());
            tr.setParams(false, true, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            // The main picture sorts first, and the first row goes to DBImage; the others go to
            // the extra labels in the same order.
            q.setSQL(QStringLiteral("select image, filename, packed_type from goods_images where id_goods = :id_goods "
                                    "order by is_main desc,id desc"));
            q.setParam(0, goods);
            for (q.execute(); !q.eof(); q.next()) {
                QByteArray bytes = q.value(0).toByteArray();
                // Type 2 is unpacked with qUncompress, which expects Qt's length prefix before the
                // zlib data. Type 1 skips the file suffix and lets Qt detect the format from the
                // bytes.
                const int packed = q.value(2).toInt();
                if (packed == 2)
                    bytes = qUncompress(bytes);
                QImage image;
                // For the other types the suffix is tried as the format first; if that fails, a
                // second attempt goes by content, so a wrong extension does not matter.
                if (packed == 1 || !image.loadFromData(bytes, QFileInfo(q.value(1).toString()).suffix().toLatin1()))
                    if (!image.loadFromData(bytes))
                        errors << QStringLiteral("Фото не загружено! Ошибка: неизвестный формат");
                // A picture that failed to load is added as a null image, which keeps its place
                // and makes show print the message there.
                images << image;
            }
            q.close();
            scope.commit();
        }
        // Labels are kept between rows and only their number is adjusted: three pictures need two
        // extra labels besides DBImage.
        while (FImagePanels.size() < images.size() - 1) {
            auto* label = new QLabel(PanelRight);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(DBImage->frameShape());
            label->setFrameShadow(DBImage->frameShadow());
            // Inserting at count - 1 keeps the layout's last item last.
            ImagesLayout->insertWidget(ImagesLayout->count() - 1, label);
            FImagePanels << label;
        }
        // With no pictures size() - 1 is -1; without the lower bound of 0 the loop would go on
        // taking from an empty list.
        while (FImagePanels.size() > std::max<qsizetype>(0, images.size() - 1))
            delete FImagePanels.takeLast();
        // A panel 200 wide gives squares of 196; a panel 10 wide would give 6, so 16 is used.
        const int side = std::max(16, PanelRight->width() - 4);
        const auto show = [side](QLabel* l, const QImage& img) {
            l->setFixedSize(side, side);
            if (img.isNull())
                l->setText(QStringLiteral("Фото не загружено! Ошибка: неизвестный формат"));
            else
                l->setPixmap(QPixmap::fromImage(img.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        };
        if (images.isEmpty()) {
            DBImage->setPixmap(QPixmap());
            DBImage->setText(QStringLiteral("Нет фото"));
        } else {
            show(DBImage, images[0]);
            for (int i = 1; i < images.size(); ++i)
                show(FImagePanels[i - 1], images[i]);
        }
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Ошибка при загрузке картинок в сводном прайс-листе"));
    }
}

// ---- Commands --------------------------------------------------------------------------------

void TMultiPriceUIForm::ActionFilterPreqExecute(bool Checked)
{
    FFilterPreq = Checked;
    ApplyMultiPriceFilter();
}

void TMultiPriceUIForm::ActionFilterMNNExecute(bool Checked)
{
    // Clearing first means that unchecking, or finding no name, drops the earlier condition when
    // the filter is rebuilt at the end.
    FFilterMNN.clear();
    if (Checked) {
        QStringList parts;
        // The names come from the label, that is from the row current at this moment; scrolling
        // later does not change the filter.
        for (const QString& part : LabMNN->text().split(u'|').mid(0, 3)) {
            const QString v = part.trimmed().toUpper().replace(u'\'', u' ');
            if (v.isEmpty())
                continue;
            // Each name is compared with all three columns, since rows may hold it in a different
            // one. The alternatives are joined by "or" alone, so they need no inner brackets.
            parts << QStringLiteral("mnn_upper=") + quoted(v) + QStringLiteral(" or mnn_rp_upper=") + quoted(v)
                         + QStringLiteral(" or mnn_p_upper=") + quoted(v);
        }
        if (parts.isEmpty()) {
            ActionFilterMNN->setChecked(false);
            CreateHintW(QStringLiteral("Нельзя отфильтровать по пустому МНН"));
        } else {
            FFilterMNN = u'(' + parts.join(QStringLiteral(" or ")) + u')';
        }
    }
    ApplyMultiPriceFilter();
}

void TMultiPriceUIForm::ActionBranchesExecute()
{
    // A copy is edited, so cancelling the dialog leaves the branches in use as they were.
    QList<qint64> list = FPreq->BranchesList;
    if (!SelectBranches(list, this))
        return;
    SetBranchesList(list);
    OpenMultiPrice(true, false);
}

void TMultiPriceUIForm::ActionAdvSearchExecute()
{
    TMultiPriceSearchForm* form = GetMultiPriceSearchForm(this);
    form->show();
    form->raise();
    form->EditText->setFocus();
}

namespace {

// The totals dialog by class name, given the last totals and the typed orders.
TForm* totalsDialog(QWidget* Owner, TClientDataSet* Previous, TPreqTyped* Preq, IMultiPriceOrderTotal*& Totals)
{
    // The dialog is created by its registered name and used through the interface, so its class is
    // not needed here. If either is lacking the dialog is deleted and null returned; otherwise the
    // caller owns it.
    Totals = nullptr;
    TForm* dialog = CreateRegisteredForm(QStringLiteral("TMultiPriceOrderTotalForm"), Owner);
    Totals = qobject_cast<IMultiPriceOrderTotal*>(dialog);
    if (!dialog || !Totals) {
        delete dialog;
        return nullptr;
    }
    // The previous totals are handed over before CalcTotals runs. On first use the data set is not
    // yet open, and null is passed.
    Totals->SetPreviousTotals(Previous->Active() ? Previous : nullptr);
    Totals->CalcTotals(Preq->cdsMultiPricePreq(), Preq->BranchesList);
    return dialog;
}

} // namespace

void TMultiPriceUIForm::ActionShowSummaryExecute()
{
    IMultiPriceOrderTotal* totals = nullptr;
    // SummCDS is found by object name and shared with ActionMakePreqsExecute. As a child of the
    // window it outlives the dialogs and carries the totals from one to the next.
    auto* previous = findChild<TClientDataSet*>(QStringLiteral("SummCDS"));
    if (!previous) {
        previous = new TClientDataSet(this);
        previous->setObjectName(QStringLiteral("SummCDS"));
    }
    std::unique_ptr<TForm> dialog(totalsDialog(this, previous, FPreq, totals));
    if (!dialog)
        return;
    totals->ShowModalTotals();
    // The totals belong to the dialog, which is deleted at the end of this method, so their data
    // is taken over before that, whatever way the dialog was closed.
    previous->SetData(totals->Totals()->Data());
    previous->Open();
}

void TMultiPriceUIForm::ActionMakePreqsExecute()
{
    IMultiPriceOrderTotal* totals = nullptr;
    auto* summ = findChild<TClientDataSet*>(QStringLiteral("SummCDS"));
    if (!summ) {
        summ = new TClientDataSet(this);
        summ->setObjectName(QStringLiteral("SummCDS"));
    }
    std::unique_ptr<TForm> dialog(totalsDialog(this, summ, FPreq, totals));
    if (!dialog)
        return;
    const int result = totals->ShowModalTotals();
    // Stored before the result is checked, so what was entered is offered again after a cancel.
    summ->SetData(totals->Totals()->Data());
    summ->Open();
    if (result != QDialog::Accepted)
        return;
    try {
        // Sending receives what MakePreqs returned and is skipped when that throws. An error in
        // sending reaches the same hint, with MakePreqs already finished.
        const auto written = FPreq->MakePreqs(summ);
        GridMain3->viewport()->update();
        FPreq->SendAfterMake(written);
    } catch (const Exception& e) {
        CreateHintE(e.message(), QStringLiteral("Оформление заявок"));
    }
}

// ---- Rejected series -------------------------------------------------------------------------

int TMultiPriceUIForm::ScanBadSeries()
{
    // Checks the rows against the rejected series and returns the number of rows with a match, not
    // of letters. Stopping early still commits, refreshes and reports what was found so far.
    if (!FMainDS->Active() || !DM)
        return 0;
    // The loop below tests this flag too, so code run while messages are processed can end the
    // scan by clearing it.
    const TScopedValue running(Infunction, true);
    int found = 0;
    // Every row of the result is scanned, those still being fetched too.
    FMainDS->FetchAll();
    TFbTransaction tr(DM->FibDB());
    tr.setParams(false, true, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,null)"));
    TField* seria = FMainDS->FieldByName(QStringLiteral("SERIA"));
    // Counted after FetchAll, so that the progress range and the loop cover the rows fetched last.
    const int rows = FMainDS->RowCount();
    TMyWait wait(QStringLiteral("Идет сканирование на забракованные серии"), this, nullptr, true);
    wait.SetProgressBarMax(rows);
    wait.ShowProgress();
    for (int r = 0; r < rows && Infunction; ++r) {
        QString text;
        bool any = false;
        // The lambda lets a row without a series be skipped by return, and ends the row scope
        // before messages are processed, so painting does not run with the data set on the scanned
        // row.
        [&] {
            const TDataSet::TRowScope row(FMainDS, r);
            if (seria->AsString().trimmed().isEmpty())
                return;
            const qint64 id = FMainDS->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            text = FBadSeries.value(id);
            q.setParam(0, FMainDS->FieldByName(QStringLiteral("ID_GOODS"))->Value());
            q.setParam(1, FMainDS->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value());
            q.setParam(2, seria->Value());
            q.setParam(3, FMainDS->FieldByName(QStringLiteral("NAME"))->Value());
            q.setParam(4, FMainDS->FieldByName(QStringLiteral("BARCODE"))->Value());
            for (q.execute(); !q.eof(); q.next()) {
                // The procedure may also return rows that are no rejection; a 0 or NULL in this
                // column skips them.
                if (q.value(QStringLiteral("RESULT_ISBADSERIA")).toInt() == 0)
                    continue;
                const QStringList parts = {q.value(QStringLiteral("RESULT_NAME_LETTER")).toString(),
                                           q.value(QStringLiteral("RESULT_DATE_DOC_LETTER")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                                           q.value(QStringLiteral("RESULT_SERIA")).toString(),
                                           q.value(QStringLiteral("RESULT_NAME")).toString(),
                                           q.value(QStringLiteral("RESULT_TYPENAME")).toString()};
                // One match reads "letter / date / series / name / type"; several for the same row
                // are joined with "; ".
                text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + parts.join(QStringLiteral(" / "));
                any = true;
            }
            q.close();
            if (any) {
                FBadSeries.insert(id, text);
                wait.SetAdvancedText(QStringLiteral("Найдено: %1").arg(++found));
            }
        }();
        // The count shows at once; the stop button is looked at with it and every 64 rows.
        if (any || r % 64 == 0) {
            // r counts from 0, so the bar shows r + 1. On rows without a match this happens at r =
            // 0, 64, 128 and so on, which keeps the cost of message processing low.
            wait.SetProgressBarPos(r + 1);
            ApplicationProcessMessages();
            if (wait.CheckStop())
                break;
        }
    }
    scope.commit();
    FMainDS->Refresh();
    if (found == 0) {
        CreateHintI(QStringLiteral("Сканирование завершено, забракованных позиций не выявлено"));
    } else {
        CreateHintW(QStringLiteral("Сканирование завершено, найдено %1 позиций").arg(found), QStringLiteral("Забраковка"), 360);
        if (AskConfirm(QStringLiteral("Отфильтровать найденные позиции?")) == 1)
            SetFilterBadSeries(true);
    }
    return found;
}

void TMultiPriceUIForm::SetFilterBadSeries(bool Value)
{
    // The value only has to be non-empty to switch the condition on. The menu item may not exist
    // and is otherwise kept in step, also when the scan sets the filter itself.
    FFilterBadseries = Value ? QStringLiteral("1") : QString();
    if (NFilterBadSeries)
        NFilterBadSeries->setChecked(Value);
    ApplyMultiPriceFilter();
}

void TMultiPriceUIForm::GoToPricesForm()
{
    TPricesForm* prices = nullptr;
    // Takes the first such window in Qt's list, so with several open the choice is not defined.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<TPricesForm*>(w)) {
            prices = p;
            break;
        }
    if (!prices) {
        CreateHintW(QStringLiteral("Не найдено ни одного открытого окна \"Прайс-листы\"\rОткройте данную форму."));
        return;
    }
    TDataSet* rows = prices->GridDetail1->DataSet();
    if (!rows || !rows->Active()) {
        CreateHintW(QStringLiteral("Данные в окне \"Прайс-листы\" не открыты\rОткройте данные в указанном окне"));
        return;
    }
    // The row is looked up by ID among the rows that window has loaded. It is brought to the front
    // only after a find; in each failing case the user stays here and gets a hint.
    if (!FMainDS->Active() || !prices->FindRecDetail(FMainDS->FieldByName(QStringLiteral("ID"))->AsLargeInt())) {
        CreateHintW(QStringLiteral("Не найдена данная строка в наборе данных окна \"Прайс-листы\"\rИзмените фильтры в указанном окне"));
        return;
    }
    prices->show();
    prices->raise();
}
