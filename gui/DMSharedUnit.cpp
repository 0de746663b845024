#include "gui/DMSharedUnit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QSvgRenderer>

#include <variant>

namespace {

QPointer<TDMShared>& sharedInstance()
{
    static QPointer<TDMShared> instance;
    return instance;
}

// A picture: one of the style's standard icons or a drawing of ours.
using TPictureSource = std::variant<QStyle::StandardPixmap, const char*>;

const TPictureSource PictureSources[TDMShared::iiCount] = {
    QStyle::SP_FileIcon,                  // iiReport
    ":/gui/images/preview.svg",           // iiPreview
    ":/gui/images/print.svg",             // iiPrint
    ":/gui/images/edit.svg",              // iiEdit
    ":/gui/images/add.svg",               // iiAdd
    QStyle::SP_TrashIcon,                 // iiDelete
    ":/gui/images/report.svg",            // iiReportTemplate
    ":/gui/images/spreadsheet.svg",       // iiSpreadsheet
    QStyle::SP_DialogSaveButton,          // iiSave
    QStyle::SP_MessageBoxInformation,     // iiInformation
    QStyle::SP_MessageBoxWarning,         // iiWarning
    QStyle::SP_MessageBoxCritical,        // iiError
    QStyle::SP_MessageBoxQuestion,        // iiQuestion
    QStyle::SP_DirOpenIcon,               // iiOpen
    QStyle::SP_BrowserReload,             // iiRefresh
    ":/gui/images/find.svg",              // iiFind
    ":/gui/images/filter.svg",            // iiFilter
    QStyle::SP_DialogCloseButton,         // iiClose
    QStyle::SP_DialogApplyButton,         // iiApply
};

// The picture in a transparent square of the size, centred when the source gives it smaller.
QIcon squarePicture(const TPictureSource& source, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto* file = std::get_if<const char*>(&source)) {
        QSvgRenderer svg(QString::fromLatin1(*file));
        svg.render(&p, QRectF(0, 0, size, size));
    } else {
        const QPixmap pixmap = QApplication::style()->standardIcon(std::get<QStyle::StandardPixmap>(source))
                                   .pixmap(QSize(size, size), 1.0);
        const QSize drawn = pixmap.size().scaled(size, size, Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn), pixmap);
    }
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

TDMShared::TDMShared(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("DMShared"));
    for (const TPictureSource& source : PictureSources) {
        ImageList11.append(squarePicture(source, 11));
        ImageList16.append(squarePicture(source, 16));
        ImageList20.append(squarePicture(source, 24));
    }
    if (!sharedInstance())
        sharedInstance() = this;
}

TDMShared::~TDMShared()
{
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

TDMShared* DMShared()
{
    if (!sharedInstance())
        new TDMShared(QCoreApplication::instance());
    return sharedInstance();
}
