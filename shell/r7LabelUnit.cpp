/*
 * Shows the splash plate and fades it in. The constructor builds the label and the timer and ends
 * with FormCreate, which loads the picture, shapes the window and starts the timer; TimerTimer
 * then does the showing, so nothing appears until events are processed.
 */
#include "shell/r7LabelUnit.h"

#include "core/Exception.h"
#include "core/kmGraphicsPicture.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

quint8 ProgramKind = 0;

// A null label is ignored; a loading error passes to the caller, as FormCreate expects.
void LoadLabelPicture(QLabel* Image, bool Second)
{
    if (!Image)
        return;
    QString name;
    if (ProgramKind == 3)
        name = Second ? QStringLiteral("ostprice2.bmp") : QStringLiteral("ostprice1.bmp");
    else
        name = Second ? QStringLiteral("ostrel2.bmp") : QStringLiteral("ostrel1.bmp");
    QImage picture;
    LoadPictureFromResource(picture, QStringLiteral("ostrel_labels"), name);
    Image->setPixmap(QPixmap::fromImage(picture));
    Image->adjustSize();
}

TR7LabelForm::TR7LabelForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("R7LabelForm"));
    SetBorderStyle(bsNone);
    SetPosition(poDesigned);
    // Closing deletes the object, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->move(0, 0);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TR7LabelForm::TimerTimer);
    resize(355, 125);
    FormCreate();
}

void TR7LabelForm::FormCreate()
{
    IsVisible = false;
    try {
        LoadLabelPicture(Image, false);
        // The mask below is cut from rect(), so the size must be final first; without a picture it
        // stays 355 by 125.
        resize(Image->size());
    } catch (const std::exception&) {
        // Without its picture the window stays a white plate.
    }
    move(10, 10);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 25, 25);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // Fully transparent before the first show, so the fade has no flash at its start.
    FAlpha = 0;
    setWindowOpacity(0.0);
    Timer->start();
}

void TR7LabelForm::TimerTimer()
{
    if (!IsVisible) {
        show();
        IsVisible = true;
    }
    if (FAlpha < 255) {
        // The first tick gives 5 and the 50th 250; the 51st sets 255, about 5.1 seconds at 100 ms
        // a tick. Later ticks change nothing.
        FAlpha = FAlpha >= 250 ? 255 : FAlpha + 5;
        setWindowOpacity(FAlpha / 255.0);
    }
}
