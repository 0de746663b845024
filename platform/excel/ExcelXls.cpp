// The binary workbook reader: freexl run by our reader program (xlsreader/) in a child process, so
// that a damaged file that makes freexl crash, overflow or run away costs that process, not ours.
#include "core/Exception.h"
#include "core/InstallDirs.h"
#include "core/Sanitizers.h"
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
#include <optional>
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

// Runs the reader on the file and hands each frame to the handler as it arrives; the output is
// never held whole. Throws the reader's error for a crash, an exit code other than 0, a time-out,
// an output that is not frames or ends before the end frame, and for an error frame.
void RunReader(const QString& fileName, int timeLimitMs, const TFrameHandler& handler)
{
    QString program = qEnvironmentVariable("OST_XLS_READER");
    if (program.isEmpty())
        program = HelperProgramPath(QCoreApplication::applicationDirPath(), ReaderName);
    QProcess p;
    p.setProgram(program);
    p.setArguments({fileName});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // In the child before the reader starts: no more memory than a large workbook needs, no core
    // file when it crashes, and its end when ours comes first.
    p.setChildProcessModifier([] {
        const rlimit memory{XlsReaderMemoryLimit, XlsReaderMemoryLimit};
        if (!AddressSanitizerBuild)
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
            TFrame frame(tag, QByteArrayView(buffer.constData() + at + XlsFrames::HeadSize, qsizetype(length)));
            at += XlsFrames::HeadSize + qsizetype(length);
            try {
                if (tag == XlsFrames::End) {
                    ended = true;
                } else if (tag == XlsFrames::Error) {
                    errorCode = frame.Take<qint32>();
                    ended = true;
                } else {
                    handler(frame);
                }
                if (!frame.AtEnd())
                    throw TBadFrame();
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

// The workbook is read whole when it opens (freexl reads every sheet to open a workbook): each
// sheet waits, built, for its first use, or with the error that keeps it from being read.
class TXlsImpl : public TExcelWorkbook::TImpl
{
public:
    TXlsImpl(const QString& fileName, int timeLimitMs) : m_fileName(fileName)
    {
        RunReader(fileName, timeLimitMs, [this](TFrame& f) { Take(f); });
        EndSheet();
        if (SheetNames.isEmpty())
            Failed(fileName, FREEXL_BIFF_WORKBOOK_NOT_FOUND);
        if (m_sheets.size() != size_t(SheetNames.size()))
            Damaged(fileName, QStringLiteral("неверный ответ программы чтения"));
    }

    void ReadSheet(int index, TExcelSheet& sheet) override
    {
        TRead& read = m_sheets[size_t(index)];
        if (read.Error != FREEXL_OK)
            Failed(m_fileName, read.Error);
        sheet = std::move(read.Sheet);
    }

private:
    struct TRead
    {
        TExcelSheet Sheet;
        int Error = FREEXL_OK;
    };

    void Take(TFrame& f)
    {
        switch (f.Tag) {
        case XlsFrames::Workbook:
            m_date1904 = f.Take<quint8>() != 0;
            return;
        case XlsFrames::SheetName:
            if (!m_sheets.empty())
                throw TBadFrame();
            SheetNames << f.Rest();
            return;
        case XlsFrames::Dimensions:
        case XlsFrames::SheetError:
            EndSheet();
            if (m_sheets.size() >= size_t(SheetNames.size()))
                throw TBadFrame();
            m_sheets.emplace_back();
            if (f.Tag == XlsFrames::SheetError) {
                m_sheets.back().Error = f.Take<qint32>();
                return;
            }
            m_rows = f.Take<quint32>();
            m_cols = f.Take<quint16>();
            m_builder.emplace(m_sheets.back().Sheet, SheetNames[qsizetype(m_sheets.size() - 1)], m_date1904);
            // The date kinds freexl tells apart, in the built-in formats of their kind.
            m_fDate = m_builder->AddFormat(QStringLiteral("dd/mm/yyyy"));
            m_fDateTime = m_builder->AddFormat(QStringLiteral("dd/mm/yyyy h:mm:ss"));
            m_fTime = m_builder->AddFormat(QStringLiteral("h:mm:ss"));
            return;
        case XlsFrames::Text:
            if (f.Take<quint32>() != m_texts.size())
                throw TBadFrame();
            m_texts.push_back(f.Rest());
            return;
        default:
            Cell(f);
        }
    }

    // A cell of the sheet being read, within its dimensions.
    void Cell(TFrame& f)
    {
        const quint32 r = f.Take<quint32>();
        const quint16 c = f.Take<quint16>();
        if (!m_builder || r >= m_rows || c >= m_cols || r > quint32(std::numeric_limits<int>::max()))
            throw TBadFrame();
        TExcelSheetBuilder& b = *m_builder;
        switch (f.Tag) {
        case XlsFrames::Integer: b.AddNumber(int(r), c, double(f.Take<qint32>()), 0); break;
        case XlsFrames::Number: b.AddNumber(int(r), c, f.Take<double>(), 0); break;
        case XlsFrames::TextCell: {
            const quint32 t = f.Take<quint32>();
            if (t >= m_texts.size())
                throw TBadFrame();
            if (!m_texts[t].isEmpty())
                b.AddText(int(r), c, m_texts[t], 0);
            break;
        }
        case XlsFrames::Date: {
            const double n = DateToDouble(QDate::fromString(f.Rest(), QStringLiteral("yyyy-MM-dd")));
            b.AddNumber(int(r), c, DateTimeNumberToExcelSerial(n, m_date1904), m_fDate);
            break;
        }
        case XlsFrames::DateTime: {
            const QDateTime dt = QDateTime::fromString(f.Rest(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const double n = DateToDouble(dt.date()) + TimeToDouble(dt.time());
            b.AddNumber(int(r), c, DateTimeNumberToExcelSerial(n, m_date1904), m_fDateTime);
            break;
        }
        case XlsFrames::Time:
            b.AddNumber(int(r), c, TimeToDouble(QTime::fromString(f.Rest(), QStringLiteral("HH:mm:ss"))), m_fTime);
            break;
        default:
            throw TBadFrame();
        }
    }

    void EndSheet()
    {
        if (m_builder)
            m_builder->Finish();
        m_builder.reset();
    }

    QString m_fileName;
    bool m_date1904 = false;
    std::vector<TRead> m_sheets;
    std::vector<QString> m_texts;   // shared by the cells that show them
    std::optional<TExcelSheetBuilder> m_builder;
    quint32 m_rows = 0;
    quint16 m_cols = 0;
    int m_fDate = 0, m_fDateTime = 0, m_fTime = 0;
};

} // namespace

std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsWorkbook(const QString& fileName, int timeLimitMs)
{
    return std::make_unique<TXlsImpl>(fileName, timeLimitMs);
}
