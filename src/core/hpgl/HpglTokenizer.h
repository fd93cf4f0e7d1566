#pragma once

#include "hpgl/HpglNumber.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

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
    Comment,               // CO: a quoted text, or text up to ';', whatever it holds
    Encoded,               // PE: raw bytes up to ';'
};

// first and second are upper-case letters.
MnemonicClass ClassifyMnemonic(char first, char second);

// One instruction as read: its mnemonic in upper case and its numbers in file order; for LB the
// label text is the tokenizer's LabelText; for PE, text holds its bytes.
struct HpglInstruction {
    char mnemonic[2] = {};
    std::span<const double> params;
    std::string_view text;

    std::string_view Mnemonic() const { return {mnemonic, 2}; }
};

// Turns the bytes of a plot file into instructions. The file arrives in blocks of any size; every
// piece of state (a half-read number or mnemonic, label text, a pending skip, the DT state)
// carries over from block to block, so where the blocks end never changes what is read.
//
// Syntax: letters pair into mnemonics (case does not matter; a lone letter is dropped with the
// byte after it, and bytes between instructions are ignored). Each mnemonic's class says what
// follows it: numbers (maximal runs of digits, '+', '-', '.', anything else separating them), up
// to ';', the next letter or an ESC; label text up to the label terminator, where "LB" right
// after the terminator continues the same label; nothing for DF, where a number rejects the
// file; for DT the new terminator and an optional comma and mode byte; for CO a comment, skipped
// whatever it holds: a text in double quotes (numbers may follow it), or, when the first byte
// after the blanks is no quote, everything up to ';'; for PE the encoded bytes up to ';'. An ESC
// between instructions, or one that ends a list of numbers, is skipped with the four bytes after
// it.
//
// The reader pulls: SetInput gives a block, Next returns each instruction completed in it, and at
// the end of the file Finish returns the instruction still being read. An instruction is
// returned before the byte that ended it is read any further, so what its execution changes
// (DF and IN restore the label terminator) applies to every byte after it.
class HpglTokenizer {
public:
    // Back to the start of a file: nothing half read, label text empty. The terminator stays.
    void Reset();

    // The bytes stay in the caller's hands until Next has returned null for them.
    void SetInput(const char* data, std::size_t size);
    // The next instruction completed in the input, or null when the input is used up or the file
    // was rejected. The instruction stays valid until the next call.
    const HpglInstruction* Next();
    // At the end of the file: the instruction in progress with what has been read of it, or null.
    const HpglInstruction* Finish();

    // A number followed DF: the file is rejected. RejectedAt is the offset of that number in the
    // input given last.
    bool Rejected() const { return m_rejected; }
    std::size_t RejectedAt() const { return m_rejectedAt; }

    // Terminator 0x03, dropped from the text: the default, and what DF and IN restore.
    void ResetTerminator();
    char Terminator() const { return m_terminator; }
    uint8_t TerminatorMode() const { return m_terminatorMode; }
    // The text of the last LB, or of the one being read.
    const std::string& LabelText() const { return m_labelText; }

    // The memory held for numbers and texts; ReleaseNumbers gives back what numbers took.
    std::size_t BufferBytes() const
    {
        return m_params.capacity() * sizeof(double) + m_labelText.capacity() + m_encoded.capacity();
    }
    void ReleaseNumbers();

private:
    enum class State : uint8_t {
        Mnemonic,
        Skip,           // m_skip bytes after an ESC still to skip
        NoParameters,
        Numeric,
        LabelText,
        LabelEnd,       // the terminator was read; an "LB" next continues the same label
        LabelEndL,      // the terminator and an 'L' were read
        TerminatorChar, // DT was read: the next byte says what the terminator becomes
        TerminatorRead, // DT and the terminator: a comma here means a mode byte follows
        TerminatorMode, // DT, the terminator and a comma: the mode byte
        CommentStart,   // CO: blanks before the comment
        CommentQuoted,  // CO": up to the closing quote
        CommentToEnd,   // CO without a quote: up to ';'
        Encoded,        // PE: up to ';'
    };

    void StepMnemonic(unsigned char c);
    // Each returns true when the byte at m_pos completed an instruction (m_ready).
    bool StepNoParameters(unsigned char c);
    bool StepLabelEnd(unsigned char c);
    bool StepLabelEndL(unsigned char c);
    void StepTerminator(unsigned char c);
    void StepCommentStart(unsigned char c);
    void SkipQuotedComment();
    bool ReadUpToSemicolon(std::string* into);
    bool ReadNumeric();
    void ReadLabelText();
    void BeginInstruction(char first, char second);
    void EndNumber();
    void EndLabel();
    void Complete();

    const char* m_pos = nullptr;
    const char* m_begin = nullptr;
    const char* m_end = nullptr;

    State m_state = State::Mnemonic;
    bool m_haveLetter = false;
    char m_letter = 0;
    int m_skip = 0;
    bool m_inNumber = false;
    bool m_rejected = false;
    std::size_t m_rejectedAt = 0;
    char m_terminator = kDefaultLabelTerminator;
    uint8_t m_terminatorMode = kTerminatorDropped;
    std::string m_labelText;
    std::string m_encoded;
    HpglNumber m_number;
    std::vector<double> m_params;
    HpglInstruction m_ready;
};

} // namespace vantrel
