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

} // namespace

bool GisMTCheckMarks(TDataSet* Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                     QList<TCashNotice>* Notices)
{
    if (!DM || !DM->FibDB() || !DM->Ini() || !Rows || !Rows->Active())
        return true;
    const int method = TMyDBIniFile(nullptr, *DM->Ini()).GetGISMT_CHECK_METHOD();
    if (method <= 0 || !TCashForm::GisMTActive())
        return true;
    const TExitLog exitLog;
    TSaleWait wait(Wait, Notices);
    wait.Line(QStringLiteral("проверяем наличие марок в чеке"));
    SaveCashLogAdd(QStringLiteral("Наличие непроверенных ранее марок"));
    const QString currentCode = Rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString();
    const QStringList codes = collectCodes(Rows, OnlyCurrentRecord);
    if (codes.isEmpty()) {
        // Marks asked before in this check are not asked again, but their kept answers decide again:
        // a sale stopped by them stays stopped at the next close.
        if (OnlyCurrentRecord || !hasCheckedMarks(Rows))
            return true;
        QString problems;
        if (!AnalizeMarkResults(Rows, QString(), problems, Notices))
            return false;
        return problems.isEmpty() || decideByMethod(method, problems, Notices);
    }
    SaveCashLogAdd(QStringLiteral("Запрос состояний марок (") + QString::number(codes.size()) + u')');
    wait.Line(QStringLiteral("запрос состояний марок"));
    QString errText, source;
    int errCode = 0;
    QStringList answer;

    const QString esm = cu::GetESMAddress();
    const bool notBlock = cu::GetESMESMNotBlockOldMethods(), blockOn203 = cu::GetESMBlockOn203();
    if (!esm.isEmpty()) {
        const int timeout = cu::GetESMErrorsTimeout();
        QElapsedTimer since;
        since.start();
        for (int n = 1;; ++n) {
            if (wait.Stopped())
                return false;
            SaveCashLogAdd(QStringLiteral("Проверка в ПИОТ, попытка ") + QString::number(n));
            errText.clear();
            errCode = 0;
            wait.Line(QStringLiteral("запрос статуса марок в ТС ПИОТ") + attempt(n));
            try {
                cu::QueryMarkInfoESM(codes, source, answer);
            } catch (const EGISMT_HARD& e) {
                errText = QStringLiteral("Ошибка при запросе статуса марок (ТС ПИОТ): ") + e.message() + QStringLiteral("; Данные: ")
                          + e.ResultData;
                errCode = e.Status;
            } catch (const std::exception& e) {
                errText = QStringLiteral("Общая ошибка при запросе статуса марок (ТС ПИОТ): ") + ExceptionMessage(e);
            }
            if (!errText.isEmpty())
                SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок в ПИОТ: ") + errText);
            if (errCode == 203)
                answer << QStringLiteral("Error203=1");
            if (errCode == 514 && timeout > 0 && since.elapsed() < qint64(timeout) * 1000) {
                SaveCashLogAdd(QStringLiteral("повторная попытка: ") + QString::number(n));
                wait.Pause(200);
                continue;
            }
            break;
        }
    }

    const bool moduleDecides = !esm.isEmpty() && (errText.isEmpty() || !notBlock || (errCode == 203 && blockOn203));
    if (!moduleDecides) {
        SaveCashLogAdd(QStringLiteral("Запрос токена"));
        wait.Line(QStringLiteral("запрос токена"));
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
        const QString offline = cu::GetOfflineAddress();
        const int maxServers = cu::GetOfflineMaxServers();
        auto askOffline = [&] {
            wait.Line(QStringLiteral("запрос статуса марок (оффлайн)"));
            SaveCashLogAdd(QStringLiteral("Запрос статуса марок в оффлайн-модуле"));
            try {
                cu::QueryMarkInfoOffline(codes, source, answer);
            } catch (const EGISMT_HARD& e) {
                errText = QStringLiteral("Ошибка при запросе статуса марок (оффлайн): ") + e.message() + QStringLiteral("\r\n")
                          + e.ResultData;
            } catch (const std::exception& e) {
                errText = QStringLiteral("Ошибка при запросе статуса марок (оффлайн): ") + ExceptionMessage(e);
            }
        };
        for (int n = 1;;) {
            if (wait.Stopped())
                return false;
            SaveCashLogAdd(QStringLiteral("Проверка серверов онлайн, попытка ") + QString::number(n));
            errText.clear();
            wait.Line(QStringLiteral("проверка онлайн-серверов") + attempt(n));
            bool hostsFailed = false, hostError = false, end = false;
            QString failedHost;
            try {
                cu::CheckHosts(token, false, false);
            } catch (const EGISMT_HARD& e) {
                errText = QStringLiteral("Ошибка при запросе списка серверов: ") + e.message();
                hostsFailed = true;
                end = offline.isEmpty();
            } catch (const std::exception& e) {
                errText = QStringLiteral("Ошибка при запросе списка серверов: ") + ExceptionMessage(e);
                end = true;
            }
            if (!errText.isEmpty())
                SaveCashLogAdd(QStringLiteral("Ошибка при проверке онлайн-серверов: ") + errText);
            if (end)
                break;
            if (!hostsFailed) {
                wait.Line(QStringLiteral("запрос статуса марок (онлайн)") + attempt(n));
                try {
                    cu::QueryMarkInfo(token, codes, source, answer);
                    break;
                } catch (const EGISMT_HARD& e) {
                    failedHost = e.Host;
                    hostError = true;
                } catch (const EGISMT_NO_HOSTS& e) {
                    errText = QStringLiteral("Ошибка при запросе статуса марок (онлайн): ") + e.message();
                } catch (const std::exception& e) {
                    errText = QStringLiteral("Ошибка при запросе статуса марок (онлайн): ") + ExceptionMessage(e);
                    end = true;
                }
                if (!errText.isEmpty())
                    SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок онлайн-серверами: ") + errText);
                if (end)
                    break;
            }
            if (hostError) {
                if (failedHost.isEmpty())
                    continue;
                const int ban = cu::GetAutobanInterval();
                const QString text = QStringLiteral("Сервер ") + failedHost
                                     + QStringLiteral(" не отвечает... Временно блокируем сервер на ") + QString::number(ban)
                                     + QStringLiteral(" минут");
                wait.Line(text);
                SaveCashLogAdd(text);
                const QDateTime now = QDateTime::currentDateTime();
                cu::SetLockingServer(failedHost, now, now.addSecs(qint64(ban) * 60), true);
                ++n;
                if (!offline.isEmpty() && maxServers > 0 && n >= maxServers) {
                    askOffline();
                    break;
                }
                if (!errText.isEmpty())
                    SaveCashLogAdd(QStringLiteral("Ошибка при проверке марок оффлайн-сервером: ") + errText);
                continue;
            }
            // The hosts failed or none is left.
            if (!offline.isEmpty()) {
                SaveCashLogAdd(QStringLiteral("проверка сервером оффлайн"));
                errText.clear();
                askOffline();
                break;
            }
            try {
                if (!cu::RestartHostsQuery(Storage))
                    break;
                SaveCashLogAdd(errText + QStringLiteral(", произведен рестарт серверов"));
                errText.clear();
                n = 1;
            } catch (const std::exception& e) {
                errText = QStringLiteral("Рестарт серверов прошел неудачно: ") + ExceptionMessage(e);
                SaveCashLogAdd(errText);
                break;
            }
        }
    }

    const bool general203 = errCode == 203 && (!notBlock || blockOn203);
    if ((errText.isEmpty() || general203) && !GisMTStoreMarkAnswers(Rows, codes, answer, Notices))
        return false;
    if (errText.isEmpty()) {
        QString problems;
        if (!AnalizeMarkResults(Rows, OnlyCurrentRecord ? currentCode : QString(), problems, Notices))
            return false;
        errText = problems;
    }
    if (errText.isEmpty())
        return true;
    if (general203) {
        SaveCashLogAdd(QStringLiteral("Ошибки проверок (общий сбой 203): ") + errText);
        CashTell(Notices, QStringLiteral("Общий сбой на серверах проверки, продажа марок разрешена"), SaleHeader, 5,
                 mtWarning);
        return true;
    }
    return decideByMethod(method, errText, Notices);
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
