// The binary workbook reader: freexl run by our reader program (xlsreader/) in a child process, so
// that a damaged file that makes freexl crash, overflow or run away costs that process, not ours.
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"
#include "platform/excel/ExcelXlsFrames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtEndian>
#include <freexl.h>
#include <csignal>
#include <functional>
#include <limits>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

const QString ReaderName = QStringLiteral("ostprice-xls-reader");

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
    Damaged(file, why);
}

// Thrown while reading a frame whose payload does not hold what its tag says.
struct TBadFrame
{
};

// One frame of the reader's output, its payload read field by field within its length.
class TFrame
{
public:
    TFrame(XlsFrames::Tag tag, QByteArrayView payload) : Tag(tag), m_payload(payload) {}
    const XlsFrames::Tag Tag;

    bool Has(qsizetype n) const { return m_payload.size() - m_pos >= n; }
    template <typename T>
    T Take()
    {
        if (!Has(sizeof(T)))
            throw TBadFrame();
        const T v = qFromLittleEndian<T>(m_payload.data() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    // The rest of the payload as text.
    QString Rest()
    {
        const QString s = QString::fromUtf8(m_payload.sliced(m_pos));
        m_pos = m_payload.size();
        return s;
    }
    bool AtEnd() const { return m_pos == m_payload.size(); }

private:
    QByteArrayView m_payload;
    qsizetype m_pos = 0;
};

using TFrameHandler = std::function<void(TFrame&)>;

// Runs the reader on the file (and a sheet, -1 for the workbook only) and hands each frame to the
// handler as it arrives; the output is never held whole. Throws the reader's error for a crash,
// an exit code other than 0, a time-out, an output that is not frames or ends before the end
// frame, and for an error frame.
void RunReader(const QString& fileName, int sheet, int timeLimitMs, const TFrameHandler& handler)
{
    QString program = qEnvironmentVariable("OST_XLS_READER");
    if (program.isEmpty())
        program = QDir(QCoreApplication::applicationDirPath()).filePath(ReaderName);
    QProcess p;
    p.setProgram(program);
    QStringList args{fileName};
    if (sheet >= 0)
        args << QString::number(sheet);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // In the child before the reader starts: no more memory than a large workbook needs, no core
    // file when it crashes, and its end when ours comes first.
    p.setChildProcessModifier([] {
        const rlimit memory{XlsReaderMemoryLimit, XlsReaderMemoryLimit};
        setrlimit(RLIMIT_AS, &memory);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    p.start();
    if (!p.waitForStarted())
        throw Exception(QStringLiteral("Не удалось запустить программу чтения книг Excel %1: %2")
                            .arg(QDir::toNativeSeparators(program), p.errorString()));

    const QDeadlineTimer deadline(timeLimitMs);
    QByteArray buffer;
    bool ended = false;
    int errorCode = FREEXL_OK;
    auto stop = [&p, &fileName](const QString& why) {
        p.kill();
        p.waitForFinished();
        Damaged(fileName, why);
    };
    auto consume = [&] {
        buffer += p.readAllStandardOutput();
        qsizetype at = 0;
        while (buffer.size() - at >= XlsFrames::HeadSize) {
            const auto tag = XlsFrames::Tag(quint8(buffer[at]));
            const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + at + 1);
            if (length > XlsFrames::MaxPayload || ended)
                stop(QStringLiteral("неверный ответ программы чтения"));
            if (buffer.size() - at - XlsFrames::HeadSize < qsizetype(length))
                break;
            TFrame frame(tag, QByteArrayView(buffer.constData() + at + XlsFrames::HeadSize, length));
            at += XlsFrames::HeadSize + qsizetype(length);
            try {
                if (tag == XlsFrames::End) {
                    ended = frame.AtEnd();
                    if (!ended)
                        throw TBadFrame();
                } else if (tag == XlsFrames::Error) {
                    errorCode = frame.Take<qint32>();
                    ended = true;
                } else {
                    handler(frame);
                }
            } catch (const TBadFrame&) {
                stop(QStringLiteral("неверный ответ программы чтения"));
            }
        }
        buffer.remove(0, at);
    };
    while (p.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            stop(QStringLiteral("чтение не закончилось за %1 с").arg(timeLimitMs / 1000.0));
        if (!p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) && p.state() != QProcess::NotRunning)
            p.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
        consume();
    }
    consume();
    if (p.exitStatus() != QProcess::NormalExit)
        Damaged(fileName, QStringLiteral("программа чтения завершилась аварийно"));
    if (p.exitCode() != 0)
        Damaged(fileName, QStringLiteral("программа чтения завершилась с кодом %1").arg(p.exitCode()));
    if (!ended || !buffer.isEmpty())
        Damaged(fileName, QStringLiteral("неверный ответ программы чтения"));
    if (errorCode != FREEXL_OK)
        Failed(fileName, errorCode);
}

class TXlsImpl : public TExcelWorkbook::TImpl
{
public:
    TXlsImpl(const QString& fileName, int timeLimitMs) : m_fileName(fileName), m_timeLimitMs(timeLimitMs)
    {
        RunReader(fileName, -1, m_timeLimitMs, [this](TFrame& f) { Workbook(f); });
        if (SheetNames.isEmpty())
            Failed(fileName, FREEXL_BIFF_WORKBOOK_NOT_FOUND);
    }

    void ReadSheet(int index, TExcelSheet& sheet) override
    {
        TExcelSheetBuilder b(sheet, SheetNames[index], m_date1904);
        // The date kinds freexl tells apart, in the built-in formats of their kind.
        const int fDate = b.AddFormat(QStringLiteral("dd/mm/yyyy"));
        const int fDateTime = b.AddFormat(QStringLiteral("dd/mm/yyyy h:mm:ss"));
        const int fTime = b.AddFormat(QStringLiteral("h:mm:ss"));
        quint32 rows = 0;
        quint16 cols = 0;
        bool sized = false;
        std::vector<QString> texts;
        RunReader(m_fileName, index, m_timeLimitMs, [&](TFrame& f) {
            if (f.Tag == XlsFrames::Workbook || f.Tag == XlsFrames::SheetName)
                return;
            if (f.Tag == XlsFrames::Dimensions) {
                rows = f.Take<quint32>();
                cols = f.Take<quint16>();
                sized = f.AtEnd();
                if (!sized)
                    throw TBadFrame();
                return;
            }
            if (f.Tag == XlsFrames::Text) {
                if (f.Take<quint32>() != texts.size())
                    throw TBadFrame();
                texts.push_back(f.Rest());
                return;
            }
            // A cell, within the dimensions.
            const quint32 r = f.Take<quint32>();
            const quint16 c = f.Take<quint16>();
            if (!sized || r >= rows || c >= cols || r > quint32(std::numeric_limits<int>::max()))
                throw TBadFrame();
            switch (f.Tag) {
            case XlsFrames::Integer: b.AddNumber(int(r), c, double(f.Take<qint32>()), 0); break;
            case XlsFrames::Number: b.AddNumber(int(r), c, f.Take<double>(), 0); break;
            case XlsFrames::TextCell: {
                const quint32 t = f.Take<quint32>();
                if (t >= texts.size())
                    throw TBadFrame();
                if (!texts[t].isEmpty())
                    b.AddText(int(r), c, texts[t], 0);
                break;
            }
            case XlsFrames::Date:
            case XlsFrames::DateTime:
            case XlsFrames::Time: {
                const QString text = f.Rest();
                double n = 0;
                int format = fDate;
                if (f.Tag == XlsFrames::Time) {
                    n = TimeToDouble(QTime::fromString(text, QStringLiteral("HH:mm:ss")));
                    format = fTime;
                } else if (f.Tag == XlsFrames::Date) {
                    n = DateToDouble(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
                } else {
                    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    n = DateToDouble(dt.date()) + TimeToDouble(dt.time());
                    format = fDateTime;
                }
                b.AddNumber(int(r), c, f.Tag == XlsFrames::Time ? n : DateTimeNumberToExcelSerial(n, m_date1904), format);
                break;
            }
            default:
                throw TBadFrame();
            }
            if (!f.AtEnd() && f.Tag != XlsFrames::Date && f.Tag != XlsFrames::DateTime && f.Tag != XlsFrames::Time)
                throw TBadFrame();
        });
        b.Finish();
    }

private:
    void Workbook(TFrame& f)
    {
        switch (f.Tag) {
        case XlsFrames::Workbook:
            m_date1904 = f.Take<quint8>() != 0;
            if (!f.AtEnd())
                throw TBadFrame();
            break;
        case XlsFrames::SheetName:
            SheetNames << f.Rest();
            break;
        default:
            throw TBadFrame();
        }
    }

    QString m_fileName;
    int m_timeLimitMs;
    bool m_date1904 = false;
};

} // namespace

std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsWorkbook(const QString& fileName, int timeLimitMs)
{
    return std::make_unique<TXlsImpl>(fileName, timeLimitMs);
}
