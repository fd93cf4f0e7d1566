#pragma once

#include "hpgl/HpglRecord.h"
#include "hpgl/HpglTokenizer.h"
#include "hpgl/LabelRenderer.h"
#include "model/Page.h"

#include <cstddef>
#include <cstdint>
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
};

inline constexpr std::uintmax_t kHpglMinFileSize = 10;
inline constexpr std::uintmax_t kHpglMaxFileSize = 8000000;
inline constexpr std::size_t kHpglBlockSize = 1000;

// Reads one HP-GL plot file into drawing records (Load), then into pages (BuildPages). Every
// coordinate is absolute and in plotter units as written. One object serves one import: the
// caller sets the path, calls Load and, when it returns kHpglLoaded, BuildPages.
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
    void BuildPages(std::vector<COnePage>& pages, int fullCutPen, int halfCutPen) const;

    // Carries out one instruction (two upper-case letters) with its numbers in file order.
    void Execute(std::string_view mnemonic, std::span<const double> params);
    // Position (0, 0), pen up, label defaults, empty record list.
    void ResetState();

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
    int Fail(int result, std::string error);

    void Draw(std::span<const double> params);
    void MoveToLastTwo(std::span<const double> params);
    void SetLabelDefaults();
    void SetSize(std::span<const double> params);
    void SetDirection(std::span<const double> params);
    void SetRelativeDirection(std::span<const double> params);
    void SetOrigin(std::span<const double> params);

    std::unique_ptr<LabelRenderer> m_renderer;
    std::string m_path;
    std::string m_fileName;
    std::string m_error;

    HpglTokenizer m_tokenizer; // also holds the label terminator and the label text
    HpglRecordList m_records;
    Point m_position;
    bool m_penDown = false;
    LabelSettings m_label;
};

} // namespace vantrel
