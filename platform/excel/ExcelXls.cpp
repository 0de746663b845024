// The binary workbook reader: our reader program (xlsreader/) run in a child process, so that a
// file that finds a fault of it costs that process, not ours, under bounds of memory and time.
#include "core/Exception.h"
#include "core/InstallDirs.h"
#include "core/Sanitizers.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook_p.h"
#include "platform/excel/ExcelXlsFrames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtEndian>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

const QString ReaderName = QStringLiteral("ostprice-xls-reader");

QString ReasonText(int reason)
{
    switch (reason) {
    case XlsFrames::NoWorkbook: return QStringLiteral("в файле нет книги");
    case XlsFrames::Encrypted: return QStringLiteral("книга защищена паролем");
    case XlsFrames::Unsupported: return QStringLiteral("такой формат книги не читается");
    default: return QStringLiteral("нарушена структура файла");
    }
}

QString ErrorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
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

    template <typename T>
    T Take()
    {
        if (m_payload.size() - m_pos < qsizetype(sizeof(T)))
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

// Builds the workbook from the frames as they come. A frame that breaks the order or its own
// layout throws TBadFrame.
class TXlsDecoder
{
public:
    struct TRead
    {
        TExcelSheet Sheet;
        int Error = 0;   // XlsFrames::Reason that keeps the sheet from being read
    };

    QStringList SheetNames;
    int ActiveSheet = 0;
    std::vector<TRead> Sheets;
    int Refused = 0;   // XlsFrames::Reason of a workbook that cannot be read
    bool Ended = false;

    // Consumes the frames in Buffer; what is left is the beginning of a frame still to come.
    qsizetype Consume(QByteArrayView buffer)
    {
        qsizetype at = 0;
        while (buffer.size() - at >= XlsFrames::HeadSize) {
            const auto tag = XlsFrames::Tag(quint8(buffer[at]));
            const quint32 length = qFromLittleEndian<quint32>(buffer.data() + at + 1);
            if (length > XlsFrames::MaxPayload || Ended)
                throw TBadFrame();
            if (buffer.size() - at - XlsFrames::HeadSize < qsizetype(length))
                break;
            TFrame frame(tag, buffer.sliced(at + XlsFrames::HeadSize, qsizetype(length)));
            at += XlsFrames::HeadSize + qsizetype(length);
            Take(frame);
            if (!frame.AtEnd())
                throw TBadFrame();
        }
        return at;
    }

    // After the last frame: the output must have ended with every sheet.
    void Finish()
    {
        EndSheet();
        if (!Ended)
            throw TBadFrame();
        if (Refused)
            return;
        if (Sheets.size() != size_t(SheetNames.size()))
            throw TBadFrame();
    }

private:
    void Take(TFrame& f)
    {
        switch (f.Tag) {
        case XlsFrames::End:
            Ended = true;
            return;
        case XlsFrames::Error:
            Refused = std::max(1, int(f.Take<quint8>()));
            f.Rest();   // the detail, for a person running the reader by hand
            Ended = true;
            return;
        case XlsFrames::Workbook:
            m_date1904 = f.Take<quint8>() != 0;
            ActiveSheet = f.Take<quint16>();
            return;
        case XlsFrames::SheetName:
            if (!Sheets.empty() || m_shared)
                throw TBadFrame();
            f.Take<quint8>();
            SheetNames << f.Rest();
            return;
        case XlsFrames::Format: {
            if (!Sheets.empty())
                throw TBadFrame();
            const int id = f.Take<quint16>();
            const QString code = f.Rest();
            m_formats.push_back(code.isEmpty() ? ExcelBuiltInFormat(id) : code);
            return;
        }
        case XlsFrames::Text:
            if (!Sheets.empty() || f.Take<quint32>() != m_texts.size())
                throw TBadFrame();
            m_texts.push_back(f.Rest());
            return;
        case XlsFrames::SheetBegin:
        case XlsFrames::SheetError:
            EndSheet();
            if (Sheets.size() >= size_t(SheetNames.size()))
                throw TBadFrame();
            if (!m_shared)
                m_shared = std::make_shared<const std::vector<QString>>(std::move(m_texts));
            Sheets.emplace_back();
            if (f.Tag == XlsFrames::SheetError) {
                Sheets.back().Error = std::max(1, int(f.Take<quint8>()));
                f.Rest();
                return;
            }
            m_builder.emplace(Sheets.back().Sheet, SheetNames[qsizetype(Sheets.size() - 1)], m_date1904, m_shared);
            m_builder->SetFormats(m_formats);
            m_builder->Reserve(f.Take<quint32>());
            return;
        case XlsFrames::Merged: {
            if (!m_builder)
                throw TBadFrame();
            const quint32 r1 = f.Take<quint32>(), r2 = f.Take<quint32>();
            const quint16 c1 = f.Take<quint16>(), c2 = f.Take<quint16>();
            if (r1 > r2 || c1 > c2 || r2 > MaxRow)
                throw TBadFrame();
            m_builder->AddMerged(int(r1), c1, int(r2), c2);
            return;
        }
        default:
            Cell(f);
        }
    }

    void Cell(TFrame& f)
    {
        const quint32 r = f.Take<quint32>();
        const quint16 c = f.Take<quint16>();
        const quint16 format = f.Take<quint16>();
        if (!m_builder || r > MaxRow)
            throw TBadFrame();
        TExcelSheetBuilder& b = *m_builder;
        switch (f.Tag) {
        case XlsFrames::Number: b.AddNumber(int(r), c, f.Take<double>(), format); break;
        case XlsFrames::SharedCell: {
            const quint32 t = f.Take<quint32>();
            if (t >= m_shared->size())
                throw TBadFrame();
            if (!(*m_shared)[t].isEmpty())
                b.AddShared(int(r), c, qint64(t), format);
            break;
        }
        case XlsFrames::Label: b.AddText(int(r), c, f.Rest(), format); break;
        case XlsFrames::Boolean: b.AddBoolean(int(r), c, f.Take<quint8>() != 0, format); break;
        case XlsFrames::ErrorCell: b.AddText(int(r), c, ErrorText(f.Take<quint8>()), format, TExcelCellKind::Error); break;
        default: throw TBadFrame();
        }
    }

    void EndSheet()
    {
        if (m_builder)
            m_builder->Finish();
        m_builder.reset();
    }

    // Rows of a binary sheet are numbered by 16 bits.
    static constexpr quint32 MaxRow = 0xFFFF;
    bool m_date1904 = false;
    std::vector<QString> m_formats;
    std::vector<QString> m_texts;
    std::shared_ptr<const std::vector<QString>> m_shared;
    std::optional<TExcelSheetBuilder> m_builder;
};

// Runs the reader on the file and hands its output to the decoder as it arrives; the output is
// never held whole. Throws the reader's error for a crash, an exit code other than 0, a time-out and
// an output that is not frames or ends before the end frame.
void RunReader(const QString& fileName, int timeLimitMs, TXlsDecoder& decoder)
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
        // A larger pipe: fewer wake-ups for a large workbook.
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    });
    p.start();
    if (!p.waitForStarted())
        throw Exception(QStringLiteral("Не удалось запустить программу чтения книг Excel %1: %2")
                            .arg(QDir::toNativeSeparators(program), p.errorString()));

    const QDeadlineTimer deadline(timeLimitMs);
    QByteArray buffer;
    auto stop = [&p, &fileName](const QString& why) {
        p.kill();
        p.waitForFinished();
        Damaged(fileName, why);
    };
    auto consume = [&] {
        buffer += p.readAllStandardOutput();
        try {
            buffer.remove(0, decoder.Consume(buffer));
        } catch (const TBadFrame&) {
            stop(QStringLiteral("неверный ответ программы чтения"));
        }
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
    try {
        if (!buffer.isEmpty())
            throw TBadFrame();
        decoder.Finish();
    } catch (const TBadFrame&) {
        Damaged(fileName, QStringLiteral("неверный ответ программы чтения"));
    }
}

// The workbook is read whole when it opens: each sheet waits, built, for its first use, or with
// the reason that keeps it from being read.
class TXlsImpl : public TExcelWorkbook::TImpl
{
public:
    TXlsImpl(const QString& fileName, TXlsDecoder&& decoder) : m_fileName(fileName), m_sheets(std::move(decoder.Sheets))
    {
        if (decoder.Refused)
            Damaged(fileName, ReasonText(decoder.Refused));
        if (decoder.SheetNames.isEmpty())
            Damaged(fileName, ReasonText(XlsFrames::NoWorkbook));
        SheetNames = decoder.SheetNames;
        ActiveSheet = decoder.ActiveSheet;
    }

    void ReadSheet(int index, TExcelSheet& sheet) override
    {
        TXlsDecoder::TRead& read = m_sheets[size_t(index)];
        if (read.Error)
            Damaged(m_fileName, QStringLiteral("лист «%1»: %2").arg(SheetNames[index], ReasonText(read.Error)));
        sheet = std::move(read.Sheet);
    }

private:
    QString m_fileName;
    std::vector<TXlsDecoder::TRead> m_sheets;
};

} // namespace

std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsWorkbook(const QString& fileName, int timeLimitMs)
{
    TXlsDecoder decoder;
    RunReader(fileName, timeLimitMs, decoder);
    return std::make_unique<TXlsImpl>(fileName, std::move(decoder));
}

std::unique_ptr<TExcelWorkbook::TImpl> XlsWorkbookFromFrames(const QString& fileName, QByteArrayView frames)
{
    TXlsDecoder decoder;
    try {
        if (decoder.Consume(frames) != frames.size())
            throw TBadFrame();
        decoder.Finish();
    } catch (const TBadFrame&) {
        Damaged(fileName, QStringLiteral("неверный ответ программы чтения"));
    }
    return std::make_unique<TXlsImpl>(fileName, std::move(decoder));
}
