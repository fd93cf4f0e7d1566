/*
 * Reads and writes the machine's parameter block over TCP against a simulated machine that keeps
 * it in a file. The file is given marker bytes before the machine starts, so that a test can
 * follow them through the read into the PC's copy, through an edit and back to disk. A reply of
 * the wrong length must change neither the copy nor its loaded flag.
 */
#include "TcpSim.h"

#include "ParamFile.h"
#include "TestFiles.h"
#include "link/MachineStatus.h"

#include <fstream>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A machine whose parameter file has bytes in the places the PC must keep or must not send.
sim::MachineConfig MachineWithFile(const TempDir& dir)
{
    auto bytes = EncodeMachinePara(sim::DefaultMachinePara());
    const uint8_t unused[4] = {0xAB, 0xCD, 0xEF, 0x01};
    std::copy(std::begin(unused), std::end(unused), bytes.begin() + 16);
    std::fill(bytes.begin() + 56, bytes.end(), 0x44);
    dir.Write("params.bin", std::string(bytes.begin(), bytes.end()));
    sim::MachineConfig config = FastMachine();
    config.paramsFile = dir.Path() / "params.bin";
    return config;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A base class rather than a member, because bases are built in the order listed: the directory
// must exist when MachineWithFile(dir) prepares the argument of the next base.
struct ParamsDir {
    TempDir dir;
};

class ParaTest : protected ParamsDir, public TcpLinkTest {
protected:
    ParaTest() : TcpLinkTest(MachineWithFile(dir)) {}
};

} // namespace

TEST_F(ParaTest, ReadFillsTheCopyAndMarksItLoaded)
{
    ASSERT_EQ(ReadMachinePara(link, state), kLinkOk);
    EXPECT_TRUE(state.ParaLoaded);
    const MachinePara copy = state.MachineParaCopy.Get();
    EXPECT_EQ(copy, sim.machine->Params());
    EXPECT_EQ(copy.xPulsesPerMm, 40.0);
    EXPECT_EQ(copy.tableLengthX, 2500);
}

TEST_F(ParaTest, ShortReplyLeavesCopyAndFlagAlone)
{
    // Cuts one byte off the replies, so the read must fail on length.
    SetFaults([](sim::Faults& f) { f.garbleEvery = 1, f.garbleDelta = -1; });
    EXPECT_EQ(ReadMachinePara(link, state), kLinkFailed);
    EXPECT_FALSE(state.ParaLoaded);
    EXPECT_EQ(state.MachineParaCopy.Get(), MachinePara{});
}

TEST_F(ParaTest, WriteKeepsTheUnusedBytesAndZeroesTheTail)
{
    ASSERT_EQ(ReadMachinePara(link, state), kLinkOk);
    MachinePara edited = state.MachineParaCopy.Get();
    edited.fullKnifeOffsetX = -15;
    edited.squareness = 101;
    ASSERT_EQ(WriteMachinePara(link, edited), kLinkOk);

    const auto stored = FileBytes(dir.Path() / "params.bin");
    const auto expected = EncodeMachinePara(edited);
    // Encoding the edited struct gives the whole expected file, which works because the struct
    // itself carries the four unused bytes from the read to the write.
    EXPECT_EQ(stored, std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 16, stored.begin() + 20),
              (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0x01}));
    // The file held 0x44 here before the write, so zeros prove that the PC sent its own tail.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 56, stored.end()), std::vector<uint8_t>(4, 0));
}
