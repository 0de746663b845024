// The outgoing window's "Экспорт" commands with the registered exporters: a script that asks for a
// reload, the family package through its settings window into a folder, the button repeating the
// last export, and an unsaved invoice refused by every command.
#include "exchange/OutInvoiceExportsUnit.h"
#include "exchange/tests/ExchangeTestSupport.h"

#include "invoices_out/OutInvoiceExport.h"

#include "core/kmStringUtilsCodePage.h"
#include "exchange/ExportInvoiceForms.h"
#include "gui/kmControls.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

class RecordingExport : public TOutInvoiceExport
{
public:
    using TOutInvoiceExport::TOutInvoiceExport;
    void Notice(int Kind, const QString& Text, const QString& Header) override
    {
        // The second arg call fills both remaining places in one pass, so a percent sign inside
        // Text is not taken for a placeholder. A blank header leaves the last part empty.
        Notices << QStringLiteral("%1|%2|%3").arg(Kind).arg(Text, Header.trimmed());
    }
    QStringList Notices;
};

// Members are built from top to bottom and destroyed in reverse after TearDown, so their order
// matters: the scoped settings take their paths from dir, and registration goes before the exports
// object it points to.
class OutInvoiceExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        fx = SeedExportInvoice(base.db());
        AppIniFile().ApplyShortDateFormat(QStringLiteral("dd.mm.yyyy"));
        // The lambda reads changed at each call, so a test can set the flag after SetUp and the
        // commands still see it.
        cmd.Current = [this] { return TOutExportInvoice{changed, fx.Invoice, nullptr, nullptr}; };
        cmd.Reopen = [this] { ++reopened; };
    }
    // Runs before the members are destroyed, so the settings file is released while the folder and
    // the scoped program name still stand.
    void TearDown() override { FreeAppIniFile(); }
    // The text is written in the ANSI code page. The local QFile closes on return, so the whole
    // script is on disk before the caller uses the path.
    QString script(const char* Name, const QString& Body)
    {
        const QString file = dir.path() + u'/' + QLatin1String(Name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(StringToAnsi(Body));
        return file;
    }

    QTemporaryDir dir;
    const TScopedSetting<QString> exeName{SetAppExeFileName, dir.path() + QStringLiteral("/shop")};
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, dir.path() + QStringLiteral("/temp")};
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TExportFixture fx;
    TOutInvoiceExports exports{&dm};
    const TRegistration<IOutInvoiceExports> registration{&exports};
    QMenu popup;
    RecordingExport cmd{&popup};
    bool changed = false;
    int reopened = 0;
};

TEST_F(OutInvoiceExports, ScriptItemsRunWithReloadWhenAsked)
{
    const QString reopen = script("reopen.pas", QStringLiteral("begin\n  VarNeedReopen := True;\nend.\n"));
    const QString stay = script("stay.pas", QStringLiteral("begin\nend.\n"));
    const QString fail = script("fail.pas", QStringLiteral("begin\n  raise Exception.Create('нет связи');\nend.\n"));
    TMemIniFile ini(dir.path() + QStringLiteral("/scripts.ini"));
    ini.WriteString(QStringLiteral("export_invoice_scripts"), QStringLiteral("С перечиткой"), reopen);
    ini.WriteString(QStringLiteral("export_invoice_scripts"), QStringLiteral("Без перечитки"), stay);
    ini.WriteString(QStringLiteral("export_invoice_scripts"), QStringLiteral("С ошибкой"), fail);
    cmd.AddScripts(ini);
    QList<QAction*> items;
    for (QAction* a : popup.actions())
        if (!a->isSeparator() && a->parent() == &cmd)
            items << a;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->toolTip(), reopen);
    items[0]->trigger();
    EXPECT_EQ(reopened, 1);
    // This script leaves VarNeedReopen alone, so the unchanged count also shows that True from the
    // first script does not carry over.
    items[1]->trigger();
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(cmd.Notices.isEmpty()) << cmd.Notices.join(u'\n').toStdString();
    items[2]->trigger();
    EXPECT_EQ(reopened, 1);
    // ASSERT ends the test on a wrong count, because the next lines index Notices[0]. They check
    // only the kind and the header, not the error text between them.
    ASSERT_EQ(cmd.Notices.size(), 1);
    EXPECT_TRUE(cmd.Notices[0].startsWith(QStringLiteral("1|"))) << cmd.Notices[0].toStdString();
    EXPECT_TRUE(cmd.Notices[0].endsWith(QStringLiteral("|Ошибка при выполнении скрипта")));
    // The last script used is the button's command.
    EXPECT_EQ(GetDefaultMenuItemIndex(&popup, false), popup.actions().indexOf(items[2]));
}

TEST_F(OutInvoiceExports, FamilyPackageThroughItsSettingsWindowAndTheButtonRepeatsIt)
{
    const QString folder = dir.path() + QStringLiteral("/out");
    TModalAnswers answers({[&](QDialog* d) {
        auto* form = qobject_cast<TExportNaklForm*>(d);
        // ASSERT_NE cannot be used here: on failure it returns no value, while this lambda must
        // return an int. The check below therefore rejects the window by hand.
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        form->CheckInDIR->setChecked(true);
        form->EditDir->setText(folder);
        return int(QDialog::Accepted);
    }});
    cmd.NExportOstrelClick();
    EXPECT_EQ(cmd.Notices, QStringList{QStringLiteral("4|Процедура экспорта завершена|")});
    EXPECT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(GetDefaultMenuItemIndex(&popup, false), popup.actions().indexOf(cmd.NExportOstrel));
    // Cancelled: nothing reported.
    cmd.Notices.clear();
    cmd.N1C1Click();
    EXPECT_TRUE(cmd.Notices.isEmpty());
    // Choosing a command is enough to move the default: the cancelled one becomes the button's
    // item just as a finished one does.
    EXPECT_EQ(GetDefaultMenuItemIndex(&popup, false), popup.actions().indexOf(cmd.N1C1));
}

TEST_F(OutInvoiceExports, UnsavedInvoiceIsRefusedByEveryCommand)
{
    changed = true;
    TMemIniFile ini(dir.path() + QStringLiteral("/scripts.ini"));
    ini.WriteString(QStringLiteral("export_invoice_scripts"), QStringLiteral("Скрипт"),
                    script("reopen.pas", QStringLiteral("begin\n  VarNeedReopen := True;\nend.\n")));
    cmd.AddScripts(ini);
    // With no answers prepared, Asked staying at 0 shows that each refusal comes before a settings
    // window opens.
    TModalAnswers none({});
    cmd.NExportAutoClick();
    cmd.NExportOstrelClick();
    cmd.N1C1Click();
    // The script added above is the last item of the popup. It would ask for a reload if it ran,
    // so reopened staying at 0 shows that it did not.
    popup.actions().last()->trigger();
    EXPECT_EQ(none.Asked, 0);
    EXPECT_EQ(reopened, 0);
    // Three direct clicks and one trigger give four equal notices; a command that refused twice or
    // kept silent would break the match.
    EXPECT_EQ(cmd.Notices, QStringList(4, QStringLiteral("0|Накладная должна быть предварительно сохранена\rСохраните "
                                                         "накладную и повторите операцию.|")));
}

} // namespace
