// The .xlsx writer: libxlsxwriter in its constant-memory mode (each row goes to disk when the
// next one begins).
#include "core/Exception.h"
#include "platform/excel/ExcelWriter_p.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Writes to a temporary file beside the target and puts it in the target's place in Close, so a
// failure on the way leaves the target untouched. Cells have to come row by row, since earlier
// rows have already left memory.
class TXlsxWriter : public TWorkbookWriter
{
public:
    explicit TXlsxWriter(const QString& FileName) : m_target(FileName), m_temp(TemporaryBeside(FileName))
    {
        QFile::remove(m_temp);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(m_tmpDir.constData());
        m_wb = workbook_new_opt(QFile::encodeName(m_temp).constData(), &options);
        if (!m_wb)
            throw Exception(QStringLiteral("Не удалось создать файл '%1'").arg(FileName));
        // Takes index 0, so that 0 means no format and the first AddStyle returns 1.
        m_styles.push_back(nullptr);
    }
    ~TXlsxWriter() override
    {
        // The workbook is still here when Close wasn't reached. Closing it is also what frees it,
        // so that is done first, and the unfinished file is then deleted.
        if (m_wb) {
            workbook_close(m_wb);
            QFile::remove(m_temp);
        }
    }

    TSpreadsheetFormat Format() const override { return TSpreadsheetFormat::Xlsx; }
    int MaxRows() const override { return 1048576; }
    int MaxColumns() const override { return 16384; }

    int AddStyle(const TStyle& Style) override
    {
        lxw_format* f = workbook_add_format(m_wb);
        if (!Style.NumberFormat.isEmpty())
            format_set_num_format(f, Style.NumberFormat.toUtf8().constData());
        if (Style.Bold)
            format_set_bold(f);
        if (Style.Wrap)
            format_set_text_wrap(f);
        m_styles.push_back(f);
        return int(m_styles.size()) - 1;
    }

    void AddSheet(const QString& Name) override
    {
        CheckSheetName(Name, m_names);
        m_ws = workbook_add_worksheet(m_wb, Name.toUtf8().constData());
        if (!m_ws)
            throw Exception(QStringLiteral("Недопустимое имя листа: ") + Name);
        // Added once the sheet exists, so that a refused name doesn't count as used.
        m_names << Name;
    }

    void SetColumnWidth(int Col, double Width) override
    {
        // Called for its effect: it makes the default sheet when none was added.
        Sheet();
        worksheet_set_column(m_ws, lxw_col_t(Col), lxw_col_t(Col), Width, nullptr);
    }

    void FreezeRows(int Rows) override
    {
        Sheet();
        // The split is above row Rows and left of column 0, so FreezeRows(1) holds a heading row
        // and no columns.
        worksheet_freeze_panes(m_ws, lxw_row_t(Rows), 0);
    }

    void WriteNumber(int Row, int Col, double Value, int Style) override
    {
        Check(Row, Col, worksheet_write_number(Sheet(), lxw_row_t(Row), lxw_col_t(Col), Value, StyleOf(Style)));
    }

    void WriteText(int Row, int Col, const QString& Text, int Style) override
    {
        CheckCell(Row, Col);
        // A longer text is cut, since the library would refuse it and the whole export would stop
        // at that cell.
        const QString text = Text.size() > MaxText ? Text.left(MaxText) : Text;
        Check(Row, Col, worksheet_write_string(Sheet(), lxw_row_t(Row), lxw_col_t(Col), text.toUtf8().constData(), StyleOf(Style)));
    }

    void WriteBoolean(int Row, int Col, bool Value, int Style) override
    {
        Check(Row, Col, worksheet_write_boolean(Sheet(), lxw_row_t(Row), lxw_col_t(Col), Value ? 1 : 0, StyleOf(Style)));
    }

    void Close() override
    {
        if (!m_ws)
            AddSheet(QStringLiteral("Лист1"));
        const lxw_error err = workbook_close(m_wb);
        // workbook_close has freed the workbook, even on an error. Cleared before the throw, the
        // pointer keeps the destructor from closing it again. After Close the writer can only be
        // destroyed.
        m_wb = nullptr;
        if (err != LXW_NO_ERROR) {
            QFile::remove(m_temp);
            throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(m_target, QString::fromUtf8(lxw_strerror(err))));
        }
        // The temporary file is complete only after a successful workbook_close, so the
        // replacement comes last.
        ReplaceWith(m_temp, m_target);
    }

private:
    lxw_worksheet* Sheet()
    {
        if (!m_ws)
            AddSheet(QStringLiteral("Лист1"));
        return m_ws;
    }
    // Index 0 and one outside the list give null, which the library takes as no format.
    lxw_format* StyleOf(int Style) const { return Style > 0 && size_t(Style) < m_styles.size() ? m_styles[size_t(Style)] : nullptr; }
    void Check(int Row, int Col, lxw_error err) const
    {
        // The position is checked ahead of the library's result, so its complaint comes first. The
        // message counts rows and columns from 1.
        CheckCell(Row, Col);
        if (err != LXW_NO_ERROR)
            throw Exception(QStringLiteral("Не удалось записать ячейку (строка %1, колонка %2) в файл '%3': %4")
                                .arg(Row + 1).arg(Col + 1).arg(m_target, QString::fromUtf8(lxw_strerror(err))));
    }

    QString m_target;
    QString m_temp;
    // A member, so the pointer given to the library as tmpdir stays valid while the workbook is
    // open.
    const QByteArray m_tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook* m_wb = nullptr;
    lxw_worksheet* m_ws = nullptr;
    std::vector<lxw_format*> m_styles;
    QStringList m_names;
};

} // namespace

std::unique_ptr<TWorkbookWriter> NewXlsxWriter(const QString& FileName)
{
    return std::make_unique<TXlsxWriter>(FileName);
}
