// The engine's stream classes (TStream, TMemoryStream, TFileStream, TStringStream) and TList.
// Stream bytes reach scripts as 8-bit texts: one character per byte in the ANSI code page.
#include "platform/script/fsArgs.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"

#include "core/Exception.h"
#include "core/Variants.h"

using namespace fs;

void TfsStream::SetPosition(qint64 pos)
{
    if (!Device().seek(pos))
        throw Exception(QStringLiteral("Ошибка позиционирования в потоке"));
}

qint64 TfsStream::Seek(qint64 offset, int origin)
{
    const qint64 base = origin == 1 ? Position() : origin == 2 ? Size() : 0;
    SetPosition(base + offset);
    return Position();
}

QByteArray TfsStream::ReadBytes(qint64 count)
{
    if (count <= 0)
        return QByteArray();
    return Device().read(count);
}

void TfsStream::WriteBytes(const QByteArray& bytes)
{
    if (Device().write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Ошибка записи в поток: %1").arg(Device().errorString()));
}

qint64 TfsStream::CopyFrom(TfsStream& source, qint64 count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const QByteArray bytes = source.ReadBytes(count);
    if (bytes.size() != count)
        throw Exception(QStringLiteral("Ошибка чтения потока"));
    WriteBytes(bytes);
    return count;
}

QByteArray TfsStream::ReadAll()
{
    const qint64 saved = Position();
    SetPosition(0);
    const QByteArray bytes = Device().readAll();
    SetPosition(saved);
    return bytes;
}

TfsMemoryStream::TfsMemoryStream(QObject* parent) : TfsStream(parent)
{
    m_own.open(QIODevice::ReadWrite);
}

TfsMemoryStream::TfsMemoryStream(QBuffer& External, QObject* parent) : TfsStream(parent), m_buffer(&External)
{
    if (!m_buffer->isOpen() || !m_buffer->isWritable()) {
        m_buffer->close();
        m_buffer->open(QIODevice::ReadWrite);
    }
}

void TfsMemoryStream::SetSize(qint64 size)
{
    const qint64 pos = Position();
    m_buffer->buffer().resize(qsizetype(size), '\0');
    m_buffer->seek(qMin(pos, size));
}

void TfsMemoryStream::Clear() { SetBytes(QByteArray()); }

void TfsMemoryStream::SetBytes(const QByteArray& bytes)
{
    m_buffer->close();
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadWrite);
}

TfsFileStream::TfsFileStream(const QString& fileName, int mode, QObject* parent) : TfsStream(parent), m_file(fileName)
{
    QIODevice::OpenMode how;
    if ((mode & 0xFF00) == fmCreate)
        how = QIODevice::ReadWrite | QIODevice::Truncate;
    else if ((mode & 3) == 1)
        how = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    else if ((mode & 3) == 2)
        how = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    else
        how = QIODevice::ReadOnly;
    if (!m_file.open(how))
        throw Exception(QString::fromUtf8((mode & 0xFF00) == fmCreate ? "Не удается создать файл \"%1\". %2"
                                                                   : "Не удается открыть файл \"%1\". %2")
                            .arg(fileName, m_file.errorString()));
}

void TfsFileStream::SetSize(qint64 size)
{
    if (!m_file.resize(size))
        throw Exception(QStringLiteral("Ошибка изменения размера файла: %1").arg(m_file.errorString()));
}

TTextEncoding fsCodePageEncoding(int codePage)
{
    switch (codePage) {
    case 0:
    case 1251:
        return Encoding1251();
    case 866:
        return Encoding866();
    case 20866:
        return EncodingKoi8R();
    case 65001:
        return EncodingUTF8();
    case 1200:
        return TTextEncoding("UTF-16LE");
    default:
        return TTextEncoding(QByteArray("windows-") + QByteArray::number(codePage));
    }
}

TfsStringStream::TfsStringStream(const QString& text, int codePage, QObject* parent)
    : TfsMemoryStream(parent), m_encoding(fsCodePageEncoding(codePage))
{
    SetBytes(m_encoding.GetBytes(text));
}

namespace {

QVariant streamMethod(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    auto& s = selfAs<TfsStream>(instance);
    if (name == u"READ") {
        const QByteArray bytes = s.ReadBytes(paramInt64(p, 1));
        p[0] = AnsiToString(bytes);
        return int(bytes.size());
    }
    if (name == u"WRITE") {
        QByteArray bytes = StringToAnsi(paramStr(p, 0));
        bytes.truncate(qMax<qsizetype>(0, paramInt64(p, 1)));
        s.WriteBytes(bytes);
        return int(bytes.size());
    }
    if (name == u"SEEK")
        return s.Seek(paramInt64(p, 0), paramInt(p, 1));
    if (name == u"COPYFROM")
        return s.CopyFrom(*paramAs<TfsStream>(p, 0), paramInt64(p, 1));
    auto& m = selfAs<TfsMemoryStream>(instance);
    if (name == u"CLEAR") {
        m.Clear();
    } else if (name == u"LOADFROMSTREAM") {
        m.SetBytes(paramAs<TfsStream>(p, 0)->ReadAll());
    } else if (name == u"LOADFROMFILE") {
        TfsFileStream f(paramStr(p, 0), 0);
        m.SetBytes(f.Device().readAll());
    } else if (name == u"SAVETOSTREAM") {
        paramAs<TfsStream>(p, 0)->WriteBytes(m.Bytes());
    } else if (name == u"SAVETOFILE") {
        TfsFileStream f(paramStr(p, 0), TfsFileStream::fmCreate);
        f.WriteBytes(m.Bytes());
    } else if (name == u"READSTRING") {
        return selfAs<TfsStringStream>(instance).ReadString(paramInt64(p, 0));
    } else if (name == u"WRITESTRING") {
        selfAs<TfsStringStream>(instance).WriteString(paramStr(p, 0));
    } else {
        throw Exception(QStringLiteral("Неизвестный метод потока: %1").arg(name));
    }
    return {};
}

QVariant streamGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    auto& s = selfAs<TfsStream>(instance);
    if (name == u"POSITION")
        return s.Position();
    if (name == u"SIZE")
        return s.Size();
    if (name == u"DATASTRING")
        return selfAs<TfsStringStream>(instance).DataString();
    throw Exception(QStringLiteral("Неизвестное свойство потока: %1").arg(name));
}

void streamSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    auto& s = selfAs<TfsStream>(instance);
    const qint64 n = toInt64(fsVariantToValue(v));
    if (name == u"POSITION")
        s.SetPosition(n);
    else if (name == u"SIZE")
        s.SetSize(n);
    else
        throw Exception(QStringLiteral("Неизвестное свойство потока: %1").arg(name));
}

QVariant listCall(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    QVariantList& items = selfAs<TfsList>(instance).Items;
    auto index = [&](int i, qsizetype limit) {
        const qint64 k = paramInt64(p, i);
        if (k < 0 || k >= limit)
            throw Exception(QStringLiteral("Индекс списка вне диапазона (%1)").arg(k));
        return qsizetype(k);
    };
    if (name == u"ADD") {
        items.append(p.Value(0));
        return int(items.size() - 1);
    }
    if (name == u"INSERT") {
        items.insert(index(0, items.size() + 1), p.Value(1));
    } else if (name == u"DELETE") {
        items.removeAt(index(0, items.size()));
    } else if (name == u"CLEAR") {
        items.clear();
    } else if (name == u"INDEXOF") {
        return int(items.indexOf(p.Value(0)));
    } else if (name == u"REMOVE") {
        const qsizetype k = items.indexOf(p.Value(0));
        if (k >= 0)
            items.removeAt(k);
        return int(k);
    } else if (name == u"EXCHANGE") {
        items.swapItemsAt(index(0, items.size()), index(1, items.size()));
    } else if (name == u"MOVE") {
        items.move(index(0, items.size()), index(1, items.size()));
    } else if (name == u"FIRST" || name == u"LAST") {
        if (items.isEmpty())
            throw Exception(QStringLiteral("Индекс списка вне диапазона (0)"));
        return name == u"FIRST" ? items.first() : items.last();
    } else if (name == u"PACK") {
        items.removeIf([](const QVariant& v) {
            return !v.isValid() || v.isNull() || ((v.metaType().flags() & QMetaType::PointerToQObject)
                                                  && !qvariant_cast<QObject*>(v));
        });
    } else if (name == u"ITEMS.GET") {
        return items[index(0, items.size())];
    } else if (name == u"ITEMS.SET") {
        items[index(0, items.size())] = p.Value(1);
    } else {
        throw Exception(QStringLiteral("Неизвестный метод списка: %1").arg(name));
    }
    return {};
}

} // namespace

void fsAddStreamsLibrary(TfsScript* s)
{
    for (const char* c : {"fmCreate=65280", "fmOpenRead=0", "fmOpenWrite=1", "fmOpenReadWrite=2",
                          "fmShareExclusive=16", "fmShareDenyWrite=32", "fmShareDenyNone=64",
                          "soFromBeginning=0", "soFromCurrent=1", "soFromEnd=2", "soBeginning=0",
                          "soCurrent=1", "soEnd=2"}) {
        const QString item = QString::fromLatin1(c);
        const qsizetype eq = item.indexOf(u'=');
        s->AddConst(item.left(eq), QStringLiteral("Integer"), item.mid(eq + 1).toInt());
    }

    TfsClassVariable* stream = s->AddClass(QStringLiteral("TStream"), QStringLiteral("TObject"),
                                           &TfsStream::staticMetaObject);
    for (const char* decl : {"function Read(var Buffer: string; Count: Longint): Longint",
                             "function Write(const Buffer: string; Count: Longint): Longint",
                             "function Seek(Offset: Int64; Origin: Word): Int64",
                             "function CopyFrom(Source: TStream; Count: Int64): Int64"})
        stream->AddMethod(QString::fromLatin1(decl), streamMethod);
    stream->AddProperty(QStringLiteral("Position"), QStringLiteral("Int64"), streamGet, streamSet);
    stream->AddProperty(QStringLiteral("Size"), QStringLiteral("Int64"), streamGet, streamSet);

    TfsClassVariable* memory = s->AddClass(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"),
                                           &TfsMemoryStream::staticMetaObject);
    memory->AddConstructor(QStringLiteral("constructor Create"),
                           [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) {
                               return QVariant::fromValue<QObject*>(new TfsMemoryStream);
                           });
    for (const char* decl : {"procedure Clear", "procedure LoadFromStream(Stream: TStream)",
                             "procedure LoadFromFile(const FileName: string)",
                             "procedure SaveToStream(Stream: TStream)",
                             "procedure SaveToFile(const FileName: string)"})
        memory->AddMethod(QString::fromLatin1(decl), streamMethod);

    TfsClassVariable* file = s->AddClass(QStringLiteral("TFileStream"), QStringLiteral("TStream"),
                                         &TfsFileStream::staticMetaObject);
    file->AddConstructor(QStringLiteral("constructor Create(const FileName: string; Mode: Word)"),
                         [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) {
                             return QVariant::fromValue<QObject*>(new TfsFileStream(paramStr(p, 0), paramInt(p, 1)));
                         });

    TfsClassVariable* text = s->AddClass(QStringLiteral("TStringStream"), QStringLiteral("TMemoryStream"),
                                         &TfsStringStream::staticMetaObject);
    text->AddConstructor(
        QStringLiteral("constructor Create(AString :string = ''; ACodePage :integer = 1251 {CP_UTF8 = 65001})"),
        [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) {
            const QVariant page = p.Value(1);
            const int codePage = VarIsClear(page) ? 0 : paramInt(p, 1);
            return QVariant::fromValue<QObject*>(
                new TfsStringStream(VarIsClear(p.Value(0)) ? QString() : paramStr(p, 0), codePage));
        });
    text->AddMethod(QStringLiteral("function ReadString(Count :integer) :string"), streamMethod);
    text->AddMethod(QStringLiteral("procedure WriteString(const AString :string)"), streamMethod);
    text->AddProperty(QStringLiteral("DataString"), QStringLiteral("string"), streamGet);

    TfsClassVariable* list = s->AddClass(QStringLiteral("TList"), QStringLiteral("TObject"),
                                         &TfsList::staticMetaObject);
    list->AddConstructor(QStringLiteral("constructor Create"),
                         [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) {
                             return QVariant::fromValue<QObject*>(new TfsList);
                         });
    for (const char* decl : {"function Add(Item: Pointer): Integer", "procedure Clear",
                             "procedure Delete(Index: Integer)", "function IndexOf(Item: Pointer): Integer",
                             "procedure Insert(Index: Integer; Item: Pointer)",
                             "function Remove(Item: Pointer): Integer", "procedure Exchange(Index1, Index2: Integer)",
                             "procedure Move(CurIndex, NewIndex: Integer)", "function First: Pointer",
                             "function Last: Pointer", "procedure Pack"})
        list->AddMethod(QString::fromLatin1(decl), listCall);
    list->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"),
                      [](QObject* i, TfsClassVariable*, const QString&) {
                          return QVariant(int(selfAs<TfsList>(i).Items.size()));
                      });
    list->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Index: Integer"), QStringLiteral("Pointer"),
                             listCall);
}
