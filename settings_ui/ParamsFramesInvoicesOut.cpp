/*
 * Builds four settings pages from checks, lists, edits and grids, each tied to a stored parameter
 * or section. Every constructor adds its controls, binds them and calls LoadBindings last, so that
 * the whole page is bound when the stored values are read in. Two grids also have a cell button
 * that opens a chooser. Both choosers follow one path: leave on a cancelled choice, bring the
 * dataset into an editing state, set the field, post the row, and show a failure as a hint. The
 * file chooser goes through a replaceable function held once for the whole process.
 */
#include "settings_ui/ParamsFramesInvoicesOut.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

namespace invoicesOutFrame {
namespace {

// The one place where the replacement dialog is held. The reference lets SetFileDialogFunc swap
// the stored function while PickScriptFile reads the same object; a returned copy would make the
// swap have no effect.
TParamsFrameDocsInvoicesOutPrices::FileDialogFunc& fileDialog()
{
    // Starts empty, which PickScriptFile takes as the order to use QFileDialog.
    static TParamsFrameDocsInvoicesOutPrices::FileDialogFunc f;
    return f;
}

} // namespace
} // namespace invoicesOutFrame

// ---- Расходные накладные --------------------------------------------------------------------------

TParamsFrameDocsInvoicesOut::TParamsFrameDocsInvoicesOut(QWidget* Parent) : TParamsPage(Parent)
{
    QCheckBox* capacity = AddCheck(QStringLiteral("Емкость выбирать из карточки"));
    capacity->setToolTip(QStringLiteral("Если включена данная опция, то емкость товара в расходных накладных\n"
                                        "будет выбираться из картотеки выбранного товара.\n"
                                        "Если данная опция отключена, то емкость возьмется из\n"
                                        "номенклатурного справочника."));
    // Each binding pairs one control with one named parameter. The control needs a variable of its
    // own only where something else, such as a tooltip, has to be set on it as well.
    PARAM_SHARED(capacity, EmFromKart);
    PARAM_SHARED(AddCheck(QStringLiteral("Разрешить выбор неотгруженного по приходу товара в расход")),
                 CanChooseNotOtgrus);
    PARAM_SHARED(AddCheck(QStringLiteral("Запрещать двойной набор карточки в накл. ")), NotDoubleKartInNakl);
    PARAM_SHARED(AddCheck(QStringLiteral(" Разрешить выбор товара без карточки")), CanChooseWithoutKart);

    // The part before "=" is the dataset field and the part after it the column's title, so NAME
    // here must match the field defined below and the one given to AddCellButton.
    GridMinusGroups = AddGrid(QStringLiteral("Только для групп"), {QStringLiteral("NAME=Группа/код")}, true);
    GridMinusGroups->setToolTip(QStringLiteral("Можно выбрать группу из списка групп, \n"
                                               "нажав кнопку в ячейке,\n"
                                               "или вписать код определенного товара вручную."));
    GridMinusGroups->Columns()[0]->SetWidth(220);
    MinusGroups = new TClientDataSet(GridMinusGroups);
    // The field has to be defined before CreateDataSet, which builds the in-memory table from
    // these definitions. A code or group longer than 100 characters does not fit it.
    MinusGroups->FieldDefs().Add(QStringLiteral("NAME"), ftString, 100);
    MinusGroups->CreateDataSet();
    // Without the change log, edits go straight into the data, and no history of old row versions
    // builds up while the page is open.
    MinusGroups->SetLogChanges(false);
    GridMinusGroups->SetDataSet(MinusGroups);
    AddCellButton(GridMinusGroups, QStringLiteral("NAME"), [this] { ChooseGroup(); });
    // The section is a plain list of keys and not a name and value pair, so it gets its own getter
    // and setter. The getter hands over the list held by Shared(); the setter receives the edited
    // one as a string list.
    BindCustom(
        GridMinusGroups, TParamStore::Other, QStringLiteral("minusgroups"), QString(),
        [this]() -> QVariant { return Shared().MinusGroups(); },
        [this](const QVariant& V) {
            // Blank rows are dropped so that no empty key is stored: rows "A", "  " and "B" give
            // the list "A", "B". Trimming serves only this test, and a kept key retains its spaces
            // as typed.
            QStringList groups;
            for (const QString& group : V.toStringList())
                if (!group.trimmed().isEmpty())
                    groups << group;
            // The order matters: SaveMinusGroups takes no list, so the new one must be handed over
            // first.
            Shared().SetMinusGroups(groups);
            Shared().SaveMinusGroups();
        },
        QStringLiteral("minusgroups"));

    QCheckBox* current = AddCheck(QStringLiteral("Данному рабочему месту разрешить выбор товара без карточки"));
    current->setToolTip(QStringLiteral("В дополнение к разрешению выбора товара без карточки\n"
                                       "необходимо разрешение и для данного рабочего места."));
    // Bound as a local parameter, unlike CanChooseWithoutKart above, which is shared: as the
    // tooltip says, choosing goods without a card needs both permissions.
    PARAM_LOCAL(current, CanChooseWithoutKartCurrent);
    PARAM_SHARED(AddCheck(QStringLiteral("Накладная: автоматически сохранять устанавливать менеджера в поле "
                                         "\"Менеджер\" по данным контрагента")),
                 AutoManagers);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Запретить отрицательные остатки в картотеке при выборе в расходных накладных")),
                 CannotMinusOstat);
    PARAM_SHARED(AddList(QStringLiteral("- проверять количество марок в расходной накладной при сохранении"),
                         {QStringLiteral("Отключено"), QStringLiteral("Предупреждение и запрос действий"),
                          QStringLiteral("Запрещать полностью")}),
                 ControlMarksCntOnSaveInvoice);
    TkmDBGrid* templates = AddParamsGrid(QStringLiteral("Шаблоны автоматизации для расходных накладных:"),
                                         QStringLiteral("out_invoices_templates"), ScriptOrSettingsColumns());
    templates->setToolTip(InvoiceTemplatesHint());
    LoadBindings();
}

// Runs from the cell button. The code chosen replaces the text of the current row; a new row is
// made only when the table is empty.
void TParamsFrameDocsInvoicesOut::ChooseGroup()
{
    try {
        auto* element = CreateRefElement<Tr7RefElementGoodsGroups>(this);
        // Takes ownership at once, so the element is deleted on each way out: after the choice, on
        // the early returns and on an exception.
        const std::unique_ptr<Tr7RefElementGoodsGroups> owner(element);
        // Must be set before SelectDialog, so that the choice is made with this category in force.
        element->SetIDGoodsGroupsCat(0);
        if (!element->SelectDialog())
            return;
        const QString code = element->AsString(QStringLiteral("CODE")).trimmed();
        // A group without a code leaves the row as it was instead of blanking it.
        if (code.isEmpty())
            return;
        // A field can be assigned only while the dataset is in dsEdit or dsInsert. A row the user
        // is already typing in keeps its state, so a freshly inserted row is filled and not
        // abandoned.
        if (MinusGroups->IsEmpty())
            MinusGroups->Append();
        else if (MinusGroups->State() != dsEdit && MinusGroups->State() != dsInsert)
            MinusGroups->Edit();
        MinusGroups->FieldByName(QStringLiteral("NAME"))->SetAsString(code);
        MinusGroups->Post();
    } catch (const std::exception& e) {
        // The error ends here as a hint, because Qt does not support exceptions leaving an event
        // handler.
        CreateHintE(ExceptionMessage(e));
    }
}

// ---- Экспорт накладных ----------------------------------------------------------------------------

TParamsFrameDocsInvoicesOutExport::TParamsFrameDocsInvoicesOutExport(QWidget* Parent) : TParamsPage(Parent)
{
    TkmDBGrid* scripts = AddParamsGrid(QStringLiteral("Скрипты экспорта накладных"),
                                       QStringLiteral("export_invoice_scripts"), ScriptOrSettingsColumns());
    scripts->setToolTip(QStringLiteral(
        "Все скрипты будут прописаны в дополнительном меню к кнопке \"Экспорт накладной\" в окне накладной.\n"
        "Имена файлов общие для всех рабочих мест, поэтому пути должны быть универсальными;\n"
        "$(SHAREDDIR) обозначает общий каталог.\n"
        "Скрипту передаются переменные: Dataset, datedoc, numberdoc, datefactura, numberfactura, id_org."));
    PARAM_SHARED(AddList(QStringLiteral("Сортировка в накладных при экспорте"),
                         {QStringLiteral("Как есть (по факту внесения в накладную)"), QStringLiteral("По наименованию")}),
                 ExportInvoicesOrder);
    LoadBindings();
}

// ---- Цены -------------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesOutPrices::TParamsFrameDocsInvoicesOutPrices(QWidget* Parent) : TParamsPage(Parent)
{
    GridScripts = AddGrid(QStringLiteral("Общие скрипты расценки в расходной накладной:"), ScriptOrSettingsColumns(), true);
    // The first column gets 160 and each further one 220, whatever number of columns
    // ScriptOrSettingsColumns gives.
    for (int i = 0; i < GridScripts->Columns().Count(); ++i)
        GridScripts->Columns()[i]->SetWidth(i == 0 ? 160 : 220);
    GridScripts->setToolTip(QStringLiteral(
        "Все скрипты будут прописаны в дополнительном меню к кнопке \"Определение наценки (надбавки, скидки) для "
        "накладной\".\n"
        "Скрипту передаются переменные: Dataset, EqualPercentFormula, ReestrDop60, FirstPercentType,\n"
        "IsOutput (истина для расходной накладной)."));
    BindParamsGrid(GridScripts, QStringLiteral("pricesoutcripts"));
    AddCellButton(GridScripts, QStringLiteral("value"), [this] { PickScriptFile(); });
    PARAM_SHARED(AddFloatEdit(QStringLiteral("предупреждать при сохранении расходных накладных о наценке, равной или "
                                             "меньше указанного значения")),
                 ConfirmSmallPercentInOutInvoice);
    LoadBindings();
}

// Returns the function that was set before, so a test can put it back afterwards.
TParamsFrameDocsInvoicesOutPrices::FileDialogFunc TParamsFrameDocsInvoicesOutPrices::SetFileDialogFunc(FileDialogFunc Func)
{
    return std::exchange(invoicesOutFrame::fileDialog(), std::move(Func));
}

void TParamsFrameDocsInvoicesOutPrices::PickScriptFile()
{
    TDataSet* ds = GridScripts->DataSet();
    // The row is read and written through the grid's dataset, so without an open one there is
    // nothing to do.
    if (!ds || !ds->Active())
        return;
    try {
        // The dialog starts from the file already in the row; an empty table has no row to read.
        const QString start = ds->IsEmpty() ? QString() : ds->FieldByName(QStringLiteral("value"))->AsString();
        const QString title = QStringLiteral("Укажите файл:");
        // Qt separates the entries of a filter with ";;", so this offers two: scripts and
        // programs.
        const QString filter =
            QStringLiteral("Скрипты (VBS, JS, PAS) (*.vbs *.js *.pas);;Программы (EXE) (*.exe *.bat)");
        const QString chosen = invoicesOutFrame::fileDialog() ? invoicesOutFrame::fileDialog()(this, title, start, filter)
                                                       : QFileDialog::getOpenFileName(this, title, start, filter);
        if (chosen.isEmpty())
            return;
        // At the end of the table there is no current row to edit, so a row is appended there too.
        if (ds->IsEmpty() || ds->Eof())
            ds->Append();
        else if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        ds->FieldByName(QStringLiteral("value"))->SetAsString(chosen);
        ds->Post();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// ---- Внутренние перемещения -------------------------------------------------------------------------

TParamsFrameDocsInvoicesPerebros::TParamsFrameDocsInvoicesPerebros(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddList(QStringLiteral("Генерация парных накладных для перебросов:"),
                         {QStringLiteral("Проверки производятся вручную (запроса нет)"),
                          QStringLiteral("Запрашивать проверку пар"), QStringLiteral("Проверка автоматическая (без запроса)")}),
                 P2PType);
    // One text serves both checks below, since the second only refines how the invoices of the
    // first are generated.
    const QString generateHint = QStringLiteral(
        "При установке будут генерироваться приходные накладные для расходных накладных, основание которых\n"
        "не отмечено как внутреннее перемещение, но контрагентом в которых является собственный склад\n"
        "(торговая точка, магазин).");
    QCheckBox* generate = AddCheck(QStringLiteral("Генерировать приходы для расходных накладных по внешним основаниям на "
                                                  "собственные склады (торговые точки)"));
    generate->setToolTip(generateHint);
    PARAM_SHARED(generate, GenerateInInvoicesForExternalDocReasons);
    QCheckBox* noDialog = AddCheck(QStringLiteral("Не запрашивать параметры для приходных накладных (брать в полном "
                                                  "соответствии с расходной накладной)"));
    noDialog->setToolTip(generateHint);
    PARAM_SHARED(noDialog, GenerateInInvoicesForExternalDocReasonsWithoutParamDialog);
    QCheckBox* equ = AddCheck(QStringLiteral(
        "В приходе по перебросу отслеживать: \"цена переброса в расходе = цена продажи в приходе\""));
    equ->setToolTip(QStringLiteral("При сверке перебросов отслеживается, чтобы цена переброса в расходной накладной\n"
                                   "была равна цене продажи в приходной накладной."));
    PARAM_SHARED(equ, PerebrosEquCens);
    QCheckBox* post = AddCheck(QStringLiteral("В приходе по перебросу отслеживать: \"цена прихода = цене закупки\""));
    post->setToolTip(QStringLiteral("При сверке перебросов отслеживается, чтобы цена прихода\n"
                                    "была равна цене закупки."));
    PARAM_SHARED(post, PerebrosPostCens);
    // This page has no grid to take up spare height, so the stretch takes it and keeps the
    // controls at the top.
    AddStretch();
    LoadBindings();
}
