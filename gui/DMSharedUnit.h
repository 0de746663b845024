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

#endif // GUI_DMSHAREDUNIT_H
