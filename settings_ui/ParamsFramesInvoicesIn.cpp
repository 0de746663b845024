/*
 * Builds the settings page of incoming invoices and the page of their import. Each constructor
 * creates its controls, ties them to shared parameters with PARAM_SHARED and calls LoadBindings
 * last, when all its bindings exist. Two import parameters name a basis from the document-bases
 * book: AddDocReason makes the pick-list edit, and docReasonConv turns the stored text into an id
 * on the way into that edit. The order of making the edit, binding it and loading must therefore
 * be kept.
 */
#include "settings_ui/ParamsFramesInvoicesIn.h"

#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace invoicesInFrame {
namespace {

// The columns of the template and script grids.
// The stored basis of a pick-list edit: its id, or else its code (the id is written back on saving);
// a text that is neither stays as it is.
TParamConv docReasonConv(TkmComboEdit* Edit)
{
    // Looked up once, when the binding is made, so InitComboEdit must already have run on the
    // edit. The lambda keeps this pointer and uses it at each load, so the element has to live as
    // long as the binding.
    TkmRefElement* element = GetElement(Edit);
    return {[element](const QVariant& V) -> QVariant {
                const QString text = V.toString().trimmed();
                qint64 id = 0;
                // The number test comes first, so IsValidID is asked about numeric text alone. An
                // id wins over a code: "15" stays "15" if the book has that id, and is looked up
                // as a code if it has not. Empty text means no basis and skips both lookups.
                if (text.isEmpty() || (TryStrToInt64(text, id) && element->IsValidID(text)))
                    return text;
                // Locate moves the element to the row with this code, and ID() is then read from
                // that row, so nothing may come between the two calls.
                if (element->Locate(QStringLiteral("CODE"), text))
                    return element->ID();
                // An empty result here would show an unresolved basis as no basis at all.
                return text;
            },
            {}};
}

} // namespace
} // namespace invoicesInFrame

TParamsFrameDocsInvoicesIn::TParamsFrameDocsInvoicesIn(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddCheck(QStringLiteral("Генерировать новые карточки на возвраты от покупателей")), GenericVozvKart);
    // The box is kept in a variable because its long explanation goes into a tooltip. Checked, the
    // VAT for sale is taken from the supplier's VAT; unchecked, from the goods reference book.
    QCheckBox* equalNds = AddCheck(
        QStringLiteral("Приходы: НДС для продажи установить =  НДС закупки (иначе - брать из справочника товаров)"));
    equalNds->setToolTip(QStringLiteral("Поле НДС Прод (НДС для продажи) в приходной накладной можно заполнять\n"
                                        "равным полю НДС, которое дает поставщик. \n"
                                        "В противном случае установить равным полю \"НДС прод\" в данной таблице. "));
    PARAM_SHARED(equalNds, EqualNDS);
    PARAM_SHARED(AddCheck(QStringLiteral("Сгенерированные приходные накладные по-умолчанию - не отгружены")),
                 NotShippingInDoc);
    // Narrows the option above to the storages that carry the mark in their reference book.
    PARAM_SHARED(AddCheck(QStringLiteral("Только на складах, имеющих соответствующую отметку в справочнике")),
                 NotShippingInDocStorages);
    // Bound without a converter, unlike the bases of the import page: this is free text such as
    // "3;7" or "3,7", and splitting it is left to whoever reads the parameter.
    PARAM_SHARED(AddEdit(QStringLiteral("Список оснований (через ; или ,) приходных накладных, \n"
                                        "которые будут  сгенерированы не отгруженными:")),
                 NotShippingInDocReasons);

    BeginGroup(QStringLiteral("Расходные накладные и чеки розницы, отметка о заявке:"));
    // The first two bans mirror each other: goods received with the order mark into unmarked
    // outgoing invoices, and unmarked goods into marked ones. The third compares the order numbers
    // themselves.
    PARAM_SHARED(AddCheck(QStringLiteral("Запретить выбор в расходы без пометки \"Заявка\"\n"
                                         "товаров, поступивших С пометкой \"ЗАЯВКА\"")),
                 BlockNotInfoPreqFromInfoPreqIn);
    PARAM_SHARED(AddCheck(QStringLiteral("Запретить выбор в расходы с пометкой \"Заявка\"\n"
                                         "товаров, поступивших БЕЗ пометки \"ЗАЯВКА\"")),
                 BlockInfoPreqFromNotInfoPreqIn);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Запретить выбор в расходы с пометкой \"Заявка\" товаров с несовпадающим номером заявки")),
                 BlockDifferentInfoPreq);
    // Closed before the grid is added, so that the templates do not end up inside the order-mark
    // group.
    EndGroup();

    TkmDBGrid* templates = AddParamsGrid(QStringLiteral("Шаблоны автоматизации для приходных накладных:"),
                                         QStringLiteral("in_invoices_templates"), ScriptOrSettingsColumns());
    templates->setToolTip(InvoiceTemplatesHint());
    // Comes last because a control bound after this call would not get its stored value from it.
    LoadBindings();
}

TParamsFrameDocsInvoicesInImport::TParamsFrameDocsInvoicesInImport(QWidget* Parent) : TParamsPage(Parent)
{
    TkmDBGrid* scripts = AddParamsGrid(QStringLiteral("Скрипты импорта накладных"),
                                       QStringLiteral("import_invoice_scripts"), ScriptOrSettingsColumns());
    scripts->setToolTip(QStringLiteral(
        "Все скрипты будут прописаны в дополнительном меню к кнопке \"Импорт накладной\" в окне накладной.\n"
        "Импорт передает скрипту переменные: Dataset (таблица, в которую импортируются строки, с полями запроса),\n"
        "datedoc, numberdoc, datefactura, numberfactura, id_org."));

    PARAM_SHARED(AddCheck(QStringLiteral("Если цена произв.=0, то =цене закупки")), ImportInvoiceFirstCena);
    PARAM_SHARED(AddCheck(QStringLiteral("Пропущенные параметры брать из предыщущей строки")), ImportInvoiceDublicateStr);

    // One text for two options: adding items that have no code, and adding codes that the book
    // lacks.
    const QString carefulHint = QStringLiteral(
        "Используйте эту опцию с осторожностью: коды поставщика, как правило, не совпадают с кодами нашего справочника,\n"
        "а неаккуратное добавление засоряет справочник товаров и портит аналитику (например, скорость продаж).\n"
        "Рекомендуется держать опцию выключенной.");
    // The row puts the red mark beside the check box it warns about. It is closed before the next
    // option, which otherwise would join the same line.
    BeginRow();
    QLabel* warning = AddLabel(QStringLiteral("!"));
    warning->setWordWrap(false);
    warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    warning->setToolTip(QStringLiteral("Внимание! Меняйте эти опции с осторожностью!\n"
                                       "Читайте подксказку и обращайтесь в техподдержку!"));
    QCheckBox* addNames = AddCheck(QStringLiteral("Если НЕ указан код: автоматически добавлять элементы справочников, "
                                                  "если они не найдены при регистрации"));
    addNames->setToolTip(carefulHint);
    EndRow();
    PARAM_SHARED(addNames, ImportInvoiceAddNamesAuto);
    PARAM_SHARED(AddCheck(QStringLiteral("После импорта накладной проверить ее номер на повторы")),
                 ImportInvoiceAutoCheckNumDoc);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Если заполнено поле МНН, и оно пусто в нашем справочнике, то выставить в справочнике")),
                 ImportInvoiceCheckMNN);
    PARAM_SHARED(AddCheck(QStringLiteral("Автоматически заполнять поля \"дата счет-фактуры\" и \"номер счет-фактуры\" "
                                         "равными дате и номеру накладной поставщика, если они не указаны явно")),
                 ImportInvoiceCheckFacturaNumber);
    PARAM_SHARED(AddCheck(QStringLiteral("Автоматически устанавливать метку \"маркируется\" для позиций, имеющих GTIN")),
                 ImportInvoiceSetIsMarkingForGTIN);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "При импорте накладной всегда использовать склад по-умолчанию, если он не выбран")),
                 ImportInvoiceUseDefaultStorage);
    QCheckBox* divide = AddCheck(QStringLiteral(
        "Автоматически делить товар после импорта накладной согласно справочнику деления товаров в приходах"));
    divide->setToolTip(QStringLiteral(
        "При установке данного флага сгенерированная накладная будет автоматически проверяться на предмет присутствия в "
        "ней записей \nиз справочника деления товаров в приходных накладных."));
    PARAM_SHARED(divide, ImportInvoiceAutoGoodsDivide);
    // Shown and written back as stored; the user cannot change it.
    QCheckBox* addCodes = AddCheck(QStringLiteral("Если указан код и он не найден в справочнике,\n"
                                                  "то добавить в справочник автоматически."));
    addCodes->setToolTip(carefulHint);
    addCodes->setEnabled(false);
    PARAM_SHARED(addCodes, ImportInvoiceAddCodesAuto);

    PARAM_SHARED(AddList(QStringLiteral("Расценка после импорта накладной:"),
                         {QStringLiteral("Не выбрано"), QStringLiteral("Предложить расценить по альт.группам (вариант 1)")}),
                 AutoPricesAfterImportInvoice);
    EditInfoPreqInDocReason = AddDocReason(QStringLiteral("Основание для интернет-заказов в приходах:"));
    // The edit is passed twice: as the control to bind and as the source of the book that the
    // converter searches. It must be assigned by AddDocReason first, since docReasonConv takes the
    // element from it at once.
    PARAM_SHARED(EditInfoPreqInDocReason, InfoPreqInDocReason, invoicesInFrame::docReasonConv(EditInfoPreqInDocReason));
    EditAutoGenInDocReason = AddDocReason(QStringLiteral("Основание для генератора приходов (обычные накладные):"));
    PARAM_SHARED(EditAutoGenInDocReason, AutoGenInDocReason, invoicesInFrame::docReasonConv(EditAutoGenInDocReason));
    // Runs the two basis converters as well, so both edits must be initialised by now.
    LoadBindings();
}

// Joins the edit to the document-bases book through InitComboEdit; that is the element
// docReasonConv later gets from GetElement. The caller still has to bind the returned edit.
TkmComboEdit* TParamsFrameDocsInvoicesInImport::AddDocReason(const QString& Caption)
{
    auto* edit = AddControl(Caption, new TkmComboEdit);
    InitComboEdit<tr7RefElementDocReasons>(edit);
    return edit;
}
