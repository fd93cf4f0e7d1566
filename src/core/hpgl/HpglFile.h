#pragma once

#include "hpgl/HpglNumber.h"
#include "hpgl/HpglRecord.h"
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

inline constexpr char kDefaultLabelTerminator = 0x03; // ETX
// Terminator modes: 0 keeps the terminator at the end of the label text, 1 drops it.
inline constexpr uint8_t kTerminatorKept = 0;
inline constexpr uint8_t kTerminatorDropped = 1;

// How the bytes after a two-letter mnemonic are read.
enum class MnemonicClass : uint8_t {
    NoParameters,          // DF: only a terminator or the next mnemonic may follow
    Numeric,               // every mnemonic not named here, known or unknown
    LabelText,             // LB: raw text up to the label terminator
    TerminatorDefinition,  // DT: one terminator byte, optionally a comma and a mode byte
};

// Reads one HP-GL plot file into drawing records (Load), then into pages (BuildPages). Every
// coordinate is absolute and in plotter units as written. One object serves one import: the
// caller sets the path, calls Load and, when it returns kHpglLoaded, BuildPages.
//
// The file is streamed in blocks of kHpglBlockSize bytes through a byte-at-a-time state machine;
// every piece of its state (a half-read number or mnemonic, label text, a pending skip, the DT
// state) carries over from block to block, so where the blocks end never changes the result.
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

    // first and second are upper-case letters. Classifying LB empties the label text.
    MnemonicClass ClassifyMnemonic(char first, char second);
    // Carries out one instruction (two upper-case letters) with its numbers in file order.
    void Execute(std::string_view mnemonic, std::span<const double> params);
    // Position (0, 0), pen up, label defaults, empty record list.
    void ResetState();

    // The base name of the path, in UTF-8; every page built carries it.
    const std::string& FileName() const { return m_fileName; }
    const HpglRecordList& Records() const { return m_records; }
    Point Position() const { return m_position; }
    bool PenDown() const { return m_penDown; }
    const std::string& LabelText() const { return m_labelText; }
    const LabelSettings& Label() const { return m_label; }
    char LabelTerminator() const { return m_terminator; }
    uint8_t TerminatorMode() const { return m_terminatorMode; }

private:
    enum class ReadState : uint8_t {
        Mnemonic,
        Skip,           // m_skip bytes after an ESC still to skip
        NoParameters,
        Numeric,
        LabelText,
        LabelEnd,       // the terminator was read; an "LB" next continues the same label
        LabelEndL,      // the terminator and an 'L' were read
        Terminator,     // DT; m_terminatorMode tells which byte is due
    };

    int ReadBlocks(int fd, std::uintmax_t size);
    int Fail(int result, std::string error);

    void ResetTokenizer();
    std::size_t Feed(const char* data, std::size_t size);
    void FinishInput();
    void StepMnemonic(unsigned char c);
    void StepLabelEnd(unsigned char c);
    void StepLabelEndL(unsigned char c);
    bool StepNoParameters(unsigned char c);
    void StepNumeric(unsigned char c);
    void StepTerminator(unsigned char c);
    const char* ReadNumeric(const char* p, const char* end);
    const char* ReadLabelText(const char* p, const char* end);
    void BeginInstruction(char first, char second);
    void EndInstruction();
    void EndNumber();
    void EndLabel();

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

    HpglRecordList m_records;
    Point m_position;
    bool m_penDown = false;
    char m_terminator = kDefaultLabelTerminator;
    uint8_t m_terminatorMode = kTerminatorDropped; // also the DT parse state while DT is read
    std::string m_labelText;
    LabelSettings m_label;

    ReadState m_state = ReadState::Mnemonic;
    bool m_haveLetter = false;
    char m_letter = 0;
    char m_mnemonic[2] = {};
    int m_skip = 0;
    bool m_inNumber = false;
    bool m_rejected = false;
    HpglNumber m_number;
    std::vector<double> m_params;
};

} // namespace vantrel
