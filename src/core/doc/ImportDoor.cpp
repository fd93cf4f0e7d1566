/*
 * Recognises a plot file's format from its first bytes, not its file name, and hands the path to
 * the matching reader. ReadPlotFile reads the head, FormatOf classifies it, and one of three
 * functions opens the path again and fills an ImportedPages with pages, or with a result code and
 * a message. Whatever matches no other format is treated as HP-GL, including an empty head from a
 * file that could not be read, so that reader reports the failure.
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

// The archive test needs the first 20 bytes at most (6 + 14). The text tests look past leading
// blanks, but only within this head.
constexpr std::size_t kHeadBytes = 64;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBinaryDxf = "AutoCAD Binary DXF";
constexpr std::string_view kBlanks = " \t\r\n";
// After the page count (u16, or u16 0xFFFF and u32): a new class, schema 1, a name of 8 bytes.
constexpr std::string_view kArchiveClass("\xFF\xFF\x01\x00\x08\x00" "COnePage", 14);
constexpr std::size_t kShortCount = 2;
constexpr std::size_t kLongCount = 6;

// Returns the next line that is not blank, trimmed, and moves `text` to its end, so a second call
// gives the line after it. From "  0\r\nSECTION\r\n" the first call returns "0" and the next
// "SECTION". When only blanks are left, the result is empty.
std::string_view FirstLine(std::string_view& text)
{
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    // For "0 " the last non-blank is at 0, so one character is kept and one removed. In an empty
    // line npos + 1 wraps to 0 and nothing is removed.
    line.remove_suffix(line.size() - std::min(line.find_last_not_of(kBlanks) + 1, line.size()));
    return line;
}

// The first bytes, enough to tell the format, and whether the path names a regular file. Opened
// without waiting, so that a FIFO is refused instead of blocking the caller; empty bytes when the
// file cannot be read (the reader then says why).
struct Head {
    // Stays true when the file cannot be opened, so that ReadPlotFile goes on to a reader instead
    // of calling it "not a plain file".
    bool regular = true;
    std::string bytes;
};

Head ReadHead(const std::string& path)
{
    Head head;
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0)
        return head;
    if (!S_ISREG(info.st_mode)) {
        head.regular = false;
        return head;
    }
    // A short file fills only part of this; just the bytes read are copied, so FormatOf never sees
    // the zero padding.
    std::array<char, kHeadBytes> bytes{};
    ssize_t n = -1;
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
    // Pages are built only after a complete load; on failure `pages` stays empty, while `ignored`
    // is filled in either way.
    if (out.result != kHpglLoaded) {
        out.error = file.LastError();
        if (!out.error.starts_with(path)) // the label fonts' failure names the font file instead
            out.error = path + ": " + out.error;
    }
    else
        file.BuildPages(out.pages, settings.FCPenNumber, settings.HCPenNumber);
    return out;
}

// Loads the whole drawing into memory and converts it to a single page. Only the DXF reader is
// given the label fonts. On success `result` is left as ImportedPages initialises it.
ImportedPages ReadDrawing(const std::string& path, FileFormat format, const CSettings& settings)
{
    ImportedPages out;
    out.format = format;
    std::string bytes;
    if (Result read = ReadWholeFile(path, kMaxDrawingFileBytes, bytes); !read.ok()) {
        // The kind was checked when the head was read, so a refusal here is the size.
        out.result = read.code == kFileRefused ? int{kHpglBadSize} : int{kImportCannotOpen};
        out.error = std::move(read.message);
        return out;
    }
    // FormatOf classes binary DXF as DXF on purpose, so that the operator gets this advice rather
    // than an HP-GL error.
    if (format == FileFormat::Dxf && std::string_view(bytes).substr(0, kBinaryDxf.size()) == kBinaryDxf) {
        out.result = kImportRefused;
        out.error = path + ": a binary DXF; save the drawing as ASCII DXF";
        return out;
    }
    const std::string name = AnsiToUtf8(std::filesystem::path(path).filename().string());
    StrokeFontRenderer fonts(settings.FontEnPath, settings.FontHzPath);
    DrawingResult drawing = format == FileFormat::Dxf ? ReadDxf(bytes, name, settings.ImportTools, &fonts)
                                                      : ReadSvg(bytes, name, settings.ImportTools);
    if (drawing.status != DrawingResult::Read) {
        // Failed fonts keep their own code, the same one for drawings as for HP-GL; every other
        // status counts as a refusal of the file.
        out.result = drawing.status == DrawingResult::FontsFailed ? int{kHpglFontsFailed} : int{kImportRefused};
        out.error = path + ": " + FormatName(format) + ": " + drawing.error;
        return out;
    }
    out.pages.push_back(std::move(drawing.page));
    return out;
}

ImportedPages ReadArchive(const std::string& path)
{
    ImportedPages out;
    out.format = FileFormat::Archive;
    if (Result read = ReadPageArchiveFile(path, out.pages); !read.ok()) {
        out.result = kImportRefused;
        out.error = std::move(read.message); // begins with the path; the format goes after it
        // "a.dat: too short" becomes "a.dat: page archive: too short"; a message that does not
        // begin with the path is left unchanged.
        if (const std::string named = path + ": "; out.error.starts_with(named))
            out.error.insert(named.size(), "page archive: ");
    }
    return out;
}

} // namespace

const char* FormatName(FileFormat format)
{
    switch (format) {
    case FileFormat::Dxf: return "DXF";
    case FileFormat::Svg: return "SVG";
    case FileFormat::Archive: return "page archive";
    // Leaves the switch to share the final return with values outside the enum.
    case FileFormat::Hpgl: break;
    }
    return "HP-GL";
}

// The archive test comes first because its offsets count from the very first byte, before a byte
// order mark is dropped or blanks are skipped.
FileFormat FormatOf(std::string_view head)
{
    // With three pages the count is 03 00 and the class starts at offset 2; with the long count,
    // FF FF and four more bytes put it at 6.
    for (const std::size_t at : {kShortCount, kLongCount})
        if (head.size() >= at + kArchiveClass.size() && head.substr(at, kArchiveClass.size()) == kArchiveClass)
            return FileFormat::Archive;
    if (head.starts_with(kUtf8Bom))
        head.remove_prefix(kUtf8Bom.size());
    if (head.starts_with(kBinaryDxf))
        return FileFormat::Dxf;
    std::string_view rest = head;
    const std::string_view first = FirstLine(rest);
    if (first.starts_with('<'))
        return FileFormat::Svg;
    // 999 is the DXF group code for a comment, which may open a file. A lone "0" proves too
    // little, so the next line must be "SECTION"; it is read only in that case.
    if (first == "999" || (first == "0" && FirstLine(rest) == "SECTION"))
        return FileFormat::Dxf;
    return FileFormat::Hpgl;
}

// The check for a regular file here also serves ReadDrawing, which takes a later refusal to be
// about size.
ImportedPages ReadPlotFile(const std::string& path, const CSettings& settings)
{
    const Head head = ReadHead(path);
    if (!head.regular) {
        ImportedPages out;
        out.result = kImportCannotOpen;
        out.error = path + ": not a plain file";
        return out;
    }
    const FileFormat format = FormatOf(head.bytes);
    switch (format) {
    case FileFormat::Dxf:
    case FileFormat::Svg:
        return ReadDrawing(path, format, settings);
    case FileFormat::Archive:
        return ReadArchive(path);
    case FileFormat::Hpgl:
        break;
    }
    return ReadHpgl(path, settings);
}

} // namespace vantrel
