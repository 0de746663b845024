// The header of a sale being closed, written beside the unsaved-check file before the register is
// touched ("<window>_cashform.close.json", JSON, written atomically), so that a sale printed before
// the program died is stored afterwards with its pay type, client, texts, percents, coupons and
// payment. Deleted with the check.
#ifndef CASH_CASHCLOSESTATE_H
#define CASH_CASHCLOSESTATE_H

#include "datamodule/DBMainUnitHttpServer.h"

#include <QByteArray>
#include <QString>

struct TCashSaleHeader
{
    // DOCREASON is the basis of the pay type and client mode; ID_PAYMENT the check's payment.
    TCashDocParams Params;
    bool Divided = false;         // the check was divided (FCurrDivideCash)
    bool DisabledFixOsn = false;  // row bases ignored

    QByteArray ToJson() const;
    // Raises "Файл состояния закрытия чека повреждён: ..." on a damaged text.
    static TCashSaleHeader FromJson(const QByteArray& Data);

    // The file of a window's unsaved-check file.
    static QString FileNameFor(const QString& SessionFileName);
    // False when the file is missing; raises when it cannot be read.
    static bool Load(const QString& FileName, TCashSaleHeader& Header);
    void Save(const QString& FileName) const;
    static void Delete(const QString& FileName);
};

#endif // CASH_CASHCLOSESTATE_H
