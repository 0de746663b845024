#include "gui/DMSharedUnit.h"

#include "core/InstallDirs.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {

QPointer<TDMShared>& sharedInstance()
{
    static QPointer<TDMShared> instance;
    return instance;
}

// The pictures by their names in the desktop's icon theme; each has a drawing of ours of the same name.
const char* const PictureNames[TDMShared::iiCount] = {
    "x-office-document",          // iiReport
    "document-print-preview",     // iiPreview
    "document-print",             // iiPrint
    "document-edit",              // iiEdit
    "list-add",                   // iiAdd
    "edit-delete",                // iiDelete
    "x-office-document-template", // iiReportTemplate
    "x-office-spreadsheet",       // iiSpreadsheet
    "document-save",              // iiSave
    "dialog-information",         // iiInformation
    "dialog-warning",             // iiWarning
    "dialog-error",               // iiError
    "dialog-question",            // iiQuestion
    "document-open",              // iiOpen
    "view-refresh",               // iiRefresh
    "edit-find",                  // iiFind
    "view-filter",                // iiFilter
    "window-close",               // iiClose
    "dialog-ok",                  // iiApply
};

QString ownPictureFile(const QString& name)
{
    return QStringLiteral(":/gui/icons/") + name + QStringLiteral(".svg");
}

// The picture in a transparent square of the size, centred when the source gives it smaller.
QIcon squarePicture(const QIcon& source, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap pixmap = source.pixmap(QSize(size, size), 1.0);
    const QSize drawn = pixmap.size().scaled(size, size, Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn), pixmap);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

TDMShared::TDMShared(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("DMShared"));
    for (const char* name : PictureNames) {
        const QIcon source = ThemeIcon(QLatin1String(name));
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

QIcon ThemeIcon(const QString& Name, const QString& OwnName)
{
    return QIcon::fromTheme(Name, OwnIcon(OwnName.isEmpty() ? Name : OwnName));
}

QIcon OwnIcon(const QString& Name)
{
    return QIcon(ownPictureFile(Name));
}

QIcon ProgramIcon()
{
    return ThemeIcon(ProgramAppId(), QStringLiteral("ostprice"));
}
