#include "prices/PricesHeadersUnit.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "prices/ElementPricesUnit.h"

#include <QPointer>

namespace {

QPointer<TPricesHeadersForm>& OpenPricesHeadersForm()
{
    static QPointer<TPricesHeadersForm> form;
    return form;
}

} // namespace

TPricesHeadersForm* PricesHeadersForm() { return OpenPricesHeadersForm().data(); }

void SetPricesHeadersLabels(TDataSet* DataSet, bool WithDetailCount)
{
    const char* const columns[][2] = {
        {"NAME", "Поставщик"}, {"DISCOUNT", "Скидка"}, {"COMMENTS", "Комментарии"},
        {"CAN_USE_TEXT", "Статус готовности"}, {"CODE", "Код прайс-листа"}, {"DETAILCOUNT", "Записей"},
        {"IMPORT_FILENAME", "Скрипт/параметры импорта"}, {"IMPORT_FILEPATTERN", "Шаблон файла прайс-листа"},
        {"TELEPHONE", "Телефон"}, {"UPDATE_ORG", "Сформирован"}, {"UPDATE_INTERNAL", "Принят"},
        {"EXPORT_OUT_PREQ_EMAIL", "Адрес отправки заявок"}, {"EXPORT_OUT_PREQ_FILENAME", "Скрипт отправки заявок"},
        {"EXPORT_OUT_PREQ_REPORTNAME", "Вложить в заявку печ.форму"}};
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : columns) {
        if (!WithDetailCount && qstrcmp(name, "DETAILCOUNT") == 0)
            continue;
        if (TField* f = DataSet->FindField(QString::fromLatin1(name))) {
            f->SetDisplayLabel(QString::fromUtf8(caption));
            f->SetVisible(true);
        }
    }
}

void TPricesHeadersForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Шапки прайс-листов"));
    if (!OpenPricesHeadersForm())
        OpenPricesHeadersForm() = this;
}

TPricesHeadersForm::~TPricesHeadersForm()
{
    if (OpenPricesHeadersForm() == this)
        OpenPricesHeadersForm() = nullptr;
}

TkmRefElementClass TPricesHeadersForm::GetElementClass() { return &TElementPrices::staticMetaObject; }

void TPricesHeadersForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    SetPricesHeadersLabels(DataSet, false);
}
