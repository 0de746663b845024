/*
 * Decides whether the local table engine can be used and, when told to ask, tells the user why it
 * cannot. The version test runs first and ends the call on success, so a usable engine brings up
 * no question; past that point every path returns false.
 */
#include "import/CheckBDE.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "shell/MainOstPriceUnit.h"

bool CheckBDE(bool Ask, const QString& Folder)
{
    Q_UNUSED(Folder);   // the installer's folder: nothing is looked for there on this platform
    try {
        if (BDEVersionUsable())
            return true;
        if (!Ask)
            return false;
        // The inner handler gives a failure of the question or its message a text of its own.
        try {
            if (AskConfirm(QStringLiteral("Требуется обновление библиотеки BDE!\r\rПровести обновление сейчас?")) != 1)
                return false;
            kmMessageError(QStringLiteral("Не найден инсталляционный модуль bdeinst.cab или его компоненты!"));
            return false;
        } catch (...) {
            kmMessageError(QStringLiteral("Ошибка при инсталляции библиотеки BDE\rCообщение: ") + CurrentExceptionMessage());
            return false;
        }
    } catch (...) {
        kmMessageError(QStringLiteral("Ошибка при загрузке библиотеки BDE\rCообщение: ") + CurrentExceptionMessage());
        return false;
    }
}

