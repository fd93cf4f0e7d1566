// Builds the parameter description document at build time: reads the bilingual HTML source and
// prints it to a PDF file. Usage: vantrel-paradoc SOURCE.html OUTPUT.pdf
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {

constexpr int kResolution = 300;
constexpr const char* kTitle = "Vantrel";

// Asks the font database, which needs the QGuiApplication to exist already.
bool HasChineseFont()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

} // namespace

int main(int argc, char* argv[])
{
    // Made before argc is tested, as Qt takes the options it knows out of argc and argv.
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel-paradoc SOURCE.html OUTPUT.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vantrel-paradoc: cannot read %s\n", argv[1]);
        return 1;
    }
    // Only a warning: the document is still printed and the exit code does not change.
    if (!HasChineseFont())
        std::fprintf(stderr, "vantrel-paradoc: warning: no Chinese font installed, the Chinese text will not show\n");

    QTextDocument document;
    document.setHtml(QString::fromUtf8(source.readAll()));
    {
        // The block ends the writer's life before the size is checked below, so that the PDF is
        // finished and closed by then.
        QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
        writer.setTitle(QString::fromUtf8(kTitle));
        writer.setCreator(QString::fromUtf8(kTitle));
        writer.setResolution(kResolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        document.print(&writer);
    }
    // QFile gives size 0 for a file that does not exist too, so this covers both a missing and an
    // empty output.
    if (QFile(QString::fromLocal8Bit(argv[2])).size() == 0) {
        std::fprintf(stderr, "vantrel-paradoc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
