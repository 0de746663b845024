// The QR code printable: the text of an expression drawn as a QR code (libqrencode).
#ifndef PLATFORM_REPORT_QRCODEPRINTABLE_H
#define PLATFORM_REPORT_QRCODEPRINTABLE_H

#include "platform/report/QuickRep.h"

// The modules of the QR code of Text, one pixel each, dark = black, without a quiet zone.
// Encoding as the script functions' selector: 0 the encoder chooses (UTF-8), 1 digits,
// 2 alphanumeric, 3 8-bit Latin-1, 4 8-bit UTF-8, 5 UTF-8 with its byte-order mark. A null image and
// the reason in Error for an empty text or one the encoder refuses (too long, wrong characters).
QImage QRCodeModules(const QString& Text, int Encoding = 0, QString* Error = nullptr);

class TQRQRCode : public TQRPrintable
{
    Q_OBJECT

public:
    explicit TQRQRCode(QObject* parent = nullptr);
    QString Value;      // the expression
    int Encoding = 0;   // see QRCodeModules
    QColor BarColor = Qt::black;
    // What was printed last; empty after a print without a code.
    QString Code;

    void Prepare(TQRRunState& State) override;
    void Unprepare() override;
    void Notify(TQRRunState& State) override;
    // The code, with a quiet zone of four modules, as the largest square centred in the printable;
    // an empty or failed value, or a text the encoder refuses, prints no code.
    void Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items) override;

private:
    TQREvaluator m_evaluator;
};

#endif // PLATFORM_REPORT_QRCODEPRINTABLE_H
