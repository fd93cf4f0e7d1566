/*
 * Checks how files of several formats get into a document. FormatOf names a format from the first
 * bytes, and ImportPltFile takes plot files, DXF and SVG alike, adds their pages to the list and
 * returns a result code. After a refusal the list must be as before and LastImportError must give
 * the file and the reason. The fixture provides default settings, stroke fonts and an empty
 * document.
 */
#include "DrawingTestSupport.h"
#include "TestFiles.h"

#include "doc/ImportDoor.h"
#include "doc/VantrelDoc.h"
#include "hpgl/HpglFile.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

TEST(ImportDoor, FormatIsToldByContent)
{
    // Some literals are split after a hex escape because the next character is itself a hex digit,
    // which the escape would otherwise swallow. Heads with zero bytes are given their length, or
    // the string would end at the first zero.
    const struct {
        std::string head;
        std::string_view format;
    } cases[] = {
        {"IN;PU0,0;PD100,0;", "HP-GL"},
        {"\x1B.(;IN;", "HP-GL"},
        {"  0\r\nSECTION\r\n  2\r\nHEADER\r\n", "DXF"},
        {"999\ncomment\n0\nSECTION\n", "DXF"},
        {"\xEF\xBB\xBF" "0\nSECTION\n", "DXF"},
        {"0\nPG;", "HP-GL"},
        {"AutoCAD Binary DXF\r\n\x1A", "DXF"},
        {"<?xml version=\"1.0\"?><svg", "SVG"},
        {"\n  <svg xmlns=", "SVG"},
        {"\xEF\xBB\xBF<svg", "SVG"},
        {std::string("\x01\x00\xFF\xFF\x01\x00\x08\x00" "COnePage", 16), "page archive"},
        {std::string("\xFF\xFF\x00\x00\x01\x00\xFF\xFF\x01\x00\x08\x00" "COnePage", 20), "page archive"},
        {std::string("\x3C\x00\xFF\xFF\x01\x00\x08\x00" "COnePage", 16), "page archive"}, // 60 pages: '<'
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatOf(c.head).name, c.format) << c.head;
}

class DocImport : public ::testing::Test {
protected:
    DocImport()
    {
        SetDefaults(settings, display);
        settings.MakePathsIn(dir.Path().string());
        settings.WriteFontFiles();
    }
    TempDir dir;
    CSettings settings;
    CSetDisp display;
    CVantrelDoc doc{settings};
};

TEST_F(DocImport, DrawingsJoinThePageListBesidePlotFiles)
{
    ASSERT_EQ(doc.ImportPltFile(dir.Write("a.plt", "IN;SP1;PU0,0;PD400,0;")), kImportLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.ImportPltFile(dir.Write("shapes.dxf", Fixture("shapes.dxf"))), kImportLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.ImportPltFile(dir.Write("shapes.svg", Fixture("shapes.svg"))), kImportLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.Pages().size(), 3u);
    EXPECT_EQ(doc.Pages()[1].m_strName, "shapes.dxf");
    EXPECT_EQ(doc.Pages()[2].m_strName, "shapes.svg");
    EXPECT_EQ(doc.Pages()[2].m_nMinX, 0) << "prepared like every page: moved to the left";
    EXPECT_EQ(doc.Pages()[2].m_nMinY, 0);
}

TEST_F(DocImport, LongDrawingsSplitByThePageLength)
{
    settings.PLTFilePageLen = 200; // mm: the DXF fixture is 600 mm wide
    // Three lengths of 200 mm just cover 600 mm, as a piece may reach the length itself.
    ASSERT_EQ(doc.ImportPltFile(dir.Write("shapes.dxf", Fixture("shapes.dxf"))), kImportLoaded) << doc.LastImportError();
    ASSERT_EQ(doc.Pages().size(), 3u);
    for (size_t i = 0; i < doc.Pages().size(); ++i) {
        EXPECT_EQ(doc.Pages()[i].m_strName, "shapes.dxf");
        EXPECT_EQ(doc.Pages()[i].m_nPageNo, static_cast<int>(i + 1));
    }
}

TEST_F(DocImport, RefusedDrawingsLeaveTheListAndSayWhy)
{
    ASSERT_EQ(doc.ImportPltFile(dir.Write("a.plt", "IN;SP1;PU0,0;PD400,0;")), kImportLoaded);
    const struct {
        const char* name;
        std::string bytes;
        int result;
        const char* error;
    } cases[] = {
        {"bad.svg", "<svg", kImportRefused, "bad.svg: SVG: not XML"},
        {"bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nX\n0\nEOF\n", kImportRefused, "bad.dxf: DXF: INSERT at line 5"},
        {"bin.dxf", "AutoCAD Binary DXF\r\n\x1A", kImportRefused, "bin.dxf: DXF: a binary DXF"},
        {"big.svg", "<svg>" + std::string(8000000, ' ') + "</svg>", kHpglBadSize, "big.svg: 8000011 bytes"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        EXPECT_EQ(doc.ImportPltFile(path), c.result) << c.name;
        // The message carries the path in front of the file name, so the expected text is searched
        // for within it.
        EXPECT_NE(doc.LastImportError().find(c.error), std::string::npos) << doc.LastImportError();
        EXPECT_EQ(doc.Pages().size(), 1u);
    }
}

// A FIFO is refused without waiting for a writer, whatever its name promises.
TEST_F(DocImport, FifosAreRefusedWithoutBlocking)
{
    for (const char* name : {"pipe.plt", "pipe.svg"}) {
        const std::string path = (dir.Path() / name).string();
        // Mode 0600 lets the owner read, so the refusal comes from the kind of file and not from
        // its permissions.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        EXPECT_EQ(doc.ImportPltFile(path), kImportCannotOpen) << name;
        EXPECT_EQ(doc.LastImportError(), path + ": not a plain file");
    }
    EXPECT_TRUE(doc.Pages().empty());
}

TEST_F(DocImport, DxfTextWithoutFontsFailsAsOurs)
{
    // The fixture wrote the fonts under dir; pointing the paths at a folder without them makes the
    // TEXT entity fail. The cause is not the drawing, so the result is kHpglFontsFailed and not
    // kImportRefused.
    settings.MakePathsIn((dir.Path() / "nowhere").string());
    const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n15\n10\n0\n20\n0\n40\n5\n1\nA\n0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(doc.ImportPltFile(dir.Write("t.dxf", dxf)), kHpglFontsFailed);
    EXPECT_NE(doc.LastImportError().find("TEXT at line 5: cannot read the stroke fonts"), std::string::npos)
        << doc.LastImportError();
}

} // namespace
