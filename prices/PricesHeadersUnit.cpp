/*
 * Shows the list of price-list headers with a fixed set of captions and a fixed column order.
 * After the table opens, the wanted fields are labelled and the rest hidden; once the grid has
 * applied its layout, its columns are moved into the order of the same table of names. The window
 * also keeps a shared pointer to the first open instance, set on creation and cleared on
 * destruction.
 */
#include "prices/PricesHeadersUnit.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "prices/ElementPricesUnit.h"

#include <QPointer>

namespace {

// The QPointer turns null by itself when the window is destroyed. Returning a reference lets the
// callers below both read and replace it.
QPointer<TPricesHeadersForm>& OpenPricesHeadersForm()
{
    static QPointer<TPricesHeadersForm> form;
    return form;
}

} // namespace

TPricesHeadersForm* PricesHeadersForm() { return OpenPricesHeadersForm().data(); }

namespace {

// The headers' columns: field name and caption, in their order.
const char* const headersColumns[][2] = {
    {"NAME", "Поставщик"}, {"DISCOUNT", "Скидка"}, {"COMMENTS", "Комментарии"},
    {"CAN_USE_TEXT", "Статус готовности"}, {"CODE", "Код прайс-листа"}, {"DETAILCOUNT", "Записей"},
    {"IMPORT_FILENAME", "Скрипт/параметры импорта"}, {"IMPORT_FILEPATTERN", "Шаблон файла прайс-листа"},
    {"TELEPHONE", "Телефон"}, {"UPDATE_ORG", "Сформирован"}, {"UPDATE_INTERNAL", "Принят"},
    {"EXPORT_OUT_PREQ_EMAIL", "Адрес отправки заявок"}, {"EXPORT_OUT_PREQ_FILENAME", "Скрипт отправки заявок"},
    {"EXPORT_OUT_PREQ_REPORTNAME", "Вложить в заявку печ.форму"}};

} // namespace

void SetPricesHeadersLabels(TDataSet* DataSet, bool WithDetailCount)
{
    // Hiding everything first means that a field absent from headersColumns stays hidden, as does
    // DETAILCOUNT when it is not wanted.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : headersColumns) {
        if (!WithDetailCount && qstrcmp(name, "DETAILCOUNT") == 0)
            continue;
        // A query need not hold every listed field; a missing one is passed over.
        if (TField* f = DataSet->FindField(QString::fromLatin1(name))) {
            f->SetDisplayLabel(QString::fromUtf8(caption));
            f->SetVisible(true);
            // Long texts (a name may hold 500 characters) would push the other columns out of sight.
            if (f->DisplayWidth() > 40)
                f->SetDisplayWidth(40);
        }
    }
}

void OrderPricesHeadersColumns(TkmDBGrid* Grid)
{
    const TDataSet* data = Grid->DataSet();
    if (!data)
        return;
    TkmDBGridColumns& columns = Grid->Columns();
    QStringList shown;
    for (int i = 0; i < columns.Count(); ++i)
        shown << columns[i]->FieldName().toUpper();
    // The dataset's field order, reduced to fields that have a column. With fields ID, CODE, NAME
    // and columns CODE, NAME both lists read CODE, NAME, so the columns are rearranged to NAME,
    // CODE.
    QStringList natural;
    for (int i = 0; i < data->FieldCount(); ++i)
        if (columns.FindColumnByFieldName(data->Fields(i)->FieldName()))
            natural << data->Fields(i)->FieldName().toUpper();
    // An order the user or the saved layout gave is kept.
    if (shown != natural)
        return;
    columns.BeginUpdate();
    int place = 0;
    for (const auto& column : headersColumns) {
        const TkmColumn* c = columns.FindColumnByFieldName(QString::fromLatin1(column[0]));
        if (!c)
            continue;
        // Places below "place" are already final, so the column sought stands at or after it.
        // Columns not named in headersColumns end up behind the listed ones.
        if (const int at = columns.IndexOf(c); at != place)
            columns.Move(at, place);
        ++place;
    }
    columns.EndUpdate();
}

void TPricesHeadersForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Шапки прайс-листов"));
    // The list binds its grid anew at each reading: the columns are put in order once bound.
    connect(Grid, &TkmDBGrid::layoutApplied, this, [this] { OrderPricesHeadersColumns(Grid); });
    // A second window does not replace the first one.
    if (!OpenPricesHeadersForm())
        OpenPricesHeadersForm() = this;
}

TPricesHeadersForm::~TPricesHeadersForm()
{
    // Closing a second window must leave the registered one in place. When the registered one
    // closes, another that is still open is not put in its stead.
    if (OpenPricesHeadersForm() == this)
        OpenPricesHeadersForm() = nullptr;
}

TkmRefElementClass TPricesHeadersForm::GetElementClass() { return &TElementPrices::staticMetaObject; }

void TPricesHeadersForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    // Labels come after the inherited handling, so they have the last word on captions and
    // visibility. False keeps the row count column hidden here.
    SetPricesHeadersLabels(DataSet, false);
}
