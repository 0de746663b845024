/*
 * Produces the raw preview of the chosen file and adapts the controls to it. Preview makes a
 * private copy, picks a driver for a new file, presets the delimiters, corrects the DBF header in
 * the copy and passes it to PreviewText. That method chooses between a table object, a client
 * dataset, plain text and a workbook sheet, and returns text, which Preview then converts line by
 * line for the memo. The copy lasts as long as Preview's try block, so everything that reads it
 * has to happen there.
 */
#include "import/TableFileForm.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBDataSet.h"
#include "gui/kmShowHintUnit.h"
#include "import/CheckBDE.h"
#include "import/ReadTableFromParams.h"
#include "import/TableFileCopy.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/tables/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <memory>

namespace {

// GetTableFileType's kinds.
constexpr int PreviewKindDb = 0;
constexpr int PreviewKindDbf = 1;
constexpr int PreviewKindXls = 3;
constexpr int PreviewKindCsv = 4;
constexpr int PreviewKindXml = 5;
constexpr int PreviewKindCds = 6;

constexpr int PreviewTableRecords = 11;
constexpr int PreviewTextLines = 10;
constexpr int PreviewSheetRows = 20;

// A header line of the field names, then the first records: every name and value after two blanks.
QString DataSetPreview(TDataSet* ds)
{
    QString text;
    for (int i = 0; i < ds->FieldCount(); ++i)
        text += QStringLiteral("  ") + ds->Fields(i)->FieldName();
    int shown = 0;
    for (ds->First(); !ds->Eof() && shown < PreviewTableRecords; ds->Next(), ++shown) {
        text += u'\n';
        for (int i = 0; i < ds->FieldCount(); ++i) {
            try {
                text += QStringLiteral("  ") + ds->Fields(i)->AsString();
            } catch (...) {
                // A value that cannot be read is left out.
            }
        }
    }
    return text;
}

// The first lines of a text file as they stand (a byte-order mark decides the encoding, else the
// ANSI code page), with their line breaks.
QString TextPreview(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(fileName, file.errorString()));
    QByteArray head;
    // Each read stops at 1 MiB, so a file without line breaks adds at most ten such pieces instead
    // of being loaded whole.
    for (int i = 0; i < PreviewTextLines && !file.atEnd(); ++i)
        head += file.readLine(1 << 20);
    if (head.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(head.mid(3));
    // Lines end after the byte 0A, which is half of a UTF-16 line feed. The division drops such an
    // odd last byte: FF FE 41 00 0A gives (5 - 2) / 2 = 1 character.
    if (head.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(head.constData() + 2), (head.size() - 2) / 2);
    return AnsiToString(head);
}

QString SheetPreview(const QString& fileName, int rows, bool internal, bool displayed)
{
    TExcelWorkbook book;
    book.Open(fileName);
    // The sheet shown is the one the workbook marks as active.
    const TExcelSheet& sheet = book.Sheet(book.ActiveSheet());
    QStringList lines;
    for (int r = 0; r < sheet.RowCount() && r < rows; ++r) {
        QString line;
        for (int c = 0; c < sheet.ColCount(); ++c) {
            // internal goes before displayed and puts one blank before a value instead of two.
            if (internal)
                line += u' ' + sheet.ValueText(r, c);
            else
                line += QStringLiteral("  ") + (displayed ? sheet.DisplayText(r, c) : sheet.ValueText(r, c));
        }
        lines << line;
    }
    return lines.join(u'\n');
}

} // namespace

QString TReadTableForm::PreviewText(int Driver, const QString& CopyName)
{
    const int kind = GetTableFileType(CopyName);
    const int cells = EditUseFormatCells->currentIndex();
    if (TableFileDrivers::IsEngineDriver(Driver)) {
        // Without a usable table engine the preview is empty.
        if (!CheckBDE(true))
            return QString();
        TTable table;
        table.SetTableType(Driver == TableFileDrivers::ParadoxBDE  ? ttParadox
                           : Driver == TableFileDrivers::DBaseBDE  ? ttDBase
                           : Driver == TableFileDrivers::FoxProBDE ? ttFoxPro
                                                                   : ttASCII);
        table.SetTableName(CopyName);
        table.SetReadOnly(true);
        table.Open();
        return DataSetPreview(&table);
    }
    if (Driver == TableFileDrivers::DBaseADO || Driver == TableFileDrivers::DBaseBuiltIn) {
        TDbf dbf;
        dbf.SetTableName(CopyName);
        dbf.SetReadOnly(true);
        dbf.Open();
        return DataSetPreview(&dbf);
    }
    // Has to stand before the test for the text driver: Preview gives XML and .cds files driver 5
    // unless driver 4 was chosen, and they would otherwise be shown as raw text.
    if (kind == PreviewKindXml || kind == PreviewKindCds) {
        TClientDataSet packet;
        packet.LoadFromFile(CopyName);
        return DataSetPreview(&packet);
    }
    if (Driver == TableFileDrivers::Text) {
        const QString text = TextPreview(CopyName);
        QStringList delimiters;
        // Offers each distinct character that is not a blank, letter or digit: "a;b,5" gives ","
        // and ";" after sorting.
        for (const QChar ch : text)
            if (ch != u' ' && !ch.isLetterOrNumber() && !delimiters.contains(QString(ch)))
                delimiters << QString(ch);
        delimiters.sort();
        const QString typed = EditSymb->currentText();
        // Clearing and refilling the list changes the edit text, so the user's delimiter is put
        // back afterwards. The flag keeps the tab box from following these passing changes.
        m_setting = true;
        EditSymb->clear();
        EditSymb->addItems(delimiters);
        EditSymb->setEditText(typed);
        m_setting = false;
        return text;
    }
    // Choice 1 shows the internal values, 0 and 2 the displayed text.
    if (Driver == TableFileDrivers::XlsBuiltIn || (Driver == TableFileDrivers::Universal && kind == PreviewKindXls))
        return SheetPreview(CopyName, PreviewSheetRows, cells == 1, true);
    // The default choice 0 differs between the two: driver 8 shows values and driver 9 displayed
    // text. Choice 1 gives values and choice 2 displayed text for both.
    if (Driver == TableFileDrivers::XlsOle || Driver == TableFileDrivers::XlsOleRows) {
        // The spreadsheet program's reading: the displayed text or the value, two blanks before each.
        const bool displayed = (Driver == TableFileDrivers::XlsOle && cells == 2)
                               || (Driver == TableFileDrivers::XlsOleRows && cells != 1);
        return SheetPreview(CopyName, PreviewSheetRows + 1, false, displayed);
    }
    // No reading applies, as for driver 0 with a text file, so the memo's present text is handed
    // back.
    return Memo->toPlainText();
}

void TReadTableForm::Preview(bool FileChanged)
{
    const QString fileName = UnquoteString(EditFileName->text());
    // Without a file there is nothing to open or accept; the memo keeps its text.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        BtnOpen->setEnabled(false);
        BtnAccept->setEnabled(false);
        SetPanels();
        Pages->setCurrentWidget(PagePreview);
        return;
    }
    try {
        const TTableFileCopy copy(fileName);
        const int kind = GetTableFileType(copy.FileName());
        if (FileChanged) {
            const int d = EditDriver->currentIndex();
            // A fitting choice is kept, otherwise the kind's default is taken. For a DBF file
            // driver 10 stays 10, while 5 becomes 3; a workbook keeps 0, 7, 8 or 9 and else gets
            // 7.
            int driver = d;
            if (kind == PreviewKindDb)
                driver = TableFileDrivers::ParadoxBDE;
            else if (kind == PreviewKindDbf)
                driver = TableFileDrivers::IsDbfDriver(d) ? d : TableFileDrivers::FoxProBDE;
            else if (kind == PreviewKindXls)
                driver = d == TableFileDrivers::Universal || TableFileDrivers::IsXlsDriver(d) ? d : TableFileDrivers::XlsBuiltIn;
            else
                driver = d == TableFileDrivers::AsciiBDE || d == TableFileDrivers::Text ? d : TableFileDrivers::Text;
            EditDriver->setCurrentIndex(driver);
            SetPanels();
        }
        // A named variant brings its own delimiters, so the presets apply while the variant box is
        // empty. CSV also resets the header, skipping and quoting options; other text just gets
        // the tab.
        if (EditDriver->currentIndex() == TableFileDrivers::Text && EditVarName->currentText().isEmpty()) {
            m_setting = true;
            if (kind == PreviewKindCsv) {
                CheckTab->setChecked(false);
                EditSymb->setEditText(QStringLiteral(";"));
                CheckNoHeader->setChecked(false);
                EditNoString->clear();
                CheckNullF->setChecked(false);
                EditNullFNum->setValue(EditNullFNum->minimum());
                CheckNoCSVAlgoritm->setChecked(false);
            } else {
                CheckTab->setChecked(true);
                EditSymb->setEditText(QString());
            }
            m_setting = false;
        }
        // The header must be corrected before PreviewText opens the copy. If that fails, a hint is
        // shown and the memo keeps its former text.
        if (const int decodeDbf = EditDecodeDBF->currentIndex(); decodeDbf != 0) {
            try {
                CheckDBFCP(copy.FileName(), DbfCodePageByte(decodeDbf), false);
            } catch (...) {
                CreateHintE(CurrentExceptionMessage());
                return;
            }
        }
        const QString text = PreviewText(EditDriver->currentIndex(), copy.FileName());
        QStringList lines = text.split(u'\n');
        for (QString& line : lines) {
            // Splitting at the line feed leaves the carriage return of a Windows line break, which
            // is cut off before conversion.
            if (line.endsWith(u'\r'))
                line.chop(1);
            line = ConversionString(line, EditDecode->currentIndex());
        }
        Memo->setPlainText(lines.join(u'\n'));
    } catch (...) {
        CreateHintE(QString(CurrentExceptionMessage()));
    }
    // Also reached after a caught error: the file exists, so reading it with other options may
    // still be tried.
    BtnOpen->setEnabled(true);
    BtnAccept->setEnabled(true);
    SetPanels();
    Pages->setCurrentWidget(PagePreview);
}
