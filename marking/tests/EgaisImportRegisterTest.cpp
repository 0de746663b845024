// The register of imported invoices runs the EGAIS import through its button and lists what came;
// its other EGAIS button opens the documents window.
#include "marking/EgaisImport.h"

#include "core/SysUtils.h"
#include "marking/ShowEGAISDocsUnit.h"
#include "marking/tests/EgaisImportDocs.h"
#include "marking/tests/EgaisStandIn.h"
#include "marking/tests/MarksDatabaseTest.h"
#include "platform/dataset/DataSet.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QDateEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class EgaisImportRegisterTest : public MarksDatabaseTest
{
protected:
    void TearDown() override
    {
        // The form goes before the base teardown, so it does not outlive what that takes down;
        // deleting a null pointer is harmless.
        delete form.data();
        MarksDatabaseTest::TearDown();
    }

    const TScopedValue<TFormatSettings> formats{FormatSettings};
    TestUser user{QCoreApplication::instance()};
    EgaisStandIn module;
    QPointer<TImportInvoicesJournalForm> form;
};

TEST_F(EgaisImportRegisterTest, ImportButtonFilesWaybillsAndShowsTheLog)
{
    TEgaisImportRegister egais;
    const TRegistration<IImportRegisterEgais> registration(&egais);
    AppIniFile().SetEgaisUrl(module.BaseUrl());
    EgaisDocs::TWaybill wb;
    // Today's date keeps the waybill inside the register's period, which is set below to begin
    // yesterday.
    wb.Date = QDate::currentDate().toString(Qt::ISODate);
    module.AddDocument(QStringLiteral("WayBill_v4/1"), EgaisDocs::waybill(wb));

    form = new TImportInvoicesJournalForm;
    form->EditMinDate->setDate(QDate::currentDate().addDays(-1));
    ASSERT_TRUE(form->BtnImportEgais->isEnabled());
    ASSERT_TRUE(form->BtnEgaisDocs->isEnabled());
    form->BtnImportEgais->defaultAction()->trigger();
    // The import may still be running when trigger() returns, so events are pumped until loading
    // ends.
    ASSERT_TRUE(PumpUntil([this] { return !form->Loading(); }, 20000));

    const QStringList log = form->ResultData().split(QRegularExpression(QStringLiteral("\r?\n")));
    EXPECT_EQ(QStringLiteral("Импорт данных из ЕГАИС:"), log.value(0));
    EXPECT_TRUE(log.contains(QStringLiteral("Накладные : всего :1, принято: 1, пропущено: 0, удалено: 1")))
        << form->ResultData().toStdString();
    EXPECT_EQ(QStringLiteral("Импорт данных из ЕГАИС завершен."), log.value(log.size() - 1));
    EXPECT_TRUE(module.Listed().isEmpty());
    const qint64 id = FIBQueryValue(QStringLiteral("select id from import_invoices where id_extern = 'WB-1'"), {}, &base.db())
                          .toLongLong();
    ASSERT_NE(0, id);
    ASSERT_TRUE(form->Table() && form->Table()->Active());
    EXPECT_TRUE(form->Table()->Locate(QStringLiteral("ID"), id)) << "the register lists the imported waybill";

    // The other command opens the window of what waits in the module.
    form->BtnEgaisDocs->defaultAction()->trigger();
    // The action hands back no pointer, so the window is found by type among the top-level
    // widgets.
    TShowEGAISDocsForm* docs = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TShowEGAISDocsForm*>(w))
            docs = d;
    ASSERT_NE(nullptr, docs);
    delete docs;
}

} // namespace
