// Files for the transfer-thread tests: repeatable random contents and the files of a tree.
#ifndef EXCHANGE_TESTS_FTPTESTFILES_H
#define EXCHANGE_TESTS_FTPTESTFILES_H

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QStringList>

inline QByteArray randomBytes(int Size, quint32 Seed)
{
    QByteArray b(Size, Qt::Uninitialized);
    QRandomGenerator g(Seed);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

// Every file under Folder, relative, sorted.
inline QStringList filesUnder(const QString& Folder)
{
    QStringList files;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

#endif // EXCHANGE_TESTS_FTPTESTFILES_H
