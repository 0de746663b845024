// The defectura's imports and matching (see DefecturaStore.h).
#include "prices/DefecturaStore.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "services/kmFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Family file fields and their defectura fields; optional ones are taken only when present.
struct TOstrelField
{
    const char* Source;
    const char* Target;
    bool Optional;
};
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

void TExtDefectura::ImportDefecturaFromOstrelFile(const QString& FileName, IProgress* Progress)
{
    if (FileName.isEmpty())
        throw Exception(QStringLiteral("Не указан файл дефектуры"));
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("Файл не существует: ") + FileName);
    QString name = FileName;
    // Items are extracted into a folder of this import's own: core's extraction refuses absolute
    // and ".." names, and the folder goes away with the import.
    QTemporaryDir temp(QDir(GetLocalTempDir()).filePath(QStringLiteral("ostrel-XXXXXX")));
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
        if (name.isEmpty())
            name = files.isEmpty() ? FileName : files.first();
    }
    if (!name.endsWith(QStringLiteral(".CDS"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Заявка имеет неправильный формат: ") + name);

    TClientDataSet source;
    try {
        source.LoadFromFile(name);
    } catch (const Exception& e) {
        if (!looksLikeXml(name))
            throw Exception(e.message() + QStringLiteral("\rФайл не в формате XML: двоичный формат дефектуры семейства не "
                                                         "описан и не читается, сохраните дефектуру в формате XML"));
        throw;
    }
    // Every field is found before the defectura is touched.
    TField* kol = source.FieldByName(QStringLiteral("kol"));
    QList<QPair<TField*, TField*>> map;
    if (!FCDS->Active())
        Open();
    for (const TOstrelField& m : kOstrelFields) {
        TField* from = source.FindField(QString::fromLatin1(m.Source));
        if (!from && m.Optional)
            continue;
        if (!from)
            from = source.FieldByName(QString::fromLatin1(m.Source));
        map.append({from, FCDS->FieldByName(QString::fromLatin1(m.Target))});
    }
    TField* producer = source.FindField(QStringLiteral("producer"));
    TField* demand = FCDS->FieldByName(QStringLiteral("DEMAND"));
    TField* codeProducer = FCDS->FieldByName(QStringLiteral("CODE_PRODUCER"));

    if (Progress) {
        Progress->setText(QStringLiteral("Идет копирование данных"));
        Progress->setMax(source.RecordCount());
    }
    FCDS->DisableControls();
    try {
        FCDS->CheckBrowseMode();
        FCDS->EmptyDataSet();
        int n = 0;
        for (source.First(); !source.Eof(); source.Next()) {
            if (Progress)
                Progress->setPosition(++n);
            if (kol->AsFloat() == 0)
                continue;
            FCDS->Append();
            demand->SetAsFloat(kol->AsFloat());
            for (const auto& [from, to] : std::as_const(map))
                to->SetAsVariant(from->AsVariant());
            if (producer && !producer->IsNull() && producer->AsString().trimmed() != QStringLiteral("0"))
                codeProducer->SetAsString(producer->AsString());
            FCDS->Post();
        }
    } catch (...) {
        if (FCDS->State() == dsInsert || FCDS->State() == dsEdit)
            FCDS->Cancel();
        FCDS->EnableControls();
        throw;
    }
    FCDS->EnableControls();
    FCDS->First();
}

QString TExtDefectura::NewestOstrelFile(const QString& Folder)
{
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

void TExtDefectura::RemoveImportedOstrelFiles(const QString& ImportedFile)
{
    const QFileInfo imported(ImportedFile);
    const QDateTime stamp = imported.lastModified();
    const QFileInfoList all = imported.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : all)
        if (f == imported || f.lastModified() <= stamp)
            QFile::remove(f.absoluteFilePath());
}

QPair<int, int> TExtDefectura::RegisterRows(int Kind, TR7Register& Register, const std::function<bool()>& Stop)
{
    int taken = 0, changed = 0;
    TField* goods = FCDS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* producers = FCDS->FieldByName(QStringLiteral("ID_PRODUCERS"));
    const auto text = [this](const char* name) { return FCDS->FieldByName(QString::fromLatin1(name))->AsString(); };
    for (; !FCDS->Eof(); FCDS->Next()) {
        const bool take = Kind == 1 ? producers->IsNull() : goods->IsNull();
        if (take) {
            ++taken;
            Register.NameValue.clear();
            Register.NameProducerValue.clear();
            Register.NameCountryVAlue.clear();
            if (Kind == 1) {
                Register.RegisterType = gtProducer;
                Register.NameProducerValue = text("NAME_PRODUCER");
                Register.NameCountryVAlue = text("NAME_COUNTRY");
            } else {
                Register.RegisterType = gtGoods;
                Register.NameValue = text("NAME");
                Register.NDSValue = text("NDS");
                Register.PriceValue = text("PRICE");
                Register.BarcodeValue = text("BARCODE");
                if (Kind == 2) {
                    Register.NameProducerValue = text("NAME_PRODUCER");
                    Register.NameCountryVAlue = text("NAME_COUNTRY");
                }
            }
            if (Register.Registration() == REGresult::rgStop)
                break;
            if (!Register.ResultCode.isEmpty()) {
                const qint64 code = Register.ResultCode.toLongLong();
                FCDS->Edit();
                if (Kind == 1)
                    producers->SetAsLargeInt(code);
                else {
                    goods->SetAsLargeInt(code);
                    producers->SetAsVariant(DM->QueryValue(QStringLiteral("select id_producers from goods where id = :id"), {code}));
                }
                FCDS->Post();
                ++changed;
            }
        }
        if (Stop && Stop())
            break;
    }
    return {taken, changed};
}

int TExtDefectura::AnalyzeSimilarNames(const std::function<bool()>& Stop)
{
    int total = 0;
    QString previous;
    bool first = true;
    TField* count = FCDS->FieldByName(QStringLiteral("not_reg_count"));
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        const QString stem = TFindCodeForm::GetFirstWordStem(FCDS->FieldByName(QStringLiteral("NAME"))->AsString()).toUpper();
        int n = 0;
        if (first || stem != previous) {
            n = DM->QueryValue(QStringLiteral("select count(*) from prices_rows where id_goods is null and name_norm "
                                              "starting :name"),
                               {stem})
                    .toInt();
            total += n;
        }
        first = false;
        previous = stem;
        FCDS->Edit();
        count->SetAsInteger(n);
        FCDS->Post();
        if (Stop && Stop())
            break;
    }
    FCDS->First();
    return total;
}

QString TExtDefectura::GoodsOfGroupsSQL(const QString& Condition)
{
    return QStringLiteral("select g.id from goods g where ") + Condition;
}

void TExtDefectura::MarkFilterGroup(const QSet<qint64>& Goods)
{
    TField* goods = FCDS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* mark = FCDS->FieldByName(QStringLiteral("filter_group"));
    const bool filtered = FCDS->Filtered();
    FCDS->SetFiltered(false);
    FCDS->DisableControls();
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        FCDS->Edit();
        mark->SetAsInteger(!goods->IsNull() && Goods.contains(goods->AsLargeInt()) ? 1 : 0);
        FCDS->Post();
    }
    FCDS->SetFiltered(filtered);
    FCDS->EnableControls();
    FCDS->First();
}

void TExtDefectura::ClearPreqField()
{
    FCDS->DisableControls();
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        FCDS->Edit();
        for (const char* name : {"PREQ", "CHECKED_DT", "DIALOG_TAG"})
            FCDS->FieldByName(QString::fromLatin1(name))->Clear();
        FCDS->Post();
    }
    FCDS->EnableControls();
    FCDS->First();
}
