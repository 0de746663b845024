// The pictures of menus and tool bars. Each comes from the desktop's icon theme by its freedesktop
// name (document-save, edit-find ...), or, where the theme has none or no theme is installed, is a
// drawing of ours of the same name (gui/resources/icons/<name>.svg). Commands without a standard
// name have drawings of ours only ("ost-..."), reached by OwnIcon.
//
// The image lists that menus and tool bars share: one TDMShared for the process, owned by the
// application and made on first use (DMShared). The three lists hold the same pictures at the
// same indexes, 11, 16 and 24 pixels square (ImageList20 is the 24-pixel one).
#ifndef GUI_DMSHAREDUNIT_H
#define GUI_DMSHAREDUNIT_H

#include <QIcon>
#include <QList>
#include <QObject>

class TDMShared : public QObject
{
    Q_OBJECT
public:
    // The pictures by index.
    enum TImageIndex : int {
        iiReport = 0,
        iiPreview = 1,
        iiPrint = 2,
        iiEdit = 3,
        iiAdd = 4,
        iiDelete = 5,
        iiReportTemplate = 6,
        iiSpreadsheet = 7,
        iiSave = 8,
        iiInformation = 9,
        iiWarning = 10,
        iiError = 11,
        iiQuestion = 12,
        iiOpen = 13,
        iiRefresh = 14,
        iiFind = 15,
        iiFilter = 16,
        iiClose = 17,
        iiApply = 18,
        iiCount
    };

    // The first one made becomes DMShared() until it is destroyed.
    explicit TDMShared(QObject* Owner);
    ~TDMShared() override;

    QList<QIcon> ImageList11;
    QList<QIcon> ImageList16;
    QList<QIcon> ImageList20;
};

// The process's TDMShared, made (owned by the application) when there is none.
TDMShared* DMShared();

// The theme's picture of a freedesktop icon name, else our drawing OwnName (by default of the
// same name).
QIcon ThemeIcon(const QString& Name, const QString& OwnName = QString());
// Our drawing of that name.
QIcon OwnIcon(const QString& Name);
// The program's own picture: the icon theme's one of the installed desktop entry, else ours.
QIcon ProgramIcon();

#endif // GUI_DMSHAREDUNIT_H
