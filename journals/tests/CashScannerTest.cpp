// The cash window's scanner handler offscreen, with the real batch picker: the order in which a
// code is taken (discount barcode, client card, pay-type barcode, coupon, goods barcode, mark), the
// codes ignored while a check is printed, a coupon's days of validity, the empty row after a scan,
// and codes typed into the grid's barcode and mark columns with and without the right.
#include "journals/tests/CashScannerFixture.h"


// The cases share one window and one set of codes, and each reads the single piece of state that
// its kind of code should change. Where a code could match two kinds, the expected state shows
// which one won.
TEST_F(CashScannerTest, TheFirstTestThatKnowsTheCodeTakesIt)
{
    // The dates run from yesterday to tomorrow, so the discount is in force whenever the test
    // runs.
    exec("insert into discount_barcode(id, barcode, id_storage, percent, isenabled, date_from, date_to) values "
         "(1, 'DSC5', ?, 5, 1, current_date - 1, current_date + 1)",
         {kStorageA});
    // CARD77 belongs both to client 1003 and to a pay type, so only the order of the handler's
    // checks decides. The expected "1 0 CARD77" reads: ActionDiskont checked, ActionBeznal not
    // checked, and the code kept in AddInfo.
    exec("update orgs set barcode = 'CARD77' where id = 1003");
    shared().WriteString(QStringLiteral("common"), QStringLiteral("cashBNbarcode"), QStringLiteral("CARD77"));
    shared().WriteString(QStringLiteral("common"), QStringLiteral("cashBN1barcode"), QStringLiteral("PAYCARD"));
    const QString guid = QStringLiteral("C0C0C0C0-1111-2222-3333-444455556666");
    coupon(1, guid, 0, 10);
    struct TCase
    {
        const char* Name;
        QString Code;
        // Reads the window after the scan and turns the result into text, so that flags, ids and
        // row counts can be compared in the same way.
        std::function<QString(CashScannerTest&)> State;
        QString Expected;
        QString Notice;
        bool WithRow = false;  // a coupon needs a check sum above its least
    };
    // A discount is held as a negative percent: the 5 stored for DSC5 is read back here as -5.
    auto percent = [](CashScannerTest& t) { return QString::number(t.form->Check()->ActiveNakladNacenka); };
    // The 20-character code begins with the digits of a known goods barcode and still adds no row,
    // so it is not matched by its beginning. A mark that is not found leaves a notice and an empty
    // check.
    const TCase cases[] = {
        {"a discount barcode", QStringLiteral("DSC5"), percent, QStringLiteral("-5"),
         QStringLiteral("Применена скидка -5 по штрихкоду")},
        {"a client card that is also a pay-type barcode is the card",
         QStringLiteral("CARD77"),
         [](CashScannerTest& t) {
             return QStringLiteral("%1 %2 %3")
                 .arg(t.form->findChild<QAction*>(QStringLiteral("ActionDiskont"), Qt::FindDirectChildrenOnly)->isChecked())
                 .arg(t.form->findChild<QAction*>(QStringLiteral("ActionBeznal"), Qt::FindDirectChildrenOnly)->isChecked())
                 .arg(t.form->Check()->Inputs.AddInfo);
         },
         QStringLiteral("1 0 CARD77"), QString()},
        {"a pay-type barcode", QStringLiteral("PAYCARD"),
         [](CashScannerTest& t) {
             return QString::number(
                 t.form->findChild<QAction*>(QStringLiteral("ActionKredit"), Qt::FindDirectChildrenOnly)->isChecked());
         },
         QStringLiteral("1"),
         QString()},
        {"a coupon", guid, [](CashScannerTest& t) { return QString::number(t.form->Check()->FDSC_CP_ID_USED); },
         QStringLiteral("1"), QStringLiteral("Применена скидка -10%\r по скидочному купону (") + guid + u')', true},
        {"31 characters without a coupon are a mark", QString(31, u'Q'),
         [](CashScannerTest& t) { return QString::number(t.rowCount()); }, QStringLiteral("0"),
         QStringLiteral("Не найдена выбранная марка в списке актуальных на складе марок")},
        {"19 characters are a goods barcode", QStringLiteral("4690000123"),
         [](CashScannerTest& t) { return QString::number(t.rowCount()); }, QStringLiteral("1"), QString()},
        {"20 characters are a mark", QStringLiteral("46900001230000000000"),
         [](CashScannerTest& t) { return QString::number(t.rowCount()); }, QStringLiteral("0"),
         QStringLiteral("Не найдена выбранная марка в списке актуальных на складе марок")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The expected row counts are absolute, so goods left by the previous case have to go
        // first.
        form->Check()->ClearRows();
        if (c.WithRow)
            scan(QStringLiteral("4690000123"));
        // Cleared after the preparatory goods scan, so that a notice from that scan cannot pass
        // for the case's own.
        notices.clear();
        // A code comes back empty even when nothing was found for it, as with the two unknown
        // marks.
        EXPECT_EQ(scan(c.Code), QString());
        EXPECT_EQ(c.State(*this), c.Expected);
        // An empty Notice means that the text is not compared, not that silence is required.
        if (!c.Notice.isEmpty())
            EXPECT_EQ(lastNotice(), c.Notice);
    }
}

TEST_F(CashScannerTest, CodesAreIgnoredWhileACheckIsPrinted)
{
    EXPECT_EQ(scan(QString()), QString());
    // The two flags are raised one at a time, to show that either is enough to stop a scan. The
    // code comes back unchanged, unlike the empty string left by a code that was taken.
    form->DeskState.FCashPrinting = 1;
    EXPECT_EQ(scan(QStringLiteral("4690000123")), QStringLiteral("4690000123"));
    form->DeskState.FCashPrinting = 0;
    form->DeskState.FInvoiceSaving = 1;
    EXPECT_EQ(scan(QStringLiteral("4690000123")), QStringLiteral("4690000123"));
    form->DeskState.FInvoiceSaving = 0;
    // Counted once for the whole test: neither the empty code nor the two ignored ones added a
    // row.
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(CashScannerTest, CouponIsValidForItsDays)
{
    const QString expired = QStringLiteral("E0E0E0E0-1111-2222-3333-444455556666");
    const QString valid = QStringLiteral("V0V0V0V0-1111-2222-3333-444455556666");
    // The two coupons stand on either side of the limit. With 10 active days, one created 11 days
    // ago has expired, while one created 10 days ago is still accepted.
    coupon(1, expired, 11, 10);
    coupon(2, valid, 10, 10);
    // A coupon needs a check with a sum, so goods come first.
    scan(QStringLiteral("4690000123"));
    EXPECT_EQ(scan(expired), QString());
    // Only the beginning is compared, because the dates that follow change with the day of the
    // run.
    EXPECT_TRUE(lastNotice().startsWith(QStringLiteral("Указанный дисконтный купон просрочен: Дата выпуска: ")))
        << lastNotice().toStdString();
    // The field holds the id of the applied coupon: 0 while there is none, then 2 for the valid
    // one.
    EXPECT_EQ(form->Check()->FDSC_CP_ID_USED, 0);
    EXPECT_EQ(scan(valid), QString());
    EXPECT_EQ(form->Check()->FDSC_CP_ID_USED, 2);
}

TEST_F(CashScannerTest, ScannedCodeOpensAnEmptyRowTypedCodeDoesNot)
{
    scan(QStringLiteral("4690000123"));
    EXPECT_EQ(rowCount(), 1);
    form->Check()->ClearRows();
    scan(QStringLiteral("4690000123"), true);
    // One row is the goods and the other is the empty row, which is still being inserted and waits
    // for the next code.
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(form->MainDS()->State(), dsInsert);
    // The next scan leaves the empty row and raises the batch's row.
    notices.clear();
    // The empty row is dropped, so the count falls from 2 to 1, and the same batch raises its
    // quantity from 1 to 2 instead of taking a second row.
    scan(QStringLiteral("4690000123"));
    EXPECT_TRUE(notices.isEmpty()) << lastNotice().toStdString();
    EXPECT_EQ(rowCount(), 1);
    form->MainDS()->First();
    EXPECT_EQ(form->MainDS()->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 2);
}

TEST_F(CashScannerTest, TypedMarkNeedsTheRight)
{
    TestUser user(qApp);
    TCashCellEdit& edit = TCashRowFillFeature::Of(*form)->CellEdit();
    auto type = [](const QString& Text) {
        // Text is captured by value because the dialog opens after type has returned.
        return [Text](QDialog* d) {
            qobject_cast<TGetValStringForm*>(d)->Edit->setText(Text);
            return int(QDialog::Accepted);
        };
    };
    const QString mark = QString(31, u'Q');
    const QString refused = QStringLiteral("Для данного рабочего места запрещен ручной ввод марки через штрихкоды");
    struct TCase
    {
        const char* Field;
        QString Text;
        bool Right;
        // The expected outcome: whether the last notice is the refusal of manual input.
        bool Refused;
    };
    const TCase cases[] = {
        {"MARKS_BARCODES", mark, false, true},
        {"MARKS_BARCODES", mark, true, false},
        {"BARCODE", mark, false, true},
        {"BARCODE", QStringLiteral("4690000123"), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + (c.Right ? " with the right" : " without the right"));
        // Refused lists the operations denied to the user, so an empty list grants the right.
        user.Refused = c.Right ? QStringList() : QStringList{QStringLiteral("OPER:CASH_INVOICES:MANUAL_ADD_MARK")};
        notices.clear();
        // Rows do not add up between cases, so the count after the loop speaks of the last case
        // alone.
        form->Check()->ClearRows();
        const TModalAnswers answers({type(c.Text)});
        // The call returns true in all four cases, so a refusal can be told only by the notice.
        EXPECT_TRUE(edit.EditCellByKey(QString::fromLatin1(c.Field), u'Q', form->findChild<TkmDBGrid*>(QStringLiteral("Grid"))));
        // With the right granted another notice may still appear, since the mark is not in stock;
        // only the refusal text matters here.
        EXPECT_EQ(lastNotice() == refused, c.Refused) << lastNotice().toStdString();
    }
    // The last case typed a goods barcode without the right, and its goods still went into the
    // check.
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(CashScannerTest, ScanCodeScriptRewritesOrSwallowsTheCode)
{
    const QString file = dir.filePath(QStringLiteral("scan.pas"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script works through variables: what it leaves in SCANCODE is the code handled next, and
    // CurrentDocPercent is carried into the check. Each branch answers one test code, and other
    // codes pass unchanged.
    f.write("begin\n"
            "  if SCANCODE = 'BAD' then RaiseException('сбой');\n"
            "  if SCANCODE = 'SWALLOW' then SCANCODE := '';\n"
            "  if SCANCODE = 'ALIAS' then begin SCANCODE := '4690000123'; CurrentDocPercent := -3; end;\n"
            "end.\n");
    // Closed before the path is handed over, so that the whole text is on disk when the script is
    // read.
    f.close();
    AppIniFile().SetRosnScancodeReceiverEvent(file);
    // A code emptied by the script ends the handling quietly, with no row and no notice.
    EXPECT_EQ(scan(QStringLiteral("SWALLOW")), QString());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(scan(QStringLiteral("ALIAS")), QString());
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(form->Check()->ActiveNakladNacenka, -3);
    scan(QStringLiteral("BAD"));
    ASSERT_GE(notices.size(), 2);
    // The script's error comes first and the notice about missing goods after it, hence the last
    // but one; the size check above keeps the index valid.
    EXPECT_EQ(notices.at(notices.size() - 2).Header, QStringLiteral("Ошибка при выполнении скрипта"));
    EXPECT_EQ(notices.last().Text, QStringLiteral("Нет в наличии такого товара!"));  // handled on after the error
    // Reset so that scans in later tests do not run this script.
    AppIniFile().SetRosnScancodeReceiverEvent(QString());
    ResetRosnScancodeEventScript();
}

TEST_F(CashScannerTest, AfterSelectScriptRunsForAPostedRowOfGoods)
{
    const QString file = dir.filePath(QStringLiteral("after.pas"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // It raises only when RTLDataset is set, so the notice proves both that the script ran and
    // that it was given a dataset.
    f.write("begin if RTLDataset <> nil then RaiseException('after insert'); end.\n");
    f.close();
    AppIniFile().SetRTLAfterSelectGoodScript(file);
    scan(QStringLiteral("4690000123"));
    // The script's failure does not undo the row already added.
    EXPECT_EQ(rowCount(), 1);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last().Header, QStringLiteral("Ошибка при выполнении скрипта после вставки позиции"));
    EXPECT_TRUE(notices.last().Text.contains(QStringLiteral("after insert"))) << notices.last().Text.toStdString();
    AppIniFile().SetRTLAfterSelectGoodScript(QString());
    ResetRtlAfterSelectGoodScript();
}

// Regression: a goods barcode typed into the client field became the check's client. Enter there
// takes it as the scan of it: the goods go into the check, the field is left empty, no client.
TEST_F(CashScannerTest, AGoodsBarcodeTypedIntoTheClientFieldGoesIntoTheCheck)
{
    // The window from SetUp was built before this feature was registered, so another one is opened
    // with it.
    RegisterCashCommandsFeature();
    form = std::make_unique<TCashForm>();
    form->SetStopRestoreCashSession(true);
    ASSERT_TRUE(form->NewOpen());
    TkmComboEdit* client = form->findChild<TkmComboEdit*>(QStringLiteral("EditAgent"));
    client->setFocus();
    client->setText(QStringLiteral("4690000123"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent delivers the key before it returns, so the results can be checked at once.
    QCoreApplication::sendEvent(client, &press);
    EXPECT_EQ(client->text(), QString());
    EXPECT_EQ(GetElement(client, false)->ID(), QString()) << "no client";
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(form->MainDS()->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("4690000123"));
    EXPECT_EQ(form->findChild<TkmDBGrid*>(QStringLiteral("Grid")), form->focusWidget());
}
