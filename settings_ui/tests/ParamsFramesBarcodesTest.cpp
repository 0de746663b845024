// The barcode pages and the scanner test window: their tables, the framing characters, the older
// goods prefix, and a serial scanner on a pair of pseudo-terminals seen in the test window.
#include "settings_ui/tests/ParamsPageTableTest.h"

#include "gui/kmConfirmUnit.h"
#include "services/kmScanerDRV.h"
#include "settings_ui/ParamsFramesBarcodes.h"
#include "settings_ui/ScanerTestUnit.h"
#include "shell/DataModuleHostUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QValidator>

namespace {

// Adds no members: it gives the tests of the barcode pages a suite name of their own, while
// open(), exec(), checkPages(), notices() and dm come from the base fixture.
class ParamsFramesBarcodesTest : public ParamsPageTableTest
{
};

} // namespace

TEST_F(ParamsFramesBarcodesTest, PagesShowTheirDefaultsAndKeepWhatIsSaved)
{
    using S = TParamStore;
    // Each entry holds the page's meta object, the expected default of each binding and the place
    // where it is kept: store, section and key. The first page keeps all its values in the shared
    // settings, the scanner page all of its own in the local ones. Binding names and keys may
    // differ in letter case, as PrefixBarCodeOrg and "PrefixBarcodeOrg" do.
    const QList<TPageTable> pages = {
        {&TParamsFrameAUTOBarcodes::staticMetaObject,
         {{"PrefixBarCodeOrg", QString()}, {"PrefixBarCodeOrg1", QString()}, {"PrefixBarCodeWayBills", QString()},
          {"PrefixBarCodeInInvoices", QString()}, {"PrefixBarCodeOutInvoices", QString()},
          {"PrefixBarCodeGoods", QString()}, {"FloatBarcodeLength", "4"}, {"FloatBarcodePredicate", QString()},
          {"BarcodeInternalType", 0}, {"AddBarCodeInProducerIfNotFound", false},
          {"CheckBarcodesInPBAfterSaveInvoice", false}, {"GenBarcodeWithBPList", true}, {"EAN13InternalOld", false}},
         {{"PrefixBarCodeOrg", S::Shared, "common", "PrefixBarcodeOrg"},
          {"PrefixBarCodeOrg1", S::Shared, "common", "PrefixBarcodeOrg1"},
          {"PrefixBarCodeWayBills", S::Shared, "common", "PrefixBarcodeWayBills"},
          {"PrefixBarCodeInInvoices", S::Shared, "common", "PrefixBarcodeInInvoices"},
          {"PrefixBarCodeOutInvoices", S::Shared, "common", "PrefixBarcodeOutInvoices"},
          {"PrefixBarCodeGoods", S::Shared, "common", "PrefixBarcodeGoods"},
          {"FloatBarcodeLength", S::Shared, "common", "FloatBarCodeLength"},
          {"FloatBarcodePredicate", S::Shared, "common", "FloatBarCodePredicate"},
          {"BarcodeInternalType", S::Shared, "common", "BarCodeInternalType"},
          {"AddBarCodeInProducerIfNotFound", S::Shared, "common", "AddBarCodeInProducerIfNotFound"},
          {"CheckBarcodesInPBAfterSaveInvoice", S::Shared, "common", "CheckBarcodesInPBAfterSaveInvoice"},
          {"GenBarcodeWithBPList", S::Shared, "common", "GenBarcodeWithBPList"},
          {"EAN13InternalOld", S::Shared, "common", "ean13internalold"}}},
        {&TParamsFrameAUTOBarcodesScaner::staticMetaObject,
         {{"BarCodeScanerType", 0}, {"BarCodeHeader1", 0}, {"BarCodeHeader2", 0}, {"BarCodeHeader3", 0},
          {"BarCodeTrailer1", 0}, {"BarCodeTrailer2", 0}, {"BarCodeTrailer3", 0}, {"BarcodeScanerComport", "0"},
          {"BarcodeScanerComBAudrate", "9600"}, {"BarcodeScanerTimeout", "100"}, {"BarcodeScanerConvertRu2En", false},
          {"BarcodeScanerConvertCapsLock", false}, {"BarcodeAddLeadedZeroIf12Symbols", false},
          {"BarcodeScanerShowhint", false}, {"MainScancodeReceiverEvent", QString()},
          {"RosnScancodeReceiverEvent", QString()}},
         {{"BarCodeScanerType", S::Local, "common", "barcodescanertype"},
          {"BarCodeHeader1", S::Local, "common", "BarCodeHeader1"},
          {"BarCodeHeader2", S::Local, "common", "BarCodeHeader2"},
          {"BarCodeHeader3", S::Local, "common", "BarCodeHeader3"},
          {"BarCodeTrailer1", S::Local, "common", "BarCodeTrailer1"},
          {"BarCodeTrailer2", S::Local, "common", "BarCodeTrailer2"},
          {"BarCodeTrailer3", S::Local, "common", "BarCodeTrailer3"},
          {"BarcodeScanerComport", S::Local, "common", "barcodescanercomport"},
          {"BarcodeScanerComBAudrate", S::Local, "common", "barcodescanercombaudrate"},
          {"BarcodeScanerTimeout", S::Local, "common", "barcodescanertimeout"},
          {"BarcodeScanerConvertRu2En", S::Local, "common", "barcodescanerconvertru2en"},
          {"BarcodeScanerConvertCapsLock", S::Local, "common", "barcodescanerconvertCapsLock"},
          {"BarcodeAddLeadedZeroIf12Symbols", S::Local, "common", "BarcodeAddLeadedZeroIf12Symbols"},
          {"BarcodeScanerShowhint", S::Local, "common", "barcodescanershowhint"},
          {"MainScancodeReceiverEvent", S::Local, "common", "MainScancodeReceiverEvent"},
          {"RosnScancodeReceiverEvent", S::Local, "common", "RosnScancodeReceiverEvent"}}},
    };
    // Has to run before the read below: the default of PrefixBarCodeOrg1 is empty, so the "0022"
    // expected there is a value that this check saved. Had the prefix passed through a number on
    // its way, it would come back as "22".
    checkPages(pages);
    // Prefixes keep their leading zeros.
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetPrefixBarCodeOrg1(), QStringLiteral("0022"));
}

TEST_F(ParamsFramesBarcodesTest, PrefixesTakeDigitsAndTheGoodsPrefixFallsBackToTheOlderKey)
{
    auto page = open<TParamsFrameAUTOBarcodes>();
    QLineEdit* org = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("PrefixBarCodeOrg"))->Control);
    // The control is dereferenced right away, so a binding to another kind of control has to end
    // the test here.
    ASSERT_NE(org, nullptr);
    QString text = QStringLiteral("12a");
    // validate() takes the text and the cursor position by non-const reference, so both must be
    // variables and not literals.
    int at = 0;
    // Invalid, not Intermediate, is the result that matters: a line edit refuses invalid input as
    // it is typed, whereas intermediate text could still be entered.
    EXPECT_EQ(org->validator()->validate(text, at), QValidator::Invalid);
    text = QStringLiteral("0046");
    EXPECT_EQ(org->validator()->validate(text, at), QValidator::Acceptable);

    struct Case
    {
        const char* older;  // "BarCodeInc"
        // nullptr leaves the key unwritten, which is not the same as storing an empty string under
        // it.
        const char* stored; // "PrefixBarcodeGoods", nullptr for none
        const char* shown;
    };
    // Without a newer key an older "200" is shown as "2", and the space in "20 0" makes no
    // difference. With "46" stored under the newer key the older value plays no part. An empty
    // older value gives an empty field.
    const Case cases[] = {{"200", nullptr, "2"}, {"20 0", nullptr, "2"}, {"200", "46", "46"}, {"", nullptr, ""}};
    const QString common = QStringLiteral("common");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older);
        // Each case needs an empty table. The third one stores "46" under the newer key; if that
        // row survived, the fourth would show "46" instead of nothing.
        exec(QStringLiteral("delete from INI"));
        // Created after the delete, so that it cannot hold values read before it.
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.WriteString(common, QStringLiteral("BarCodeInc"), QString::fromUtf8(c.older));
        if (c.stored)
            shared.WriteString(common, QStringLiteral("PrefixBarcodeGoods"), QString::fromUtf8(c.stored));
        // Keys are found whatever their case.
        shared.WriteString(common, QStringLiteral("PrefixBarcodeINInvoices"), QStringLiteral("77"));
        // A new page for each case, because the outer one was opened before these rows were
        // written.
        auto again = open<TParamsFrameAUTOBarcodes>();
        EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("PrefixBarCodeGoods"))->Control), QString::fromUtf8(c.shown));
        EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("PrefixBarCodeInInvoices"))->Control), QStringLiteral("77"));
    }
}

TEST_F(ParamsFramesBarcodesTest, FramingListsStoreTheirCharacterCodes)
{
    const QStringList items = TParamsFrameAUTOBarcodesScaner::FramingItems();
    // One empty entry plus the 256 values of a byte. The empty entry comes first, so the index of
    // a character is its code plus one: CR, code 13, is item 14.
    ASSERT_EQ(items.size(), 257);
    EXPECT_EQ(items[0], QString());
    EXPECT_EQ(items[1], QStringLiteral("0: 00: NUL"));
    EXPECT_EQ(items[14], QStringLiteral("13: 0D: CR"));
    EXPECT_EQ(items[33], QStringLiteral("32: 20: SP"));
    EXPECT_EQ(items[66], QStringLiteral("65: 41: A"));
    EXPECT_EQ(items[128], QStringLiteral("127: 7F: DEL"));

    struct Case
    {
        int lists[3];   // item indexes of the three header lists
        int stored[3];  // "BarCodeHeader1..3"
    };
    // Codes are stored, not indexes, and -1 stands for an empty list. Indexes 0, 14, 11 mean none,
    // 13, 10 and are stored as 13, 10, -1. The last row shows that closing the gaps does not sort
    // (2, 1, 0 keep their order) and that code 0, NUL, counts as a set character and not as an
    // empty one.
    const Case cases[] = {
        {{0, 0, 0}, {-1, -1, -1}},
        {{14, 0, 0}, {13, -1, -1}},
        // Set characters move in front of empty ones.
        {{0, 14, 11}, {13, 10, -1}},
        {{3, 2, 1}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lists[0] << "," << c.lists[1] << "," << c.lists[2]);
        auto page = open<TParamsFrameAUTOBarcodesScaner>();
        for (int i = 0; i < 3; ++i) {
            // Headers and trailers get the same choice, so one row of expected codes serves both.
            page->Header[i]->setCurrentIndex(c.lists[i]);
            page->Trailer[i]->setCurrentIndex(c.lists[i]);
        }
        page->Save();
        for (int i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            // The fallback -5 is neither a code nor the -1 of an empty list, so a key that was not
            // written fails the comparison instead of passing as empty.
            EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("common"), QStringLiteral("BarCodeHeader") + n, -5),
                      c.stored[i]);
            EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("common"), QStringLiteral("BarCodeTrailer") + n, -5),
                      c.stored[i]);
            // A page opened afresh shows the stored order, not the order chosen: after 0, 14, 11
            // its lists stand at 14, 11, 0. Adding one turns the code back into the index, and -1
            // into the empty entry 0.
            EXPECT_EQ(open<TParamsFrameAUTOBarcodesScaner>()->Header[i]->currentIndex(), c.stored[i] + 1);
        }
    }
}

TEST_F(ParamsFramesBarcodesTest, ScanerTypeWithoutChoiceAndTheScriptButton)
{
    auto page = open<TParamsFrameAUTOBarcodesScaner>();
    // A type other than stNone is stored first, after the page has loaded. Otherwise the check
    // below would also pass if saving a list without a choice wrote nothing.
    AppIniFile().SetBarCodeScanerType(TScanerType::stCom);
    auto* type = qobject_cast<QComboBox*>(page->Binding(QStringLiteral("BarCodeScanerType"))->Control);
    type->setCurrentIndex(-1);
    page->Save();
    EXPECT_EQ(AppIniFile().GetBarCodeScanerType(), TScanerType::stNone);
    // No retail script is loaded: "#" does nothing to see.
    EXPECT_NO_THROW(page->Button7->click());
    EXPECT_EQ(GetHintsCount(), 0);
}

// Needs no page fixture, since RenderText is called without a window.
TEST(ScanerTestForm, NonPrintableCharactersShowAsChosen)
{
    struct Case
    {
        int mode;
        const char* text;
        const char* shown;
    };
    // Modes 0 and -1 (a list without a choice) leave the text alone, 1 writes control characters
    // as two hexadecimal digits, 2 as plain decimal: a tab becomes <09> or <9>. Cyrillic letters,
    // the space and "~" are printable and stay. In "\x1d!" the "!" also ends the escape; a digit
    // or a letter from a to f there would be read as part of it.
    const Case cases[] = {
        {0, "12\r34\t", "12\r34\t"},
        {-1, "12\r34", "12\r34"},
        {1, "12\r34\t", "12<0D>34<09>"},
        {2, "12\r34\t", "12<13>34<9>"},
        {1, "Жук \x1d!", "Жук <1D>!"},
        {2, " ~", " ~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TScanerTestForm::RenderText(QString::fromUtf8(c.text), c.mode), QString::fromUtf8(c.shown))
            << c.mode << " " << c.text;
}

TEST_F(ParamsFramesBarcodesTest, TestRefusesAnInactiveScanerAndNeedsTheConfirmation)
{
    // The shell's host reads the workstation settings.
    TShellDMHost host;
    // Must live as long as the page is used. Declared after the host, it is destroyed before it,
    // so the registration does not outlast the object it points to.
    const TRegistration<IDMHost> hostRegistration{&host};
    struct Case
    {
        int answer;
        bool saved;
        QStringList notices;
    };
    // Answer 2 declines: nothing is saved and no notice appears. Answer 1 saves first and only
    // then finds the scanner inactive, so the new timeout stays stored although the test is
    // refused.
    const Case cases[] = {{2, false, {}}, {1, true, {QStringLiteral("Сканер неактивен, тестирование невозможно")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The stored 100 differs from the 250 typed into the page, so the value read after the
        // click tells whether the page was saved.
        AppIniFile().SetBarcodeScanerTimeout(100);
        auto page = open<TParamsFrameAUTOBarcodesScaner>();
        SetControlValue(page->Binding(QStringLiteral("BarcodeScanerTimeout"))->Control, QStringLiteral("250"));
        QStringList asked;
        // The same handler would answer a second dialog too; the count checked after the click is
        // what shows that none came.
        TModalAnswers answers({[&](QDialog* d) {
            if (auto* box = qobject_cast<TConfirmForm1*>(d))
                asked << box->LabelText->text();
            return c.answer;
        }});
        page->BtnScanerTest->click();
        EXPECT_EQ(answers.Asked, 1); // the confirmation only: no test window
        EXPECT_EQ(asked, QStringList{QStringLiteral("Этот тест начнет работать только после того,\nкак данные параметры "
                                                    "для сканера будут сохранены.\n\n Сохранить параметры и начать тест?")});
        EXPECT_EQ(AppIniFile().GetBarcodeScanerTimeout(), c.saved ? 250 : 100);
        EXPECT_EQ(notices(), c.notices);
        CloseHints();
    }
}

TEST_F(ParamsFramesBarcodesTest, SerialScanerDeliversIntoTheTestWindow)
{
    // The test depends on an external program, so a machine without it skips the test rather than
    // failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    // A pair of connected pseudo-terminals: the scanner opens one end, the test writes to the other.
    QTemporaryDir ptys;
    const QString scanerEnd = ptys.filePath(QStringLiteral("a"));
    const QString testEnd = ptys.filePath(QStringLiteral("b"));
    QProcess socat;
    // The links give the two terminals known paths, as their own names are chosen by the system.
    // Raw mode keeps the terminal from turning the closing CR into a line feed, and echo=0 keeps
    // it from sending written bytes back.
    socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                          QStringLiteral("pty,raw,echo=0,link=") + scanerEnd,
                                          QStringLiteral("pty,raw,echo=0,link=") + testEnd});
    ASSERT_TRUE(socat.waitForStarted());
    // A started process has not necessarily created its terminals yet, so both links are awaited
    // before either is opened.
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(scanerEnd) && QFileInfo::exists(testEnd); }))
        << socat.readAllStandardError().toStdString();
    QFile writer(testEnd);
    // Unbuffered, so that the code goes out with the write itself; a buffered one would stay in
    // the file object until a flush or close.
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));

    // The shell's host reads the workstation settings.
    TShellDMHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    // The device of the port is a workstation setting that the page does not show.
    AppIniFile().SetBarcodeScanerComDevice(scanerEnd);
    // The stored mode 2 differs from the mode 1 chosen later in the window, which makes both the
    // loading and the keeping of the choice visible.
    AppIniFile().SetScanerTestNonPrintable(2);
    auto page = open<TParamsFrameAUTOBarcodesScaner>();
    // These settings exist only in the page's controls until the confirmation is answered with 1;
    // that saves them before the scanner is put to use.
    SetControlValue(page->Binding(QStringLiteral("BarCodeScanerType"))->Control, int(TScanerType::stCom));
    SetControlValue(page->Binding(QStringLiteral("BarcodeScanerTimeout"))->Control, QStringLiteral("100"));
    page->Trailer[0]->setCurrentIndex(14); // CR ends a code

    TScanerTestForm* window = nullptr;
    QString code, raw, hex, cleared;
    int shownMode = -1;
    // The handlers answer in order: the first accepts the confirmation, the second works the test
    // window. The second copies the texts into outer variables, so that the checks after the click
    // need not touch the window again.
    TModalAnswers answers({[](QDialog*) { return 1; },
                           [&](QDialog* d) {
                               window = qobject_cast<TScanerTestForm*>(d);
                               // Another kind of dialog is rejected at once and window stays null,
                               // which the check after the click reports.
                               if (!window)
                                   return int(QDialog::Rejected);
                               shownMode = window->ComboNonPrintable->currentIndex();
                               window->show();
                               window->ComboNonPrintable->setCurrentIndex(1);
                               // Thirteen digits and the CR make the 14 bytes.
                               EXPECT_EQ(writer.write("4601234567893\r"), 14);
                               // The bytes arrive through the event loop, so it has to run until
                               // both the finished code and the rendered trailer are there;
                               // reading earlier could catch half a code.
                               PumpUntil([&] {
                                   return !window->MemoCode->toPlainText().isEmpty()
                                       && window->MemoRaw->toPlainText().contains(QStringLiteral("<0D>"));
                               });
                               code = window->MemoCode->toPlainText();
                               raw = window->MemoRaw->toPlainText();
                               hex = window->MemoHex->toPlainText();
                               saveShot(window, "TScanerTestForm.png");
                               window->Button1->click();
                               // Joined, the three texts are empty only if the button cleared
                               // every one of them.
                               cleared = window->MemoRaw->toPlainText() + window->MemoHex->toPlainText()
                                   + window->MemoCode->toPlainText();
                               window->reject();
                               return int(QDialog::Rejected);
                           }});
    page->BtnScanerTest->click();
    ASSERT_EQ(answers.Asked, 2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shownMode, 2);
    // The trailer is cut off the delivered code, while the raw and hexadecimal views keep it as
    // <0D> and 0D.
    EXPECT_EQ(code, QStringLiteral("4601234567893"));
    EXPECT_EQ(raw, QStringLiteral("4601234567893<0D>"));
    // simplified() folds runs of white space, so the check does not depend on how the view spaces
    // or breaks its lines. The digit 4 is byte 34, and CR is 0D.
    EXPECT_EQ(hex.simplified(), QStringLiteral("34 36 30 31 32 33 34 35 36 37 38 39 33 0D"));
    EXPECT_EQ(cleared, QString());
    // The choice of the list is kept for the next test.
    EXPECT_EQ(AppIniFile().GetScanerTestNonPrintable(), 1);
    TkmBarCodeScaner* scaner = TkmBarCodeScanerReceiver::BarCodeScaner();
    ASSERT_NE(scaner, nullptr);
    // The scanner stays active after the window has closed, but no longer has to pass on raw data.
    EXPECT_TRUE(scaner->Active());
    EXPECT_FALSE(scaner->NeedSendRawData());
    EXPECT_EQ(notices(), QStringList());
    // The scanner is not owned by this test, so it is switched off here, before the other end of
    // its port closes and socat goes away.
    scaner->SetActive(false);
    writer.close();
    socat.terminate();
    // Gives socat up to five seconds to end; the destructor of a QProcess that is still running
    // would kill it.
    socat.waitForFinished(5000);
}
