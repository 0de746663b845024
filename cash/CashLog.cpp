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

namespace {

std::unique_ptr<TLogFile>& cashUserLog()
{
    static std::unique_ptr<TLogFile> log;
    return log;
}

TLogFile& cashLogFile()
{
    // A new log when the logs folder moved (another settings folder).
    auto& log = cashUserLog();
    if (!log || !log->Filename().startsWith(GetLogFilesDir()))
        log = std::make_unique<TLogFile>(QStringLiteral("cashuserlog"), false, 10000000);
    return *log;
}

qint64 clLarge(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? 0 : v.toLongLong();
}

// The numerator, and "/" with the denominator when it is 2 or more.
QString clQuantity(const TRational& q)
{
    QString s = QString::number(q.Numerator);
    if (q.Denominator >= 2)
        s += u'/' + QString::number(q.Denominator);
    return s;
}

QString clPrice(const QVariant& v, bool Short)
{
    const double value = v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
    return FormatFloat(Short ? QStringLiteral("#.00") : QStringLiteral("#.00##"), value);
}

TRational clRowQuantity(const TDataSet* rows)
{
    const TField* q = rows->FieldByName(QStringLiteral("QUANTITY"));
    const TField* d = rows->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    return TRational(q->IsNull() ? 0 : q->AsLargeInt(), d->IsNull() ? 0 : d->AsInteger());
}

// One numbered line; the number goes on in the workstation settings.
void clWrite(const QString& When, const QString& Line)
{
    TAppIniFile& ini = AppIniFile();
    const int number = ini.ReadInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 1);
    cashLogFile().AddStr(QString::number(number) + u'\t' + When + u'\t' + Line);
    ini.WriteInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), number + 1);
}

QString clRowLine(const TDataSet* rows, const QString& Event)
{
    return Event + u'\t' + QString::number(clLarge(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsVariant())) + u'\t'
           + rows->FieldByName(QStringLiteral("NAME"))->AsString() + u'\t' + clQuantity(clRowQuantity(rows))
           + QStringLiteral(" x ");
}

} // namespace

QString CashUserLogFileName()
{
    return cashLogFile().Filename();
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
            if (rows->State() != dsEdit)
                return;
            const TRational q = clRowQuantity(rows), oldQ = Check.StoredRowQuantity();
            const qint64 idGoods = clLarge(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsVariant());
            const qint64 oldIdGoods = Check.StoredRowIDGoods();
            const TField* price = rows->FieldByName(QStringLiteral("PRICE"));
            const QVariant oldPrice = price->OldValue();
            const bool samePrice = (price->IsNull() ? 0.0 : price->AsFloat()) == (oldPrice.isNull() ? 0.0 : oldPrice.toDouble());
            if (q == oldQ && idGoods == oldIdGoods && samePrice)
                return;
            clWrite(when, QStringLiteral("изменение\t") + QString::number(idGoods) + u'(' + QString::number(oldIdGoods)
                              + QStringLiteral(")\t") + rows->FieldByName(QStringLiteral("NAME"))->AsString() + u'\t'
                              + clQuantity(q) + u'(' + clQuantity(oldQ) + QStringLiteral(") x ")
                              + clPrice(price->AsVariant(), false) + u'(' + clPrice(oldPrice, false) + u')');
            break;
        }
        case TUserLogSaveType::sulsDelete:
            clWrite(when, clRowLine(rows, QStringLiteral("удаление"))
                              + clPrice(rows->FieldByName(QStringLiteral("PRICE"))->AsVariant(), false));
            break;
        case TUserLogSaveType::sulsCancel:
        case TUserLogSaveType::sulsClose: {
            if (rows->RecordCount() == 0)
                return;
            const QString event = Action == TUserLogSaveType::sulsCancel ? QStringLiteral("отмена чека")
                                                                          : QStringLiteral("закрытие окна");
            const TBookmark current = rows->GetBookmark();
            rows->DisableControls();
            struct TEnable
            {
                TDataSet* ds;
                ~TEnable() { ds->EnableControls(); }
            } enable{rows};
            for (rows->First(); !rows->Eof(); rows->Next())
                clWrite(when, clRowLine(rows, event) + clPrice(rows->FieldByName(QStringLiteral("PRICE"))->AsVariant(), true));
            if (rows->BookmarkValid(current))
                rows->GotoBookmark(current);
            break;
        }
        }
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Не могу произвести запись в лог-файл."), 5, mtError);
    }
}

void TCashUserLogHooks::BeforePost(TCashCheck& Check)
{
    CheckUserLog(Check, TUserLogSaveType::sulsEdit);
}

void TCashUserLogHooks::BeforeDelete(TCashCheck& Check)
{
    CheckUserLog(Check, TUserLogSaveType::sulsDelete);
}
