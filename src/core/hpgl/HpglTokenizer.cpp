/*
 * Cuts plot bytes into instructions with a state machine whose whole state lives in members, so a
 * block may end anywhere. Next looks at the byte at m_pos and runs the routine for the current
 * state. A routine that finishes an instruction fills m_ready through Complete, and Next returns
 * it at once. A routine may also change the state and leave its byte unconsumed, so that the byte
 * is read again in its new role. Finish closes what the last block left open.
 */
#include "hpgl/HpglTokenizer.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kEscSkip = 4; // bytes after an ESC that belong to a device-control sequence
constexpr unsigned char kEnq = 0x05;
constexpr char kQuote = '"';

// Packs two letters into one number that a case label can use: 'D' and 'F' give 0x4446.
constexpr int Code(char first, char second)
{
    return (static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second);
}

bool IsLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ToUpper(unsigned char c)
{
    return static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
}

} // namespace

MnemonicClass ClassifyMnemonic(char first, char second)
{
    switch (Code(first, second)) {
    case Code('D', 'F'):
        return MnemonicClass::NoParameters;
    case Code('L', 'B'):
        return MnemonicClass::LabelText;
    case Code('D', 'T'):
        return MnemonicClass::TerminatorDefinition;
    case Code('C', 'O'):
        return MnemonicClass::Comment;
    case Code('P', 'E'):
        return MnemonicClass::Encoded;
    default:
        return MnemonicClass::Numeric;
    }
}

void HpglTokenizer::Reset()
{
    m_pos = m_begin = m_end = nullptr;
    m_state = State::Mnemonic;
    m_haveLetter = false;
    m_skip = 0;
    m_inNumber = false;
    m_rejected = false;
    m_rejectedAt = 0;
    m_params.clear();
    m_labelText.clear();
    m_encoded.clear();
}

void HpglTokenizer::ReleaseNumbers()
{
    m_params = {};
    m_encoded = {};
    m_ready.params = {};
    m_ready.text = {};
}

void HpglTokenizer::ResetTerminator()
{
    m_terminator = kDefaultLabelTerminator;
    m_terminatorMode = kTerminatorDropped;
}

void HpglTokenizer::SetInput(const char* data, std::size_t size)
{
    m_begin = m_pos = data;
    m_end = data + size;
}

const HpglInstruction* HpglTokenizer::Next()
{
    // SetInput does not clear m_rejected, so after a rejection each call returns null until Reset.
    while (m_pos < m_end && !m_rejected) {
        const auto c = static_cast<unsigned char>(*m_pos);
        switch (m_state) {
        case State::Numeric:
            if (ReadNumeric())
                return &m_ready;
            break;
        case State::LabelText:
            ReadLabelText();
            break;
        case State::Mnemonic:
            ++m_pos;
            StepMnemonic(c);
            break;
        case State::Skip:
            ++m_pos;
            // m_skip outlives the block, so an ESC at the very end of one block still swallows the
            // first four bytes of the next.
            if (--m_skip == 0)
                m_state = State::Mnemonic;
            break;
        case State::NoParameters:
            if (StepNoParameters(c))
                return &m_ready;
            break;
        case State::LabelEnd:
            if (StepLabelEnd(c))
                return &m_ready;
            break;
        case State::LabelEndL:
            if (StepLabelEndL(c))
                return &m_ready;
            break;
        case State::TerminatorChar:
        case State::TerminatorRead:
        case State::TerminatorMode:
            StepTerminator(c);
            break;
        case State::CommentStart:
            StepCommentStart(c);
            break;
        case State::CommentQuoted:
            SkipQuotedComment();
            break;
        case State::CommentToEnd:
            if (ReadUpToSemicolon(nullptr))
                return &m_ready;
            break;
        case State::Encoded:
            if (ReadUpToSemicolon(&m_encoded))
                return &m_ready;
            break;
        }
    }
    return nullptr;
}

// An instruction cut off by the end of the file still counts: PU10,2 without a ';' comes out with
// 10 and 2. A lone letter, a skip or a DT gives null.
const HpglInstruction* HpglTokenizer::Finish()
{
    const State state = m_state;
    m_state = State::Mnemonic;
    switch (state) {
    case State::NoParameters:
    case State::LabelText:
    case State::CommentStart:
    case State::CommentQuoted:
    case State::CommentToEnd:
    case State::Encoded:
        Complete();
        return &m_ready;
    case State::Numeric:
        // The file may stop inside a number, which m_number still holds; it must reach m_params
        // before Complete takes its view of them.
        EndNumber();
        Complete();
        return &m_ready;
    case State::LabelEnd:
    case State::LabelEndL:
        EndLabel();
        Complete();
        return &m_ready;
    case State::TerminatorRead:
    case State::TerminatorMode:
        // The new terminator is already in force here; only the mode was still open.
        m_terminatorMode = kTerminatorDropped;
        return nullptr;
    case State::TerminatorChar:
    case State::Mnemonic:
    case State::Skip:
        return nullptr;
    }
    return nullptr;
}

void HpglTokenizer::StepMnemonic(unsigned char c)
{
    // Next has already consumed the byte. The first letter waits in m_letter, so a P that ends one
    // block and a U that begins the next make PU. In P1U the 1 cancels the P, and U starts a new
    // pair.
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
        // An ESC can be that byte too, and then no skip starts.
        m_haveLetter = false;
        return;
    }
    if (c == kEsc) {
        m_state = State::Skip;
        m_skip = kEscSkip;
    }
}

void HpglTokenizer::BeginInstruction(char first, char second)
{
    m_ready.mnemonic[0] = first;
    m_ready.mnemonic[1] = second;
    // Cleared here and not in Complete, because the instruction returned last still views these
    // buffers while the caller carries it out.
    m_params.clear();
    m_encoded.clear();
    switch (ClassifyMnemonic(first, second)) {
    case MnemonicClass::NoParameters:
        m_state = State::NoParameters;
        break;
    case MnemonicClass::Numeric:
        m_state = State::Numeric;
        break;
    case MnemonicClass::LabelText:
        // Cleared for LB alone, so the text of the last label stays readable through the
        // instructions after it.
        m_labelText.clear();
        m_state = State::LabelText;
        break;
    case MnemonicClass::TerminatorDefinition:
        m_state = State::TerminatorChar;
        break;
    case MnemonicClass::Comment:
        m_state = State::CommentStart;
        break;
    case MnemonicClass::Encoded:
        m_state = State::Encoded;
        break;
    }
}

// The instruction is ready to be carried out; the bytes after it are read as mnemonics.
void HpglTokenizer::Complete()
{
    // The views are taken only now: the buffers may move while they grow, which would leave
    // earlier views dangling.
    m_ready.params = m_params;
    m_ready.text = m_encoded;
    m_state = State::Mnemonic;
}

// A letter ends DF and is then read as the start of the next mnemonic.
bool HpglTokenizer::StepNoParameters(unsigned char c)
{
    // Only a number before the ';' or the next letter rejects the file. "DF 5" is rejected; in
    // "DF;5" the ';' completes DF first, and the 5 is ignored between instructions.
    if (IsHpglNumberChar(c)) {
        m_rejected = true;
        m_rejectedAt = static_cast<std::size_t>(m_pos - m_begin);
        return false;
    }
    if (IsLetter(c)) {
        Complete();
        return true;
    }
    ++m_pos;
    if (c == ';') {
        Complete();
        return true;
    }
    return false; // ESC and every other byte are ignored here
}

// Numbers up to the byte that ends the instruction: ';' (consumed), a letter (read next as a
// mnemonic) or an ESC (consumed, and the four bytes after it skipped).
bool HpglTokenizer::ReadNumeric()
{
    while (m_pos < m_end) {
        const auto c = static_cast<unsigned char>(*m_pos);
        if (IsHpglNumberChar(c)) {
            // A number either comes whole from ReadShort or is collected by m_number. While
            // m_inNumber is set, ReadShort must not be tried, since the bytes at m_pos are then
            // the rest of a number begun earlier, perhaps in the previous block.
            if (!m_inNumber) {
                double value = 0;
                if (const char* after = HpglNumber::ReadShort(m_pos, m_end, value)) {
                    m_params.push_back(value);
                    m_pos = after;
                    continue;
                }
                m_number.Start();
                m_inNumber = true;
            }
            m_pos = m_number.Feed(m_pos, m_end);
            continue;
        }
        // A byte that is no number character ends the open number, if there is one. Separators add
        // nothing themselves, so 1,,2 gives two parameters, not three.
        EndNumber();
        if (IsLetter(c)) {
            Complete();
            return true;
        }
        ++m_pos;
        if (c == ';') {
            Complete();
            return true;
        }
        if (c == kEsc) {
            Complete();
            // This has to follow Complete, which sets the state to Mnemonic; the other way round
            // the four bytes would be read as mnemonics.
            m_state = State::Skip;
            m_skip = kEscSkip;
            return true;
        }
    }
    return false;
}

// Does nothing without an open number: what ReadShort read is in m_params already.
void HpglTokenizer::EndNumber()
{
    if (!m_inNumber)
        return;
    m_params.push_back(m_number.Value());
    m_inNumber = false;
}

void HpglTokenizer::ReadLabelText()
{
    const auto size = static_cast<std::size_t>(m_end - m_pos);
    const auto* found = static_cast<const char*>(std::memchr(m_pos, m_terminator, size));
    // Without a terminator the rest of the block is text, ';' and line ends included, and the
    // state stays so that the next block is appended to it.
    if (!found) {
        m_labelText.append(m_pos, size);
        m_pos = m_end;
        return;
    }
    m_labelText.append(m_pos, static_cast<std::size_t>(found - m_pos));
    m_state = State::LabelEnd;
    m_pos = found + 1;
}

// Called only once the label is known to be over, not when its terminator is read. With
// terminators kept, LBab, ETX, LBcd, ETX therefore gives abcd and a single ETX at the end.
void HpglTokenizer::EndLabel()
{
    if (m_terminatorMode == kTerminatorKept)
        m_labelText.push_back(m_terminator);
}

// After the terminator: "LB" continues the same label; any other byte ends it and is read next.
bool HpglTokenizer::StepLabelEnd(unsigned char c)
{
    if (c == 'L') {
        ++m_pos;
        m_state = State::LabelEndL;
        return false;
    }
    EndLabel();
    Complete();
    return true;
}

// The 'L' may have been the last byte of an earlier block, so m_pos cannot step back to it. It is
// handed on through m_letter instead: a 'T' next makes LT.
bool HpglTokenizer::StepLabelEndL(unsigned char c)
{
    if (c == 'B') {
        ++m_pos;
        m_state = State::LabelText;
        return false;
    }
    EndLabel();
    Complete();
    m_letter = 'L'; // the 'L' read after the terminator starts a mnemonic
    m_haveLetter = true;
    return true;
}

// DT is not returned as an instruction; it acts on the terminator members directly. In "DT#;" the
// '#' becomes the terminator, and the ';' ends DT unconsumed and is then ignored between
// instructions.
void HpglTokenizer::StepTerminator(unsigned char c)
{
    switch (m_state) {
    case State::TerminatorChar:
        ++m_pos;
        // Stays so unless a new terminator is accepted. NUL, ENQ and ESC are consumed and leave
        // the old terminator and mode in force, and this ESC starts no skip.
        m_state = State::Mnemonic;
        if (c == ';') {
            ResetTerminator();
        } else if (c != 0 && c != kEnq && c != kEsc) {
            m_terminator = static_cast<char>(c);
            m_state = State::TerminatorRead;
        }
        return;
    case State::TerminatorRead:
        if (c == ',') {
            ++m_pos;
            m_state = State::TerminatorMode;
            return;
        }
        break;
    case State::TerminatorMode:
        if (c == kTerminatorKept || c == kTerminatorDropped) {
            ++m_pos;
            m_terminatorMode = c;
            m_state = State::Mnemonic;
            return;
        }
        break;
    default:
        return;
    }
    // Any other byte ends DT with the terminator dropped from labels, and is read next.
    m_terminatorMode = kTerminatorDropped;
    m_state = State::Mnemonic;
}

// Blanks after CO are skipped; a quote opens a quoted comment, any other byte an unquoted one,
// which that byte belongs to.
void HpglTokenizer::StepCommentStart(unsigned char c)
{
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++m_pos;
        return;
    }
    if (c == kQuote) {
        ++m_pos;
        m_state = State::CommentQuoted;
        return;
    }
    // The byte is left unread because it may be the ';' itself: "CO;" is an empty comment that
    // ends at once.
    m_state = State::CommentToEnd;
}

// After the closing quote CO reads as an instruction with numbers, which ';' or a letter ends.
void HpglTokenizer::SkipQuotedComment()
{
    const auto* quote = static_cast<const char*>(std::memchr(m_pos, kQuote, static_cast<std::size_t>(m_end - m_pos)));
    // The state is kept, so the search for the closing quote goes on in the next block.
    if (!quote) {
        m_pos = m_end;
        return;
    }
    m_pos = quote + 1;
    m_state = State::Numeric;
}

// Skips, or keeps in into, the bytes up to ';', which completes the instruction.
bool HpglTokenizer::ReadUpToSemicolon(std::string* into)
{
    const auto size = static_cast<std::size_t>(m_end - m_pos);
    const auto* semicolon = static_cast<const char*>(std::memchr(m_pos, ';', size));
    const char* stop = semicolon ? semicolon : m_end;
    // Appending before the check for ';' gathers a text that spans blocks piece by piece; the ';'
    // is left out.
    if (into)
        into->append(m_pos, static_cast<std::size_t>(stop - m_pos));
    if (!semicolon) {
        m_pos = m_end;
        return false;
    }
    m_pos = semicolon + 1;
    Complete();
    return true;
}

} // namespace vantrel
