#pragma once

#include "hpgl/HpglRecord.h"
#include "hpgl/HpglTokenizer.h"
#include "hpgl/HpglTransform.h"
#include "hpgl/LabelRenderer.h"
#include "model/Page.h"

#include <cstddef>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// Results of CHpglFile::Load.
enum HpglLoadResult : int {
    kHpglLoaded = 0,
    kHpglCannotOpen = 1,      // cannot be opened, is not a plain file, or a read failed
    kHpglBadSize = -2,        // shorter than kHpglMinFileSize or longer than kHpglMaxFileSize
    kHpglNumberAfterDF = -3,  // a number character between DF and its end
    kHpglFontsFailed = -4,    // the label renderer could not read its fonts
    // -5 is the import door's kImportRefused, in the same space of results.
    kHpglDrawingTooLarge = -6, // the drawing would take more memory than an import may
};

inline constexpr std::uintmax_t kHpglMinFileSize = 10;
inline constexpr std::uintmax_t kHpglMaxFileSize = 8000000;
inline constexpr std::size_t kHpglBlockSize = 64 * 1024;

// The memory a whole import may take at once, pages included: this many bytes per byte of the
// file, and a fixed allowance. A file whose drawing would take more (labels, circles and arcs
// draw far more than their bytes) is refused with kHpglDrawingTooLarge before it takes it. The
// reader counts its records and what its pages will hold; kImportOtherBytes stays for the
// rest: the fonts, the file's block, the steps that prepare the pages.
inline constexpr std::uintmax_t kImportBytesPerFileByte = 16;
inline constexpr std::uintmax_t kImportFixedBytes = 32 * 1024 * 1024;
inline constexpr std::uintmax_t kImportOtherBytes = 4 * 1024 * 1024;
// What the pages add to the records, with room for their preparation: a point again, for a
// curve joined from several runs or grown by a join; a curve its own size, and as much again
// while the joins index it and the split moves it.
inline constexpr std::size_t kPageBytesPerPoint = sizeof(Point);
inline constexpr std::size_t kPageBytesPerCurve = 224;

// Instructions the reader did not carry out, by mnemonic, and how often each came.
using IgnoredCounts = std::map<std::string, int64_t>;

// Reads one HP-GL plot file into drawing records (Load), then into pages (BuildPages). One object
// serves one import: the caller sets the path, calls Load and, when it returns kHpglLoaded,
// BuildPages.
//
// What is carried out (numbers are plotter units unless SC made them user units, see
// HpglTransform.h):
//   PU PD PA PR    pen up, pen down, absolute and relative plotting: the coordinates of PU, PD
//                  are taken in the mode PA or PR set last. Relative steps are added up without
//                  rounding and the pen is rounded to whole units where it stands; every point
//                  is kept within +-1e9, as absolute ones are.
//   IP SC RO       scaling points, user units, quarter turns of the drawing. IW is not kept.
//   CI             a circle round the pen, from the angle 0; AA, AR an arc round an absolute or
//                  relative centre from the pen, which ends at the arc's end and draws only when
//                  down. Chord angle 5 degrees unless given, kept within 0.5 to 180.
//   EA ER RA RR    rectangles from the pen to a corner; EW WG a wedge (a circle when it sweeps a
//                  whole turn). Fills are drawn as their outlines. The pen does not move.
//   PE             encoded polylines (flags ':' pen, '<' pen up, '>' fraction bits, '=' absolute,
//                  '7' seven-bit mode).
//   SP PG FR       tool choice and page breaks; LB DT DF IN LO SI DI DR CP labels and their
//                  settings. After a label the pen stands where the next character would start.
//   CO             a comment, skipped.
// Every other instruction, and one whose numbers make it impossible (SC with an empty rectangle,
// RO by no multiple of 90 degrees), is counted in Ignored.
//
// The file is streamed in blocks of kHpglBlockSize bytes through the tokenizer (HpglTokenizer.h),
// which hands over one instruction at a time; where the blocks end never changes the result.
class CHpglFile {
public:
    // Without a renderer, labels are read but draw nothing.
    explicit CHpglFile(std::unique_ptr<LabelRenderer> renderer = nullptr);

    void SetPath(std::string path) { m_path = std::move(path); }
    const std::string& Path() const { return m_path; }

    // Returns an HpglLoadResult. After a failure LastError says what failed and where; records
    // made before a rejection stay in the list, but no pages are to be built from them.
    int Load();
    const std::string& LastError() const { return m_error; }

    // Appends the pages of the record list to pages: full-cut curves (kind 4) for pen number
    // fullCutPen, else half-cut curves (kind 2) for halfCutPen, pen curves for every other number.
    // The record list is emptied on the way, so that the pages take the records' memory.
    void BuildPages(std::vector<COnePage>& pages, int fullCutPen, int halfCutPen);

    // Carries out one instruction (two upper-case letters) with its numbers in file order; text
    // holds the bytes of PE.
    void Execute(std::string_view mnemonic, std::span<const double> params, std::string_view text = {});
    // Position (0, 0), pen up, label defaults, absolute plotting, no scaling or rotation, empty
    // record list, nothing ignored.
    void ResetState();
    IgnoredCounts Ignored() const;

    // The base name of the path, in UTF-8; every page built carries it.
    const std::string& FileName() const { return m_fileName; }
    const HpglRecordList& Records() const { return m_records; }
    Point Position() const { return m_position; }
    bool PenDown() const { return m_penDown; }
    const std::string& LabelText() const { return m_tokenizer.LabelText(); }
    const LabelSettings& Label() const { return m_label; }
    char LabelTerminator() const { return m_tokenizer.Terminator(); }
    uint8_t TerminatorMode() const { return m_tokenizer.TerminatorMode(); }

private:
    int ReadBlocks(int fd, std::uintmax_t size);
    int StopReading();
    bool FontsRead();
    int Fail(int result, std::string error);
    static std::size_t DrawingBudget(std::uintmax_t fileSize);
    std::size_t DrawingBytes() const;
    std::string TooLargeError() const;

    // HpglPlot.cpp: moving and drawing.
    void Draw(std::span<const double> params);
    void Move(std::span<const double> params);
    Point Reach(double a, double b, bool relative);
    void SetPosition(Point p);
    // pointsAfter: how many points the run will get, when known, so that it is allocated once.
    void BeginRun(Point from, std::size_t pointsAfter = 0);
    void AddRunPoint(ExactPoint p);
    void EncodedPolyline(std::string_view bytes);
    // HpglShapes.cpp. Each returns false, drawing nothing, when numbers are missing.
    bool Circle(std::span<const double> params);
    bool Arc(std::span<const double> params, bool relativeCentre);
    bool Rectangle(std::span<const double> params, bool relativeCorner);
    bool Wedge(std::span<const double> params);

    void DrawLabel();
    void MoveByCharacters(std::span<const double> params);
    LabelSettings LabelOnPage() const;
    void CountIgnored(std::string_view mnemonic);
    void SetLabelDefaults();
    void SetSize(std::span<const double> params);
    void SetDirection(std::span<const double> params);
    void SetRelativeDirection(std::span<const double> params);
    void SetOrigin(std::span<const double> params);

    std::unique_ptr<LabelRenderer> m_renderer;
    enum class Fonts : uint8_t { NotRead, Read, Failed };
    Fonts m_fonts = Fonts::NotRead; // in this load
    std::string m_path;
    std::string m_fileName;
    std::string m_error;

    HpglTokenizer m_tokenizer; // also holds the label terminator and the label text
    HpglRecordList m_records;
    std::size_t m_drawingBudget = SIZE_MAX;
    Point m_position;
    ExactPoint m_exact;      // the pen before rounding: relative steps keep their fractions here
    Point m_carriageReturn;  // where the pen was last moved to: CP without numbers returns there
    bool m_penDown = false;
    bool m_relative = false; // PR: coordinates are steps from the pen
    HpglTransform m_transform;
    LabelSettings m_label;
    std::array<int64_t, 26 * 26> m_ignored{};
};

} // namespace vantrel
