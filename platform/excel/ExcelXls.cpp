// The binary workbook reader over freexl.
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"

#include <freexl.h>

namespace {

[[noreturn]] void Failed(const QString& file, int code)
{
    QString why;
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: why = QStringLiteral("файл не найден"); break;
    case FREEXL_INSUFFICIENT_MEMORY: why = QStringLiteral("недостаточно памяти"); break;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: why = QStringLiteral("в файле нет книги"); break;
    case FREEXL_UNSUPPORTED_CHARSET: why = QStringLiteral("неизвестная кодировка"); break;
    default: why = QStringLiteral("ошибка %1").arg(code); break;
    }
    throw Exception(QStringLiteral("Файл '%1' повреждён или не является книгой Excel: %2").arg(file, why));
}

class TXlsImpl : public TExcelWorkbook::TImpl
{
public:
    explicit TXlsImpl(const QString& fileName) : m_fileName(fileName)
    {
        const int rc = freexl_open(fileName.toLocal8Bit().constData(), &m_handle);
        if (rc != FREEXL_OK) {
            if (m_handle)
                freexl_close(m_handle);
            m_handle = nullptr;
            Failed(fileName, rc);
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            Failed(fileName, FREEXL_INVALID_HANDLE);
        unsigned int mode = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
            m_date1904 = mode == FREEXL_BIFF_DATEMODE_1904;
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            freexl_get_worksheet_name(m_handle, i, &name);
            SheetNames << QString::fromUtf8(name ? name : "");
        }
        if (SheetNames.isEmpty())
            Failed(fileName, FREEXL_BIFF_WORKBOOK_NOT_FOUND);
    }
    ~TXlsImpl() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    void ReadSheet(int index, TExcelSheet& sheet) override
    {
        TExcelSheetBuilder b(sheet, SheetNames[index], m_date1904);
        // The date kinds freexl tells apart, in the built-in formats of their kind.
        const int fDate = b.AddFormat(QStringLiteral("dd/mm/yyyy"));
        const int fDateTime = b.AddFormat(QStringLiteral("dd/mm/yyyy h:mm:ss"));
        const int fTime = b.AddFormat(QStringLiteral("h:mm:ss"));
        int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
        if (rc != FREEXL_OK)
            Failed(m_fileName, rc);
        unsigned int rows = 0;
        unsigned short cols = 0;
        rc = freexl_worksheet_dimensions(m_handle, &rows, &cols);
        if (rc != FREEXL_OK)
            Failed(m_fileName, rc);
        b.Reserve(qint64(rows) * cols);
        FreeXL_CellValue v;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                case FREEXL_CELL_INT: b.AddNumber(int(r), c, double(v.value.int_value), 0); break;
                case FREEXL_CELL_DOUBLE: b.AddNumber(int(r), c, v.value.double_value, 0); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: {
                    const QString text = QString::fromUtf8(v.value.text_value);
                    if (!text.isEmpty())
                        b.AddText(int(r), c, text, 0);
                    break;
                }
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const QString text = QString::fromUtf8(v.value.text_value);
                    double n = 0;
                    int format = fDate;
                    if (v.type == FREEXL_CELL_TIME) {
                        n = TimeToDouble(QTime::fromString(text, QStringLiteral("HH:mm:ss")));
                        format = fTime;
                    } else if (v.type == FREEXL_CELL_DATE) {
                        n = DateToDouble(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
                    } else {
                        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                        n = DateToDouble(dt.date()) + TimeToDouble(dt.time());
                        format = fDateTime;
                    }
                    b.AddNumber(int(r), c, v.type == FREEXL_CELL_TIME ? n : DateTimeNumberToExcelSerial(n, m_date1904), format);
                    break;
                }
                default: break;
                }
            }
        }
        b.Finish();
    }

private:
    QString m_fileName;
    const void* m_handle = nullptr;
    bool m_date1904 = false;
};

} // namespace

std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsWorkbook(const QString& fileName)
{
    return std::make_unique<TXlsImpl>(fileName);
}
