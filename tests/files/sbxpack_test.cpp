// What sbxpack writes, the runtime reads back byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/files/resources.h"
#include "runtime/files/sbx_container.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {
namespace {

using filestest::captured;

// Runs the sbxpack program as a child process in a scratch folder, then reads its containers back
// through the runtime and compares the bytes. sbxpack() starts in folder_, so relative arguments
// name files there, while extract() is given the container's full path and selects it with
// USERESOURCES before resolving a name. SetUp creates the containers that this lookup needs, and
// TearDown destroys them before the base class cleans up. The last test uses neither process nor
// fixture: it passes buildContainer's output to findEntryInMemory directly.
class Sbxpack : public filestest::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        createResourceContainers();
        // The process id goes into entry names, so test processes running at the same time use
        // different ones.
        tag_ = std::to_string(::getpid());
    }
    void TearDown() override {
        destroyResourceContainers();
        FolderTest::TearDown();
    }

    testing::ProcessResult sbxpack(const std::vector<std::string>& arguments) {
        testing::ProcessOptions options;
        options.workingDirectory = folder_;
        return testing::runProcess(SBXPACK, arguments, options);
    }

    // Resolves name through the container and returns the extracted bytes.
    std::string extract(const std::string& container, const std::string& name) {
        USERESOURCES(container.c_str(), "");
        RString path;
        bool found = false;
        std::string out = captured([&] { found = resolve_resource(name.c_str(), path); });
        EXPECT_TRUE(found) << name << "\n" << out;
        // EXPECT_TRUE does not stop the test, so a failed lookup returns a marker instead of
        // reading a path that was never resolved.
        return found ? filestest::readFile(path.c_text()) : std::string("<not found>");
    }

    std::string tag_;
};

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run. Each byte
// is the low 8 bits of one draw, which leaves a compressor next to nothing to gain.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

TEST_F(Sbxpack, CreateAndAppendRoundTripEveryKindOfContent) {
    std::string text;
    // The numbers repeat every 97 rows, so the text compresses well; it comes to 20,690 bytes.
    for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i % 97) + "\n";
    struct File {
        std::string name;
        std::string content;
    } files[] = {
        {"empty" + tag_ + ".bin", ""},
        {"one" + tag_ + ".bin", "x"},
        {"noise" + tag_ + ".bin", randomBytes(70000, 7)},
        {"Text" + tag_ + ".TXT", text},
        {"zeros" + tag_ + ".raw", std::string(100000, '\0')},
    };
    ::mkdir((folder_ + "/in").c_str(), 0755);
    // The first two arguments are the command and the container. The append run below replaces
    // just those and packs the same inputs.
    std::vector<std::string> args = {"create", "pack.sbx"};
    for (const File& f : files) {
        filestest::writeFile(folder_ + "/in/" + f.name, f.content);
        args.push_back("in/" + f.name);
    }
    testing::ProcessResult r = sbxpack(args);
    ASSERT_EQ(r.exitStatus, 0) << r.output;

    std::string host = "ELF-ish program bytes" + randomBytes(1000, 3);
    filestest::writeFile(folder_ + "/prog.gpe", host);
    args[0] = "append";
    args[1] = "prog.gpe";
    r = sbxpack(args);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // Appending must leave the host program's bytes unchanged at the front; what follows them is
    // the container.
    EXPECT_EQ(filestest::readFile(folder_ + "/prog.gpe").substr(0, host.size()), host);

    for (const char* container : {"pack.sbx", "prog.gpe"}) {
        for (const File& f : files) {
            // The files were packed from "in/" but are asked for under another folder, so the
            // match rests on the base name.
            EXPECT_EQ(extract(folder_ + "/" + container, "some/folder/" + f.name), f.content)
                << container << " " << f.name;
        }
    }
    // The text compresses; the listing shows names, sizes and ratios.
    r = sbxpack({"list", "prog.gpe"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("appended"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(std::to_string(text.size())), std::string::npos) << r.output;
    for (const File& f : files) EXPECT_NE(r.output.find(f.name), std::string::npos) << r.output;
}

TEST_F(Sbxpack, FontsWithAFolderAreFoundByTheirBaseName) {
    ::mkdir((folder_ + "/grafica").c_str(), 0755);
    std::string bianco = "FA_bianco" + tag_ + ".png";
    std::string renamed = "FA_verde" + tag_ + ".png";
    filestest::writeFile(folder_ + "/grafica/" + bianco, "white font");
    filestest::writeFile(folder_ + "/grafica/green-source.png", "green font");
    // NAME=FILE stores the file on the right under the name on the left, so green-source.png is
    // found only as the renamed font.
    testing::ProcessResult r = sbxpack(
        {"create", "Wakejingle.sbx", "grafica/" + bianco, renamed + "=grafica/green-source.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(extract(folder_ + "/Wakejingle.sbx", "grafica/" + bianco), "white font");
    EXPECT_EQ(extract(folder_ + "/Wakejingle.sbx", "grafica/" + renamed), "green font");
}

TEST_F(Sbxpack, RefusesWhatTheRuntimeCouldNotFind) {
    filestest::writeFile(folder_ + "/a.png", "a");
    // On a case-sensitive file system these are two files, but lookup ignores case and could reach
    // only one of them.
    filestest::writeFile(folder_ + "/A.PNG", "b");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"create", "x.sbx", "a.png", "A.PNG"}, "two entries named"},
        {{"create", "x.sbx", "../up=a.png"}, "may not hold"},
        {{"create", "x.sbx", "missing.png"}, "not a readable file"},
        {{"append", "nohost", "a.png"}, "not an existing file"},
        {{"list", "a.png"}, "not a container"},
    };
    for (const Case& c : cases) {
        testing::ProcessResult r = sbxpack(c.args);
        EXPECT_NE(r.exitStatus, 0) << c.args[2];
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // The refused create commands share this output name, so one check shows that none of them
    // left a container behind.
    EXPECT_FALSE(filestest::exists(folder_ + "/x.sbx"));
    testing::ProcessResult help = sbxpack({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.output.find("NAME=FILE"), std::string::npos);
}

TEST(SbxFormat, WriterUsesTheLibrarysBestRatioAndTheReaderAgrees) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "the quick brown fox " + std::to_string(i % 13);
    std::vector<sbx::InputFile> files = {{"T.TXT", filestest::bytesOf(text)}};
    std::vector<unsigned char> plain;
    std::vector<unsigned char> appended;
    ASSERT_TRUE(sbx::buildContainer(files, false, 0, plain));
    // The 123 matches the length of the host text put in front below; change both together.
    ASSERT_TRUE(sbx::buildContainer(files, true, 123, appended));
    EXPECT_LT(plain.size(), text.size() / 4);
    std::string host(123, 'U');
    std::vector<unsigned char> hosted =
        filestest::bytesOf(host + std::string(appended.begin(), appended.end()));
    for (const std::vector<unsigned char>& whole : {plain, hosted}) {
        // The entry was stored as "T.TXT", so finding it also shows that case is ignored, with or
        // without host bytes in front.
        sbx::LookupResult r = sbx::findEntryInMemory(whole.data(), whole.size(), "t.txt");
        ASSERT_EQ(r.status, sbx::Status::Found);
        EXPECT_FALSE(r.damaged);
        EXPECT_EQ(std::string(r.content.begin(), r.content.end()), text);
    }
}

}  // namespace
}  // namespace korvane
