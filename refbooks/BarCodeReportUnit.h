// The print form of the barcode window, "Печать  штрих-кода": an A4 page in four columns whose
// title band holds a sheet of the barcode's pictures, four across and ten down. The report
// manager makes it by its class name "TBarCodeReport" (QRFormClass); the window's data request
// puts its picture into it.
#ifndef REFBOOKS_BARCODEREPORTUNIT_H
#define REFBOOKS_BARCODEREPORTUNIT_H

#include <QImage>
#include <QObject>

class TQRBand;
class TQuickRep;

class TBarCodeReport : public QObject
{
    Q_OBJECT
public:
    explicit TBarCodeReport(QObject* Owner = nullptr);

    // Every picture of the title bands shows Picture.
    void SetPicture(const QImage& Picture);
    // The print form that Sender (the report's runner or one of its parts) belongs to; nullptr
    // when it belongs to none.
    static TBarCodeReport* Of(QObject* Sender);

    TQuickRep* QuickRep1 = nullptr;
    TQRBand* TitleBand1 = nullptr;
};

#endif // REFBOOKS_BARCODEREPORTUNIT_H
