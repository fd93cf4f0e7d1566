/*
 * Turns a plot file into pages, whatever its format. The first bytes of the file are read and
 * shown to the probes of a format table; the entry that claims them supplies the reader, which
 * opens the file again by its path. The file's extension plays no part, and HP-GL takes what no
 * probe claims. The readers bring their different results to one form, ImportedPages, with a code
 * and an error text. Nothing is kept between calls.
 */
#include "doc/ImportDoor.h"

#include "base/FileDescriptor.h"
#include "base/Files.h"
#include "formats/Drawing.h"
#include "formats/DxfReader.h"
#include "formats/SvgReader.h"
#include "hpgl/HpglFile.h"
#include "hpgl/StrokeFontRenderer.h"
#include "model/Encoding.h"
#include "model/PageArchive.h"
#include "settings/Settings.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBinaryDxf = "AutoCAD Binary DXF";
constexpr std::string_view kBlanks = " \t\r\n";
// After the page count (u16, or u16 0xFFFF and u32): a new class, schema 1, a name of 8 bytes.
constexpr std::string_view kArchiveClass("\xFF\xFF\x01\x00\x08\x00" "COnePage", 14);
// Where the class record may begin: 2 after a plain u16 count, 2 + 4 = 6 after the marker and its
// u32.
constexpr std::size_t kShortCount = 2;
constexpr std::size_t kLongCount = 6;
constexpr std::string_view kArchiveName = "page archive";
constexpr std::string_view kDxfName = "DXF";
constexpr std::string_view kSvgName = "SVG";

// Returns the next line that is not blank, trimmed, and moves the text on to that line's end, so
// that a second call gives the line after it. From "  0\r\nSECTION\r\n" come "0" and then
// "SECTION".
std::string_view FirstLine(std::string_view& text)
{
    // In a text of blanks alone the search finds nothing; the minimum then removes the whole text
    // instead of running past its end.
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    // The last non-blank position plus one is the length to keep: "0  " keeps 1 of 3. In an empty
    // line npos + 1 wraps to 0, so nothing is kept.
    line.remove_suffix(line.size() - std::min(line.find_last_not_of(kBlanks) + 1, line.size()));
    return line;
}

// The first bytes, enough to tell the format, and whether the path names a regular file. Opened
// without waiting, so that a FIFO is refused instead of blocking the caller; empty bytes when the
// file cannot be read (the reader then says why).
struct Head {
    bool regular = true;
    std::string bytes;
};

Head ReadHead(const std::string& path)
{
    Head head;
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    // No probe claims an empty head, so such a file goes to the HP-GL reader, which reports the
    // failure.
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0)
        return head;
    if (!S_ISREG(info.st_mode)) {
        head.regular = false;
        return head;
    }
    std::array<char, kFormatHeadBytes> bytes{};
    ssize_t n = -1;
    // Only a read interrupted by a signal is repeated. A file shorter than the block simply gives
    // a shorter head.
    do
        n = read(file.Get(), bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n > 0)
        head.bytes.assign(bytes.data(), static_cast<std::size_t>(n));
    return head;
}

ImportedPages ReadHpgl(const std::string& path, const CSettings& settings)
{
    ImportedPages out;
    CHpglFile file(std::make_unique<StrokeFontRenderer>(settings.FontEnPath, settings.FontHzPath));
    file.SetPath(path);
    out.result = file.Load();
    out.ignored = file.Ignored();
    // Pages are built only from a file that loaded. The ignored counts are taken either way.
    if (out.result != kHpglLoaded) {
        out.error = file.LastError();
        if (!out.error.starts_with(path)) // the label fonts' failure names the font file instead
            out.error = path + ": " + out.error;
    }
    else
        file.BuildPages(out.pages, settings.FCPenNumber, settings.HCPenNumber);
    return out;
}

using DrawingReader = DrawingResult (*)(std::string_view bytes, const std::string& name, const CSettings& settings);

// The common path of DXF and SVG: the whole file, up to the cap, is read into memory, and the
// format's reader makes one page of it.
ImportedPages ReadDrawing(const std::string& path, std::string_view format, std::size_t cap, DrawingReader reader,
                          const CSettings& settings)
{
    ImportedPages out;
    std::string bytes;
    if (Result read = ReadWholeFile(path, cap, bytes); !read.ok()) {
        // The kind was checked when the head was read, so a refusal here is the size.
        out.result = read.code == kFileRefused ? int{kHpglBadSize} : int{kImportCannotOpen};
        out.error = std::move(read.message);
        return out;
    }
    // The page's name comes from the last part of the path, with its extension: "jobs/sign.dxf"
    // gives "sign.dxf".
    const std::string name = AnsiToUtf8(std::filesystem::path(path).filename().string());
    DrawingResult drawing = reader(bytes, name, settings);
    if (drawing.status != DrawingResult::Read) {
        // A failure of the stroke fonts keeps its own code, so that it is not reported as a fault
        // in the drawing.
        out.result = drawing.status == DrawingResult::FontsFailed ? int{kHpglFontsFailed} : int{kImportRefused};
        out.error = path + ": " + std::string(format) + ": " + drawing.error;
        return out;
    }
    out.pages.push_back(std::move(drawing.page));
    out.ignored = std::move(drawing.ignored);
    return out;
}

DrawingResult DxfDrawing(std::string_view bytes, const std::string& name, const CSettings& settings)
{
    if (bytes.starts_with(kBinaryDxf))
        return DrawingResult::Refuse("a binary DXF; save the drawing as ASCII DXF");
    StrokeFontRenderer fonts(settings.FontEnPath, settings.FontHzPath);
    return ReadDxf(bytes, name, settings.ImportTools, &fonts);
}

DrawingResult SvgDrawing(std::string_view bytes, const std::string& name, const CSettings& settings)
{
    return ReadSvg(bytes, name, settings.ImportTools);
}

ImportedPages ReadDxfFile(const std::string& path, const CSettings& settings)
{
    return ReadDrawing(path, kDxfName, kMaxDxfFileBytes, DxfDrawing, settings);
}

ImportedPages ReadSvgFile(const std::string& path, const CSettings& settings)
{
    return ReadDrawing(path, kSvgName, kMaxDrawingFileBytes, SvgDrawing, settings);
}

// The settings are not used; the parameter is there to fit the table's read pointer.
ImportedPages ReadArchive(const std::string& path, const CSettings&)
{
    ImportedPages out;
    if (Result read = ReadPageArchiveFile(path, out.pages); !read.ok()) {
        out.result = kImportRefused;
        out.error = std::move(read.message); // begins with the path; the format goes after it
        // "path: reason" becomes "path: page archive: reason"; a message that begins otherwise is
        // left alone.
        if (const std::string named = path + ": "; out.error.starts_with(named))
            out.error.insert(named.size(), std::string(kArchiveName) + ": ");
    }
    return out;
}

std::string_view WithoutBom(std::string_view head)
{
    if (head.starts_with(kUtf8Bom))
        head.remove_prefix(kUtf8Bom.size());
    return head;
}

bool IsArchive(std::string_view head)
{
    // The record's 14 bytes need a head of at least 16 or 20 bytes, within the 64 that are read.
    // The size is tested first because substr throws when its start lies past the end.
    for (const std::size_t at : {kShortCount, kLongCount})
        if (head.size() >= at + kArchiveClass.size() && head.substr(at, kArchiveClass.size()) == kArchiveClass)
            return true;
    return false;
}

bool IsDxf(std::string_view head)
{
    std::string_view rest = WithoutBom(head);
    // A binary DXF is claimed as well, so that DxfDrawing can refuse it with a clear message;
    // otherwise it would fall to HP-GL.
    if (rest.starts_with(kBinaryDxf))
        return true;
    const std::string_view first = FirstLine(rest);
    // A 0 alone is not enough, so the following line is read too, from where the first call
    // stopped.
    return first == "999" || (first == "0" && FirstLine(rest) == "SECTION");
}

bool IsSvg(std::string_view head)
{
    std::string_view rest = WithoutBom(head);
    return FirstLine(rest).starts_with('<');
}

// A new format goes before the page archive, so that the archive, whose binary page count may
// begin with any byte ('<' for 60 pages), is still tried before it.
constexpr PlotFormat kFormats[] = {
    {.name = "HP-GL", .pattern = "*.plt", .probe = nullptr, .read = ReadHpgl},
    {.name = kDxfName, .pattern = "*.dxf", .probe = IsDxf, .read = ReadDxfFile},
    {.name = kSvgName, .pattern = "*.svg", .probe = IsSvg, .read = ReadSvgFile},
    {.name = kArchiveName, .pattern = {}, .probe = IsArchive, .read = ReadArchive, .namesPages = true},
};

} // namespace

std::span<const PlotFormat> PlotFormats()
{
    return kFormats;
}

const PlotFormat& FormatOf(std::string_view head)
{
    // The index runs 3, 2, 1 and stops before entry 0, whose probe is null and must not be called.
    for (size_t i = std::size(kFormats); i-- > 1;)
        if (kFormats[i].probe(head))
            return kFormats[i];
    return kFormats[0];
}

ImportedPages ReadPlotFile(const std::string& path, const CSettings& settings)
{
    const Head head = ReadHead(path);
    // Directories, FIFOs and devices stop here, before a reader opens them, and the format stays
    // null.
    if (!head.regular) {
        ImportedPages out;
        out.result = kImportCannotOpen;
        out.error = path + ": not a plain file";
        return out;
    }
    const PlotFormat& format = FormatOf(head.bytes);
    ImportedPages out = format.read(path, settings);
    // The pointer leads into the constant table, so it stays valid after the return.
    out.format = &format;
    return out;
}

} // namespace vantrel
