// The permissive-mode check of a cash check's marks: ESM module (with retries on 514), then the
// online hosts (a failing host locked, the offline module after OfflineMaxServers or when no host
// is left), then storing, evaluating and deciding by check_method.
#include "marking/GisMTCashSale.h"
#include "marking/GisMTCashUtilsUnit.h"

#include "cash/CashCloseResult.h"
#include "cash/CashDevice.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/DataSet.h"
#include "shell/MyDBIniUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <memory>

namespace cu = TGisMTCashUtils;

namespace {

const QString SaleHeader = QStringLiteral("Разрешительный режим");

QString attempt(int N)
{
    return N > 1 ? QStringLiteral(", (попытка ") + QString::number(N) + u')' : QString();
}

// The wait window of the check: the owner's, or one of its own with a stop button.
class TSaleWait
{
public:
    TSaleWait(TMyWait* Wait, QList<TCashNotice>* Notices) : FWait(Wait), FNotices(Notices)
    {
        if (FWait) {
            FWait->SetAdvancedText(QStringLiteral("проверка марок в разрешительном режиме"));
        } else {
            FOwn = std::make_unique<TMyWait>(QStringLiteral("Проверка марок в разрешительном режиме"), nullptr, nullptr, true);
            FWait = FOwn.get();
        }
    }
    void Line(const QString& Text) { FWait->SetAdvancedText(Text); }
    // The cashier's stop, told and logged.
    bool Stopped()
    {
        if (!FWait->CheckStop())
            return false;
        CashTell(FNotices, QStringLiteral("Операция остановлена пользователем"), SaleHeader, 10, mtWarning);
        SaveCashLogAdd(QStringLiteral("Остановлено пользователем"));
        return true;
    }
    // Pumps events for Ms milliseconds.
    void Pause(int Ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

private:
    TMyWait* FWait = nullptr;
    std::unique_ptr<TMyWait> FOwn;
    QList<TCashNotice>* FNotices;
};

class TExitLog
{
public:
    TExitLog() { SaveCashLogAdd(QStringLiteral("Разрешительный режим->")); }
    ~TExitLog() { SaveCashLogAdd(QStringLiteral("<-выход")); }
};

// The codes to check: unchecked marks of goods whose GIS MT or MDLP group wants the check.
QStringList collectCodes(TDataSet* Rows, bool OnlyCurrentRecord)
{
    QHash<qint64, bool> need;
    auto needs = [&](qint64 Goods) {
        auto it = need.constFind(Goods);
        if (it != need.constEnd())
            return *it;
        const bool r = DM->Marks().GetGISMT_GROUP(Goods).NeedGisMTCheck || DM->Marks().GetMDLP_GROUP(Goods).NeedGisMTCheck;
        need.insert(Goods, r);
        return r;
    };
    TField* code = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"));
    TField* goods = Rows->FieldByName(QStringLiteral("ID_GOODS"));
    TField* checked = Rows->FieldByName(QStringLiteral("GISMT_CHECKED"));
    QStringList codes;
    if (OnlyCurrentRecord) {
        if (!Rows->IsEmpty() && !code->AsString().isEmpty() && needs(goods->AsLargeInt()))
            codes << code->AsString();
        return codes;
    }
    for (int row = 0; row < Rows->RowCount(); ++row) {
        const TDataSet::TRowScope at(Rows, row);
        if (!code->AsString().isEmpty() && checked->AsInteger() == 0 && needs(goods->AsLargeInt()))
            codes << code->AsString();
    }
    return codes;
}

// Whether a row's mark has an answer kept from an earlier check.
bool hasCheckedMarks(TDataSet* Rows)
{
    TField* code = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"));
    TField* checked = Rows->FieldByName(QStringLiteral("GISMT_CHECKED"));
    for (int row = 0; row < Rows->RowCount(); ++row) {
        const TDataSet::TRowScope at(Rows, row);
        if (!code->AsString().isEmpty() && checked->AsInteger() != 0)
            return true;
    }
    return false;
}

// The marks' problems decided by check_method: a warning, the cashier's choice or a stop.
bool decideByMethod(int Method, const QString& Problems, QList<TCashNotice>* Notices)
{
    SaveCashLogAdd(QStringLiteral("Ошибки проверок: ") + Problems);
    if (Method == 1) {
        CashTell(Notices, Problems, QStringLiteral("Разрешительный режим!"), 60, mtWarning);
        SaveCashLogAdd(QStringLiteral("Выведено предупреждение, продолжено сохранение чека"));
        return true;
    }
    if (Method == 2) {
        if (GetConfirm(Problems, QString(), QStringLiteral("Продолжить продажу"), QStringLiteral("Отмена"),
                       QStringLiteral("Внимание, разрешительный режим!"))
            == mrOk) {
            SaveCashLogAdd(QStringLiteral("Пользователь продолжил сохранение чека"));
            return true;
        }
        SaveCashLogAdd(QStringLiteral("Пользователь остановил сохранение чека"));
        return false;
    }
    SaveCashLogAdd(QStringLiteral("Чек остановлен автоматически"));
    kmMessageError(Problems, SaleHeader);
    return false;
}

// check_method of the shared settings while the permissive mode is on and the rows can be
// checked; 0 when the marks go unchecked.
int checkMethod(TDataSet* Rows)
{
    if (!DM || !DM->FibDB() || !DM->Ini() || !Rows || !Rows->Active())
        return 0;
    const int method = TMyDBIniFile(nullptr, *DM->Ini()).GetGISMT_CHECK_METHOD();
    return method > 0 && TCashForm::GisMTActive() ? method : 0;
}

// Marks asked before in this check are not asked again, but their kept answers decide again: a
// sale stopped by them stays stopped at the next close.
bool decideKeptAnswers(TDataSet* Rows, int Method, QList<TCashNotice>* Notices)
{
    if (!hasCheckedMarks(Rows))
        return true;
    QString problems;
    if (!AnalizeMarkResults(Rows, QString(), problems, Notices))
        return false;
    return problems.isEmpty() || decideByMethod(Method, problems, Notices);
}

// What the queries of the marks' states brought: the answers, or the error of the last one.
struct TMarksAnswer
{
    QStringList Answer;
    QString Source, ErrText;
    int ErrCode = 0;
};

// The register's ESM module, asked again while it answers 514 within ESMErrorsTimeout; false when
// the cashier stopped.
bool queryEsm(TSaleWait& Wait, const QStringList& Codes, TMarksAnswer& R)
{
    const int timeout = cu::GetESMErrorsTimeout();
    QElapsedTimer since;
    since.start();
    for (int n = 1;; ++n) {
        if (Wait.Stopped())
            return false;
        SaveCashLogAdd(QStringLiteral("Проверка в ПИОТ, попытка ") + QString::number(n));
        R.ErrText.clear();
        R.ErrCode = 0;
        Wait.Line(QStringLiteral("запрос статуса марок в ТС ПИОТ") + attempt(n));
        try {
            cu::QueryMarkInfoESM(Codes, R.Source, R.Answer);
        } catch (const EGISMT_HARD& e) {
            R.ErrText = QStringLiteral("Ошибка при запросе статуса марок (ТС ПИОТ): ") + e.message() + QStringLiteral("; Данные: ")
                        + e.ResultData;
            R.ErrCode = e.Status;
        } catch (const std::exception& e) {
            R.ErrText = QStringLiteral("Общая ошибка при запросе статуса марок (ТС ПИОТ): ") + ExceptionMessage(e);
        }
        if (!R.ErrText.isEmpty())
            SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок в ПИОТ: ") + R.ErrText);
        if (R.ErrCode == 203)
            R.Answer << QStringLiteral("Error203=1");
        if (R.ErrCode == 514 && timeout > 0 && since.elapsed() < qint64(timeout) * 1000) {
            SaveCashLogAdd(QStringLiteral("повторная попытка: ") + QString::number(n));
            Wait.Pause(200);
            continue;
        }
        return true;
    }
}

// The local offline module.
void queryOffline(TSaleWait& Wait, const QStringList& Codes, TMarksAnswer& R)
{
    Wait.Line(QStringLiteral("запрос статуса марок (оффлайн)"));
    SaveCashLogAdd(QStringLiteral("Запрос статуса марок в оффлайн-модуле"));
    try {
        cu::QueryMarkInfoOffline(Codes, R.Source, R.Answer);
    } catch (const EGISMT_HARD& e) {
        R.ErrText = QStringLiteral("Ошибка при запросе статуса марок (оффлайн): ") + e.message() + QStringLiteral("\r\n")
                    + e.ResultData;
    } catch (const std::exception& e) {
        R.ErrText = QStringLiteral("Ошибка при запросе статуса марок (оффлайн): ") + ExceptionMessage(e);
    }
}

// The operator's online hosts: a failing host locked for AutobanInterval minutes, the offline
// module after OfflineMaxServers failed hosts or when the hosts fail or none is left, else the
// hosts restarted; false when the cashier stopped.
bool queryHosts(TSaleWait& Wait, const QString& Token, qint64 Storage, const QStringList& Codes, TMarksAnswer& R)
{
    const QString offline = cu::GetOfflineAddress();
    const int maxServers = cu::GetOfflineMaxServers();
    for (int n = 1;;) {
        if (Wait.Stopped())
            return false;
        SaveCashLogAdd(QStringLiteral("Проверка серверов онлайн, попытка ") + QString::number(n));
        R.ErrText.clear();
        Wait.Line(QStringLiteral("проверка онлайн-серверов") + attempt(n));
        bool hostsFailed = false, hostError = false, end = false;
        QString failedHost;
        try {
            cu::CheckHosts(Token, false, false);
        } catch (const EGISMT_HARD& e) {
            R.ErrText = QStringLiteral("Ошибка при запросе списка серверов: ") + e.message();
            hostsFailed = true;
            end = offline.isEmpty();
        } catch (const std::exception& e) {
            R.ErrText = QStringLiteral("Ошибка при запросе списка серверов: ") + ExceptionMessage(e);
            end = true;
        }
        if (!R.ErrText.isEmpty())
            SaveCashLogAdd(QStringLiteral("Ошибка при проверке онлайн-серверов: ") + R.ErrText);
        if (end)
            return true;
        if (!hostsFailed) {
            Wait.Line(QStringLiteral("запрос статуса марок (онлайн)") + attempt(n));
            try {
                cu::QueryMarkInfo(Token, Codes, R.Source, R.Answer);
                return true;
            } catch (const EGISMT_HARD& e) {
                failedHost = e.Host;
                hostError = true;
            } catch (const EGISMT_NO_HOSTS& e) {
                R.ErrText = QStringLiteral("Ошибка при запросе статуса марок (онлайн): ") + e.message();
            } catch (const std::exception& e) {
                R.ErrText = QStringLiteral("Ошибка при запросе статуса марок (онлайн): ") + ExceptionMessage(e);
                end = true;
            }
            if (!R.ErrText.isEmpty())
                SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок онлайн-серверами: ") + R.ErrText);
            if (end)
                return true;
        }
        if (hostError) {
            if (failedHost.isEmpty())
                continue;
            const int ban = cu::GetAutobanInterval();
            const QString text = QStringLiteral("Сервер ") + failedHost
                                 + QStringLiteral(" не отвечает... Временно блокируем сервер на ") + QString::number(ban)
                                 + QStringLiteral(" минут");
            Wait.Line(text);
            SaveCashLogAdd(text);
            const QDateTime now = QDateTime::currentDateTime();
            cu::SetLockingServer(failedHost, now, now.addSecs(qint64(ban) * 60), true);
            ++n;
            if (!offline.isEmpty() && maxServers > 0 && n >= maxServers) {
                queryOffline(Wait, Codes, R);
                return true;
            }
            if (!R.ErrText.isEmpty())
                SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок оффлайн-сервером: ") + R.ErrText);
            continue;
        }
        // The hosts failed or none is left.
        if (!offline.isEmpty()) {
            SaveCashLogAdd(QStringLiteral("проверка сервером оффлайн"));
            R.ErrText.clear();
            queryOffline(Wait, Codes, R);
            return true;
        }
        try {
            if (!cu::RestartHostsQuery(Storage))
                return true;
            SaveCashLogAdd(R.ErrText + QStringLiteral(", произведен рестарт серверов"));
            R.ErrText.clear();
            n = 1;
        } catch (const std::exception& e) {
            R.ErrText = QStringLiteral("Рестарт серверов прошел неудачно: ") + ExceptionMessage(e);
            SaveCashLogAdd(R.ErrText);
            return true;
        }
    }
}

// The storage's token, then the online hosts; false when there is no token (told) or the cashier
// stopped.
bool queryOnline(TSaleWait& Wait, qint64 Storage, const QStringList& Codes, TMarksAnswer& R, QList<TCashNotice>* Notices)
{
    SaveCashLogAdd(QStringLiteral("Запрос токена"));
    Wait.Line(QStringLiteral("запрос токена"));
    QString token;
    try {
        token = cu::GetToken(Storage);
    } catch (...) {
        // A token that cannot be read is a missing one; told below.
        token.clear();
    }
    if (token.isEmpty()) {
        CashTell(Notices, QStringLiteral("Получение токена: Токен не найден"), SaleHeader, 10, mtError);
        return false;
    }
    return queryHosts(Wait, token, Storage, Codes, R);
}

// The answers stored in the rows and evaluated (only the row of OnlyBarcode when given), then the
// decision: a general failure 203 lets the sale go, other problems go by check_method.
bool decideAnswers(TDataSet* Rows, int Method, const QStringList& Codes, const QString& OnlyBarcode, TMarksAnswer& R,
                   bool General203, QList<TCashNotice>* Notices)
{
    if ((R.ErrText.isEmpty() || General203) && !GisMTStoreMarkAnswers(Rows, Codes, R.Answer, Notices))
        return false;
    if (R.ErrText.isEmpty()) {
        QString problems;
        if (!AnalizeMarkResults(Rows, OnlyBarcode, problems, Notices))
            return false;
        R.ErrText = problems;
    }
    if (R.ErrText.isEmpty())
        return true;
    if (General203) {
        SaveCashLogAdd(QStringLiteral("Ошибки проверок (общий сбой 203): ") + R.ErrText);
        CashTell(Notices, QStringLiteral("Общий сбой на серверах проверки, продажа марок разрешена"), SaleHeader, 5,
                 mtWarning);
        return true;
    }
    return decideByMethod(Method, R.ErrText, Notices);
}

} // namespace

bool GisMTCheckMarks(TDataSet* Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                     QList<TCashNotice>* Notices)
{
    const int method = checkMethod(Rows);
    if (method <= 0)
        return true;
    const TExitLog exitLog;
    TSaleWait wait(Wait, Notices);
    wait.Line(QStringLiteral("проверяем наличие марок в чеке"));
    SaveCashLogAdd(QStringLiteral("Наличие непроверенных ранее марок"));
    const QString currentCode = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString();
    const QStringList codes = collectCodes(Rows, OnlyCurrentRecord);
    if (codes.isEmpty())
        return OnlyCurrentRecord || decideKeptAnswers(Rows, method, Notices);
    SaveCashLogAdd(QStringLiteral("Запрос состояний марок (") + QString::number(codes.size()) + u')');
    wait.Line(QStringLiteral("запрос состояний марок"));
    TMarksAnswer answer;
    const QString esm = cu::GetESMAddress();
    const bool notBlock = cu::GetESMESMNotBlockOldMethods(), blockOn203 = cu::GetESMBlockOn203();
    if (!esm.isEmpty() && !queryEsm(wait, codes, answer))
        return false;
    const bool moduleDecides =
        !esm.isEmpty() && (answer.ErrText.isEmpty() || !notBlock || (answer.ErrCode == 203 && blockOn203));
    if (!moduleDecides && !queryOnline(wait, Storage, codes, answer, Notices))
        return false;
    const bool general203 = answer.ErrCode == 203 && (!notBlock || blockOn203);
    return decideAnswers(Rows, method, codes, OnlyCurrentRecord ? currentCode : QString(), answer, general203, Notices);
}

bool TGisMTCashSale::CheckGisMTMarks(TDataSet& Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                                     QList<TCashNotice>* Notices)
{
    try {
        return GisMTCheckMarks(&Rows, Storage, Wait, OnlyCurrentRecord, Notices);
    } catch (const std::exception& e) {
        // A failure outside the services (the rows, the settings) stops the sale.
        CashTell(Notices, ExceptionMessage(e), SaleHeader, 10, mtError);
        SaveCashLogAdd(ExceptionMessage(e));
        return false;
    }
}
