// The loader's interactive load: the windows it needs stay out of the loader's own unit.
#include "prices/DefectLoaderUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PriceTableReaders.h"
#include "shell/IniUnit.h"

// Loads a defect table chosen by the user. The reader service fills a temporary dataset, the user
// maps its columns to the loader's fields, and LoadFromDataset then takes the rows in. A failed
// load shows its error and brings the mapping window back with the same table, until a load
// succeeds or the user cancels.
void TDefectLoader::LoadFromDialog()
{
    IPriceTableReaders* readers = Registered<IPriceTableReaders>();
    if (!readers)
        throw Exception(QStringLiteral("Функция недоступна в данном проекте."));
    TClientDataSet table;
    QString readVariant;
    if (!readers->ReadTable(&table, readVariant, QStringLiteral("defectloader")))
        return;
    // Each pair is the loader's field name and the caption the user sees. The order matters for
    // one entry: the error text below takes its caption from index 1.
    const char* const targets[][2] = {
        {"code_goods", "Код товара"},      {"name_goods", "Наименование товара"},
        {"code_producer", "Код производителя"}, {"name_producer", "Наименование производителя"},
        {"code_country", "Код страны производителя"}, {"name_country", "Наименование страны производителя"},
        {"balance", "Остаток"},            {"demand", "Дефектура"},
        {"sales_rate", "Скорость продаж"}, {"avg_price", "Ср.цена"},
        {"min_balance", "Минимальный остаток"},
    };
    TStringList dest;
    // The mapping window gets its targets as "name=caption" lines, such as "balance=Остаток".
    for (const auto& t : targets)
        dest.Add(QString::fromLatin1(t[0]) + QLatin1Char('=') + QString::fromUtf8(t[1]));
    QString varName = AppIniFile().ReadString(QStringLiteral("defectloader"), QStringLiteral("VarName"), QString());
    // Declared outside the loop, so the filter is still filled in when the window comes back after
    // an error.
    QString filterValue, filterName;
    for (;;) {
        TStringList map;
        if (!EditTab2TabFieldMap(&table, &dest, &map, varName, filterValue, filterName))
            return;
        try {
            if (!varName.isEmpty())
                AppIniFile().WriteString(QStringLiteral("defectloader"), QStringLiteral("varname"), varName);
            // For the column "Город" and the value "Кот-д'Ивуар" the filter becomes
            // [Город]='Кот-д''Ивуар'.
            if (!filterName.isEmpty() && !filterValue.isEmpty()) {
                // The filter value is a literal of the client filter, its quotes doubled.
                table.SetFilter(QLatin1Char('[') + filterName + QStringLiteral("]='")
                                + QString(filterValue).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
                table.SetFiltered(true);
            }
            const auto source = [&](const char* name) { return map.Values(QString::fromLatin1(name)).trimmed(); };
            // The goods name is the only required column; the others may stay empty. The check
            // comes before the assignments, so a refusal leaves the loader's fields untouched.
            if (source("name_goods").isEmpty())
                throw Exception(QStringLiteral("Не указано поле '") + QString::fromUtf8(targets[1][1]) + QLatin1Char('\''));
            Field_CODE_Goods = source("code_goods");
            Field_Name_Goods = source("name_goods");
            Field_Code_Producer = source("code_producer");
            Field_Name_producer = source("name_producer");
            field_code_country = source("code_country");
            Field_name_country = source("name_country");
            Field_Balance = source("balance");
            Field_Demand = source("demand");
            Field_Sales_Rate = source("sales_rate");
            Field_avg_price = source("avg_price");
            Field_min_balance = source("min_balance");
            // Runs last, once the filter and the field names it depends on are set.
            LoadFromDataset(&table);
            CreateHint(QStringLiteral("Процедура приема файла прошла успешно."));
            return;
        } catch (const Exception& e) {
            CreateHintE(e.message(), QStringLiteral("Ошибка при приеме"));
        }
    }
}
