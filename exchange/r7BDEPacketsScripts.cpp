/*
 * Makes packet creation and packet loading callable from user scripts. The constructor declares
 * both functions with one shared handler, and CallMethod tells them apart by name, converts the
 * script arguments by position and calls the exchange code on the data module's connection.
 */
#include "exchange/r7BDEPacketsScripts.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "exchange/r7CreateBDEPacketsUnit.h"
#include "exchange/r7LoadBDEPacketsUnit.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"

#include <QFileInfo>

namespace {

// A script may pass a date as a date-time, a plain date or a TDateTime number. A plain date
// becomes the start of that day; whatever is neither of the two Qt types is read as a number.
QDateTime DateArg(const TfsMethodParams& P, int i)
{
    const QVariant v = P.Value(i);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return fs::dateTimeToQt(fs::paramFloat(P, i));
}

TFbDatabase& Database()
{
    // Checked at each call, because scripts can be run with no connection open; the script then
    // gets a readable error instead of a null dereference.
    if (!DM || !DM->FibDB())
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    return *DM->FibDB();
}

} // namespace

TcallmethodBDEPackets::TcallmethodBDEPackets(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TcallmethodBDEPackets::CallMethod);
    AScript->AddMethod(QStringLiteral(
                           "function CreateBDEPacket(const STID: Integer; ExportDir: string; DateStart: TDateTime; "
                           "DateEnd: TDateTime; FULL_REF: Boolean = False; EXPORT_NOT_SHIPPED: Boolean = False; "
                           "InInvoicesIDs: string = ''; OutInvoicesIDs: string = ''; TableType: smallint = 0; "
                           "WF: TMyWait = nil): string"),
                       call, QStringLiteral("Ostrel"),
                       QStringLiteral("Генерация пакета данных для торговой точки, работающей под управлением Ostrel-BDE"));
    AScript->AddMethod(QStringLiteral("procedure LoadBDEPacket(const STID: Integer; const FileName: string; "
                                      "ShowWaitForm: Boolean)"),
                       call, QStringLiteral("Ostrel"),
                       QStringLiteral("Импорт пакета из торговой точки, работающей под управлением Ostrel-BDE"));
}

QVariant TcallmethodBDEPackets::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName,
                                           TfsMethodParams& P)
{
    // The name is compared in upper case, so the literals below must be upper case too. The
    // argument numbers follow the declarations in the constructor: inserting a parameter there
    // shifts the numbers after it here.
    const QString N = MethodName.toUpper();
    if (N == u"CREATEBDEPACKET") {
        TBDEPacketParams p;
        p.STID = fs::paramInt(P, 0);
        p.ExportDir = fs::paramStr(P, 1);
        p.DateStart = DateArg(P, 2);
        p.DateEnd = DateArg(P, 3);
        p.FULL_REF = fs::paramBool(P, 4);
        p.EXPORT_NOT_SHIPPED = fs::paramBool(P, 5);
        p.InInvoicesIDs = fs::paramStr(P, 6);
        p.OutInvoicesIDs = fs::paramStr(P, 7);
        p.TableType = qint16(fs::paramInt(P, 8));
        return CreateBDEPacket(Database(), p, fs::paramOptional<IProgress>(P, 9));
    }
    if (N == u"LOADBDEPACKET") {
        const QString file = fs::paramStr(P, 1);
        // Stays null when ShowWaitForm is false, and the load then gets no wait window. Otherwise
        // it lives until the load has returned or thrown.
        std::unique_ptr<IWaitWindow> wait;
        if (fs::paramBool(P, 2))
            wait = CreateWaitWindow(QStringLiteral("Файл: ") + QFileInfo(file).fileName(), true);
        LoadBDEPacket(Database(), fs::paramInt(P, 0), file, wait.get());
    }
    return QVariant();
}
