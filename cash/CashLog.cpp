/*
 * Turns events of a cash check into numbered, tab-separated lines of a text log. The row hooks
 * report edits and deletions, and cancelling or closing is reported through CheckUserLog, which
 * works out what changed, builds the text and hands it to write(). The log object is shared
 * through a static pointer, and the line counter lives in the workstation settings, so both
 * outlast a single check. An edit must be logged before its post, while the old values can still
 * be read.
 */
#include "cash/CashLog.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QMutex>
#include <memory>

namespace cashLog {
namespace {

std::unique_ptr<TLogFile>& userLog()
{
    static std::unique_ptr<TLogFile> log;
    return log;
}

// Replacing the log destroys the previous object, so callers use the returned reference at once
// and don't keep it.
TLogFile& logFile()
{
    // A new log when the logs folder moved (another settings folder).
    auto& log = userLog();
    if (!log || !log->Filename().startsWith(GetLogFilesDir()))
        log = std::make_unique<TLogFile>(QStringLiteral("cashuserlog"), false, 10000000);
    return *log;
}

qint64 large(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? 0 : v.toLongLong();
}

// The numerator, and "/" with the denominator when it is 2 or more.
QString quantity(const TRational& q)
{
    // 3 over 1 gives "3", and 3 over 2 gives "3/2".
    QString s = QString::number(q.Numerator);
    if (q.Denominator >= 2)
        s += u'/' + QString::number(q.Denominator);
    return s;
}

QString priceText(const QVariant& v, bool Short)
{
    const double value = v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
    return FormatFloat(Short ? QStringLiteral("#.00") : QStringLiteral("#.00##"), value);
}

// A null field counts as 0, so a row that isn't filled yet can still be described.
TRational rowQuantity(const TDataSet* rows)
{
    const TField* q = rows->FieldByName(QStringLiteral("QUANTITY"));
    const TField* d = rows->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    return TRational(q->IsNull() ? 0 : q->AsLargeInt(), d->IsNull() ? 0 : d->AsInteger());
}

// One numbered line; the number goes on in the workstation settings.
void write(const QString& When, const QString& Line)
{
    // The counter is advanced after the line has been handed over: with 41 stored, the line gets
    // 41 and 42 is saved. If AddStr throws, the number stays and the next line takes it. The first
    // line of a fresh workstation gets 1.
    TAppIniFile& ini = AppIniFile();
    const int number = ini.ReadInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 1);
    logFile().AddStr(QString::number(number) + u'\t' + When + u'\t' + Line);
    ini.WriteInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), number + 1);
}

QString rowLine(const TDataSet* rows, const QString& Event)
{
    return Event + u'\t' + QString::number(large(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsVariant())) + u'\t'
           + rows->FieldByName(QStringLiteral("NAME"))->AsString() + u'\t' + quantity(rowQuantity(rows))
           + QStringLiteral(" x ");
}

} // namespace
} // namespace cashLog

QString CashUserLogFileName()
{
    return cashLog::logFile().Filename();
}

void CheckUserLog(TCashCheck& Check, TUserLogSaveType Action, const QDateTime& Now)
{
    try {
        if (!AppIniFile().GetCheckRosnUserLog() || !Check.IsOpen())
            return;
        TClientDataSet* rows = Check.TaThis();
        const QString when = DateTimeToStr(Now.isValid() ? Now : QDateTime::currentDateTime());
        switch (Action) {
        case TUserLogSaveType::sulsEdit: {
            // A new row is in the insert state when it is posted, so it isn't reported as a
            // change.
            if (rows->State() != dsEdit)
                return;
            // The row holds the new values and the check keeps the stored ones. A post that alters
            // neither quantity, goods nor price, such as one that only places a mark, leaves no
            // line.
            const TRational q = cashLog::rowQuantity(rows), oldQ = Check.StoredRowQuantity();
            const qint64 idGoods = cashLog::large(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsVariant());
            const qint64 oldIdGoods = Check.StoredRowIDGoods();
            const TField* price = rows->FieldByName(QStringLiteral("PRICE"));
            const QVariant oldPrice = price->OldValue();
            // Null counts as 0 on both sides, so filling an empty price with 0 is no change.
            const bool samePrice = (price->IsNull() ? 0.0 : price->AsFloat()) == (oldPrice.isNull() ? 0.0 : oldPrice.toDouble());
            if (q == oldQ && idGoods == oldIdGoods && samePrice)
                return;
            // New values come first, old ones in brackets: 3 instead of 2 at a price raised from
            // 10 to 12.5 ends in "3(2) x 12.50(10.00)".
            cashLog::write(when, QStringLiteral("изменение\t") + QString::number(idGoods) + u'(' +
                                     QString::number(oldIdGoods) + QStringLiteral(")\t") +
                                     rows->FieldByName(QStringLiteral("NAME"))->AsString() + u'\t' +
                                     cashLog::quantity(q) + u'(' + cashLog::quantity(oldQ) + QStringLiteral(") x ") +
                                     cashLog::priceText(price->AsVariant(), false) + u'(' +
                                     cashLog::priceText(oldPrice, false) + u')');
            break;
        }
        case TUserLogSaveType::sulsDelete:
            cashLog::write(when, cashLog::rowLine(rows, QStringLiteral("удаление"))
                              + cashLog::priceText(rows->FieldByName(QStringLiteral("PRICE"))->AsVariant(), false));
            break;
        case TUserLogSaveType::sulsCancel:
        case TUserLogSaveType::sulsClose: {
            if (rows->RecordCount() == 0)
                return;
            const QString event = Action == TUserLogSaveType::sulsCancel ? QStringLiteral("отмена чека")
                                                                          : QStringLiteral("закрытие окна");
            // The walk below moves the cursor of the dataset the window shows, so the place is
            // remembered and the controls are held still.
            const TBookmark current = rows->GetBookmark();
            rows->DisableControls();
            // The destructor switches the controls back on even when a write throws in the middle
            // of the walk, and after the cursor has returned when it doesn't.
            struct TEnable
            {
                TDataSet* ds;
                ~TEnable() { ds->EnableControls(); }
            } enable{rows};
            for (rows->First(); !rows->Eof(); rows->Next())
                cashLog::write(when,
                               cashLog::rowLine(rows, event) +
                                   cashLog::priceText(rows->FieldByName(QStringLiteral("PRICE"))->AsVariant(), true));
            if (rows->BookmarkValid(current))
                rows->GotoBookmark(current);
            break;
        }
        }
    } catch (...) {
        // The hooks call this function ahead of a post or a delete, so an exception let out here
        // would reach the code that is changing the row.
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Не могу произвести запись в лог-файл."), 5, mtError);
    }
}

// After the post the old and new values would no longer differ, and CheckUserLog would find
// nothing to report.
void TCashUserLogHooks::BeforePost(TCashCheck& Check)
{
    CheckUserLog(Check, TUserLogSaveType::sulsEdit);
}

// The line is built from the row's own fields, which are gone once the row is deleted.
void TCashUserLogHooks::BeforeDelete(TCashCheck& Check)
{
    CheckUserLog(Check, TUserLogSaveType::sulsDelete);
}
