#pragma once

#include "model/Page.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

// Writes page archives the way the Windows program's framework stored its objects, so that tests
// can hand the reader archives both sound and damaged. The primitives are public so that a test
// can put any byte where it likes.
class ArchiveWriter {
public:
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v);
    void Raw(std::string_view bytes);
    void Count(uint32_t n);
    void String(std::string_view bytes);

    // The tag of one object: a class seen for the first time is introduced with its schema and
    // name, later ones are referred to by number. The class and the object each take a number.
    void ObjectTag(const std::string& className, uint16_t schema = 1);

    // Tag and record of one page or curve; the page name is written byte for byte.
    void Page(const COnePage& page);
    void Curve(const CCurve& curve);
    void PageList(const std::vector<COnePage>& pages);

    const std::vector<uint8_t>& Data() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    uint32_t m_nextNumber = 1;
    std::map<std::string, uint32_t> m_classNumbers;
};

std::vector<uint8_t> WritePageArchive(const std::vector<COnePage>& pages);

} // namespace vantrel::test
