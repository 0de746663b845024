// Ini files through our ini class: every section, every key read as each kind of value; then a
// value written back into the file's own form and read again.
#include "core/TStringList.h"
#include "fuzz/FuzzSupport.h"
#include "services/IniFiles.h"

#include <QBuffer>

// The input becomes a file that one ini object reads in full and then changes in its first
// section. A second object, opened on the same path after the save, has to find the value
// unchanged, so the check covers what reached the disk and not the first object's memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.ini"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TMemIniFile ini(file);
        TStringList sections;
        ini.ReadSections(sections);
        for (int s = 0; s < sections.Count(); ++s) {
            const QString section = sections[s];
            TStringList keys, values;
            ini.ReadSection(section, keys);
            ini.ReadSectionValues(section, values);
            for (int k = 0; k < keys.Count(); ++k) {
                const QString& key = keys[k];
                fuzz::Keep(ini.ReadString(section, key, QString()).size());
                fuzz::Keep(ini.ReadInteger(section, key, 0) + ini.ReadInt64(section, key, 0) + ini.ReadBool(section, key, false));
                // Compared with zero instead of converted, since a huge or NaN double has no
                // defined integer value.
                fuzz::Keep(qsizetype(ini.ReadFloat(section, key, 0) != 0));
                fuzz::Keep(ini.ReadDate(section, key, QDate()).isValid() + ini.ReadTime(section, key, QTime()).isValid()
                           + ini.ReadDateTime(section, key, QDateTime()).isValid());
                QBuffer bytes;
                bytes.open(QIODevice::WriteOnly);
                fuzz::Keep(ini.ReadBinaryStream(section, key, bytes));
            }
        }
        // Leaves just the lambda: without a section there is nowhere to write the test value.
        if (sections.Count() == 0)
            return;
        const QString section = sections[0];
        const QString value = QStringLiteral("значение \"=; [x]");
        ini.WriteString(section, QStringLiteral("FuzzKey"), value);
        // Must come before the second object is opened, as WriteString changes the copy in memory.
        ini.UpdateFile();
        TMemIniFile again(file);
        // Asked for in lower case, so key lookup must ignore case. If the section already held
        // "FUZZKEY=1", the write has to replace that entry, or "1" could come back here.
        const QString back = again.ReadString(section, QStringLiteral("fuzzkey"), QString());
        if (back != value) {
            fprintf(stderr, "fuzz: [%s] FuzzKey written as '%s', read back as '%s'\n", qPrintable(section),
                    qPrintable(value), qPrintable(back));
            std::abort();
        }
    });
    return 0;
}
