// The printer joined to the cash windows: registered for them, "Печать", the print state going
// with its check and the interrupted print settled when a window opens.
#include "cash/CashPrint.h"

#include "cash/CashCloseFeature.h"
#include "cash/CashDevice.h"
#include "cash/CashFeatureOrder.h"
#include "cash/CashSession.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"

#include <QAction>

void RegisterCashPrintFeature()
{
    static const bool registered = [] {
        RegisterCashDeviceScripts();
        static TCashCheckPrinter printer;
        static const TRegistration<ICashCheckPrinter> printerRegistered(&printer);
        RegisterCashFormFeature(CashFeatureOrder::Print, [](TCashForm& Form) -> QObject* {
            auto* feature = new QObject(&Form);
            feature->setObjectName(QStringLiteral("CashPrintFeature"));
            auto* print = new QAction(QStringLiteral("Печать"), &Form);
            print->setObjectName(QStringLiteral("ActionPrint"));
            print->setToolTip(QStringLiteral("Распечатать чек"));
            print->setShortcutContext(Qt::WindowShortcut);
            Form.addAction(print);
            QObject::connect(print, &QAction::triggered, feature, [&Form] { PrintCashAsReport(Form); });
            // Rows the devices worked on come back after a crash without the cashier's word.
            Form.Session()->MustRestore = [&Form] {
                try {
                    return CashPrintStateOf(*Form.Session()).DevicesActed();
                } catch (const std::exception&) {
                    return true;
                }
            };
            // Before the interrupted sale is stored: what the register did is settled first.
            QObject::connect(&Form, &TCashForm::created, feature, [&Form] {
                try {
                    TCashDesk desk = CashDeskOf(Form);
                    ResolveInterruptedPrint(desk);
                } catch (const std::exception& e) {
                    CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при печати чека"), -1, mtError);
                    SaveCashLogAdd(QStringLiteral("Ошибка при печати чека: ") + ExceptionMessage(e));
                }
            });
            // The printing belongs to its check: it goes with it, and with an empty new one. What
            // the devices did for a check closed unstored stays, and the check comes back with it:
            // a cancel neither forgets a payment nor lets a printed check print again.
            QObject::connect(&Form, &TCashForm::checkClosed, feature, [&Form] {
                bool acted = false;
                try {
                    acted = CashPrintStateOf(*Form.Session()).DevicesActed();
                } catch (const std::exception& e) {
                    // A journal that cannot be read is kept, as the rows it may be about.
                    SaveCashLogAdd(QStringLiteral("Ошибка при печати чека: ") + ExceptionMessage(e));
                    acted = true;
                }
                if (!acted)
                    ClearCashPrintState(*Form.Session());
            });
            QObject::connect(&Form, &TCashForm::checkOpened, feature, [&Form] {
                if (Form.Check()->RowCount() == 0)
                    ClearCashPrintState(*Form.Session());
            });
            return feature;
        });
        return true;
    }();
    Q_UNUSED(registered);
}
