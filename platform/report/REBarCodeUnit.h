// The barcode printable (a linear barcode of an expression, drawn by zint) and the shape that
// spans the full height of its band, its growth included.
#ifndef PLATFORM_REPORT_REBARCODEUNIT_H
#define PLATFORM_REPORT_REBARCODEUNIT_H

#include "platform/report/BarCodeDraw.h"
#include "platform/report/QuickRep.h"

enum TStCode128CodeSubset { csCodeA, csCodeB, csCodeC };

class TREBarcode : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TREBarcode(QObject* parent = nullptr);

    QColor BarColor = Qt::black;
    TBarCodeType BarCodeType = TBarCodeType::bcEAN_13;
    bool AddCheckChar = false;
    bool BearerBars = false;
    bool ShowCode = true;
    bool ShowGuardChars = false;
    bool TallGuardBars = false;
    double BarToSpaceRatio = 1;
    double BarWidth = 12;
    TStCode128CodeSubset Code128Subset = csCodeB;
    QString Value;               // the main expression
    QString SupplementalValue;   // the supplemental expression
    bool CheckFormat = true;
    bool NullsBefore() const { return m_nullsBefore; }
    // True also turns CheckFormat on.
    void SetNullsBefore(bool On);

    // What was printed last ("123" and "1" until the first print); Code is empty after a print
    // without a barcode.
    QString Code = QStringLiteral("123");
    QString SupplementalCode = QStringLiteral("1");

    // The text handed to the drawing: the main expression's result, trimmed, fitted to the fixed
    // length of UPC and EAN codes with its check digit under CheckFormat; empty when the
    // expression is empty or fails (no barcode then).
    QString CodeText(const TQREvResult& Result) const;
    // The barcode of Code and SupplementalCode at its natural size; null when zint refuses it.
    QImage Picture(QString* Error = nullptr) const;

    void Prepare(TQRRunState& State) override;
    void Unprepare() override;
    void Notify(TQRRunState& State) override;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;

private:
    bool m_nullsBefore = false;
    TQREvaluator m_evaluator;
    TQREvaluator m_evaluatorSup;
};

class TQRShapeAH : public TQRShape
{
    Q_OBJECT

public:
    explicit TQRShapeAH(QObject* parent = nullptr);
    // Snaps to the top of the band and to its height plus pHeight.
    void CheckAH(int pHeight);
    void Prepare(TQRRunState& State) override;
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;
};

// "Прямоугольник" ... "Прямоуг. со скругл. концами": the seven shape types the editors name.
QStringList QRShapeTypeNames();

#endif // PLATFORM_REPORT_REBARCODEUNIT_H
