// fopen_case, resolve_resource and USERESOURCES against real files and containers.
#include "runtime/files/resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/files/sbx_container.h"
#include "tests/files/files_test_support.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {
namespace {

using filestest::Bytes;
using filestest::captured;
using filestest::RawEntry;

// Order matters here: the container records are made once the test's folder is current, and they
// are destroyed before that folder is left and removed. Container files can therefore be named by
// relative paths throughout a test.
class FilesFolder : public filestest::InFolderTest {
  protected:
    void SetUp() override {
        InFolderTest::SetUp();
        createResourceContainers();
    }
    void TearDown() override {
        destroyResourceContainers();
        InFolderTest::TearDown();
    }

    // A name no other test process uses, for entries extracted to /tmp.
    static std::string unique(const std::string& stem, const std::string& extension) {
        return stem + std::to_string(::getpid()) + extension;
    }

    // The folder of an extracted file, and the file's own name.
    static std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
    // A path without a slash comes back whole: rfind gives npos, and adding one wraps to 0.
    static std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // The path an entry of the container bytes is extracted to in the extraction
    // folder: "sbx", letter(P), letter(S), the name as stored.
    static std::string extractedName(const Bytes& container, const std::string& name) {
        sbx::LookupResult r = sbx::findEntryInMemory(container.data(), container.size(), name);
        // EXPECT is needed here, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(r.status, sbx::Status::Found);
        // The letters are the remainders by 26 counted from 'A': position 27 gives 'B' and size 30
        // gives 'E'. Position and size must not be negative, or the result would fall outside the
        // letters.
        return std::string("sbx") + static_cast<char>('A' + r.position % 26) +
               static_cast<char>('A' + r.size % 26) + name;
    }
};

// ---------------------------------------------------------------- fopen_case

using FopenCase = FilesFolder;

TEST_F(FopenCase, ExactNameOpensWithoutMessages) {
    filestest::writeFile("font.png", "x");
    FILE* f = nullptr;
    std::string out = captured([&] { f = fopen_case("font.png", "rb"); });
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(out, "");
}

// Both spellings end up opening the stored file, and the output names the spelling that was found.
// A path with a folder in it prints one line more than a bare name, so the table holds one case of
// each.
TEST_F(FopenCase, LastComponentIsFoundWhateverItsCase) {
    ::mkdir("data", 0755);
    filestest::writeFile("data/font.png", "in data");
    filestest::writeFile("Readme.TXT", "top");
    struct Case {
        const char* path;
        const char* expectedOutput;
        const char* content;
    } cases[] = {
        {"data/Font.PNG",
         "fopen(\"data/Font.PNG\", \"rb\") failed. Mode is rb\n"
         "internal error: relative pathname and non-matching case sensitivity\n"
         "can open(\"data/font.png\", \"rb\");\n",
         "in data"},
        {"README.txt",
         "fopen(\"README.txt\", \"rb\") failed. Mode is rb\n"
         "can open(\"Readme.TXT\", \"rb\");\n",
         "top"},
    };
    for (const Case& c : cases) {
        FILE* f = nullptr;
        std::string out = captured([&] { f = fopen_case(c.path, "rb"); });
        EXPECT_EQ(out, c.expectedOutput) << c.path;
        ASSERT_NE(f, nullptr) << c.path;
        char buffer[32] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buffer, n), c.content) << c.path;
    }
}

// The three cases are a folder whose own case is wrong, a readable folder without the file, and a
// bare name missing from the current directory. All of them end with the "bailing out" line and a
// null result.
TEST_F(FopenCase, FailuresExplainThemselves) {
    ::mkdir("data", 0755);
    filestest::writeFile("data/font.png", "x");
    struct Case {
        const char* path;
        const char* expectedOutput;
    } cases[] = {
        // Only the last component is matched without regard to case.
        {"DATA/font.png",
         "fopen(\"DATA/font.png\", \"rb\") failed. Mode is rb\n"
         "internal error: relative pathname and non-matching case sensitivity\n"
         "cannot read directory DATA - watch case sensitivity for directory names!\n"
         "fopen_case - bailing out\n"},
        {"data/other.png",
         "fopen(\"data/other.png\", \"rb\") failed. Mode is rb\n"
         "internal error: relative pathname and non-matching case sensitivity\n"
         "fopen_case - bailing out\n"},
        {"missing.bin",
         "fopen(\"missing.bin\", \"rb\") failed. Mode is rb\n"
         "fopen_case - bailing out\n"},
    };
    for (const Case& c : cases) {
        // A pointer that is neither null nor a real stream shows that the null comes from the
        // call. It is compared but never used.
        FILE* f = reinterpret_cast<FILE*>(1);
        std::string out = captured([&] { f = fopen_case(c.path, "rb"); });
        EXPECT_EQ(f, nullptr) << c.path;
        EXPECT_EQ(out, c.expectedOutput) << c.path;
    }
}

// The loaders' open takes only a regular file, and never waits: a pipe with no
// writer, a folder and a device are not files to load.
TEST_F(FopenCase, ReadingOpensOnlyARegularFileWithoutWaiting) {
    ASSERT_EQ(::mkfifo("pipe.wav", 0644), 0);
    ASSERT_EQ(::mkdir("folder.wav", 0755), 0);
    ::alarm(20);  // a wait for the pipe's writer would end the test here
    // The pipe tests the waiting, while the folder and the device test the check of the file's
    // type. Reading, updating and appending must all refuse them.
    for (const char* name : {"pipe.wav", "folder.wav", "/dev/null"}) {
        for (const char* mode : {"rb", "r+b", "ab"}) {
            FILE* f = nullptr;
            captured([&] { f = fopen_case(name, mode); });
            EXPECT_EQ(f, nullptr) << name << " " << mode;
            if (f != nullptr) std::fclose(f);
        }
        // The variant that returns a descriptor reports refusal by a negative number.
        captured([&] { EXPECT_LT(open_regular_case(name), 0) << name; });
        EXPECT_FALSE(isRegularFile(name)) << name;
    }
    RString path;
    // The resource lookup tries plain files too, so it must pass over the pipe in the same way;
    // this still runs under the alarm.
    captured([&] { EXPECT_FALSE(resolve_resource("pipe.wav", path)); });
    ::alarm(0);
    filestest::writeFile("plain.wav", "x");
    EXPECT_TRUE(isRegularFile("plain.wav"));
}

// A write must not search for another spelling: with "NEW.TXT" present, opening "new.txt" makes a
// second file and leaves the first untouched. That no message is printed shows that the search did
// not run.
TEST_F(FopenCase, WritingCreatesExactlyTheNameGiven) {
    filestest::writeFile("NEW.TXT", "old");
    FILE* f = nullptr;
    std::string out = captured([&] { f = fopen_case("new.txt", "wb"); });
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(out, "");
    EXPECT_EQ(filestest::readFile("new.txt"), "new");
    EXPECT_EQ(filestest::readFile("NEW.TXT"), "old");
}

// ---------------------------------------------------------- resolve_resource

using ResolveResource = FilesFolder;

// A container file made by our own writer.
void packContainer(const std::string& path, const std::vector<sbx::InputFile>& files,
                   bool appended = false, const std::string& host = std::string()) {
    Bytes out;
    std::string why;
    // The host's length goes to the writer and the same host bytes are put in front below; the two
    // must agree. A failure here returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(sbx::buildContainer(files, appended, host.size(), out, &why)) << why;
    filestest::writeFile(path, host + std::string(out.begin(), out.end()));
}

sbx::InputFile input(const std::string& name, const std::string& content) {
    return sbx::InputFile{name, filestest::bytesOf(content)};
}

// An empty name also clears the path. The starting values are the opposite of the expected ones,
// so a call that sets nothing would fail.
TEST_F(ResolveResource, EmptyNameIsNotFoundSilently) {
    RString path = "untouched";
    bool found = true;
    std::string out = captured([&] { found = resolve_resource("", path); });
    EXPECT_FALSE(found);
    EXPECT_STREQ(path.c_text(), "");
    EXPECT_EQ(out, "");
}

// The same name exists both in the folder and in the container. The path comes back as the name
// asked for, and the container is not consulted.
TEST_F(ResolveResource, PlainFileWinsOverTheContainer) {
    std::string name = unique("both", ".png");
    packContainer("res.sbx", {input(name, "from container")});
    filestest::writeFile(name, "plain");
    USERESOURCES("res.sbx", "");
    RString path;
    bool found = false;
    std::string out = captured([&] { found = resolve_resource(name.c_str(), path); });
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(path.c_text()), name);
    EXPECT_EQ(out, "");
    // No temporary file on record means that nothing was extracted.
    EXPECT_EQ(runtimeState().resources[0]->lastTemporaryFile, "");
}

TEST_F(ResolveResource, EntryIsExtractedUnderItsLettersAndDeletedByTheNextLookup) {
    // P = 27 and S = 30 by hand: 27 bytes of padding, then U and a 26-byte stream.
    std::string content(22, 'q');
    // Six bytes replace six, so the length stays 22.
    content.replace(0, 6, "\x89PNG\r\n");
    Bytes file(27, 0xEE);
    filestest::put32(file, static_cast<int32_t>(content.size()));
    Bytes stream = filestest::literalStream(content);
    // One length byte, 22 literals and the three end bytes make 26; with the four bytes of the
    // uncompressed size in front, the entry takes 30.
    ASSERT_EQ(stream.size(), 26u);
    file.insert(file.end(), stream.begin(), stream.end());
    int32_t d = static_cast<int32_t>(file.size());
    // The directory follows the data at once, so D is 27 + 30 = 57.
    filestest::putDirectoryAndTrailer(file, {{"FONT.PNG", 27, 30}}, d);
    filestest::writeFile("res.sbx", file);
    USERESOURCES("res.sbx", "");

    RString path;
    bool found = false;
    // The folder part is dropped and case is ignored for the comparison, but the extracted file
    // keeps the stored spelling "FONT.PNG".
    captured([&] { found = resolve_resource("grafica/font.png", path); });
    ASSERT_TRUE(found);
    // The process's own folder under /tmp, no one else's to read or write.
    const std::string extracted = path.c_text();
    EXPECT_EQ(extracted.substr(0, 13), "/tmp/korvane-");
    // 27 % 26 = 1 gives 'B' and 30 % 26 = 4 gives 'E'.
    EXPECT_EQ(nameOf(extracted), "sbxBEFONT.PNG");
    struct stat st;
    ASSERT_EQ(::stat(folderOf(extracted).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(filestest::readFile(extracted), content);
    FILE* f = fopen_case(path, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    RString other;
    // This lookup finds nothing, yet it still deletes the file extracted by the one before. A
    // caller must therefore open or copy an extracted file before it resolves another name.
    captured([&] { resolve_resource("nothing.here", other); });
    EXPECT_FALSE(filestest::exists(extracted));
}

TEST_F(ResolveResource, OnlyTheLastComponentIsComparedWithoutCase) {
    std::string stored = unique("PLAYER", ".PNG");
    // Both kinds of slash separate components, so only the part after the last of them is
    // compared.
    std::string asked = "gfx\\sub/" + unique("Player", ".png");
    std::string content = "player sprite data";
    packContainer("res.sbx", {input("other.png", "no"), input(stored, content)});
    USERESOURCES("res.sbx", "");
    RString path;
    std::string out = captured([&] { EXPECT_TRUE(resolve_resource(asked.c_str(), path)); });
    std::string temporary = path.c_text();
    EXPECT_EQ(nameOf(temporary).substr(0, 3), "sbx");
    // Five characters come before the stored name: "sbx" and the two letters.
    EXPECT_EQ(nameOf(temporary).substr(5), stored);  // the name as stored
    EXPECT_EQ(filestest::readFile(temporary), content);
    // The plain-file search came first and said so.
    EXPECT_EQ(out.find("fopen(\"" + asked + "\", \"rb\") failed. Mode is rb\n"), 0u) << out;
    // Choosing a container deletes the last extracted file, even when it is the same container
    // again.
    USERESOURCES("res.sbx", "");
    EXPECT_FALSE(filestest::exists(temporary));
}

TEST_F(ResolveResource, AppendedContainerCountsFromTheEnd) {
    std::string name = unique("tail", ".wav");
    std::string content(5000, '\0');
    // The values run through 0 to 250 and repeat only after 251 bytes, so data read from a
    // slightly wrong position would not compare equal.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    // The text in front moves every container byte away from its place counted from the start of
    // the file. Positions taken from the start would land in this text or in the wrong data.
    std::string host = "#!/bin/sh\necho a program\n" + std::string(300, 'h');
    packContainer("prog.gpe", {input("first.txt", "1"), input(name, content)}, true, host);
    EXPECT_EQ(filestest::readFile("prog.gpe").substr(0, host.size()), host);
    USERESOURCES("prog.gpe", "");
    RString path;
    captured([&] { EXPECT_TRUE(resolve_resource(name.c_str(), path)); });
    EXPECT_EQ(filestest::readFile(path.c_text()), content);
}

// The first entry is stored in capitals and the second is spelled exactly as asked. The first
// still wins, so an exact spelling gets no preference over directory order.
TEST_F(ResolveResource, FirstMatchInDirectoryOrderWins) {
    std::string name = unique("dup", ".txt");
    Bytes file;
    Bytes a = filestest::literalStream("first");
    Bytes b = filestest::literalStream("second");
    filestest::put32(file, 5);
    file.insert(file.end(), a.begin(), a.end());
    // The first entry takes 4 + 9 = 13 bytes, so the second begins at 13; with its 4 + 10 bytes
    // the directory begins at 27.
    int32_t pb = static_cast<int32_t>(file.size());
    filestest::put32(file, 6);
    file.insert(file.end(), b.begin(), b.end());
    int32_t d = static_cast<int32_t>(file.size());
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    filestest::putDirectoryAndTrailer(file,
                                      {{upper, 0, static_cast<int32_t>(a.size() + 4)},
                                       {name, pb, static_cast<int32_t>(b.size() + 4)}},
                                      d);
    filestest::writeFile("res.sbx", file);
    USERESOURCES("res.sbx", "");
    RString path;
    captured([&] { EXPECT_TRUE(resolve_resource(name.c_str(), path)); });
    EXPECT_EQ(filestest::readFile(path.c_text()), "first");
}

// The rows run in order and share the container's state, so they cannot be moved about freely. A
// row with nullptr repeats a lookup after the failure before it: a container that got disabled
// then says "can't open(0)", while one that is still enabled says "can't open(3)" again.
TEST_F(ResolveResource, ContainerFailuresAndTheirMessages) {
    // Three bytes are less than the seven of a trailer, so even the right magic cannot be read as
    // one.
    filestest::writeFile("short.sbx", "sbX");
    Bytes wrong;
    // An empty directory with a trailer that is complete except for the case of its magic.
    filestest::putDirectoryAndTrailer(wrong, {}, 0, "SBX");
    filestest::writeFile("wrong.sbx", wrong);
    packContainer("res.sbx", {input("present.png", "p")});

    struct Step {
        const char* container;  // nullptr: no USERESOURCES before this lookup
        const char* name;
        const char* lastLine;  // the line after fopen_case's own
        // A miss that disables the container, or meets a disabled one, returns the name asked for;
        // a miss that leaves it enabled returns an empty path.
        const char* path;
        uint8_t enabledAfter;
    } steps[] = {
        {"missing.sbx", "a.png", "can't open(1): a.png\n", "a.png", 0},
        {nullptr, "b.png", "can't open(0): b.png\n", "b.png", 0},
        {"", "c.png", "can't open(2): c.png\n", "c.png", 0},
        {nullptr, "d.png", "can't open(0): d.png\n", "d.png", 0},
        {"short.sbx", "e.png", "can't open(3): e.png\n", "", 1},
        {nullptr, "f.png", "can't open(3): f.png\n", "", 1},
        {"res.sbx", "g.png", "can't open(3): g.png\n", "", 1},
        {"wrong.sbx", "h.png", "fopen_case - bailing out\n", "h.png", 0},
        {nullptr, "i.png", "can't open(0): i.png\n", "i.png", 0},
    };
    for (const Step& s : steps) {
        if (s.container != nullptr) USERESOURCES(s.container, "");
        RString path = "junk";
        bool found = true;
        std::string out = captured([&] { found = resolve_resource(s.name, path); });
        EXPECT_FALSE(found) << s.name;
        EXPECT_STREQ(path.c_text(), s.path) << s.name;
        // Needed before the substr below: with shorter output the subtraction would wrap and
        // substr would throw.
        ASSERT_GE(out.size(), std::string(s.lastLine).size()) << s.name;
        EXPECT_EQ(out.substr(out.size() - std::string(s.lastLine).size()), s.lastLine)
            << s.name << ":\n"
            << out;
        EXPECT_EQ(runtimeState().resources[0]->enabled, s.enabledAfter) << s.name;
    }
}

// Neither file exists; the test looks only at the names kept in the two records.
TEST_F(ResolveResource, SecondArgumentOnlyFillsTheSecondRecord) {
    USERESOURCES("first.sbx", "second.sbx");
    EXPECT_EQ(runtimeState().resources[0]->fileName, "first.sbx");
    EXPECT_EQ(runtimeState().resources[1]->fileName, "second.sbx");
}

// Each case spoils one number of an otherwise good entry: its position, its size or the
// uncompressed size in front of the stream. All of them must end as an ordinary miss with "can't
// open(3)".
TEST_F(ResolveResource, DamagedContainersAreNotFoundWithoutHugeAllocations) {
    std::string name = unique("dmg", ".bin");
    Bytes stream = filestest::literalStream("data");
    struct Case {
        const char* what;
        int32_t position;
        int32_t size;
        uint32_t u;
    } cases[] = {
        {"data past the end", 0, 1 << 30, 4},
        {"negative position", -5, 12, 4},
        {"size below four", 0, 3, 4},
        {"uncompressed size beyond the ceiling", 0, 0, 0x7fffffffu},
        {"uncompressed size all ones", 0, 0, 0xffffffffu},
    };
    for (const Case& c : cases) {
        Bytes file;
        filestest::put32(file, static_cast<int32_t>(c.u));
        file.insert(file.end(), stream.begin(), stream.end());
        // A size of 0 in the table stands for the true one, here 4 + 8 = 12 bytes, so that the
        // last two cases differ from a good entry in the uncompressed size alone.
        int32_t size = c.size != 0 ? c.size : static_cast<int32_t>(file.size());
        int32_t d = static_cast<int32_t>(file.size());
        filestest::putDirectoryAndTrailer(file, {{name, c.position, size}}, d);
        filestest::writeFile("bad.sbx", file);
        USERESOURCES("bad.sbx", "");
        RString path;
        std::string out =
            captured([&] { EXPECT_FALSE(resolve_resource(name.c_str(), path)) << c.what; });
        EXPECT_NE(out.find("can't open(3): " + name + "\n"), std::string::npos) << c.what;
    }
    // A directory position outside the file.
    Bytes file;
    // The whole file is eight bytes (end mark, magic and D), so 1000 lies far beyond it.
    filestest::putDirectoryAndTrailer(file, {}, 1000);
    filestest::writeFile("bad.sbx", file);
    USERESOURCES("bad.sbx", "");
    RString path;
    captured([&] { EXPECT_FALSE(resolve_resource(name.c_str(), path)); });
}

TEST_F(ResolveResource, UnsafeEntryNamesAreNotInTheContainer) {
    std::string tail = std::to_string(::getpid());
    // One name holds the control byte 1, the other a tab. Each is asked for exactly as stored, so
    // the miss comes from the character and not from the spelling.
    for (std::string name : {"ctl\x01" + tail, "tab\t" + tail}) {
        Bytes file;
        filestest::put32(file, 4);
        Bytes s = filestest::literalStream("evil");
        file.insert(file.end(), s.begin(), s.end());
        int32_t d = static_cast<int32_t>(file.size());
        // The data begins at 0 and the directory follows it, so d is both the entry's size and the
        // directory's position.
        filestest::putDirectoryAndTrailer(file, {{name, 0, d}}, d);
        filestest::writeFile("evil.sbx", file);
        USERESOURCES("evil.sbx", "");
        RString path;
        std::string out = captured([&] { EXPECT_FALSE(resolve_resource(name.c_str(), path)); });
        EXPECT_NE(out.find("can't open(3): "), std::string::npos) << out;
    }
}

// Without separators a name cannot leave the extraction folder, so two dots
// inside one are ordinary; only the names "." and ".." themselves are refused.
TEST_F(ResolveResource, TwoDotsInsideANameAreAnOrdinaryName) {
    std::string name = unique("intro..", ".wav");
    Bytes file;
    filestest::put32(file, 6);
    Bytes stream = filestest::literalStream("jingle");
    file.insert(file.end(), stream.begin(), stream.end());
    int32_t d = static_cast<int32_t>(file.size());
    // The three entries share the same data. The refused names stand first, so the search has to
    // go on past them to reach the ordinary one.
    filestest::putDirectoryAndTrailer(file, {{".", 0, d}, {"..", 0, d}, {name, 0, d}}, d);
    filestest::writeFile("res.sbx", file);
    USERESOURCES("res.sbx", "");
    RString path;
    // A failed ASSERT inside the lambda leaves only the lambda; the lines after it would still
    // run.
    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    EXPECT_EQ(filestest::readFile(path.c_text()), "jingle");
    for (const char* refused : {".", ".."}) {
        EXPECT_EQ(sbx::findEntryInMemory(file.data(), file.size(), refused).status,
                  sbx::Status::NotFound)
            << refused;
    }
}

TEST_F(ResolveResource, DamagedStreamGivesTheBytesDecodedBeforeTheError) {
    std::string name = unique("cut", ".txt");
    std::string content;
    for (int i = 0; i < 400; ++i) content += "line " + std::to_string(i) + " of a repeated text\n";
    Bytes block = sbx::encodeEntryData(filestest::bytesOf(content));
    // The four bytes of uncompressed size at the front survive the cut, so the entry still
    // announces the full length while its stream ends early.
    block.resize(block.size() / 2);  // the stream breaks off in the middle
    Bytes file = block;
    // The entry's size is that of the shortened block, so the directory agrees with the file and
    // only the stream is damaged.
    int32_t d = static_cast<int32_t>(file.size());
    filestest::putDirectoryAndTrailer(file, {{name, 0, d}}, d);
    filestest::writeFile("cut.sbx", file);
    USERESOURCES("cut.sbx", "");
    RString path;
    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    std::string got = filestest::readFile(path.c_text());
    // The three checks together ask for a true prefix: some bytes, fewer than all of them, and
    // each one right. A damaged stream thus counts as found, unlike a damaged directory entry.
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), content.size());
    EXPECT_EQ(content.substr(0, got.size()), got);
}

// The extraction folder is the process's own; even a link planted inside it is
// replaced, never followed.
TEST_F(ResolveResource, PlantedLinkIsReplacedNotFollowed) {
    std::string name = unique("LINKED", ".DAT");
    packContainer("res.sbx", {input(name, "fresh content")});
    USERESOURCES("res.sbx", "");
    RString path;
    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    const std::string temporary = path.c_text();
    // The expected name is worked out from the container's own directory, since the writer chose
    // position and size.
    EXPECT_EQ(nameOf(temporary),
              extractedName(filestest::bytesOf(filestest::readFile("res.sbx")), name));
    std::string victim = folder_ + "/victim";
    filestest::writeFile(victim, "precious");
    ::unlink(temporary.c_str());
    // The first lookup showed where the file goes. Position, size and name do not change, so the
    // second lookup uses the same path and meets the link there.
    ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);

    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    EXPECT_EQ(std::string(path.c_text()), temporary);
    // Writing through the link would have changed this file.
    EXPECT_EQ(filestest::readFile(victim), "precious");
    struct stat st;
    // lstat looks at the path itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(::lstat(temporary.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(filestest::readFile(temporary), "fresh content");
}

TEST_F(ResolveResource, UnwritableTemporaryFileIsNotFound) {
    std::string name = unique("BLOCKED", ".DAT");
    packContainer("res.sbx", {input(name, "x")});
    USERESOURCES("res.sbx", "");
    RString path;
    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    const std::string temporary = path.c_text();
    ::unlink(temporary.c_str());
    // A folder cannot be unlinked or opened for writing, so the extraction fails although the
    // entry is found and sound. It is removed again after the lookup so that it does not stay
    // behind in the extraction folder.
    ASSERT_EQ(::mkdir(temporary.c_str(), 0755), 0);  // a folder stands in the way
    bool found = true;
    std::string out = captured([&] { found = resolve_resource(name.c_str(), path); });
    ::rmdir(temporary.c_str());
    EXPECT_FALSE(found);
    // When the write fails, the path is the name asked for, not the temporary one and not an empty
    // one.
    EXPECT_EQ(std::string(path.c_text()), name);
    EXPECT_NE(out.find("can't write to file: " + temporary + "\n"), std::string::npos) << out;
}

// Start-up selects the program folder as the container until the application
// names its own. A folder opens for reading but holds no trailer: a miss says
// "can't open(3)" and the container stays enabled, so the next miss says it too.
TEST_F(ResolveResource, ProgramFolderAsContainerMissesAtItsTrailer) {
    ::mkdir("program", 0755);
    USERESOURCES("program", "program");
    for (const char* name : {"smalfont.bmp", "other.bmp"}) {
        RString path = "junk";
        bool found = true;
        std::string out = captured([&] { found = resolve_resource(name, path); });
        EXPECT_FALSE(found) << name;
        EXPECT_STREQ(path.c_text(), "") << name;
        // The output is compared whole: the two lines of the plain-file search, then the
        // container's single line and nothing else.
        EXPECT_EQ(out, "fopen(\"" + std::string(name) + "\", \"rb\") failed. Mode is rb\n" +
                           "fopen_case - bailing out\n" + "can't open(3): " + name + "\n");
        EXPECT_EQ(runtimeState().resources[0]->enabled, 1) << name;
    }
}

TEST_F(ResolveResource, ShutDownDeletesTheLastTemporaryFile) {
    std::string name = unique("last", ".bin");
    packContainer("res.sbx", {input(name, "bye")});
    USERESOURCES("res.sbx", "");
    RString path;
    captured([&] { ASSERT_TRUE(resolve_resource(name.c_str(), path)); });
    ASSERT_TRUE(filestest::exists(path.c_text()));
    // Shut-down deletes the extracted file, then the folder that held it, and leaves both records
    // null. The fixture's TearDown calls it once more after the test, so it has to accept null
    // records.
    destroyResourceContainers();
    EXPECT_EQ(runtimeState().resources[0], nullptr);
    EXPECT_EQ(runtimeState().resources[1], nullptr);
    EXPECT_FALSE(filestest::exists(path.c_text()));
    EXPECT_FALSE(filestest::exists(folderOf(path.c_text())));
    destroyResourceContainers();  // a second shut-down finds nothing to release
}

}  // namespace
}  // namespace korvane
