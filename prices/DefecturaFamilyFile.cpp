/*
 * Defines the field list of a defectura dataset and imports a family file into such a dataset. The
 * import unpacks a ZIP if it gets one, loads the .CDS packet, converts its rows into a scratch
 * dataset and only then empties the target and copies the rows over. A file that cannot be read or
 * converted is therefore refused while the target still has its rows. kOstrelFields drives the
 * conversion, while the final copy pairs fields by name.
 */
#include "prices/DefecturaFamilyFile.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmZIPUnit.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct TDefectFieldDef
{
    const char* Name;
    TFieldType Type;
    int Size;
};

// A new defectura's fields, in order.
const TDefectFieldDef kDefectFields[] = {
    {"ID", ftAutoInc, 0},
    {"CODE", ftString, 30},
    {"ID_GOODS", ftLargeint, 0},
    {"ID_GOODS_OX", ftLargeint, 0},
    {"NAME", ftString, 250},
    {"NAME_NORM", ftString, 250},
    {"CODE_PRODUCER", ftString, 30},
    {"ID_PRODUCERS", ftLargeint, 0},
    {"ID_PRODUCERS_OX", ftLargeint, 0},
    {"NAME_PRODUCER", ftString, 250},
    {"NAME_NORM_PRODUCER", ftString, 250},
    {"NAME_COUNTRY", ftString, 250},
    {"NAME_NORM_COUNTRY", ftString, 250},
    {"ABC", ftString, 5},
    {"BARCODE", ftString, 50},
    {"BALANCE", ftFloat, 0},
    {"DEMAND", ftFloat, 0},
    {"SALES_RATE", ftFloat, 0},
    {"PRICE", ftCurrency, 0},
    {"MIN_BALANCE", ftFloat, 0},
    {"ID_PRICES", ftLargeint, 0},
    {"PREQ", ftInteger, 0},
    {"NDS", ftSmallint, 0},
    {"trade_days", ftInteger, 0},
    {"trade_count", ftInteger, 0},
    {"trade_need", ftInteger, 0},
    {"trade_min_balance_need", ftInteger, 0},
    {"CHECKED_DT", ftDateTime, 0},
    {"DIALOG_TAG", ftSmallint, 0},
    {"REGDT", ftDateTime, 0},
    {"need_producer", ftSmallint, 0},
    {"NO_AUTO_PREQ", ftSmallint, 0},
    {"not_reg_count", ftInteger, 0},
    {"not_reg_prod_count", ftInteger, 0},
    {"filter_group", ftSmallint, 0},
};

// Fields an older file may lack, in upgrade order.
const char* const kUpgradeFields[] = {"ID_GOODS_OX", "ID_PRODUCERS_OX", "DIALOG_TAG", "NO_AUTO_PREQ", "need_producer",
                                      "not_reg_count", "not_reg_prod_count", "filter_group"};


// Family file fields and their defectura fields; optional ones are taken only when present.
struct TOstrelField
{
    const char* Source;
    const char* Target;
    bool Optional;
};
// The source fields kol and producer are not listed because the import treats them separately: kol
// also decides whether a row is taken, and producer has a value that means none.
const TOstrelField kOstrelFields[] = {
    {"nn", "CODE", false},          {"name", "NAME", false},          {"ostat", "BALANCE", false},
    {"speed", "SALES_RATE", false}, {"cena", "PRICE", false},         {"minkol", "MIN_BALANCE", false},
    {"NDS", "NDS", false},          {"ostatdays", "trade_days", false}, {"prodkol", "trade_count", false},
    {"potrebdays", "trade_need", false}, {"abc", "ABC", true},
};

// The packet's first character that is not a blank or a byte-order mark is "<" in the XML form.
bool looksLikeXml(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The decision falls within the first 64 bytes. EF BB BF 3C passes the three mark bytes and
    // stops at "<" with true; a first byte such as "P" gives false, and so does an empty file.
    const QByteArray head = f.read(64);
    for (char c : head) {
        if (c == '<')
            return true;
        if (!QChar::isSpace(uchar(c)) && uchar(c) != 0xEF && uchar(c) != 0xBB && uchar(c) != 0xBF)
            return false;
    }
    return false;
}

} // namespace

// Old definitions are cleared first, so a second call does not double the fields. Only definitions
// are filled; creating the dataset is left to the caller.
void DefineExtDefectFields(TFieldDefs& Defs)
{
    Defs.Clear();
    for (const TDefectFieldDef& d : kDefectFields)
        Defs.Add(QString::fromLatin1(d.Name), d.Type, d.Size);
}

void ImportOstrelDefecturaFile(const QString& FileName, const QString& TempFolder, TDataSet* Defect, IProgress* Progress)
{
    if (FileName.isEmpty())
        throw Exception(QStringLiteral("Не указан файл дефектуры"));
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("Файл не существует: ") + FileName);
    QString name = FileName;
    // Items are extracted into a folder of this import's own: core's extraction refuses absolute
    // and ".." names, and the folder goes away with the import.
    QDir().mkpath(TempFolder);
    // Declared outside the ZIP branch because the extracted file is read after that branch ends.
    // Its validity is tested only for a ZIP, so a plain .CDS does not depend on the folder.
    QTemporaryDir temp(QDir(TempFolder).filePath(QStringLiteral("ostrel-XXXXXX")));
    if (name.endsWith(QStringLiteral(".ZIP"), Qt::CaseInsensitive)) {
        if (!temp.isValid())
            throw Exception(QStringLiteral("Не удалось создать временную папку: ") + temp.errorString());
        const QStringList files = ZipExtractFiles(name, temp.path(), QStringLiteral("*.*")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        name.clear();
        for (const QString& f : files)
            if (f.endsWith(QStringLiteral(".CDS"), Qt::CaseInsensitive)) {
                name = QFileInfo(f).isAbsolute() ? f : QDir(temp.path()).filePath(f);
                break;
            }
        // Without a .CDS in the archive, the name of the first item, or of the archive itself when
        // nothing came out, goes on to fail the format test below and so appears in its message.
        // An archive holding just a.txt is reported as a.txt.
        if (name.isEmpty())
            name = files.isEmpty() ? FileName : files.first();
    }
    if (!name.endsWith(QStringLiteral(".CDS"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Заявка имеет неправильный формат: ") + name);

    TClientDataSet source;
    try {
        source.LoadFromFile(name);
    } catch (const Exception& e) {
        // A packet that starts like XML keeps its own error; the hint about the format is added
        // only for other content.
        if (!looksLikeXml(name))
            throw Exception(e.message() + QStringLiteral("\rФайл не в формате XML: двоичный формат дефектуры семейства не "
                                                         "описан и не читается, сохраните дефектуру в формате XML"));
        throw;
    }
    // The rows are converted into a scratch copy first: a value that does not convert refuses the
    // file before the defectura is touched.
    TClientDataSet scratch;
    // Taking the target's definitions makes values convert to the same types here as in the final
    // copy.
    scratch.FieldDefs() = Defect->FieldDefs();
    scratch.CreateDataSet();
    scratch.SetLogChanges(false);
    TField* kol = source.FieldByName(QStringLiteral("kol"));
    QList<QPair<TField*, TField*>> map;
    for (const TOstrelField& m : kOstrelFields) {
        TField* from = source.FindField(QString::fromLatin1(m.Source));
        if (!from && m.Optional)
            continue;
        // A required column is missing at this point; FieldByName is called for the error it
        // raises.
        if (!from)
            from = source.FieldByName(QString::fromLatin1(m.Source));
        map.append(qMakePair(from, scratch.FieldByName(QString::fromLatin1(m.Target))));
    }
    TField* producer = source.FindField(QStringLiteral("producer"));
    TField* demand = scratch.FieldByName(QStringLiteral("DEMAND"));
    TField* codeProducer = scratch.FieldByName(QStringLiteral("CODE_PRODUCER"));
    for (source.First(); !source.Eof(); source.Next()) {
        // Rows with a zero quantity are left out, so the scratch copy can hold fewer rows than the
        // source; the progress maximum is taken from the scratch copy for that reason.
        if (kol->AsFloat() == 0)
            continue;
        scratch.Append();
        demand->SetAsFloat(kol->AsFloat());
        for (const auto& [from, to] : std::as_const(map))
            to->SetAsVariant(from->AsVariant());
        // A producer of "0", even with blanks around it, counts as none and leaves CODE_PRODUCER
        // unset.
        if (producer && !producer->IsNull() && producer->AsString().trimmed() != QStringLiteral("0"))
            codeProducer->SetAsString(producer->AsString());
        scratch.Post();
    }

    if (Progress) {
        Progress->setText(QStringLiteral("Идет копирование данных"));
        Progress->setMax(scratch.RecordCount());
    }
    // The defectura's own fields that the copy fills (an older file may lack some).
    QList<QPair<TField*, TField*>> copy;
    // The auto-increment field is left out so that the target numbers its own rows.
    for (int i = 0; i < scratch.FieldCount(); ++i)
        if (TField* to = Defect->FindField(scratch.Fields(i)->FieldName()); to && scratch.Fields(i)->DataType() != ftAutoInc)
            copy.append(qMakePair(scratch.Fields(i), to));
    Defect->DisableControls();
    try {
        // Settles a pending edit before the rows are removed. The old rows are gone after the next
        // call, so checks that may refuse the file belong above this point.
        Defect->CheckBrowseMode();
        Defect->EmptyDataSet();
        int n = 0;
        for (scratch.First(); !scratch.Eof(); scratch.Next()) {
            if (Progress)
                Progress->setPosition(++n);
            Defect->Append();
            // Nulls are not written, so a field the file did not fill keeps what Append gave it.
            for (const auto& [from, to] : std::as_const(copy))
                if (!from->IsNull())
                    to->SetAsVariant(from->AsVariant());
            Defect->Post();
        }
    } catch (...) {
        // Drops the half-filled row so the target does not stay in insert state; rows already
        // posted remain. The controls must be enabled on this path too, to match the
        // DisableControls above.
        if (Defect->State() == dsInsert || Defect->State() == dsEdit)
            Defect->Cancel();
        Defect->EnableControls();
        throw;
    }
    Defect->EnableControls();
    Defect->First();
}

