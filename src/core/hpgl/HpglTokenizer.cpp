// The byte-level reading of a plot file: mnemonics, numbers, label text, DT and ESC skips.
#include "hpgl/HpglFile.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kEscSkip = 4; // bytes after an ESC that belong to a device-control sequence
constexpr unsigned char kEnq = 0x05;
// While DT is read the terminator mode holds which byte is due.
constexpr uint8_t kDtTerminatorRead = 0x81;
constexpr uint8_t kDtModeFollows = 0x82;

bool IsLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ToUpper(unsigned char c)
{
    return static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
}

} // namespace

void CHpglFile::ResetTokenizer()
{
    m_state = ReadState::Mnemonic;
    m_haveLetter = false;
    m_skip = 0;
    m_inNumber = false;
    m_rejected = false;
    m_params.clear();
    m_labelText.clear();
}

// Returns how many bytes were used: all of them, unless a number after DF rejected the file.
std::size_t CHpglFile::Feed(const char* data, std::size_t size)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        switch (m_state) {
        case ReadState::Numeric:
            p = ReadNumeric(p, end);
            continue;
        case ReadState::LabelText:
            p = ReadLabelText(p, end);
            continue;
        case ReadState::NoParameters:
            if (!StepNoParameters(c))
                return static_cast<std::size_t>(p - data);
            break;
        case ReadState::Mnemonic:
            StepMnemonic(c);
            break;
        case ReadState::Skip:
            if (--m_skip == 0)
                m_state = ReadState::Mnemonic;
            break;
        case ReadState::LabelEnd:
            StepLabelEnd(c);
            break;
        case ReadState::LabelEndL:
            StepLabelEndL(c);
            break;
        case ReadState::Terminator:
            StepTerminator(c);
            break;
        }
        ++p;
    }
    return size;
}

// The end of the file executes the instruction in progress with what has been read of it.
void CHpglFile::FinishInput()
{
    switch (m_state) {
    case ReadState::NoParameters:
    case ReadState::LabelText:
        EndInstruction();
        break;
    case ReadState::Numeric:
        EndNumber();
        EndInstruction();
        break;
    case ReadState::LabelEnd:
    case ReadState::LabelEndL:
        EndLabel();
        break;
    case ReadState::Terminator:
        if (m_terminatorMode == kDtTerminatorRead || m_terminatorMode == kDtModeFollows)
            m_terminatorMode = kTerminatorDropped;
        break;
    case ReadState::Mnemonic:
    case ReadState::Skip:
        break;
    }
    m_state = ReadState::Mnemonic;
}

void CHpglFile::StepLabelEnd(unsigned char c)
{
    if (c == 'L') {
        m_state = ReadState::LabelEndL;
        return;
    }
    EndLabel();
    StepMnemonic(c);
}

void CHpglFile::StepLabelEndL(unsigned char c)
{
    if (c == 'B') { // "LB" right after the terminator: the same label goes on
        m_state = ReadState::LabelText;
        return;
    }
    EndLabel();
    StepMnemonic('L');
    StepMnemonic(c);
}

void CHpglFile::StepMnemonic(unsigned char c)
{
    if (IsLetter(c)) {
        if (!m_haveLetter) {
            m_letter = ToUpper(c);
            m_haveLetter = true;
            return;
        }
        m_haveLetter = false;
        BeginInstruction(m_letter, ToUpper(c));
        return;
    }
    if (m_haveLetter) { // a lone letter is dropped, and so is the byte after it
        m_haveLetter = false;
        return;
    }
    if (c == kEsc) {
        m_state = ReadState::Skip;
        m_skip = kEscSkip;
    }
}

void CHpglFile::BeginInstruction(char first, char second)
{
    m_mnemonic[0] = first;
    m_mnemonic[1] = second;
    m_params.clear();
    switch (ClassifyMnemonic(first, second)) {
    case MnemonicClass::NoParameters:
        m_state = ReadState::NoParameters;
        break;
    case MnemonicClass::Numeric:
        m_state = ReadState::Numeric;
        break;
    case MnemonicClass::LabelText:
        m_state = ReadState::LabelText;
        break;
    case MnemonicClass::TerminatorDefinition:
        m_state = ReadState::Terminator;
        break;
    }
}

void CHpglFile::EndInstruction()
{
    m_state = ReadState::Mnemonic;
    Execute(std::string_view(m_mnemonic, 2), m_params);
}

bool CHpglFile::StepNoParameters(unsigned char c)
{
    if (IsHpglNumberChar(c)) {
        m_rejected = true;
        return false;
    }
    if (c == ';') {
        EndInstruction();
    } else if (IsLetter(c)) {
        EndInstruction();
        StepMnemonic(c);
    }
    return true;
}

const char* CHpglFile::ReadNumeric(const char* p, const char* end)
{
    while (p < end && m_state == ReadState::Numeric) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsHpglNumberChar(c)) {
            if (!m_inNumber) {
                double value = 0;
                if (const char* after = HpglNumber::ReadShort(p, end, value)) {
                    m_params.push_back(value);
                    p = after;
                    continue;
                }
                m_number.Start();
                m_inNumber = true;
            }
            p = m_number.Feed(p, end);
        } else {
            StepNumeric(c);
            ++p;
        }
    }
    return p;
}

// A byte other than a number character in the numeric parameter state: it ends the number.
void CHpglFile::StepNumeric(unsigned char c)
{
    EndNumber();
    if (c == ';') {
        EndInstruction();
    } else if (IsLetter(c)) {
        EndInstruction();
        StepMnemonic(c);
    } else if (c == kEsc) {
        EndInstruction();
        m_state = ReadState::Skip;
        m_skip = kEscSkip;
    }
}

void CHpglFile::EndNumber()
{
    if (!m_inNumber)
        return;
    m_params.push_back(m_number.Value());
    m_inNumber = false;
}

const char* CHpglFile::ReadLabelText(const char* p, const char* end)
{
    const auto size = static_cast<std::size_t>(end - p);
    const auto* found = static_cast<const char*>(std::memchr(p, m_terminator, size));
    if (!found) {
        m_labelText.append(p, size);
        return end;
    }
    m_labelText.append(p, static_cast<std::size_t>(found - p));
    m_state = ReadState::LabelEnd;
    return found + 1;
}

void CHpglFile::EndLabel()
{
    if (m_terminatorMode == kTerminatorKept)
        m_labelText.push_back(m_terminator);
    EndInstruction();
}

void CHpglFile::StepTerminator(unsigned char c)
{
    if (m_terminatorMode == kDtTerminatorRead && c == ',') {
        m_terminatorMode = kDtModeFollows;
        return;
    }
    if (m_terminatorMode == kDtModeFollows && (c == kTerminatorKept || c == kTerminatorDropped)) {
        m_terminatorMode = c;
        m_state = ReadState::Mnemonic;
        return;
    }
    if (m_terminatorMode == kDtTerminatorRead || m_terminatorMode == kDtModeFollows) {
        m_terminatorMode = kTerminatorDropped;
        m_state = ReadState::Mnemonic;
        StepMnemonic(c);
        return;
    }
    // The first byte after DT.
    m_state = ReadState::Mnemonic;
    if (c == ';') {
        m_terminator = kDefaultLabelTerminator;
        m_terminatorMode = kTerminatorDropped;
    } else if (c != 0 && c != kEnq && c != kEsc) {
        m_terminator = static_cast<char>(c);
        m_terminatorMode = kDtTerminatorRead;
        m_state = ReadState::Terminator;
    }
}

} // namespace vantrel
