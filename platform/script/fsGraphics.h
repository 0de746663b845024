// The objects a script sees as TFont, TPen, TBrush, TGraphic (TBitmap) and TPicture. Colours are
// the platform's TColor numbers ($00BBGGRR); pictures keep their image and the file format it came in.
#ifndef PLATFORM_SCRIPT_FSGRAPHICS_H
#define PLATFORM_SCRIPT_FSGRAPHICS_H

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>

// TColor and back.
int fsColorToTColor(const QColor& color);
QColor fsTColorToColor(qint64 color);

class TfsFont : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QFont Font;
    QColor Color = Qt::black;
};

class TfsPen : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QColor Color = Qt::black;
    int Width = 1;
    int Style = 0; // psSolid
};

class TfsBrush : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QColor Color = Qt::white;
    int Style = 0; // bsSolid
};

class TfsGraphic : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QImage Image;
    // Width and height as set, also while one of them is 0 and there is no image yet.
    QSize Size;
    // The format written by SaveToStream: the one it was read in, else the class's own.
    QByteArray Format = "BMP";
    // Reads an image file's bytes; throws for bytes of no known picture format.
    void LoadFromData(const QByteArray& bytes);
    QByteArray SaveToData() const;
};

class TfsPicture : public QObject
{
    Q_OBJECT
public:
    explicit TfsPicture(QObject* parent = nullptr);
    TfsGraphic* Graphic;
};

#endif // PLATFORM_SCRIPT_FSGRAPHICS_H
