/*
 * Offers three check boxes whose states persist between uses of the dialog. The constructor
 * creates each box and reads its state from the settings in one step, and the destructor writes
 * all three back; the caller reads the boxes directly while the dialog object exists.
 */
#include "invoices_in/ConfirmVarSertUnit.h"

#include "invoices_in/DialogButtons.h"

#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace confirmVarSert {
namespace {

const QString section = QStringLiteral("TConfirmVarSertForm");

} // namespace
} // namespace confirmVarSert

TConfirmVarSertForm::TConfirmVarSertForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ConfirmVarSertForm"));
    setWindowTitle(QStringLiteral("Укажите параметры:"));
    auto* layout = new QVBoxLayout(this);
    // Box is a reference to the member pointer, so the call itself fills the field. Default counts
    // only while the settings hold no value for Key, and Key must match the one written in the
    // destructor, or the choice is lost.
    auto check = [&](QCheckBox*& Box, const char* Name, const QString& Caption, const char* Key, bool Default) {
        Box = new QCheckBox(Caption, this);
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setChecked(AppIniFile().ReadBool(confirmVarSert::section, QString::fromLatin1(Key), Default));
        layout->addWidget(Box);
    };
    check(CheckSertif, "CheckSertif", QStringLiteral("Расставить наименования органов сертификации"), "Sertif", true);
    check(CheckAnalize, "CheckAnalize", QStringLiteral("Расставить наименования органов, выдающих анализы"), "Analize", false);
    check(CheckClearFields, "CheckClearFields", QStringLiteral("Очищать уже заполненные поля"), "ClearFields", false);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);
}

TConfirmVarSertForm::~TConfirmVarSertForm()
{
    // Cancelling stores the choices as well. An exception leaving a destructor would end the
    // program, so it is logged here.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(confirmVarSert::section, QStringLiteral("Sertif"), CheckSertif->isChecked());
        ini.WriteBool(confirmVarSert::section, QStringLiteral("Analize"), CheckAnalize->isChecked());
        ini.WriteBool(confirmVarSert::section, QStringLiteral("ClearFields"), CheckClearFields->isChecked());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the certifiers dialog"));
    }
}
