#include "import/ImportVariants.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "import/ReadTable.h"
#include "import/ReadTableFromParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QFileInfo>
#include <cmath>

namespace {

using TKind = TImportVariantField::TKind;

const QString LoaderSection = QStringLiteral("invoiceloader");

// A row-set field with the file's column that fills it.
struct TMappedColumn
{
    TField* Target = nullptr;
    TField* Source = nullptr;
    TKind Kind = TKind::Text;
};

void SetFromText(TField* target, const QString& text, TKind kind)
{
    switch (kind) {
    case TKind::Text:
        target->SetAsString(text);
        break;
    case TKind::Number:
        target->SetAsFloat(StrToFloatProtected(text, 0));
        break;
    case TKind::Money:
        target->SetAsFloat(kmRoundTo(StrToFloatProtected(text, 0), -4));
        break;
    case TKind::Date:
        // An unreadable date stays empty rather than becoming the calendar's day zero.
        if (const QDate date = StrToDateProtected(text, QDate()); date.isValid())
            target->SetValue(date);
        else
            target->SetValue(QVariant());
        break;
    case TKind::Integer:
        target->SetValue(StrToIntDef(text.trimmed(), 0));
        break;
    }
}

} // namespace

const std::vector<TImportVariantField>& ImportVariantFields()
{
    const auto f = [](const char* field, std::initializer_list<const char*> keys, TKind kind = TKind::Text) {
        TImportVariantField v;
        v.Field = QString::fromLatin1(field);
        for (const char* key : keys)
            v.Keys << QString::fromUtf8(key);
        v.Kind = kind;
        return v;
    };
    static const std::vector<TImportVariantField> fields = [&] {
        std::vector<TImportVariantField> list{
            f("NAME", {"Наименование", "name"}),
            f("BARCODE", {"Штрих-код", "Штрихкод", "barcode"}),
            f("GTIN", {"GTIN"}),
            f("PRICE", {"Цена", "cena"}, TKind::Money),
            f("QUANTITY", {"Количество", "kol"}, TKind::Number),
            f("CAPACITY", {"Объем", "Capacity"}, TKind::Number),
            f("", {"Общий объем в литрах", "Volume"}, TKind::Number),
            f("FORM", {"Форма выпуска", "Form"}),
            f("NAME_PRODUCER", {"Производитель", "ProducerName"}),
            f("NAME_COUNTRY", {"Страна - наименование", "countryname"}),
            f("NAME_CERTIFICATE", {"Сертифицирующий орган", "sertifname"}),
            f("NAME_CERTIFIERS_ANALIZE", {"Анализирующий орган", "analizename"}),
            f("NAME_ORG_FROM", {"Поставщик", "postname"}),
            f("ACTION_LAB", {"Акция поставщика", "action_lab"}),
            f("MNN", {"МНН", "mnn"}),
            f("", {"Цена с налогами", "itogCena"}, TKind::Number),
            f("PRICE_WO_NDS", {"Цена без налогов", "CenaNotNDS"}, TKind::Number),
            f("SUMMARY", {"Сумма итоговая", "Summa"}, TKind::Number),
            f("PRICE_FIRST", {"Цена производителя", "FirstCena"}, TKind::Number),
            f("PERCENT_FIRST", {"% нац. от производителя", "FirstProcent"}, TKind::Number),
            f("PRICE_OUT", {"Цена розницы", "rs_cena"}, TKind::Number),
            f("SUMMARY_NDS", {"Сумма НДС", "summa_nds"}, TKind::Number),
            f("PRICE_FIRST_W_NDS", {"Цена произв-ля с НДС", "FirstCenaPlusNDS"}, TKind::Number),
            f("SUMMARY_WO_NDS", {"Сумма за товар", "SummarWithoutNDS"}, TKind::Number),
            f("PRICE_REG", {"Цена реестра", "price_reg"}, TKind::Number),
            f("PLACE_CAP", {"Емкость", "em"}, TKind::Number),
            f("PLACE_CAP1", {"Емкость доп.", "em1"}, TKind::Integer),
            f("ALCVOLUME", {"Крепость %", "alcvolume"}, TKind::Number),
            f("SHELF_LIFE", {"Срок годности", "srok"}, TKind::Date),
            f("SHELF_LIFE_CERTIFICATE", {"Срок действия сертификата", "srokSertif"}, TKind::Date),
            f("DATE_CERTIFICATE", {"Дата выдачи сертификата", "dateSertif"}, TKind::Date),
            f("DATE_ANALIZE", {"Дата выдачи анализа", "dateAnalize"}, TKind::Date),
            f("DATE_PASSPORT", {"Дата выдачи паспорта", "datepassport"}, TKind::Date),
            f("NDS", {"НДС по факту", "NDS"}, TKind::Integer),
            f("NDS_OUT", {"НДС (группа)", "NDSout"}, TKind::Integer),
            f("SERIA", {"Серия", "Seria"}),
            f("CERTIFICATE", {"Сертификат", "Sertif"}),
            f("ANALIZE", {"№ анализа", "Analize"}),
            f("REG_NUMBER", {"Идент. номер", "regn"}),
            f("CUSTOMS_DECLARATION", {"Номер таможенной декларации", "tamog"}),
            f("PASSPORT", {"Паспорт", "passport"}),
            f("VCODE", {"Код вида продукции", "vcode"}),
            f("ADV_PRICES_IN", {"Дополнительные цены поставщиков", "AdvPricesIn"}),
        };
        for (int i = 1; i <= 10; ++i) {
            TImportVariantField v;
            v.Field = QStringLiteral("ADV_PRICE_IN%1").arg(i);
            v.Keys << QStringLiteral("AdvPriceIn%1").arg(i);
            v.Kind = TKind::Number;
            list.push_back(v);
        }
        list.push_back(f("ISMARKING", {"Маркируется", "Марки|маркируется", "IsMarking"}, TKind::Integer));
        list.push_back(f("ISOSU", {"ОСУ", "Марки|ОСУ", "IsOsu"}, TKind::Integer));
        return list;
    }();
    return fields;
}

void ReadInvoiceByVariant(TDataSet* RowSet, TStringList* Header, const QString& VariantName, qint64 IDOrg,
                          const QString& FileName)
{
    Q_UNUSED(Header);
    if (!FileName.isEmpty() && !QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не найден"));
    TClientDataSet table;
    if (!FileName.isEmpty() && !VariantName.isEmpty()) {
        TReadTableOptions options;
        options.FileName = FileName;
        options.StoredVariantName = VariantName;
        options.Decode = 1;
        if (!ReadTableFromParams(&table, options))
            throw Exception(QStringLiteral("Не могу загрузить накладную из файла настроек: ") + VariantName);
    }
    const QString id = QString::number(IDOrg);
    QString chosen = VariantName;
    if (!table.Active()) {
        if (!ReadTable(&table, QString(), QString(), QString(), QStringLiteral("invoiceloader_") + id, chosen))
            return;
    }
    QString inUse = !VariantName.isEmpty() ? VariantName : chosen;
    if (inUse.isEmpty())
        inUse = AppIniFile().ReadString(LoaderSection, QStringLiteral("VarName_") + id, QString());
    if (VariantName.isEmpty())
        return;

    TStringList mapping;
    if (!LoadTab2TabVariant(&mapping, VariantName))
        throw Exception(QStringLiteral("Не могу скопировать набор параметров из файла: ") + VariantName);
    if (!inUse.isEmpty())
        AppIniFile().WriteString(LoaderSection, QStringLiteral("varname_") + id, inUse);

    // The column of each row-set field, found once: the first key whose mapped column the file has.
    std::vector<TMappedColumn> columns;
    for (const TImportVariantField& value : ImportVariantFields()) {
        TMappedColumn column;
        column.Kind = value.Kind;
        for (const QString& key : value.Keys) {
            const int i = mapping.IndexOfName(key);
            if (i < 0)
                continue;
            if (TField* source = table.FindField(mapping.ValueFromIndex(i))) {
                column.Source = source;
                break;
            }
        }
        if (!column.Source || value.Field.isEmpty())
            continue;   // no column, or a value read and not kept
        column.Target = RowSet->FindField(value.Field);
        if (column.Target)
            columns.push_back(column);
    }

    for (table.First(); !table.Eof(); table.Next()) {
        RowSet->Append();
        for (const TMappedColumn& column : columns)
            SetFromText(column.Target, column.Source->AsString(), column.Kind);
        RowSet->Post();
    }
}
