// The ways a supplier's file reaches TPriceLoader::LoadFromDataset: delimited text, text lines,
// Excel sheets, client-dataset files, reading presets with the mapping dialog, the header's own
// import setting and import scripts.
#include "prices/PriceTableReaders.h"
#include "prices/r7PriceLoaderUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitScripts.h"
#include "dbkit/kmDBImport.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// name = caption of the mapping dialog, in its order.
const char* const kPriceMapping[][2] = {
    {"code", "Уникальный код прайс-листа"},
    {"code_goods", "Код товара"},
    {"name_goods", "Наименование товара"},
    {"form_goods", "Форма выпуска"},
    {"code_producer", "Код производителя"},
    {"name_producer", "Наименование производителя"},
    {"code_country", "Код страны"},
    {"name_country", "Наименование страны"},
    {"id_goods_ox", "Ссылка на код справочника товаров OX"},
    {"id_producers_ox", "Ссылка на код справочника производителей OX"},
    {"id_countries_ox", "Ссылка на код справочника стран OX"},
    {"price", "Цена с НДС в т.ч."},
    {"price_without_nds", "Цена без НДС (альт.)"},
    {"price_first", "Цена производителя без НДС"},
    {"price_first_with_nds", "Цена производителя c НДС (альт.)"},
    {"nds", "Ставка НДС"},
    {"shelf_life", "Срок годности"},
    {"ex_rate", "Курс валюты"},
    {"price_rtl", "Рекоменд.розн.цена"},
    {"quantity", "Количество"},
    {"quantity_dnmr", "Количество-делитель"},
    {"id_valuta", "Валюта"},
    {"min_amount", "Мин.упаковка"},
    {"units", "Ед.измерения"},
    {"place_cap", "Емкость места"},
    {"isliveneed", "ЖНВЛС"},
    {"ismarking", "МАРКИРОВКА"},
    {"GTIN", "GTIN"},
    {"COMMENTS", "Комментарии"},
    {"price_registry", "Цена реестра"},
    {"barcode", "Штрихкод"},
    {"seria", "Серия"},
    {"mnn", "МНН"},
};

// Finds the caption for error messages, e.g. "nds" gives "Ставка НДС". The match is exact,
// including case: "GTIN" is found and "gtin" is not. An unknown name gives an empty string.
QString PriceMappingCaption(const char* name)
{
    for (const auto& pair : kPriceMapping)
        if (qstrcmp(pair[0], name) == 0)
            return QString::fromUtf8(pair[1]);
    return QString();
}

// The readers are an optional service looked up at run time. Throwing when none is registered lets
// the callers use the result without a null test.
IPriceTableReaders* PriceTableReaders()
{
    IPriceTableReaders* readers = Registered<IPriceTableReaders>();
    if (!readers)
        throw Exception(QStringLiteral("Чтение файлов по вариантам приема в этой сборке программы недоступно"));
    return readers;
}

// Stops before any reading starts, with the file name in the message. A directory also passes,
// since only existence is tested.
void CheckFileExists(const QString& name)
{
    if (!QFileInfo::exists(name))
        throw Exception(QStringLiteral("Файл ") + name + QStringLiteral(" не найден"));
}

} // namespace

// Gives the table as "name=caption" lines, e.g. "price=Цена с НДС в т.ч.", in the form
// LoadFromMapFile feeds to the mapping dialog.
QStringList TPriceLoader::MappingCaptions()
{
    QStringList lines;
    for (const auto& pair : kPriceMapping)
        lines << QString::fromUtf8(pair[0]) + u'=' + QString::fromUtf8(pair[1]);
    return lines;
}

// Rebuilds the import dataset as an empty table whose columns are named after the current Field_
// settings. Set those names first: renaming a setting later does not rename a column. Rows already
// in the dataset are lost.
void TPriceLoader::InitImportCDS()
{
    // The old structure has to go completely, or columns from a previous set of names would remain
    // beside the new ones.
    m_importCDS->Close();
    m_importCDS->ClearFields();
    m_importCDS->FieldDefs().Clear();
    // Every column is a string, prices and quantities included, so source text is kept as it came.
    // The number is the column width; the order here becomes the column order.
    const std::pair<QString, int> columns[] = {
        {Field_Code, 50}, {Field_Code_Goods, 50}, {Field_Name_Goods, 1000}, {Field_Form_Goods, 1000},
        {Field_Code_Producer, 50}, {Field_Name_Producer, 1000}, {Field_Code_Country, 50}, {Field_Name_Country, 1000},
        {Field_Price(), 50}, {Field_Price_without_nds, 50}, {Field_Price_first, 50}, {Field_Price_first_with_nds, 50},
        {Field_NDS, 50}, {Field_Shelf_Life, 50}, {Field_Ex_Rate, 50}, {Field_Price_RTL(), 50}, {Field_Quantity(), 50},
        {Field_Quantity_NMR(), 50}, {Field_Quantity_DNMR(), 50}, {Field_ID_Valuta, 50}, {Field_MIN_AMOUNT, 50},
        {Field_Units, 50}, {Field_Place_cap, 50}, {Field_IsLiveneed, 50}, {Field_IsMarking, 50}, {Field_GTIN, 100},
        {Field_COMMENTS, 1000}, {Field_Price_Registry, 50}, {Field_Barcode, 50}, {Field_Seria, 100}, {Field_MNN, 1000},
        {Field_ID_Goods_OX, 50}, {Field_ID_Producers_OX, 50}, {Field_ID_Countries_OX, 50}};
    // Unused settings have empty names and get no column. Two settings may name the same source
    // column; it is added once, and the earlier entry decides its width. If Field_Code and
    // Field_Name_Goods are both "item", the column is 50 wide, not 1000.
    for (const auto& [name, size] : columns)
        if (!name.isEmpty() && m_importCDS->FieldDefs().IndexOf(name) < 0)
            m_importCDS->FieldDefs().Add(name, ftString, size);
    m_importCDS->CreateDataSet();
    m_importCDS->SetLogChanges(false);
}

// Reads a delimited file into a temporary dataset and passes that to LoadFromDataset. The strings,
// Excel and XML variants follow the same steps: check the settings, clear the old results, read,
// load. False means the reader gave up and nothing was loaded; exceptions go through to the
// caller.
bool TPriceLoader::LoadFromTXT(const QString& SourceFileName, const QString& Delimiter, bool FieldNames,
                               const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum,
                               bool NoCSVAlgoritm, int MissRows, const QString& MissRowsToString)
{
    // Checked before the file is touched, so wrong settings do not cost a long read.
    CheckPriceFields();
    ClearResults();
    auto wait = openWait(QStringLiteral("Копирование из файла"));
    TClientDataSet data;
    if (!ReadTXT(&data, SourceFileName, Delimiter, FieldNames, MissStrings, Conversion, NullF, NullFNum,
                 NoCSVAlgoritm, MissRows, MissRowsToString))
        return false;
    // Ends the "copying" message before the load begins. On the early return above, the wait
    // object ends it by going out of scope.
    wait.reset();
    LoadFromDataset(&data);
    return true;
}

// Same as LoadFromTXT for lines already in memory; scripts reach it with a list or with plain
// text.
bool TPriceLoader::LoadFromStrings(const TStrings& SourceData, const QString& Delimiter, bool FieldNames,
                                   const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum,
                                   bool NoCSVAlgoritm, int MissRows, const QString& MissRowsToString)
{
    CheckPriceFields();
    ClearResults();
    auto wait = openWait(QStringLiteral("Копирование из файла"));
    TClientDataSet data;
    if (!ReadTXTList(&data, SourceData, Delimiter, FieldNames, MissStrings, Conversion, NullF, NullFNum,
                     NoCSVAlgoritm, MissRows, MissRowsToString))
        return false;
    wait.reset();
    LoadFromDataset(&data);
    return true;
}

bool TPriceLoader::LoadFromXLS(const QString& SourceFileName, bool UseOle, bool UseFirstRowsAsFieldNames,
                               int Missrows, bool UseOldMethodForOle, const QString& MissRowsToString)
{
    CheckPriceFields();
    ClearResults();
    auto wait = openWait(QStringLiteral("Копирование из Excel"));
    TClientDataSet data;
    // ShowWait is passed on to the reader as well, besides the message opened here. The sheet
    // options that callers cannot choose are fixed in this call.
    if (!ReadXLS(&data, SourceFileName, UseOle, UseFirstRowsAsFieldNames, Missrows, UseOldMethodForOle,
                 MissRowsToString, QString(), ShowWait, nullptr, false, xfcDefault))
        return false;
    wait.reset();
    LoadFromDataset(&data);
    return true;
}

// Reads a file in the client dataset's own format, so there are no delimiter or heading options.
// There is no result either: a failure can show itself only as an exception.
void TPriceLoader::LoadFromXML(const QString& SourceFileName)
{
    CheckPriceFields();
    ClearResults();
    auto wait = openWait(QStringLiteral("Копирование из XML"));
    TClientDataSet data;
    data.LoadFromFile(SourceFileName);
    data.Open();
    wait.reset();
    LoadFromDataset(&data);
}

// Asks for the source file, starting in the folder last used for this price list. The folder is
// stored per list: list 42 uses the key "initialdir42". Cancelling returns an empty string and
// leaves the stored folder alone.
QString TPriceLoader::QuerySourceFileName()
{
    TAppIniFile& ini = AppIniFile();
    const QString key = QStringLiteral("initialdir") + QString::number(ID_Price());
    const QString dir = ini.ReadString(QStringLiteral("priceloader"), key, QString());
    const QString name = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Укажите файл прайс-листа"), dir);
    if (name.isEmpty())
        return QString();
    ini.WriteString(QStringLiteral("priceloader"), key, QFileInfo(name).absolutePath() + u'/');
    return name;
}

// Turns a mapping into the loader's Field_ settings. The two lists run in parallel: TargetNames[i]
// is a name from kPriceMapping and SourceColumns[i] the source column for it. Apart from the
// alternative price fields, a target that is not mapped passes on an empty name, so a column from
// an earlier mapping does not linger.
void TPriceLoader::ApplyMapping(const QStringList& TargetNames, const QStringList& SourceColumns)
{
    // Finds a target regardless of case and takes the first match. A missing target, or a source
    // list shorter than the target list, gives an empty string. Column names lose their outer
    // spaces.
    const auto mapped = [&](const char* name) {
        for (qsizetype i = 0; i < TargetNames.size(); ++i)
            if (TargetNames[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return SourceColumns.value(i).trimmed();
        return QString();
    };
    Field_Code = mapped("code");
    Field_Name_Goods = mapped("name_goods");
    // The goods name is the one column that has no alternative.
    if (Field_Name_Goods.isEmpty())
        throw Exception(QStringLiteral("Не указано поле '") + PriceMappingCaption("name_goods") + u'\'');
    Field_Form_Goods = mapped("form_goods");
    Field_Code_Goods = mapped("code_goods");
    Field_Name_Producer = mapped("name_producer");
    Field_Code_Producer = mapped("code_producer");
    Field_Name_Country = mapped("name_country");
    Field_Code_Country = mapped("code_country");
    SetField_Quantity(mapped("quantity"));
    SetField_Quantity_NMR(mapped("quantity_nmr"));
    SetField_Quantity_DNMR(mapped("quantity_dnmr"));
    Field_ID_Goods_OX = mapped("id_goods_ox");
    Field_ID_Producers_OX = mapped("id_producers_ox");
    Field_ID_Countries_OX = mapped("id_countries_ox");
    const QString price = mapped("price");
    // A price can come directly, or from the price without VAT together with the VAT rate. Mapping
    // only "price_without_nds" therefore throws, while adding "nds" to it is enough.
    if (price.isEmpty() && (mapped("price_without_nds").isEmpty() || mapped("nds").isEmpty()))
        throw Exception(QStringLiteral("Не указано поле '") + PriceMappingCaption("price") + QStringLiteral("' или '")
                        + PriceMappingCaption("price_without_nds") + QStringLiteral("' и '") + PriceMappingCaption("nds")
                        + u'\'');
    // The direct price wins: if it is mapped, a mapped price without VAT is not taken over.
    if (!price.isEmpty())
        SetField_Price(price);
    else
        Field_Price_without_nds = mapped("price_without_nds");
    // The same preference for the producer's price, but here both may be empty and nothing is
    // thrown.
    if (!mapped("price_first").isEmpty())
        Field_Price_first = mapped("price_first");
    else
        Field_Price_first_with_nds = mapped("price_first_with_nds");
    SetField_Price_RTL(mapped("price_rtl"));
    Field_NDS = mapped("nds");
    Field_Units = mapped("units");
    Field_Place_cap = mapped("place_cap");
    Field_IsLiveneed = mapped("isliveneed");
    Field_IsMarking = mapped("ismarking");
    Field_GTIN = mapped("GTIN");
    Field_COMMENTS = mapped("COMMENTS");
    Field_Price_Registry = mapped("price_registry");
    Field_Barcode = mapped("barcode");
    Field_Seria = mapped("seria");
    Field_MNN = mapped("mnn");
    Field_Shelf_Life = mapped("shelf_life");
    Field_Ex_Rate = mapped("ex_rate");
    Field_MIN_AMOUNT = mapped("min_amount");
}

// Loads a file through a column mapping. With both names given, the file and the mapping come from
// the preset without questions; with both empty, the readers supply the table and the user edits
// the mapping in a dialog. The steps are: read the table, get the mapping, remember the preset,
// set the filter, apply the mapping, check the rows and load.
void TPriceLoader::LoadFromMapFile(const QString& Filename, const QString& MappingsFile)
{
    ClearResults();
    // A missing identifier gives a warning and a quiet return here, whereas LoadFromScript and
    // LoadFromPriceSettings throw.
    if (ID_Price() == 0) {
        kmMessageWarning(QStringLiteral("Необходимо указать ID прайс-листа"), QStringLiteral("!"));
        return;
    }
    const QString id = QString::number(ID_Price());
    TClientDataSet data;
    bool read = false;
    if (!Filename.isEmpty()) {
        CheckFileExists(Filename);
        if (!MappingsFile.isEmpty()) {
            if (!PriceTableReaders()->ReadTableFromParams(&data, Filename, MappingsFile))
                throw Exception(QStringLiteral("Не могу загрузить прайс из файла настроек: ") + MappingsFile);
            read = true;
        }
    }
    QString varName = MappingsFile;
    // Runs when the preset has not already supplied the data. False ends the import without a
    // message, with nothing loaded.
    if (!read && !PriceTableReaders()->ReadTable(&data, varName, QStringLiteral("priceloader_") + id))
        return;

    TAppIniFile& ini = AppIniFile();
    // The name left in varName comes first; otherwise the preset remembered for this price list is
    // offered. For list 42 that is the entry "VarName_42".
    QString preset = !varName.isEmpty() ? varName
                                        : ini.ReadString(QStringLiteral("pricesloader"), QStringLiteral("VarName_") + id,
                                                         QString());
    QStringList targets, sources;
    QString filterName, filterValue;
    if (!MappingsFile.isEmpty()) {
        TStringList fields;
        if (!LoadTab2TabVariant(&fields, MappingsFile))
            throw Exception(QStringLiteral("Не могу скопировать набор параметров из файла: ") + MappingsFile);
        // A preset stores its pairs by caption, so they are translated to field names before
        // ApplyMapping can use them.
        ReadPresetMapping(fields, targets, sources);
    } else {
        TStringList dest, result;
        for (const QString& line : MappingCaptions())
            dest.Add(line);
        // dest offers the possible targets and result receives the chosen pairs. The dialog also
        // gets preset and the two filter variables, which are used further down. False leaves the
        // price list untouched.
        if (!EditTab2TabFieldMap(&data, &dest, &result, preset, filterValue, filterName))
            return;
        // A result line "price=Cost" puts "price" into targets and "Cost" into sources, at the
        // same index.
        for (int i = 0; i < result.Count(); ++i) {
            targets << result.Names(i);
            sources << result.ValueFromIndex(i);
        }
    }
    // Saved before the load, so the choice is remembered even if the mapping or the load fails
    // afterwards.
    if (!preset.isEmpty())
        ini.WriteString(QStringLiteral("pricesloader"), QStringLiteral("varname_") + id, preset);
    // The filter comes from the dialog; on the preset path both strings stay empty and all rows
    // are taken. Quotes in the value are doubled, or they would end the literal early: column
    // brand with O'Neil gives [brand]='O''Neil'.
    if (!filterName.isEmpty() && !filterValue.isEmpty()) {
        QString quoted = filterValue;
        quoted.replace(u'\'', QStringLiteral("''"));
        data.SetFilter(u'[' + filterName + QStringLiteral("]='") + quoted + u'\'');
        data.SetFiltered(true);
    }
    // The mapping and the filter have to be in place before the rows are checked and loaded,
    // because they decide which columns and rows count.
    ApplyMapping(targets, sources);
    CheckSourceRows(&data);
    LoadFromDataset(&data);
    // Remarks do not make the load a failure: the same success text is shown, with the remarks
    // below it in a warning hint.
    if (m_resultNotes.isEmpty())
        CreateHint(QStringLiteral("Процедура приема файла прошла успешно."));
    else
        showResultNotes(QStringLiteral("Процедура приема файла прошла успешно."));
}

// Shows the remarks of the last load, one per line, under the sentence given by the caller.
// Callers test that there are remarks first.
void TPriceLoader::showResultNotes(const QString& Done) const
{
    CreateHintW(Done + QStringLiteral("\n") + m_resultNotes.join(QStringLiteral("\n")),
                QStringLiteral("Прайс-лист загружен с замечаниями"));
}

// Translates a saved preset from captions to field names: the line "Ставка НДС=VAT" adds "nds" and
// "VAT". Captions are compared exactly, so rewording one in kPriceMapping stops existing presets
// from matching it. If a caption occurs twice, the first line counts. Captions absent from the
// preset add nothing, and both lists grow together, which keeps the indexes aligned.
void TPriceLoader::ReadPresetMapping(const TStrings& PresetFields, QStringList& TargetNames, QStringList& SourceColumns)
{
    for (const auto& pair : kPriceMapping) {
        const QString caption = QString::fromUtf8(pair[1]);
        for (int i = 0; i < PresetFields.Count(); ++i)
            if (PresetFields.Names(i) == caption) {
                TargetNames << QString::fromUtf8(pair[0]);
                SourceColumns << PresetFields.ValueFromIndex(i);
                break;
            }
    }
}

void TPriceLoader::LoadFromDialog() { LoadFromMapFile(QString(), QString()); }

// Imports a file the way the price list header prescribes. The header's import_filename names
// either a script or a mapping preset, and the extension decides which method takes over.
void TPriceLoader::LoadFromPriceSettings(const QString& SourceFileName)
{
    ClearResults();
    if (ID_Price() == 0)
        throw Exception(QStringLiteral("Не найден прайс под кодом ") + QString::number(ID_Price()));
    const QString setting =
        DM->QueryValue(QStringLiteral("select import_filename from prices_headers where id = :id"), {ID_Price()})
            .toString();
    if (setting.trimmed().isEmpty())
        throw Exception(QStringLiteral("Файл автоматического импорта не указан в заголовке прайс-листа"));
    QString file = SourceFileName;
    // Without a file name the user is asked; cancelling ends the import without an error.
    if (file.isEmpty()) {
        file = QuerySourceFileName();
        if (file.isEmpty())
            return;
    }
    CheckFileExists(file);
    // The extension is compared in capitals, so "load.pas" and "LOAD.PAS" both run as scripts. Any
    // other name is used as a mapping preset.
    if (setting.toUpper().endsWith(QStringLiteral(".PAS")))
        LoadFromScript(setting, file);
    else
        LoadFromMapFile(file, setting);
}

// Runs an import script that gets this loader as SelfLoader. The script can call the loading
// methods itself, or fill the import dataset and leave the load to the end of this method.
void TPriceLoader::LoadFromScript(const QString& ScriptName, const QString& SourceFileName)
{
    ClearResults();
    if (ID_Price() == 0)
        throw Exception(QStringLiteral("Не найден прайс под кодом ") + QString::number(ID_Price()));
    QString name = ScriptName;
    // An explicit script name has priority; the header is asked only when none is given.
    if (name.isEmpty()) {
        name = DM->QueryValue(QStringLiteral("select import_filename from prices_headers where id = :id"), {ID_Price()})
                   .toString();
        if (name.trimmed().isEmpty())
            throw Exception(QStringLiteral("Файл автоматического импорта не указан в заголовке прайс-листа"));
    }
    // An empty source name is allowed and reaches the script as an empty Filename, for scripts
    // that find their data themselves.
    if (!SourceFileName.isEmpty())
        CheckFileExists(SourceFileName);
    IDMScripts* engine = Registered<IDMScripts>();
    if (!engine)
        throw Exception(QStringLiteral("Скрипты в этой сборке программы недоступны: ") + name);
    const std::unique_ptr<IDMScript> script = engine->LoadScript(name);
    // The compiler's message is shown first, then the exception stops the import before any script
    // code has run.
    if (!script->Compile()) {
        script->HintErrorStr();
        throw Exception(QStringLiteral("Ошибка компиляции скрипта ") + name);
    }
    // Both variables must be set before Execute. The script receives a pointer to this loader, not
    // a copy, so settings it changes stay changed after the run.
    script->SetVariable(QStringLiteral("SelfLoader"), QVariant::fromValue<QObject*>(this));
    script->SetVariable(QStringLiteral("Filename"), SourceFileName);
    script->Execute();
    // An active dataset is taken as rows waiting to be loaded. If the script left it closed, for
    // example because it called a loading method itself, nothing more is loaded and no remarks are
    // shown here.
    if (m_importCDS->Active()) {
        LoadFromDataset(m_importCDS);
        if (!m_resultNotes.isEmpty())
            showResultNotes(QStringLiteral("Прайс-лист загружен скриптом ") + name + u'.');
    }
}
