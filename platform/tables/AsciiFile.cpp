#include "platform/tables/AsciiFile.h"

#include "core/Exception.h"
#include "platform/dataset/DBValues.h"
#include "platform/tables/TableStorage.h"
#include "platform/tables/TableTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace {

struct Schema
{
    bool fixed = false;
    QChar delimiter = QLatin1Char('"');
    QChar separator = QLatin1Char(',');
    int codePage = 1251;
    struct Field { QString name; QString type; int width = 0; int decimals = 0; int offset = 0; };
    std::vector<Field> fields;
};

[[noreturn]] void Fail(const QString& fileName, const QString& what)
{
    throw Exception(QStringLiteral("Ошибка таблицы %1: %2").arg(QDir::toNativeSeparators(fileName), what));
}

TFieldType TypeOf(const QString& t, int width, int& size)
{
    size = 0;
    const QString u = t.toUpper();
    if (u == QLatin1String("CHAR")) { size = width; return ftString; }
    if (u == QLatin1String("FLOAT") || u == QLatin1String("NUMBER")) return ftFloat;
    if (u == QLatin1String("LONGINT")) return ftInteger;
    if (u == QLatin1String("SHORT")) return ftSmallint;
    if (u == QLatin1String("BOOL")) return ftBoolean;
    if (u == QLatin1String("DATE")) return ftDate;
    if (u == QLatin1String("TIME")) return ftTime;
    if (u == QLatin1String("TIMESTAMP")) return ftDateTime;
    return ftUnknown;
}

Schema ReadSchema(const QString& fileName)
{
    const QString sch = TAsciiFile::SchemaFileName(fileName);
    QFile f(sch);
    if (!f.open(QIODevice::ReadOnly))
        Fail(fileName, QStringLiteral("не найден файл схемы %1").arg(QFileInfo(sch).fileName()));
    Schema s;
    const QString text = AnsiToString(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("FILETYPE")) {
            s.fixed = value.compare(QLatin1String("FIXED"), Qt::CaseInsensitive) == 0;
        } else if (key == QLatin1String("DELIMITER")) {
            s.delimiter = value.isEmpty() ? QChar() : value[0];
        } else if (key == QLatin1String("SEPARATOR")) {
            s.separator = value.isEmpty() ? QLatin1Char(',') : value[0];
        } else if (key == QLatin1String("CHARSET")) {
            if (const TLangDriver* d = FindLangDriver(value))
                s.codePage = d->CodePage;
        } else if (key.startsWith(QLatin1String("FIELD"))) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() < 3)
                Fail(fileName, QStringLiteral("неверное описание поля в схеме: %1").arg(line));
            Schema::Field fd;
            fd.name = parts[0].trimmed();
            fd.type = parts[1].trimmed();
            fd.width = parts[2].trimmed().toInt();
            fd.decimals = parts.size() > 3 ? parts[3].trimmed().toInt() : 0;
            fd.offset = parts.size() > 4 ? parts[4].trimmed().toInt() : 0;
            s.fields.push_back(fd);
        }
    }
    if (s.fields.empty())
        Fail(fileName, QStringLiteral("в схеме нет полей"));
    return s;
}

TFieldDefs DefsOf(const Schema& s, const QString& fileName)
{
    TFieldDefs defs;
    for (const Schema::Field& fd : s.fields) {
        int size = 0;
        const TFieldType t = TypeOf(fd.type, fd.width, size);
        if (t == ftUnknown)
            Fail(fileName, QStringLiteral("неизвестный тип поля %1: %2").arg(fd.name, fd.type));
        defs.Add(fd.name, t, size);
    }
    return defs;
}

// Fields of one VARYING line: separated by the separator, texts optionally in delimiters (a
// doubled delimiter inside stands for one).
QStringList SplitVarying(const QString& line, QChar sep, QChar delim)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == delim) {
                if (i + 1 < line.size() && line[i + 1] == delim) {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (!delim.isNull() && c == delim) {
            quoted = true;
        } else if (c == sep) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

} // namespace

QString TAsciiFile::SchemaFileName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const bool lower = !fi.suffix().isEmpty() && fi.suffix() == fi.suffix().toLower();
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + (lower ? QStringLiteral(".sch") : QStringLiteral(".SCH")));
}

TAsciiFile::TInfo TAsciiFile::ReadInfo(const QString& fileName)
{
    const Schema s = ReadSchema(fileName);
    return TInfo{DefsOf(s, fileName), s.codePage};
}

TAsciiFile::TInfo TAsciiFile::Load(const QString& fileName, TTableStorage& st)
{
    const Schema s = ReadSchema(fileName);
    TInfo info{DefsOf(s, fileName), s.codePage};
    st.Define(info.Fields);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        Fail(fileName, QStringLiteral("не удалось открыть файл (%1)").arg(f.errorString()));
    const TTextEncoding enc = EncodingOfCodePage(s.codePage);
    const QString text = enc.GetString(f.readAll());
    st.SetLoading(true);
    qint64 recNo = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line == QStringLiteral("\x1A"))
            continue;
        QStringList values;
        if (s.fixed) {
            for (const Schema::Field& fd : s.fields)
                values << line.mid(fd.offset, fd.width);
        } else {
            values = SplitVarying(line, s.separator, s.delimiter);
        }
        const int slot = st.AppendSlot();
        st.SetRecNo(slot, recNo++);
        for (int c = 0; c < info.Fields.Count(); ++c) {
            const QString v = c < values.size() ? values[c] : QString();
            const QString t = v.trimmed();
            const TFieldType type = info.Fields[c].DataType;
            if (t.isEmpty() && type != ftString) {
                st.SetNull(slot, c);
                continue;
            }
            switch (type) {
            case ftString:
                if (s.fixed ? t.isEmpty() : v.isEmpty())
                    st.SetNull(slot, c);
                else
                    st.SetString(slot, c, s.fixed ? QString(v).remove(QRegularExpression(QStringLiteral("\\s+$"))) : v);
                break;
            case ftFloat: {
                double d = 0;
                DBStrToFloat(t, d) ? st.SetFloat(slot, c, d) : st.SetNull(slot, c);
                break;
            }
            case ftInteger: case ftSmallint: {
                qint64 i = 0;
                DBStrToInt64(t, i) ? st.SetInt(slot, c, i) : st.SetNull(slot, c);
                break;
            }
            case ftBoolean: {
                const QChar ch = t[0].toUpper();
                st.SetBool(slot, c, ch == QLatin1Char('T') || ch == QLatin1Char('Y') || ch == QLatin1Char('1'));
                break;
            }
            case ftDate: case ftDateTime: {
                const QDateTime dt = DBStrToDateTime(t);
                dt.isValid() ? st.SetInt(slot, c, DateTimeToStoredMs(dt)) : st.SetNull(slot, c);
                break;
            }
            case ftTime: {
                const QTime tm = DBStrToTime(t);
                tm.isValid() ? st.SetInt(slot, c, TimeToStoredMs(tm)) : st.SetNull(slot, c);
                break;
            }
            default:
                st.SetNull(slot, c);
            }
        }
    }
    st.SetLoading(false);
    st.ClearDirty();
    return info;
}

void TAsciiFile::Save(const QString& fileName, const TFieldDefs& fields, const TTableStorage* st,
                      const std::vector<int>& recordSlots, int codePage)
{
    const TTextEncoding enc = EncodingOfCodePage(codePage);
    QString charset = QStringLiteral("ancyrr");
    for (const TLangDriver& d : LangDrivers())
        if (d.CodePage == codePage) {
            charset = d.Name;
            break;
        }
    QString schema = QStringLiteral("[%1]\r\nFILETYPE=VARYING\r\nCHARSET=%2\r\nDELIMITER=\"\r\nSEPARATOR=,\r\n")
                         .arg(QFileInfo(fileName).completeBaseName().toUpper(), charset);
    int offset = 0;
    for (int i = 0; i < fields.Count(); ++i) {
        const TFieldDef& d = fields[i];
        QString type;
        int width = 0, decimals = 0;
        switch (d.DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
        case ftMemo: case ftWideMemo: case ftFmtMemo:
            type = QStringLiteral("CHAR");
            width = d.Size > 0 ? d.Size : 255;
            break;
        case ftSmallint: case ftShortint: case ftByte: type = QStringLiteral("SHORT"); width = 6; break;
        case ftInteger: case ftWord: case ftAutoInc: case ftLongWord: type = QStringLiteral("LONGINT"); width = 11; break;
        case ftBoolean: type = QStringLiteral("BOOL"); width = 5; break;
        case ftDate: type = QStringLiteral("DATE"); width = 10; break;
        case ftTime: type = QStringLiteral("TIME"); width = 8; break;
        case ftDateTime: case ftTimeStamp: type = QStringLiteral("TIMESTAMP"); width = 19; break;
        case ftFloat: case ftSingle: case ftExtended: case ftCurrency: case ftBCD: case ftFMTBcd: case ftLargeint:
            type = QStringLiteral("FLOAT");
            width = 20;
            decimals = d.DataType == ftLargeint ? 0 : 4;
            break;
        default:
            Fail(fileName, QStringLiteral("тип поля %1 (%2) не поддерживается текстовыми таблицами")
                               .arg(d.Name, FieldTypeName(d.DataType)));
        }
        schema += QStringLiteral("Field%1=%2,%3,%4,%5,%6\r\n")
                      .arg(i + 1)
                      .arg(d.Name, type)
                      .arg(width)
                      .arg(decimals, 2, 10, QLatin1Char('0'))
                      .arg(offset, 2, 10, QLatin1Char('0'));
        offset += width;
    }
    QFile sf(SchemaFileName(fileName));
    if (!sf.open(QIODevice::WriteOnly | QIODevice::Truncate) || sf.write(StringToAnsi(schema)) < 0)
        Fail(fileName, QStringLiteral("не удалось записать схему (%1)").arg(sf.errorString()));
    sf.close();

    QByteArray out;
    if (st) {
        const TFieldDefs& cols = st->Columns();
        std::vector<int> colOf;
        for (int i = 0; i < fields.Count(); ++i)
            colOf.push_back(cols.IndexOf(fields[i].Name));
        for (int slot : recordSlots) {
            QString line;
            for (int i = 0; i < fields.Count(); ++i) {
                if (i > 0)
                    line += QLatin1Char(',');
                const int c = colOf[size_t(i)];
                if (c < 0 || st->IsNull(slot, c))
                    continue;
                const TFieldType type = fields[i].DataType;
                switch (st->Kind(c)) {
                case TStorageKind::String: {
                    QString v = st->GetString(slot, c).toString();
                    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
                    line += QLatin1Char('"') + v + QLatin1Char('"');
                    break;
                }
                case TStorageKind::Int: line += QString::number(st->GetInt(slot, c)); break;
                case TStorageKind::Float: line += QString::number(st->GetFloat(slot, c), 'g', 15); break;
                case TStorageKind::Currency: line += QString::number(double(st->GetInt(slot, c)) / 10000.0, 'f', 4); break;
                case TStorageKind::Bool: line += st->GetBool(slot, c) ? QStringLiteral("T") : QStringLiteral("F"); break;
                case TStorageKind::DateTime: {
                    const qint64 ms = st->GetInt(slot, c);
                    if (type == ftDate)
                        line += StoredMsToDate(ms).toString(QStringLiteral("dd.MM.yyyy"));
                    else if (type == ftTime)
                        line += StoredMsToTime(ms).toString(QStringLiteral("hh:mm:ss"));
                    else
                        line += StoredMsToDateTime(ms).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
                    break;
                }
                default:
                    break;
                }
            }
            out += enc.GetBytes(line);
            out += "\r\n";
        }
    }
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size())
        Fail(fileName, QStringLiteral("ошибка записи (%1)").arg(f.errorString()));
}
