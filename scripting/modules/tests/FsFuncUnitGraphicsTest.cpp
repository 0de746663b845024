// The graphics module from scripts: pictures loaded from a file, a stream and a field, and the
// errors for unknown kinds and missing fields.
#include "scripting/modules/FsFuncUnitGraphics.h"

#include "scripting/modules/tests/ScriptCorpus.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Files are made at run time, so the script texts cannot be constants: they are written with a
// placeholder for the directory and completed before the rows are built.
TEST(TcallmethodclassGraphics, CorpusReachesEveryDeclaration)
{
    QTemporaryDir dir;
    // Width and height differ, so swapping them would show in the result.
    QImage image(21, 13, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("p.png"))));
    // QImage::scaled ignores the aspect ratio by default, so the size is exactly 8x5. It differs
    // from the first picture, which lets the script's output show that each load replaced the one
    // before.
    ASSERT_TRUE(image.scaled(8, 5).save(dir.filePath(QStringLiteral("small.jpg"))));
    // Each pair is the Pascal text and then the JScript text of one row.
    const char* const texts[][2] = {
        {"var Result: string; P: TPicture; S: TFileStream;\n"
         "begin\n"
         "  P := TPicture.Create;\n"
         "  LoadPictureFromFile(P, 'DIR/p.png');\n"
         "  Result := IntToStr(P.Width) + 'x' + IntToStr(P.Height);\n"
         "  S := TFileStream.Create('DIR/small.jpg', fmOpenRead);\n"
         "  LoadPictureFromStream(P, S, 'jpg');\n"
         "  Result := Result + ' ' + IntToStr(P.Width) + 'x' + IntToStr(P.Height);\n"
         "  LoadPictureFromFile(P, 'DIR/p.png', False);\n"
         "  Result := Result + ' ' + IntToStr(P.Width);\n"
         "  S.Free;\n"
         "  P.Free;\n"
         "end.",
         "var P = TPicture.Create();\n"
         "LoadPictureFromFile(P, 'DIR/p.png');\n"
         "var Result = P.Width + 'x' + P.Height;\n"
         "var S = TFileStream.Create('DIR/small.jpg', fmOpenRead);\n"
         "LoadPictureFromStream(P, S, 'jpg');\n"
         "Result += ' ' + P.Width + 'x' + P.Height;\n"
         "LoadPictureFromFile(P, 'DIR/p.png', false);\n"
         "Result += ' ' + P.Width;\n"
         "S.Free();\n"
         "P.Free();\n"},
        {"var P: TPicture;\nbegin\n  P := TPicture.Create;\n  LoadPictureFromFile(P, 'DIR/p.xyz', False);\nend.",
         "LoadPictureFromFile(TPicture.Create(), 'DIR/p.xyz', false);\n"},
        {"var P: TPicture;\nbegin\n  P := TPicture.Create;\n  LoadPictureFromField(P, nil, 'png', False, ptZLib);\nend.",
         "LoadPictureFromField(TPicture.Create(), null, 'png', false, ptZLib);\n"},
    };
    // Owns the finished texts, since the rows only point into them. The pairs are laid flat, so
    // row i has its Pascal text at 2i and its JScript text at 2i + 1.
    std::vector<QByteArray> held;
    for (const auto& t : texts)
        for (const char* text : t)
            held.push_back(QString::fromUtf8(text).replace(QStringLiteral("DIR"), dir.path()).toUtf8());
    const CorpusRow rows[] = {
        {"file, stream and extension", held[0].constData(), held[1].constData(), "21x13 8x5 21"},
        {"unknown kind", held[2].constData(), held[3].constData(), "error: Неизвестный формат картинки: "},
        {"no field", held[4].constData(), held[5].constData(), "error: "},
    };
    CheckCorpus(rows);
    // LoadPictureFromField is reached only by the row that passes no field and expects an error.
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TcallmethodclassGraphics")), rows));
}

} // namespace
