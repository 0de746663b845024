// Whether OpenSSL 3 (with its GOST engine) and 7-Zip work on this workstation, and the two small
// windows that tell it. The libraries come from the system's packages; the windows' download
// button names the packages to install.
#ifndef SHELL_CHECKOPENSSLUNIT_H
#define SHELL_CHECKOPENSSLUNIT_H

#include "gui/Forms.h"

#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

enum class TLibraryState { Available, NotAvailable, Error };

struct TLibraryCheck
{
    TLibraryState State = TLibraryState::NotAvailable;
    // What is missing or failed (for the log and the tests; the windows show their own texts).
    QString Message;
};

// libcrypto of major version 3 in the process and OpenSSL 3 as the TLS library of the HTTP client.
TLibraryCheck CheckOpenSSL3();
// OpenSSL's engine "gost" loads and hashes with GOST R 34.11-2012 (256 bits).
TLibraryCheck CheckGostEngine();
// The GOST R 34.11-2012 (256 bits) digest of the data by the engine "gost", as lower-case hex;
// empty without the engine.
QString GostDigest256Hex(const QByteArray& Data);
// libarchive writes a 7z archive and reads it back, and the 7-Zip program (for archives with a
// password) is found.
TLibraryCheck Check7Zip();

// What both windows share: the status label, the check and the packages' notice.
class TCheckLibraryForm : public TForm
{
    Q_OBJECT
public:
    QLabel* LabStatus = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BtnCheckSSL = nullptr;
    QPushButton* BtnDownloadSSLFromMySite = nullptr;
    QPushButton* BtnOpenMySiteInternal = nullptr;
    QPushButton* BtnOpenMySiteExternal = nullptr;

    // Runs the check and shows its text in the label's colour; returns the state.
    TLibraryState Check();
    // Check, and the status text as a notice.
    void BtnCheckSSLClick();
    // The notice naming the packages to install.
    void BtnDownloadSSLFromMySiteClick();
    // The packages the libraries come from, separated by blanks.
    virtual QString Packages() const = 0;

protected:
    TCheckLibraryForm(QWidget* Owner, const QString& Caption, const QString& CheckCaption);
    // Built after the derived window's own controls.
    void FormCreate();
    virtual TLibraryCheck RunCheck() = 0;
    virtual QString AvailableText() const = 0;
    virtual QString NotAvailableText() const = 0;
    virtual QString ErrorTail() const = 0;

    QWidget* FOptions = nullptr;
};

class TCheckOpenSSLForm : public TCheckLibraryForm
{
    Q_OBJECT
public:
    explicit TCheckOpenSSLForm(QWidget* Owner = nullptr);
    // Old OpenSSL 1 libraries: none on this system (hidden).
    QCheckBox* CheckLoadOldFiles = nullptr;
    QCheckBox* CheckLoadGOSTFiles = nullptr;
    QString Packages() const override;

protected:
    TLibraryCheck RunCheck() override;
    QString AvailableText() const override;
    QString NotAvailableText() const override;
    QString ErrorTail() const override;
};

class TCheck7zDLLForm : public TCheckLibraryForm
{
    Q_OBJECT
public:
    explicit TCheck7zDLLForm(QWidget* Owner = nullptr);
    QString Packages() const override;

protected:
    TLibraryCheck RunCheck() override;
    QString AvailableText() const override;
    QString NotAvailableText() const override;
    QString ErrorTail() const override;
};

#endif // SHELL_CHECKOPENSSLUNIT_H
