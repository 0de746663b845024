// The engine's graphic classes: TFont, TPen, TBrush, TGraphic with TBitmap, and TPicture.
#include "platform/script/fsArgs.h"
#include "platform/script/fsGraphics.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"

#include "core/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

using namespace fs;

int fsColorToTColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

QColor fsTColorToColor(qint64 color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void TfsGraphic::LoadFromData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Неизвестный формат изображения"));
    Image = std::move(image);
    Size = Image.size();
    Format = format.toUpper();
}

QByteArray TfsGraphic::SaveToData() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (Image.isNull() || !Image.save(&buffer, Format.constData()))
        throw Exception(QStringLiteral("Изображение пусто"));
    return buffer.data();
}

TfsPicture::TfsPicture(QObject* parent) : QObject(parent), Graphic(new TfsGraphic(this)) {}

namespace {

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удается открыть файл \"%1\". %2").arg(name, f.errorString()));
    return f.readAll();
}

void saveBytes(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Не удается создать файл \"%1\". %2").arg(name, f.errorString()));
}

// The format a file's extension names ("BMP" for none).
QByteArray formatOfName(const QString& name)
{
    const QString ext = name.section(u'.', -1).toUpper();
    return name.contains(u'.') && !ext.isEmpty() ? ext.toLatin1() : QByteArray("BMP");
}

TfsGraphic& graphicOf(QObject* instance)
{
    if (auto* picture = qobject_cast<TfsPicture*>(instance))
        return *picture->Graphic;
    return selfAs<TfsGraphic>(instance);
}

QVariant graphicCall(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    TfsGraphic& g = graphicOf(instance);
    if (name == u"LOADFROMFILE") {
        g.LoadFromData(fileBytes(paramStr(p, 0)));
    } else if (name == u"SAVETOFILE") {
        const QString file = paramStr(p, 0);
        const QByteArray saved = g.Format;
        g.Format = formatOfName(file);
        const QByteArray bytes = g.SaveToData();
        g.Format = saved;
        saveBytes(file, bytes);
    } else if (name == u"LOADFROMSTREAM") {
        g.LoadFromData(paramAs<TfsStream>(p, 0)->Device().readAll());
    } else if (name == u"SAVETOSTREAM") {
        paramAs<TfsStream>(p, 0)->WriteBytes(g.SaveToData());
    } else if (name == u"ASSIGN") {
        QObject* source = paramObject(p, 0);
        const TfsGraphic* from = source ? &graphicOf(source) : nullptr;
        g.Image = from ? from->Image : QImage();
        g.Size = from ? from->Size : QSize();
        if (from)
            g.Format = from->Format;
    } else {
        throw Exception(QStringLiteral("Неизвестный метод изображения: %1").arg(name));
    }
    return {};
}

QVariant graphicGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    if (name == u"GRAPHIC" || name == u"BITMAP")
        return QVariant::fromValue<QObject*>(selfAs<TfsPicture>(instance).Graphic);
    const TfsGraphic& g = graphicOf(instance);
    if (name == u"WIDTH")
        return g.Size.width();
    if (name == u"HEIGHT")
        return g.Size.height();
    if (name == u"EMPTY")
        return g.Image.isNull();
    throw Exception(QStringLiteral("Неизвестное свойство изображения: %1").arg(name));
}

void graphicSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    TfsGraphic& g = graphicOf(instance);
    const int n = int(toInt64(fsVariantToValue(v)));
    const int width = qMax(name == u"WIDTH" ? n : g.Size.width(), 0);
    const int height = qMax(name == u"HEIGHT" ? n : g.Size.height(), 0);
    g.Size = QSize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    if (!g.Image.isNull())
        for (int y = 0; y < qMin(height, g.Image.height()); ++y)
            for (int x = 0; x < qMin(width, g.Image.width()); ++x)
                image.setPixel(x, y, g.Image.pixel(x, y));
    g.Image = width > 0 && height > 0 ? image : QImage();
}

// Font styles as the set of fsBold, fsItalic, fsUnderline, fsStrikeOut.
int fontStyle(const QFont& f)
{
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

QVariant drawGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    if (auto* font = qobject_cast<TfsFont*>(instance)) {
        if (name == u"NAME")
            return font->Font.family();
        if (name == u"SIZE")
            return font->Font.pointSize();
        if (name == u"COLOR")
            return fsColorToTColor(font->Color);
        if (name == u"STYLE")
            return fontStyle(font->Font);
    } else if (auto* pen = qobject_cast<TfsPen*>(instance)) {
        if (name == u"COLOR")
            return fsColorToTColor(pen->Color);
        if (name == u"WIDTH")
            return pen->Width;
        if (name == u"STYLE")
            return pen->Style;
    } else if (auto* brush = qobject_cast<TfsBrush*>(instance)) {
        if (name == u"COLOR")
            return fsColorToTColor(brush->Color);
        if (name == u"STYLE")
            return brush->Style;
    }
    throw Exception(QStringLiteral("Неизвестное свойство: %1").arg(name));
}

void drawSet(QObject* instance, TfsClassVariable* cls, const QString& name, const QVariant& v)
{
    const Value value = fsVariantToValue(v);
    if (auto* font = qobject_cast<TfsFont*>(instance)) {
        if (name == u"NAME")
            return font->Font.setFamily(toStr(value));
        if (name == u"SIZE")
            return font->Font.setPointSize(qMax(1, int(toInt64(value))));
        if (name == u"COLOR") {
            font->Color = fsTColorToColor(toInt64(value));
            return;
        }
        if (name == u"STYLE") {
            const qint64 s = toInt64(value);
            font->Font.setBold(s & 1);
            font->Font.setItalic(s & 2);
            font->Font.setUnderline(s & 4);
            font->Font.setStrikeOut(s & 8);
            return;
        }
    } else if (auto* pen = qobject_cast<TfsPen*>(instance)) {
        if (name == u"COLOR") {
            pen->Color = fsTColorToColor(toInt64(value));
            return;
        }
        if (name == u"WIDTH" || name == u"STYLE") {
            (name == u"WIDTH" ? pen->Width : pen->Style) = int(toInt64(value));
            return;
        }
    } else if (auto* brush = qobject_cast<TfsBrush*>(instance)) {
        if (name == u"COLOR") {
            brush->Color = fsTColorToColor(toInt64(value));
            return;
        }
        if (name == u"STYLE") {
            brush->Style = int(toInt64(value));
            return;
        }
    }
    drawGet(instance, cls, name); // the error for an unknown property
}

QVariant drawAssign(QObject* instance, TfsClassVariable*, const QString&, TfsMethodParams& p)
{
    auto& font = selfAs<TfsFont>(instance);
    const auto* source = paramAs<TfsFont>(p, 0);
    font.Font = source->Font;
    font.Color = source->Color;
    return {};
}

template <class T> TfsCallMethodEvent made()
{
    return [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) {
        return QVariant::fromValue<QObject*>(new T);
    };
}

} // namespace

void fsAddGraphicsLibrary(TfsScript* s)
{
    s->AddEnum(QStringLiteral("TFontStyle"), QStringLiteral("fsBold, fsItalic, fsUnderline, fsStrikeOut"));
    s->AddEnumSet(QStringLiteral("TFontStyles"), QStringLiteral("fsBold, fsItalic, fsUnderline, fsStrikeOut"));
    for (const char* c : {"clBlack=0", "clMaroon=128", "clGreen=32768", "clOlive=32896", "clNavy=8388608",
                          "clPurple=8388736", "clTeal=8421376", "clGray=8421504", "clSilver=12632256", "clRed=255",
                          "clLime=65280", "clYellow=65535", "clBlue=16711680", "clFuchsia=16711935",
                          "clAqua=16776960", "clWhite=16777215"}) {
        const QString item = QString::fromLatin1(c);
        const qsizetype eq = item.indexOf(u'=');
        s->AddConst(item.left(eq), QStringLiteral("TColor"), item.mid(eq + 1).toInt());
    }
    s->AddType(QStringLiteral("TColor"), QStringLiteral("Integer"));

    TfsClassVariable* font = s->AddClass(QStringLiteral("TFont"), QStringLiteral("TPersistent"), &TfsFont::staticMetaObject);
    font->AddConstructor(QStringLiteral("constructor Create"), made<TfsFont>());
    font->AddMethod(QStringLiteral("procedure Assign(Source: TPersistent)"), drawAssign);
    font->AddProperty(QStringLiteral("Name"), QStringLiteral("String"), drawGet, drawSet);
    font->AddProperty(QStringLiteral("Size"), QStringLiteral("Integer"), drawGet, drawSet);
    font->AddProperty(QStringLiteral("Color"), QStringLiteral("TColor"), drawGet, drawSet);
    font->AddProperty(QStringLiteral("Style"), QStringLiteral("TFontStyles"), drawGet, drawSet);
    TfsClassVariable* pen = s->AddClass(QStringLiteral("TPen"), QStringLiteral("TPersistent"), &TfsPen::staticMetaObject);
    pen->AddConstructor(QStringLiteral("constructor Create"), made<TfsPen>());
    pen->AddProperty(QStringLiteral("Color"), QStringLiteral("TColor"), drawGet, drawSet);
    pen->AddProperty(QStringLiteral("Width"), QStringLiteral("Integer"), drawGet, drawSet);
    pen->AddProperty(QStringLiteral("Style"), QStringLiteral("Integer"), drawGet, drawSet);
    TfsClassVariable* brush =
        s->AddClass(QStringLiteral("TBrush"), QStringLiteral("TPersistent"), &TfsBrush::staticMetaObject);
    brush->AddConstructor(QStringLiteral("constructor Create"), made<TfsBrush>());
    brush->AddProperty(QStringLiteral("Color"), QStringLiteral("TColor"), drawGet, drawSet);
    brush->AddProperty(QStringLiteral("Style"), QStringLiteral("Integer"), drawGet, drawSet);

    TfsClassVariable* graphic =
        s->AddClass(QStringLiteral("TGraphic"), QStringLiteral("TPersistent"), &TfsGraphic::staticMetaObject);
    for (const char* decl : {"procedure LoadFromFile(const FileName: string)", "procedure SaveToFile(const FileName: string)",
                             "procedure LoadFromStream(Stream: TStream)", "procedure SaveToStream(Stream: TStream)",
                             "procedure Assign(Source: TPersistent)"})
        graphic->AddMethod(QString::fromLatin1(decl), graphicCall);
    graphic->AddProperty(QStringLiteral("Width"), QStringLiteral("Integer"), graphicGet, graphicSet);
    graphic->AddProperty(QStringLiteral("Height"), QStringLiteral("Integer"), graphicGet, graphicSet);
    graphic->AddProperty(QStringLiteral("Empty"), QStringLiteral("Boolean"), graphicGet);
    TfsClassVariable* bitmap = s->AddClass(QStringLiteral("TBitmap"), QStringLiteral("TGraphic"));
    bitmap->AddConstructor(QStringLiteral("constructor Create"), made<TfsGraphic>());

    TfsClassVariable* picture =
        s->AddClass(QStringLiteral("TPicture"), QStringLiteral("TPersistent"), &TfsPicture::staticMetaObject);
    picture->AddConstructor(QStringLiteral("constructor Create"), made<TfsPicture>());
    for (const char* decl : {"procedure LoadFromFile(const FileName: string)", "procedure SaveToFile(const FileName: string)",
                             "procedure LoadFromStream(Stream: TStream)", "procedure SaveToStream(Stream: TStream)",
                             "procedure Assign(Source: TPersistent)"})
        picture->AddMethod(QString::fromLatin1(decl), graphicCall);
    picture->AddProperty(QStringLiteral("Graphic"), QStringLiteral("TGraphic"), graphicGet);
    picture->AddProperty(QStringLiteral("Bitmap"), QStringLiteral("TBitmap"), graphicGet);
    picture->AddProperty(QStringLiteral("Width"), QStringLiteral("Integer"), graphicGet);
    picture->AddProperty(QStringLiteral("Height"), QStringLiteral("Integer"), graphicGet);
}
