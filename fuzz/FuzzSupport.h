// What the fuzz targets share: a folder of this process's own for the files an input becomes,
// inputs of two files, the refusal of a bad file, and reading a dataset through.
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include "core/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Made on first use, reused by every input, removed at exit.
inline const QDir& TempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ost-fuzz-XXXXXX"));
    static const QDir path(dir.path());
    if (!dir.isValid())
        std::abort();
    return path;
}

// The bytes as the file name of TempDir() (replaced); its full path.
inline QString WriteFile(const QString& name, QByteArrayView bytes)
{
    const QString path = TempDir().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort();
    return path;
}

// An input of two files (a table and its memo file, a schema and its text) holds the second after
// the first Separator; without one, the second is empty.
inline constexpr char Separator[] = "\n--next-file--\n";

struct TTwoFiles
{
    QByteArrayView First;
    QByteArrayView Second;
};

inline TTwoFiles SplitInput(const uint8_t* data, size_t size)
{
    const size_t sepLen = sizeof(Separator) - 1;
    const void* at = size >= sepLen ? memmem(data, size, Separator, sepLen) : nullptr;
    if (!at)
        return {QByteArrayView(data, qsizetype(size)), QByteArrayView()};
    const size_t first = size_t(static_cast<const uint8_t*>(at) - data);
    return {QByteArrayView(data, qsizetype(first)),
            QByteArrayView(data + first + sepLen, qsizetype(size - first - sepLen))};
}

// Runs a read: our Exception is the clean refusal of a bad file. Anything else goes on to the
// fuzzer as a finding.
template <class F>
void Guarded(F&& read)
{
    try {
        read();
    } catch (const Exception&) {
        // A refusal with a message is what a damaged file should get.
    }
}

// Keeps the values read from being optimised away.
inline void Keep(qsizetype n)
{
    static volatile size_t sink = 0;
    sink = sink + size_t(n);
}

// What a caller does with an opened dataset: every record, every field's value and texts, and
// every field read as each type (a value that is not one is refused with our Exception).
template <class TDataSetT>
void ReadAll(TDataSetT& ds)
{
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const auto* field = ds.Fields(i);
            Keep(field->AsString().size() + field->DisplayText().size());
            Keep(field->Value().isValid() ? 1 : 0);
            Guarded([&] { Keep(qsizetype(field->AsLargeInt() & 1)); });
            Guarded([&] { Keep(field->AsInteger() & 1); });
            Guarded([&] { Keep(field->AsFloat() > 0 ? 1 : 0); });
            Guarded([&] { Keep(qsizetype(field->AsCurrency().raw() & 1)); });
            Guarded([&] { Keep(field->AsDateTime().isValid() ? 1 : 0); });
            Guarded([&] { Keep(field->AsBoolean() ? 1 : 0); });
        }
    }
    Keep(ds.RecordCount());
}

// A new empty folder of TempDir() (what was there is removed).
inline QString FreshFolder(const QString& name)
{
    QDir folder(TempDir().filePath(name));
    if (!folder.removeRecursively() || !QDir().mkpath(folder.path()))
        std::abort();
    return folder.path();
}

// Aborts unless the folder holds exactly the entries named (links and hidden entries counted).
inline void ExpectEntries(const QString& folder, QStringList names)
{
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    found.sort();
    names.sort();
    if (found != names) {
        fprintf(stderr, "fuzz: %s holds [%s], expected [%s]\n", qPrintable(folder), qPrintable(found.join(u',')),
                qPrintable(names.join(u',')));
        std::abort();
    }
}

// Aborts when anything under the folder is a link (extraction never makes one).
inline void ExpectNoLinks(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink()) {
            fprintf(stderr, "fuzz: link %s\n", qPrintable(info.filePath()));
            std::abort();
        }
    }
}

// The application the program always has, on the offscreen platform, for the whole run: reports
// measure their texts with fonts, and Qt gives up (abort) without a GUI application.
inline void StartGuiApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace fuzz

#endif // FUZZ_FUZZSUPPORT_H
