/*
 * Shows the goods groups of one category with their mark-up rows below and starts the batch runs
 * on them. The category box feeds the book's element, SetFilterMacros turns the element's category
 * into a query condition, and the search timer brings a change into an open list. FormCreate has
 * to run first, since it makes the box and the actions and replaces some handlers of the base
 * form. The batch actions collect values from the focused rows, hand them to the operations with a
 * wait window as progress, and report exceptions as hints.
 */
#include "refbooks/r7RefGoodsGroupsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/r7EditGoodsAttrUnit.h"
#include "refbooks/r7RefGoodsGroupsOps.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A missing column and a null value both come back as null, so callers can read columns that the
// query may not contain.
QVariant GoodsGroupsField(TDataSet* Table, const char* Name)
{
    TField* f = Table->FindField(QString::fromLatin1(Name));
    return !f || f->IsNull() ? VarNull() : f->AsVariant();
}

} // namespace

tR7RefGoodsGroupsForm::tR7RefGoodsGroupsForm(QObject* Owner) : Tr7RefForm(Owner)
{
    SetCaption(QStringLiteral("Справочник групп товаров"));
}

tR7RefGoodsGroupsForm::~tR7RefGoodsGroupsForm()
{
    // Inside the destructor metaObject() yields this class itself, so the section name is the one
    // FormCreate used for a form of this class.
    const QString section = QString::fromLatin1(metaObject()->className());
    // An exception leaving a destructor would end the program, so a failed save is only logged.
    try {
        if (GridDetail)
            AppIniFile().WriteInteger(section, QStringLiteral("splitter"), GridDetail->height());
        // A chooser takes its category from the element that opened it; saving that would replace
        // the user's own choice for the ordinary window.
        if (EditGoodsGroupsCat && !ChooserOfGroups())
            AppIniFile().WriteInt64(section, QStringLiteral("EditGoodsGroupsCat"), CurrentCat());
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefGoodsGroupsForm: the view was not saved:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefGoodsGroupsForm::GetElementClass()
{
    return &Tr7RefElementGoodsGroups::staticMetaObject;
}

// True only for a dialog opened by a goods-groups element. The static_cast in FormCreate relies on
// this check.
bool tR7RefGoodsGroupsForm::ChooserOfGroups() const
{
    return IsDialog() && qobject_cast<Tr7RefElementGoodsGroups*>(OwnerElement());
}

void tR7RefGoodsGroupsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    const QString section = QString::fromLatin1(metaObject()->className());
    try {
        auto* row = new QHBoxLayout;
        EditGoodsGroupsCat = new QComboBox(this);
        EditGoodsGroupsCat->setObjectName(QStringLiteral("EditGoodsGroupsCat"));
        EditGoodsGroupsCat->setMinimumWidth(260);
        row->addWidget(new QLabel(QStringLiteral("Категория:"), this));
        row->addWidget(EditGoodsGroupsCat);
        row->addStretch();
        if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
            main->insertLayout(1, row);
        // The item data carries the category id, and 0 marks the code groups. This item comes
        // first, so index 0 is also the fallback when a category is not found.
        EditGoodsGroupsCat->addItem(QStringLiteral("Группы на символьных кодах"), qint64(0));
        TFbTransaction tr(DM->FibDB());
        tr.setParams(false, false, true);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select id,name  from goods_groups_cat order by name"));
        q.execute();
        while (!q.eof()) {
            EditGoodsGroupsCat->addItem(q.value(1).toString(), q.value(0).toLongLong());
            q.next();
        }
        scope.commit();
        const qint64 chosen = ChooserOfGroups()
                                  ? static_cast<Tr7RefElementGoodsGroups*>(OwnerElement())->IDGoodsGroupsCat()
                                  : AppIniFile().ReadInt64(section, QStringLiteral("EditGoodsGroupsCat"), 0);
        // findData gives -1 for a category that no longer exists, which qMax turns into the code
        // groups. The choice is made before the signal is connected, so the handler runs just
        // once, by the call below.
        EditGoodsGroupsCat->setCurrentIndex(qMax(0, EditGoodsGroupsCat->findData(chosen)));
        connect(EditGoodsGroupsCat, &QComboBox::currentIndexChanged, this, [this] { EditGoodsGroupsCatChange(); });
        EditGoodsGroupsCatChange();

        // The lower pane gets the saved height, at least 20. With a splitter of 600 and a saved
        // 150 the panes get 450 and 150; while the splitter is still only 100 high, both get 150.
        const int height = std::max(20, AppIniFile().ReadInteger(section, QStringLiteral("splitter"), 150));
        Splitter->setSizes({std::max(height, Splitter->height() - height), height});

        ActionAttribs = ToolBar1->addAction(QStringLiteral("Атрибуты"));
        ActionAttribs->setObjectName(QStringLiteral("ActionAttribs"));
        ActionAttribs->setToolTip(QStringLiteral("Редактировать атрибуты товаров в этой группе"));
        ActionDuplicate = ToolBar1->addAction(QStringLiteral("Дублировать"));
        ActionDuplicate->setObjectName(QStringLiteral("ActionDuplicate"));
        ActionDuplicate->setToolTip(QStringLiteral("Продублировать настройки в других складах"));
        ActionCorrectRates = ToolBar1->addAction(QStringLiteral("Корр.ставки"));
        ActionCorrectRates->setObjectName(QStringLiteral("ActionCorrectRates"));
        ActionCorrectRates->setToolTip(QStringLiteral("Скорректировать в справочнике товаров макс. % наценки и НДС"));
        connect(ActionAttribs, &QAction::triggered, this, [this] { ActionAttribsExecute(); });
        connect(ActionDuplicate, &QAction::triggered, this, [this] { ActionDuplicateExecute(); });
        connect(ActionCorrectRates, &QAction::triggered, this, [this] { ActionCorrectRatesExecute(); });
        // The base form's own connections are removed first; otherwise one click would run both
        // its handler and the one that takes the detail grid into account.
        for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, [this, action] { DetailAwareAction(action); });
        }
        // Refresh is redirected in the same way, so that the selected mark-up row survives the
        // reopening.
        disconnect(ActionRefresh, &QAction::triggered, this, nullptr);
        connect(ActionRefresh, &QAction::triggered, this, [this] { RefreshKeepingDetail(); });

        // Draws the two colour columns as swatches instead of numbers. A cell 40 by 20 gets the
        // grid colour all over, a black box of 36 by 16 and the stored colour at 34 by 14, which
        // leaves a frame one pixel wide. Null values and other columns return before anything is
        // painted.
        Grid->OnDrawColumnCell = [this](QObject*, QPainter& Canvas, const QRect& Rect, int, TkmColumn* Column,
                                        TGridDrawState) {
            if (!Column)
                return;
            const QString name = Column->FieldName().toUpper();
            if (name != QLatin1String("COLOR") && name != QLatin1String("COLOR_FONT"))
                return;
            TField* f = Column->Field();
            if (!f || f->IsNull())
                return;
            const QColor grid = TColorToQColor(Grid->Color());
            Canvas.fillRect(Rect, grid);
            const QRect frame = Rect.adjusted(2, 2, -2, -2);
            Canvas.fillRect(frame, Qt::black);
            Canvas.fillRect(frame.adjusted(1, 1, -1, -1), TColorToQColor(TColor(f->AsVariant().toLongLong())));
        };
        new TFormCloseQueryFuncHelper(this);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии справочника групп"));
    }
}

// Also 0 before the box exists or when nothing is selected, the same value as the code groups
// have.
qint64 tR7RefGoodsGroupsForm::CurrentCat() const
{
    if (!EditGoodsGroupsCat || EditGoodsGroupsCat->currentIndex() < 0)
        return 0;
    return EditGoodsGroupsCat->currentData().toLongLong();
}

void tR7RefGoodsGroupsForm::EditGoodsGroupsCatChange()
{
    // The element is updated even while the table is closed, because SetFilterMacros reads the
    // category from it at the next query. Only an open table needs the search timer.
    static_cast<Tr7RefElementGoodsGroups*>(Element())->SetIDGoodsGroupsCat(CurrentCat());
    if (Table() && Table()->Active())
        SearchTimer->start();
}

// The category follows the base filter on a line of its own: filter "abc" with category 5 gives
// "abc", "5" and an empty last line. SetFilterString reads the lines by these positions.
QString tR7RefGoodsGroupsForm::GetFilterString()
{
    const QString cat = EditGoodsGroupsCat && EditGoodsGroupsCat->currentIndex() >= 0 ? QString::number(CurrentCat())
                                                                                     : QString();
    return Tr7RefForm::GetFilterString() + QStringLiteral("\r\n") + cat + QStringLiteral("\r\n");
}

void tR7RefGoodsGroupsForm::SetFilterString(const QString& Value)
{
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    Tr7RefForm::SetFilterString(lines.value(0));
    if (EditGoodsGroupsCat && lines.size() > 1 && !lines.at(1).isEmpty()) {
        const int index = EditGoodsGroupsCat->findData(lines.at(1).toLongLong());
        // A category that is no longer in the box, or an empty line, leaves the present choice as
        // it is.
        if (index >= 0)
            EditGoodsGroupsCat->setCurrentIndex(index);
    }
}

void tR7RefGoodsGroupsForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    auto* e = static_cast<Tr7RefElementGoodsGroups*>(Element());
    // The macro puts the condition into the query text, while the category itself travels as a
    // parameter. With 0 the parameter is null, and "is not distinct from" then selects the groups
    // without a category, the code groups.
    e->SetParamMacro(QStringLiteral("goods_groups_cat"),
                     QStringLiteral("(") + e->AliasName() +
                         QStringLiteral(".id_goods_groups_cat is not distinct from :goods_groups_cat_value)"));
    e->SetParam(QStringLiteral("goods_groups_cat_value"),
                e->IDGoodsGroupsCat() == 0 ? VarNull() : QVariant(e->IDGoodsGroupsCat()));
}

void tR7RefGoodsGroupsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral("V; ; ;"),
                           QStringLiteral("ISDISABLED;IS_MDLP;GISMT_CHECK;NEED_ISMARKING;IS_EGAIS;IS_EGAIS_BEER;"
                                          "GISMT_BLOCK_NOTOWNER"));
}

void tR7RefGoodsGroupsForm::TableDetailAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableDetailAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral(",0.00##"), QStringLiteral("MAX_PRICE"));
}

void tR7RefGoodsGroupsForm::RefreshKeepingDetail()
{
    // Taken before Open, since reopening rebuilds the detail rows and the position in them would
    // be lost.
    const QString row = RefRowID(TableDetail());
    Open();
    if (!row.isEmpty() && TableDetail() && TableDetail()->Active())
        TableDetail()->Locate(QStringLiteral("ID"), row.toLongLong());
}

void tR7RefGoodsGroupsForm::ActionAttribsExecute()
{
    const QString group = RefRowID(Table());
    if (group.isEmpty())
        return;
    // Storage 0 stands for the common rows. It is replaced only when the detail grid has the focus
    // and a row, so from the upper grid the action works on the common attributes.
    qint64 storage = 0;
    if (DetailFocused() && TableDetail() && TableDetail()->Active() && !TableDetail()->IsEmpty()) {
        const QVariant s = GoodsGroupsField(TableDetail(), "ID_STORAGE");
        storage = VarIsNull(s) ? 0 : s.toLongLong();
    }
    EditGoodsAttributesMass(group.toLongLong(), storage);
}

void tR7RefGoodsGroupsForm::ActionDuplicateExecute()
{
    TDataSet* detail = TableDetail();
    if (!detail || !detail->Active() || detail->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица детализации пуста"));
        return;
    }
    // The focus is required so that the row copied is one the user has deliberately picked, not
    // just the one the detail table happens to stand on.
    if (!DetailFocused()) {
        CreateHintW(QStringLiteral("Выделите строку в таблице детализации, которую требуется продублировать"));
        return;
    }
    // Copied out of the table before any dialog opens, so the run works on these values whatever
    // the table does later.
    TGoodsGroupsAttribRow source;
    const QVariant storage = GoodsGroupsField(detail, "ID_STORAGE");
    source.IDStorage = VarIsNull(storage) ? 0 : storage.toLongLong();
    source.IDGoodsGroups = GoodsGroupsField(detail, "ID_GOODS_GROUPS").toLongLong();
    source.PricePercent = GoodsGroupsField(detail, "PRICE_PERCENT");
    source.PricePercent1 = GoodsGroupsField(detail, "PRICE_PERCENT1");
    source.PricePercentDiscount = GoodsGroupsField(detail, "PRICE_PERCENT_DISCOUNT");
    source.PricePercentDiscount1 = GoodsGroupsField(detail, "PRICE_PERCENT_DISCOUNT1");
    source.MaxPrice = GoodsGroupsField(detail, "MAX_PRICE");
    QList<qint64> storages;
    {
        TGetStorageListForm dialog(this);
        // The same dialog object is shown again after the warning. The loop ends with at least one
        // storage checked, or leaves the whole action when the dialog is cancelled.
        for (;;) {
            if (ShowModal(&dialog) != QDialog::Accepted)
                return;
            if (dialog.StoragesHelper)
                storages = dialog.StoragesHelper->GetCheckedIDsArr();
            if (!storages.isEmpty())
                break;
            CreateHintW(QStringLiteral("Не выбрано ни одного склада"));
        }
    }
    try {
        bool done = false;
        {
            // The wait window lives only in this inner block, so it is gone before the closing
            // hint and the reopening of the list.
            TMyWait wait(QStringLiteral("Идет копирование данных"), this, nullptr, true);
            done = DuplicateGoodsGroupsAttrib(DM->FibDB(), source, storages, &wait);
        }
        // A stopped copy has been rolled back as a whole, so there is nothing new to show and the
        // list stays as it is.
        if (!done)
            return;
        CreateHint(QStringLiteral("Процедура завершена"));
        // The group is remembered before Open and looked up afterwards, so the user returns to the
        // same group with its new rows.
        const QString group = RefRowID(Table());
        Open();
        if (!group.isEmpty())
            FindRec(group);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsGroupsForm::ActionCorrectRatesExecute()
{
    if (GetConfirm(QStringLiteral("Произвести изменения макс % наценки и ставок НДС в справочнике товаров?")) != mrOk)
        return;
    // Declared outside the try block because the wait window must be destroyed before the counts
    // are shown. After an exception the method returns and the counts are not used.
    TCorrectRatesResult result;
    try {
        TMyWait wait(QStringLiteral("Идет обработка данных"), this, nullptr, true);
        result = CorrectGoodsRates(DM->FibDB(), &wait);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        return;
    }
    CreateHintI(QStringLiteral("Операция завершена, изменено записей:\rНДС: ") + QString::number(result.NdsRows) +
                    QStringLiteral("\rМакс.проценты: ") + QString::number(result.MaxPercentRows),
                QStringLiteral("Сверка ставок НДС и макс.процентов"), 180);
}
