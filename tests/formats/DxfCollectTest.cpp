// The groups of LINE, LWPOLYLINE and VERTEX are read by the reader itself, the rest by libdxflib:
// numbers, counts, defaults and the order of entities must come out as libdxflib gives them.
#include "formats/DxfCollect.h"

#include <dxflib/dl_dxf.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <random>

using namespace vantrel::dxf;

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// A DXF from "code|value" lines, each line of the result ending in a line feed.
std::string Groups(const std::string& groups)
{
    std::string dxf;
    for (std::size_t at = 0; at < groups.size();) {
        const std::size_t end = std::min(groups.find('\n', at), groups.size());
        const std::string line = groups.substr(at, end - at);
        dxf += line.substr(0, line.find('|')) + "\n" + line.substr(line.find('|') + 1) + "\n";
        at = end + 1;
    }
    return dxf;
}

Contents Read(const std::string& dxf)
{
    Contents contents;
    std::string error;
    EXPECT_TRUE(Collect(dxf, contents, error)) << error;
    return contents;
}

using Vertices = std::vector<std::array<double, 3>>; // x, y, bulge

Vertices VerticesOf(const Entity& e)
{
    Vertices vertices;
    for (const Vertex& v : std::get<Polyline>(e.shape).vertices)
        vertices.push_back({v.x, v.y, v.bulge});
    return vertices;
}

TEST(DxfValues, RealsReadAsTheLibraryReadsThem)
{
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"12.5", 12.5}, {"  -3.25 ", -3.25}, {"\t+4", 4}, {"+.5", 0.5}, {"-.5", -0.5}, {"5.", 5}, {"007", 7},
        {"7\r", 7}, {"1,5", 1.5}, {"1,000.5", 1}, {"1.5.3", 1.5}, {"9abc", 9}, {"0x10", 0}, {"1e3", 1000},
        {"1E-2", 0.01}, {"+2.5e+2", 250}, {"1e5.5", 1e5}, {"1e", 0}, {"1e+", 0}, {"1ex", 0}, {".e2", 0},
        {"-", 0}, {".", 0}, {"+-1", 0}, {"- 1", 0}, {"inf", 0}, {"nan", 0}, {"1e999", kMax}, {"-1e999", -kMax},
        {"1e-999", 0}, {"-0", -0.0}, {"4e-320", 4e-320}, {"0.1", 0.1}, {"123456789012345", 123456789012345.0},
        {"0.30000000000000004", 0.30000000000000004}, {"12345678901234567890.5", 12345678901234567890.5},
        {std::string("1\0" "5", 3), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::bit_cast<uint64_t>(ReadReal(c.text)), std::bit_cast<uint64_t>(c.value)) << ReadReal(c.text);
        EXPECT_EQ(std::bit_cast<uint64_t>(DL_Dxf().toReal(c.text)), std::bit_cast<uint64_t>(c.value))
            << "libdxflib differs";
    }
    // The library's stream leaves its number unset for a value of nothing but blanks.
    EXPECT_EQ(ReadReal(""), 0);
    EXPECT_EQ(ReadReal(" \t"), 0);
}

// Most values take the short way, one division; it must round as from_chars does.
TEST(DxfValues, ShortDecimalsRoundAsFromChars)
{
    std::mt19937_64 random(19);
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::to_string(random() % 1000000000000000);
        text.insert(random() % (text.size() + 1), ".");
        if (random() % 2)
            text.insert(0, "-");
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(std::bit_cast<uint64_t>(ReadReal(text)), std::bit_cast<uint64_t>(expected)) << text;
    }
}

TEST(DxfValues, IntegersReadAsStrtol)
{
    for (const std::string text : {"70", " 70", "+5", "-5", "+-5", "", "abc", "12abc", "1.9", "99999999999999999999",
                                   "-99999999999999999999", "-9223372036854775808", "\v\f8"}) {
        EXPECT_EQ(ReadInteger(text), std::strtoll(text.c_str(), nullptr, 10)) << text;
    }
}

TEST(DxfCollect, LwPolylineHoldsTheVerticesItsCountAnnounces)
{
    const struct {
        const char* what;
        std::string groups;
        Vertices vertices;
    } cases[] = {
        {"as many as announced", "90|2\n10|1\n20|2\n42|0.5\n10|3\n20|4", {{1, 2, 0.5}, {3, 4, 0}}},
        {"fewer", "90|3\n10|1\n20|2", {{1, 2, 0}}},
        {"more: they overwrite the last", "90|2\n10|1\n20|1\n10|2\n20|2\n42|1\n10|3\n20|3", {{1, 1, 0}, {3, 3, 1}}},
        {"a second count starts afresh", "90|2\n10|1\n20|1\n90|1\n10|5\n20|6", {{5, 6, 0}}},
        {"no count", "10|1\n20|1\n10|2\n20|2", {}},
        {"a bulge or y before the first x", "90|2\n42|1\n20|9\n10|1\n20|2", {{1, 2, 0}}},
        {"a count of 0", "90|0\n10|1\n20|1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Contents contents = Read(Groups("0|LWPOLYLINE\n8|1\n" + c.groups + "\n0|EOF"));
        ASSERT_EQ(contents.model.size(), 1u);
        EXPECT_EQ(VerticesOf(contents.model[0]), c.vertices);
    }
}

TEST(DxfCollect, PolylineFlagsAndVertexFlags)
{
    const std::string vertices =
        "0|VERTEX\n10|1\n20|2\n42|-1\n0|VERTEX\n70|128\n10|8\n20|8\n0|VERTEX\n70|192\n10|3\n20|4\n0|SEQEND\n";
    const struct {
        std::string dxf;
        bool read, closed;
        Vertices vertices;
    } cases[] = {
        // A vertex flagged 128 alone is a face of a polyface mesh; with 64 it is a mesh's point.
        {Groups("0|POLYLINE\n8|1\n66|1\n70|1\n" + vertices + "0|EOF"), true, true, {{1, 2, -1}, {3, 4, 0}}},
        {Groups("0|LWPOLYLINE\n70|129\n90|1\n10|1\n20|2\n0|EOF"), true, true, {{1, 2, 0}}},
        {Groups("0|POLYLINE\n8|1\n70|16\n" + vertices + "0|EOF"), false, false, {}},
        {Groups("0|LWPOLYLINE\n70|64\n90|1\n10|1\n20|2\n0|EOF"), false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dxf);
        const Contents contents = Read(c.dxf);
        ASSERT_EQ(contents.model.size(), c.read ? 1u : 0u);
        if (!c.read)
            continue;
        EXPECT_EQ(VerticesOf(contents.model[0]), c.vertices);
        EXPECT_EQ(std::get<Polyline>(contents.model[0].shape).closed, c.closed);
    }
}

// Entities read here and by libdxflib alternate, in a block and in the model, with the layer,
// extrusion and line of each.
TEST(DxfCollect, EntitiesKeepTheOrderOfTheFile)
{
    const Contents contents = Read(Groups(
        "0|SECTION\n2|BLOCKS\n0|BLOCK\n2|b\n10|0\n20|0\n0|LINE\n10|1\n20|2\n11|3\n21|4\n0|CIRCLE\n10|0\n20|0\n40|1\n"
        "0|ENDBLK\n0|ENDSEC\n0|SECTION\n2|ENTITIES\n0|CIRCLE\n8|A\n10|0\n20|0\n40|1\n0|LINE\n8|B\n8|C\n230|-1\n"
        "0|LWPOLYLINE\n8|D\n90|1\n10|1\n20|1\n0|ARC\n8|E\n10|0\n20|0\n40|1\n0|LINE\n0|ENDSEC\n0|EOF"));
    ASSERT_EQ(contents.blocks.count("B"), 1u);
    const std::vector<Entity>& block = contents.blocks.at("B").entities;
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[0].type, "LINE");
    EXPECT_EQ(VerticesOf(block[0]), (Vertices{{1, 2, 0}, {3, 4, 0}}));
    EXPECT_EQ(block[1].type, "CIRCLE");
    const struct {
        const char* type;
        std::size_t line;
        const char* layer;
        bool mirrored;
    } model[] = {{"CIRCLE", 39, "A", false}, {"LINE", 49, "C", true}, {"LWPOLYLINE", 57, "D", false},
                 {"ARC", 67, "E", false}, {"LINE", 77, "0", false}};
    ASSERT_EQ(contents.model.size(), std::size(model));
    for (std::size_t i = 0; i < std::size(model); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contents.model[i].type, model[i].type);
        EXPECT_EQ(contents.model[i].line, model[i].line);
        EXPECT_EQ(contents.model[i].layer, model[i].layer);
        EXPECT_EQ(contents.model[i].mirrored, model[i].mirrored);
    }
}

// An entity is complete when the next one begins: at the end of a file cut short, the last one is
// left out, whoever reads it, as it is when the last group's code has no line feed.
TEST(DxfCollect, AnEntityCountsOnceTheNextBegins)
{
    const struct {
        std::string dxf;
        std::size_t entities;
    } cases[] = {
        {Groups("0|LINE\n10|1\n20|1\n11|2\n21|2"), 0},
        {Groups("0|LWPOLYLINE\n90|1\n10|1\n20|1"), 0},
        {Groups("0|CIRCLE\n10|1\n20|1\n40|2"), 0},
        {Groups("0|LINE\n10|1\n20|1\n11|2\n21|2") + "0", 0},
        {Groups("0|CIRCLE\n10|1\n20|1\n40|2") + "0", 0},
        {Groups("0|LINE\n10|1\n20|1\n11|2\n21|2") + "0\n", 1},
        {Groups("0|LWPOLYLINE\n90|1\n10|1\n20|1") + "0\nEOF", 1},
        {Groups("0|CIRCLE\n10|1\n20|1\n40|2") + "0\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.dxf).model.size(), c.entities) << c.dxf;
}

} // namespace
