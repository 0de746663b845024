#include "shell/CheckOpenSSLUnit.h"

#include "core/Exception.h"
#include "core/kmZIPUnit.h"
#include "dbkit/SynapseAdvUnit.h"
#include "gui/kmFormRegistry.h"
#include "services/CurlTransfer.h"
#include "services/NoticeHook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <archive.h>
#include <archive_entry.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <vector>

namespace {

// Closes what libarchive opened.
struct TArchiveWriter
{
    archive* a = archive_write_new();
    ~TArchiveWriter() { archive_write_free(a); }
};
struct TArchiveReader
{
    archive* a = archive_read_new();
    ~TArchiveReader() { archive_read_free(a); }
};

QString archiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("libarchive");
}

} // namespace

// ---- checks -----------------------------------------------------------------------------------

TLibraryCheck CheckOpenSSL3()
{
    const unsigned long version = OpenSSL_version_num();
    if ((version >> 28) != 3)
        return {TLibraryState::NotAvailable, QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION))};
    if (!InitOpenSSL3())
        return {TLibraryState::NotAvailable, QStringLiteral("TLS: ") + CurlSslVersion()};
    return {TLibraryState::Available, QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION))};
}

QString GostDigest256Hex(const QByteArray& Data)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ENGINE* e = ENGINE_by_id("gost");
    QString hex;
    if (e && ENGINE_init(e)) {
        if (const EVP_MD* md = ENGINE_get_digest(e, NID_id_GostR3411_2012_256)) {
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            unsigned char out[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            if (ctx && EVP_DigestInit_ex(ctx, md, e) && EVP_DigestUpdate(ctx, Data.constData(), size_t(Data.size()))
                && EVP_DigestFinal_ex(ctx, out, &size))
                hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(size)).toHex());
            EVP_MD_CTX_free(ctx);
        }
        ENGINE_finish(e);
    }
    if (e)
        ENGINE_free(e);
#pragma GCC diagnostic pop
    ERR_clear_error();
    return hex;
}

TLibraryCheck CheckGostEngine()
{
    if (GostDigest256Hex(QByteArrayLiteral("OstPrice")).size() != 64)
        return {TLibraryState::NotAvailable, QStringLiteral("gost")};
    return {TLibraryState::Available, QStringLiteral("gost")};
}

TLibraryCheck Check7Zip()
{
    const QByteArray text = QByteArrayLiteral("7z check 7z check 7z check");
    std::vector<char> buffer(64 * 1024);
    size_t used = 0;
    {
        TArchiveWriter w;
        if (archive_write_set_format_7zip(w.a) != ARCHIVE_OK
            || archive_write_open_memory(w.a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
            throw Exception(archiveError(w.a));
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, "check.txt");
        archive_entry_set_size(entry, text.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        const bool written = archive_write_header(w.a, entry) == ARCHIVE_OK
                             && archive_write_data(w.a, text.constData(), size_t(text.size())) == text.size();
        archive_entry_free(entry);
        if (!written || archive_write_close(w.a) != ARCHIVE_OK)
            throw Exception(archiveError(w.a));
    }
    {
        TArchiveReader r;
        archive_entry* entry = nullptr;
        QByteArray back(text.size() + 16, '\0');
        if (archive_read_support_format_7zip(r.a) != ARCHIVE_OK
            || archive_read_open_memory(r.a, buffer.data(), used) != ARCHIVE_OK
            || archive_read_next_header(r.a, &entry) != ARCHIVE_OK)
            throw Exception(archiveError(r.a));
        const la_ssize_t got = archive_read_data(r.a, back.data(), size_t(back.size()));
        if (got != text.size() || back.left(got) != text)
            throw Exception(QStringLiteral("7z: ") + archiveError(r.a));
    }
    const QString program = SevenZipProgram();
    if (program.isEmpty())
        return {TLibraryState::NotAvailable, QStringLiteral("7zz")};
    return {TLibraryState::Available, program};
}

// ---- windows ----------------------------------------------------------------------------------

TCheckLibraryForm::TCheckLibraryForm(QWidget* Owner, const QString& Caption, const QString& CheckCaption)
    : TForm(Owner)
{
    SetCaption(Caption);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 220);
    auto* layout = new QVBoxLayout(this);
    LabStatus = new QLabel(this);
    LabStatus->setObjectName(QStringLiteral("LabStatus"));
    LabStatus->setAlignment(Qt::AlignCenter);
    LabStatus->setWordWrap(true);
    QFont bold = LabStatus->font();
    bold.setBold(true);
    LabStatus->setFont(bold);
    layout->addWidget(LabStatus, 1);
    FOptions = new QWidget(this);
    new QVBoxLayout(FOptions);
    FOptions->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FOptions);
    auto* buttons = new QHBoxLayout;
    BtnCheckSSL = new QPushButton(CheckCaption, this);
    BtnDownloadSSLFromMySite = new QPushButton(QStringLiteral("Пакеты библиотек"), this);
    BtnOpenMySiteInternal = new QPushButton(QStringLiteral("Внутренний браузер"), this);
    BtnOpenMySiteExternal = new QPushButton(QStringLiteral("Внешний браузер"), this);
    // The libraries come from the system's packages, not from the maker's site.
    BtnOpenMySiteInternal->hide();
    BtnOpenMySiteExternal->hide();
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* b : {BtnCheckSSL, BtnDownloadSSLFromMySite, BtnOpenMySiteInternal, BtnOpenMySiteExternal})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    connect(BtnCheckSSL, &QPushButton::clicked, this, &TCheckLibraryForm::BtnCheckSSLClick);
    connect(BtnDownloadSSLFromMySite, &QPushButton::clicked, this, &TCheckLibraryForm::BtnDownloadSSLFromMySiteClick);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
}

void TCheckLibraryForm::FormCreate()
{
    BtnDownloadSSLFromMySite->setToolTip(QStringLiteral("Пакеты: ") + Packages());
    Check();
}

TLibraryState TCheckLibraryForm::Check()
{
    TLibraryCheck result;
    QString text;
    QColor color;
    try {
        result = RunCheck();
    } catch (...) {
        result = {TLibraryState::Error, CurrentExceptionMessage()};
    }
    switch (result.State) {
    case TLibraryState::Available:
        text = AvailableText();
        color = QColor(0x00, 0x00, 0x80);
        break;
    case TLibraryState::NotAvailable:
        text = NotAvailableText();
        color = QColor(0x80, 0x00, 0x00);
        break;
    case TLibraryState::Error:
        text = QStringLiteral("Ошибка: ") + result.Message + QStringLiteral("\r\n") + ErrorTail();
        color = Qt::red;
        break;
    }
    LabStatus->setText(text);
    QPalette p = LabStatus->palette();
    p.setColor(QPalette::WindowText, color);
    LabStatus->setPalette(p);
    return result.State;
}

void TCheckLibraryForm::BtnCheckSSLClick()
{
    Check();
    ShowNotice(LabStatus->text(), QStringLiteral(" "), -1, nkCustom);
}

void TCheckLibraryForm::BtnDownloadSSLFromMySiteClick()
{
    ShowNotice(QStringLiteral("Библиотеки устанавливаются пакетами системы:\r\n") + Packages()
                   + QStringLiteral("\r\n(например: sudo apt-get install ") + Packages() + u')',
               QStringLiteral(" "), -1, nkInformation);
}

TCheckOpenSSLForm::TCheckOpenSSLForm(QWidget* Owner)
    : TCheckLibraryForm(Owner, QStringLiteral("Проверка OpenSSL на данном рабочем месте"),
                        QStringLiteral("Проверить наличие OpenSSl"))
{
    setObjectName(QStringLiteral("CheckOpenSSLForm"));
    CheckLoadOldFiles = new QCheckBox(QStringLiteral("Скачать дополнительно старые библиотеки OpenSSL1"), FOptions);
    CheckLoadOldFiles->hide();
    CheckLoadGOSTFiles = new QCheckBox(QStringLiteral("ГОСТ-движок OpenSSL (libengine-gost-openssl)"), FOptions);
    FOptions->layout()->addWidget(CheckLoadOldFiles);
    FOptions->layout()->addWidget(CheckLoadGOSTFiles);
    connect(CheckLoadGOSTFiles, &QCheckBox::toggled, this,
            [this] { BtnDownloadSSLFromMySite->setToolTip(QStringLiteral("Пакеты: ") + Packages()); });
    FormCreate();
}

QString TCheckOpenSSLForm::Packages() const
{
    return CheckLoadGOSTFiles->isChecked() ? QStringLiteral("libssl3 libengine-gost-openssl") : QStringLiteral("libssl3");
}

TLibraryCheck TCheckOpenSSLForm::RunCheck()
{
    TLibraryCheck result = CheckOpenSSL3();
    if (result.State == TLibraryState::Available && CheckLoadGOSTFiles->isChecked())
        result = CheckGostEngine();
    return result;
}

QString TCheckOpenSSLForm::AvailableText() const
{
    return QStringLiteral("Библиотека загружена, OpenSSL доступен на этом ПК");
}

QString TCheckOpenSSLForm::NotAvailableText() const
{
    return QStringLiteral("Библиотека не найдена, OpenSSL пока не доступен на этом ПК");
}

QString TCheckOpenSSLForm::ErrorTail() const
{
    return QStringLiteral("Очевидно, на этом ПК проблемы с OpenSSL");
}

TCheck7zDLLForm::TCheck7zDLLForm(QWidget* Owner)
    : TCheckLibraryForm(Owner, QStringLiteral("Проверка 7z-dll на данном рабочем месте"),
                        QStringLiteral("Проверить наличие 7z-dll"))
{
    setObjectName(QStringLiteral("Check7zDLLForm"));
    FOptions->hide();
    FormCreate();
}

QString TCheck7zDLLForm::Packages() const
{
    return QStringLiteral("7zip");
}

TLibraryCheck TCheck7zDLLForm::RunCheck()
{
    return Check7Zip();
}

QString TCheck7zDLLForm::AvailableText() const
{
    return QStringLiteral("Библиотека загружена, 7z-DLL доступен в программе");
}

QString TCheck7zDLLForm::NotAvailableText() const
{
    return QStringLiteral("Библиотека не найдена, 7Z-dll пока не доступен в программе");
}

QString TCheck7zDLLForm::ErrorTail() const
{
    return QStringLiteral("Очевидно, на этом ПК проблемы с 7z-dll");
}
