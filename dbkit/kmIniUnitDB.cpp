#include "dbkit/kmIniUnitDB.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QRegularExpression>

namespace {

QString cacheKey(const QString& section, const QString& ident) { return section + QStringLiteral("|||") + ident; }

// The table name is put into the statements' text: it must be a plain name.
QString checkedTableName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!plain.match(name).hasMatch())
        throw Exception(QStringLiteral("Недопустимое имя таблицы настроек: \"%1\"").arg(name));
    return name;
}

QString upper(const QString& s) { return s.toUpper(); }

} // namespace

// --- TDBIniFile ----------------------------------------------------------------------------

TDBIniFile::TDBIniFile(const QString& FileName) : TCustomIniFile(FileName) {}

TDBIniFile::~TDBIniFile() = default;

QString TDBIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    QMutexLocker locker(&FCS);
    const QString key = cacheKey(Section, Ident);
    const auto hit = FIniCash.constFind(key);
    if (hit != FIniCash.constEnd())
        return hit->Found ? hit->Value : Default;
    QString value;
    const bool found = DBReadString(Section, Ident, value);
    FIniCash.insert(key, {found ? value : QString(), found});
    return found ? value : Default;
}

void TDBIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    QMutexLocker locker(&FCS);
    FIniCash.clear();
    DBWriteString(Section, Ident, Value);
}

bool TDBIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    return StrToBoolProtected(ReadString(Section, Ident, Default ? QStringLiteral("1") : QStringLiteral("0")));
}

QDate TDBIniFile::ReadDate(const QString& Section, const QString& Name, const QDate& Default)
{
    return StrToDateProtected(ReadString(Section, Name, QString()), Default);
}

void TDBIniFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value)
{
    WriteString(Section, Name, FormatDateTime(QStringLiteral("dd/mm/yyyy"), Value));
}

QDateTime TDBIniFile::ReadDateTime(const QString& Section, const QString& Name, const QDateTime& Default)
{
    const double number = StrToFloatProtected(ReadString(Section, Name, QString()), DateTimeToDouble(Default));
    return DoubleToDateTime(number);
}

void TDBIniFile::WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value)
{
    WriteFloat(Section, Name, DateTimeToDouble(Value));
}

void TDBIniFile::ReadSection(const QString& Section, TStringList& Strings)
{
    QMutexLocker locker(&FCS);
    DBReadSection(Section, Strings);
}

void TDBIniFile::ReadSections(TStringList& Strings)
{
    QMutexLocker locker(&FCS);
    DBReadSections(Strings);
}

void TDBIniFile::ReadSectionValues(const QString& Section, TStringList& Strings)
{
    QMutexLocker locker(&FCS);
    TStringList keys;
    ReadSection(Section, keys);
    QStringList lines;
    for (int i = 0; i < keys.Count(); ++i)
        lines << keys[i] + u'=' + ReadString(Section, keys[i], QString());
    Strings.Clear();
    Strings.AddStrings(lines);
}

void TDBIniFile::EraseSection(const QString& Section)
{
    QMutexLocker locker(&FCS);
    FIniCash.clear();
    DBEraseSection(Section);
}

void TDBIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    QMutexLocker locker(&FCS);
    FIniCash.clear();
    DBDeleteKey(Section, Ident);
}

void TDBIniFile::UpdateFile() { ClearCash(); }

void TDBIniFile::ClearCash()
{
    QMutexLocker locker(&FCS);
    FIniCash.clear();
}

// --- TFbDBIniFile --------------------------------------------------------------------------

TFbDBIniFile::TFbDBIniFile(TFbDatabase* DB, const QString& FileName)
    : TDBIniFile(checkedTableName(FileName)), FDB(DB)
{
    FTRRead = new TFbTransaction(DB);
    FTRRead->setObjectName(QStringLiteral("trread_ini"));
    FTRRead->setParams(false, false, false);
    FTRWrite = new TFbTransaction(DB, FTRRead);
    FTRWrite->setObjectName(QStringLiteral("trwrite_ini"));
    FTRWrite->setParams(true, false, false);
    FTRWrite->setDefaultAction(TFbTransactionAction::Rollback);

    FQueryReadKey = new TFbQuery(FTRRead, FTRRead);
    FQueryReadKey->setSQL(QStringLiteral("select id,fvalue from ") + FileName
                          + QStringLiteral(" where fsection = :FSECTION and ident = :FIDENT"));
    FQueryUpdateKey = new TFbQuery(FTRWrite, FTRRead);
    FQueryUpdateKey->setSQL(
        QStringLiteral("execute block (FSECTION VARCHAR(300) = :FSECTION,FIDENT VARCHAR(300) = :FIDENT, "
                       "FVALUE VARCHAR(8000) = :FVALUE) as  declare variable ID1 TID; declare variable FVALUE1 "
                       "VARCHAR(8000); begin    select ID,FVALUE from ")
        + FileName + QStringLiteral(" where FSECTION = :FSECTION and IDENT = :FIDENT into :ID1,:FVALUE1;")
        + QStringLiteral("   if( ID1 is not null) then ") + QStringLiteral("   begin")
        + QStringLiteral("     if(FVALUE1 is distinct from FVALUE) then update ") + FileName
        + QStringLiteral(" set FVALUE = :FVALUE where id = :ID1;") + QStringLiteral("   end")
        + QStringLiteral("   else insert into ") + FileName
        + QStringLiteral(" (FSECTION,IDENT,FVALUE) values (:FSECTION,:FIDENT,:FVALUE);") + QStringLiteral(" end;"));
}

TFbDBIniFile::~TFbDBIniFile()
{
    delete FQueryReadKey;
    delete FQueryUpdateKey;
    delete FTRWrite;
    delete FTRRead;
}

bool TFbDBIniFile::DBReadString(const QString& Section, const QString& Ident, QString& Value)
{
    Value.clear();
    FQueryReadKey->close();
    FQueryReadKey->setParam(QStringLiteral("FSECTION"), upper(Section));
    FQueryReadKey->setParam(QStringLiteral("FIDENT"), upper(Ident));
    FQueryReadKey->execute();
    if (FQueryReadKey->eof()) {
        FQueryReadKey->close();
        return false;
    }
    Value = AsString(FQueryReadKey->value(QStringLiteral("FVALUE")));
    FQueryReadKey->close();
    return true;
}

void TFbDBIniFile::DBWriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    try {
        FQueryUpdateKey->setParam(QStringLiteral("FSECTION"), upper(Section));
        FQueryUpdateKey->setParam(QStringLiteral("FIDENT"), upper(Ident));
        FQueryUpdateKey->setParam(QStringLiteral("FVALUE"), Value);
        FQueryUpdateKey->execute();
        FTRWrite->commit();
    } catch (...) {
        if (FTRWrite->inTransaction())
            FTRWrite->rollback();
        throw;
    }
}

void TFbDBIniFile::execWrite(const QString& sql, const QString& Section, const QString* Ident)
{
    TFbQuery query(FTRWrite);
    query.setSQL(sql);
    try {
        query.setParam(QStringLiteral("FSECTION"), upper(Section));
        if (Ident)
            query.setParam(QStringLiteral("FIDENT"), upper(*Ident));
        query.execute();
        FTRWrite->commit();
    } catch (...) {
        if (FTRWrite->inTransaction())
            FTRWrite->rollback();
        throw;
    }
}

void TFbDBIniFile::DBEraseSection(const QString& Section)
{
    execWrite(QStringLiteral("delete from ") + FileName() + QStringLiteral(" where Fsection = :FSECTION"), Section,
              nullptr);
}

void TFbDBIniFile::DBDeleteKey(const QString& Section, const QString& Ident)
{
    execWrite(QStringLiteral("delete from ") + FileName()
                  + QStringLiteral(" where FSECTION = :FSECTION and IDENT = :FIDENT"),
              Section, &Ident);
}

void TFbDBIniFile::readColumn(const QString& sql, const QString* Section, TStringList& Strings)
{
    TFbQuery query(FTRRead);
    query.setSQL(sql);
    if (Section)
        query.setParam(QStringLiteral("FSection"), upper(*Section));
    QStringList values;
    query.execute();
    while (!query.eof()) {
        values << AsString(query.value(0));
        query.next();
    }
    query.close();
    Strings.Clear();
    Strings.AddStrings(values);
}

void TFbDBIniFile::DBReadSection(const QString& Section, TStringList& Strings)
{
    readColumn(QStringLiteral("select distinct IDENT from ") + FileName() + QStringLiteral(" where FSection = :FSection"),
               &Section, Strings);
}

void TFbDBIniFile::DBReadSections(TStringList& Strings)
{
    readColumn(QStringLiteral("select distinct FSECTION from ") + FileName(), nullptr, Strings);
}
