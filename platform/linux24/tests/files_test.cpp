// Files and folders through the kernel under qemu-arm: what a program sees after each call.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

namespace {

// Every test gets a fresh folder under /tmp, works on names inside it through path, write_file and
// read_file, and has the folder removed afterwards. The tests make a call and then look at its
// effect through other calls, such as reading the file back or asking for its stat, so that a
// wrongly translated flag, number or structure shows up. Many run a table of cases and print the
// failing one. Setup and cleanup rely on mkdtemp and system, so a fault in those fails tests of
// other calls too.
class Linux24Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, as mkdtemp replaces the Xs in place.
        char pattern[] = "/tmp/linux24-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << strerror(errno);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails at its own checks.
    void write_file(const char* name, const std::string& text) {
        FILE* f = fopen(path(name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string read_file(const char* name) {
        FILE* f = fopen(path(name).c_str(), "r");
        // A missing file gets a text of its own, so the tables can expect it with the same
        // comparison as real contents.
        if (!f) return "<none>";
        std::string text;
        // c is an int so that EOF stays distinct from a byte of value 255.
        for (int c; (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
        fclose(f);
        return text;
    }
    std::string dir_;
};

// newlib's O_CREAT, O_TRUNC and O_APPEND are not the kernel's: each must do its own job.
TEST_F(Linux24Files, OpenFlagsDoWhatTheySay) {
    // Writing "new" shows where the descriptor stood. At the start of "oldfile" it overwrites
    // three letters and gives "newfile"; at the end it gives "oldfilenew"; after truncation only
    // "new" is left.
    struct {
        int flags;
        bool existing;
        const char* after;  // the file after writing "new"
        int error;
    } const cases[] = {
        {O_WRONLY | O_CREAT, false, "new", 0},
        {O_WRONLY | O_CREAT | O_TRUNC, true, "new", 0},
        {O_WRONLY | O_APPEND, true, "oldfilenew", 0},
        {O_WRONLY, true, "newfile", 0},
        {O_WRONLY | O_CREAT | O_EXCL, true, "oldfile", EEXIST},
        {O_WRONLY, false, "<none>", ENOENT},
    };
    for (const auto& c : cases) {
        // Clears away the previous case's file. The result is ignored because there may be none.
        unlink(path("f").c_str());
        if (c.existing) write_file("f", "oldfile");
        int fd = open(path("f").c_str(), c.flags, 0644);
        if (c.error) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error) << std::hex << c.flags;
        } else {
            ASSERT_GE(fd, 0) << std::hex << c.flags << ": " << strerror(errno);
            EXPECT_EQ(write(fd, "new", 3), 3);
            close(fd);
        }
        // Checked for the failing cases too: a refused open must neither create the file nor
        // change it.
        EXPECT_EQ(read_file("f"), c.after) << std::hex << c.flags;
    }
}

TEST_F(Linux24Files, CloseOnExecIsSetByOpen) {
    write_file("f", "x");
    int plain = open(path("f").c_str(), O_RDONLY);
    int cloexec = open(path("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    ASSERT_GE(cloexec, 0);
    // The plain descriptor is the control: without it, an open that set the flag every time would
    // pass.
    EXPECT_EQ(fcntl(plain, F_GETFD), 0);
    EXPECT_EQ(fcntl(cloexec, F_GETFD), FD_CLOEXEC);
    close(plain);
    close(cloexec);
}

TEST_F(Linux24Files, StatSeesSizeTypeAndTime) {
    // A size other than 0 or 1 makes a field read from the wrong place easy to notice.
    write_file("f", std::string(5000, 'a'));
    ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f", path("l").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5000);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The right side works out to 0644, which is what fopen's 0666 leaves under a umask of 022;
    // another umask would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~0022u & 0777u);
    // Only a lower bound, since the test cannot know the exact time; a field left at zero fails
    // it.
    EXPECT_GT(st.st_mtim.tv_sec, 1600000000);
    EXPECT_NE(st.st_ino, 0u);
    ASSERT_EQ(stat(path("d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // lstat must describe the link itself, while stat below follows it to f and its 5000 bytes.
    ASSERT_EQ(lstat(path("l").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path("l").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5000);
    int fd = open(path("f").c_str(), O_RDONLY);
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 5000);
    // Ten back from the end of 5000 bytes is 4990; the negative offset must reach the kernel with
    // its sign.
    EXPECT_EQ(lseek(fd, -10, SEEK_END), 4990);
    close(fd);
}

// Kernel errors above 34 have other numbers in newlib.
TEST_F(Linux24Files, ErrorsArriveAsTheLibrarysErrno) {
    write_file("f", "x");
    ASSERT_EQ(mkdir(path("full").c_str(), 0755), 0);
    write_file("full/inside", "x");
    // 300 characters is over the 255 that Linux file systems commonly allow for one name.
    const std::string too_long = path(std::string(300, 'n').c_str());
    // Built before the table because the lambdas hold references to these strings and run only in
    // the loop below.
    const std::string full = path("full"), missing = path("missing"), f = path("f"),
                      f_x = path("f/x");
    // Some of these errors, such as ENOENT, have the same number on both sides, while ENOTEMPTY
    // and ENAMETOOLONG do not, so the table covers numbers that pass through and numbers that must
    // be changed.
    struct {
        const char* what;
        std::function<long()> call;
        int error;
    } const cases[] = {
        {"rmdir a full folder", [&] { return rmdir(full.c_str()); }, ENOTEMPTY},
        {"open a missing file", [&] { return open(missing.c_str(), O_RDONLY); }, ENOENT},
        {"mkdir an existing name", [&] { return mkdir(f.c_str(), 0755); }, EEXIST},
        {"open a folder to write", [&] { return open(full.c_str(), O_WRONLY); }, EISDIR},
        {"open a name too long", [&] { return open(too_long.c_str(), O_RDONLY); }, ENAMETOOLONG},
        {"a file as a folder", [&] { return open(f_x.c_str(), O_RDONLY); }, ENOTDIR},
        {"read a closed descriptor", [&] { return read(999, nullptr, 0); }, EBADF},
        {"seek a pipe",
         [&] {
             int fds[2];
             // Returning 0 makes the case fail, since the loop expects -1. It is written 0L
             // because both returns of the lambda must have the same type.
             if (pipe(fds) < 0) return 0L;
             long r = lseek(fds[0], 0, SEEK_SET);
             // Closing the pipe could change errno, so the value from lseek is kept and put back
             // for the loop to check.
             int saved = errno;
             close(fds[0]);
             close(fds[1]);
             errno = saved;
             return r;
         },
         ESPIPE},
    };
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous case cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what << ": " << strerror(errno);
    }
}

TEST_F(Linux24Files, ReaddirListsEveryName) {
    std::set<std::string> made;
    for (int i = 0; i < 300; ++i) {  // more than one getdents64 buffer of records
        std::string name = "file-with-a-long-enough-name-" + std::to_string(i) + ".wav";
        write_file(name.c_str(), "");
        made.insert(name);
    }
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    made.insert("sub");
    DIR* dir = opendir(dir_.c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> seen;
    bool sub_is_dir = false;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // insert reports false for a name already seen, which would mean an entry was delivered
        // twice, for example where one buffer ends and the next begins.
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        if (name == "sub") sub_is_dir = e->d_type == DT_DIR;
    }
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(closedir(dir), 0);
    // Comparing whole sets catches both missing names and names that were never made.
    EXPECT_EQ(seen, made);
    EXPECT_TRUE(sub_is_dir);
    EXPECT_EQ(opendir(path("sub/none").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Linux24Files, RealpathResolves) {
    ASSERT_EQ(mkdir(path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("a/b").c_str(), 0755), 0);
    write_file("a/b/song.wav", "");
    ASSERT_EQ(symlink("a/b", path("link").c_str()), 0);
    ASSERT_EQ(symlink(path("a").c_str(), path("abs").c_str()), 0);
    // A link to itself, which can be resolved only by giving up after a number of links.
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    char real_dir[PATH_MAX];
    // The temporary folder may itself lie behind a link, so the expected paths are built from its
    // resolved name and not from dir_.
    ASSERT_NE(realpath(dir_.c_str(), real_dir), nullptr);
    std::string base = real_dir;
    struct {
        std::string in;
        std::string out;
        int error;
    } const cases[] = {
        {dir_ + "/a/b/song.wav", base + "/a/b/song.wav", 0},
        {dir_ + "//a/./b/../b/song.wav", base + "/a/b/song.wav", 0},
        {dir_ + "/link/song.wav", base + "/a/b/song.wav", 0},
        {dir_ + "/abs/b/", base + "/a/b", 0},
        {dir_ + "/a/..", base, 0},
        {"/", "/", 0},
        {"/..", "/", 0},
        {dir_ + "/missing", "", ENOENT},
        {dir_ + "/a/b/song.wav/x", "", ENOTDIR},
        {dir_ + "/loop", "", ELOOP},
        {"", "", ENOENT},
    };
    for (const auto& c : cases) {
        char out[PATH_MAX];
        errno = 0;
        char* r = realpath(c.in.c_str(), out);
        if (c.error) {
            EXPECT_EQ(r, nullptr) << c.in;
            EXPECT_EQ(errno, c.error) << c.in;
        } else {
            ASSERT_NE(r, nullptr) << c.in << ": " << strerror(errno);
            EXPECT_EQ(std::string(out), c.out) << c.in;
        }
    }
    // Moves into the folder so that the next call starts from a relative path and has to use the
    // working folder.
    ASSERT_EQ(chdir(path("a").c_str()), 0);
    // With no buffer given, realpath allocates the result and the caller frees it.
    char* allocated = realpath("b/song.wav", nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::string(allocated), base + "/a/b/song.wav");
    free(allocated);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Resolving a path must leave the working folder as it was.
    EXPECT_EQ(std::string(cwd), base + "/a");
    // Leaves the folder before TearDown deletes it, or later tests would start in a folder that is
    // gone.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(Linux24Files, FcntlStatusFlagsRoundTrip) {
    write_file("f", "x");
    int fd = open(path("f").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // The mask keeps only the flags under test, as the kernel may report others as well.
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_APPEND | O_NONBLOCK), O_WRONLY | O_APPEND);
    ASSERT_EQ(fcntl(fd, F_SETFL, O_APPEND | O_NONBLOCK), 0);
    // F_SETFL cannot change the access mode, so O_WRONLY is still there although the call above
    // did not pass it.
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_APPEND | O_NONBLOCK),
              O_WRONLY | O_APPEND | O_NONBLOCK);
    EXPECT_EQ(fcntl(fd, F_SETLK, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
}

TEST_F(Linux24Files, RenameLinkUnlinkRmdir) {
    write_file("f", "data");
    ASSERT_EQ(rename(path("f").c_str(), path("g").c_str()), 0);
    EXPECT_EQ(read_file("g"), "data");
    EXPECT_EQ(access(path("f").c_str(), F_OK), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(link(path("g").c_str(), path("h").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path("g").c_str(), &st), 0);
    // Both names now lead to one file, hence two links; the count and the data read through h
    // after g is gone show that link made no copy.
    EXPECT_EQ(st.st_nlink, 2);
    ASSERT_EQ(unlink(path("g").c_str()), 0);
    EXPECT_EQ(read_file("h"), "data");
    ASSERT_EQ(mkdir(path("d").c_str(), 0700), 0);
    ASSERT_EQ(rmdir(path("d").c_str()), 0);
    EXPECT_EQ(remove(path("h").c_str()), 0);
}

}  // namespace

// The *at calls, which 2.4 lacks, relative to an open folder (through /proc/self/fd),
// to the working folder, or with an absolute path.
TEST_F(Linux24Files, AtCallsReachNamesInTheirFolder) {
    write_file("plain", "abc");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("plain", path("link").c_str()), 0);
    DIR* dir = opendir(dir_.c_str());
    ASSERT_NE(dir, nullptr);
    // This descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately and dir must stay open until the last call that uses it.
    const int dfd = dirfd(dir);
    struct stat st;

    EXPECT_EQ(fstatat(dfd, "plain", &st, 0), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(fstatat(dfd, "sub", &st, 0), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Without flags the link is followed to the regular file; with AT_SYMLINK_NOFOLLOW below, the
    // link itself is described.
    EXPECT_EQ(fstatat(dfd, "link", &st, 0), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(fstatat(dfd, "link", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fstatat(AT_FDCWD, path("plain").c_str(), &st, 0), 0);
    EXPECT_EQ(fstatat(-1, path("plain").c_str(), &st, 0), 0);  // absolute: the folder is not used

    struct Failure {
        const char* call;
        std::function<int()> run;
        int error;
    };
    // These calls must all fail without touching anything: the checks after the loop still need
    // plain, sub and link in place.
    const Failure failures[] = {
        {"fstatat none", [&] { return fstatat(dfd, "none", &st, 0); }, ENOENT},
        {"fstatat bad folder", [&] { return fstatat(-1, "plain", &st, 0); }, EBADF},
        {"fstatat empty", [&] { return fstatat(dfd, "", &st, 0); }, ENOENT},
        {"fstatat flags", [&] { return fstatat(dfd, "plain", &st, 0x100); }, EINVAL},
        {"faccessat none", [&] { return faccessat(dfd, "none", R_OK, 0); }, ENOENT},
        {"unlinkat file as folder", [&] { return unlinkat(dfd, "plain", AT_REMOVEDIR); }, ENOTDIR},
        {"unlinkat flags", [&] { return unlinkat(dfd, "plain", 0x1); }, EINVAL},
    };
    for (const Failure& f : failures) {
        errno = 0;
        EXPECT_EQ(f.run(), -1) << f.call;
        EXPECT_EQ(errno, f.error) << f.call;
    }
    errno = 0;
    EXPECT_EQ(unlinkat(dfd, "sub", 0), -1);  // a folder: EISDIR from Linux, EPERM by POSIX
    EXPECT_TRUE(errno == EISDIR || errno == EPERM) << strerror(errno);

    EXPECT_EQ(faccessat(dfd, "plain", R_OK | W_OK, AT_EACCESS), 0);
    // Removes the link and not its target, which the later unlinkat of plain confirms by
    // succeeding.
    EXPECT_EQ(unlinkat(dfd, "link", 0), 0);
    EXPECT_EQ(unlinkat(dfd, "sub", AT_REMOVEDIR), 0);
    EXPECT_EQ(unlinkat(dfd, "plain", 0), 0);
    EXPECT_EQ(access(path("plain").c_str(), F_OK), -1);
    EXPECT_EQ(access(path("sub").c_str(), F_OK), -1);
    closedir(dir);
}

TEST_F(Linux24Files, FchmodChangesTheOpenFilesMode) {
    write_file("mode", "x");
    // Read-only access is enough, because changing the mode depends on owning the file and not on
    // how it was opened.
    int fd = open(path("mode").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (mode_t mode : {0600, 0644, 0400, 0755}) {
        ASSERT_EQ(fchmod(fd, mode), 0) << strerror(errno);
        struct stat st;
        ASSERT_EQ(stat(path("mode").c_str(), &st), 0);
        // The mask drops the file type bits, leaving the permissions to compare. The mode is read
        // by path, so the change is seen on the file and not just through the descriptor.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    close(fd);
    // Nothing has been opened since the close, so the number still names no open file.
    EXPECT_EQ(fchmod(fd, 0600), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Linux24Files, Pipe2SetsItsFlagsOnBothEnds) {
    struct Case {
        int flags;
        bool cloexec, nonblock;
    };
    // All four combinations, so that a flag that is lost, or that brings the other with it, shows
    // up in one of them.
    const Case cases[] = {{0, false, false},
                          {O_CLOEXEC, true, false},
                          {O_NONBLOCK, false, true},
                          {O_CLOEXEC | O_NONBLOCK, true, true}};
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, c.flags), 0) << c.flags;
        for (int fd : fds) {
            EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, c.cloexec) << c.flags;
            EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, c.nonblock) << c.flags;
        }
        // Written before it is read, so the read has a byte waiting and neither blocks nor fails
        // on a nonblocking pipe.
        EXPECT_EQ(write(fds[1], "x", 1), 1);
        char byte = 0;
        EXPECT_EQ(read(fds[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'x');
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2];
    // O_APPEND is a valid open flag but not one for pipe2, so the call must refuse it; there are
    // then no descriptors to close.
    EXPECT_EQ(pipe2(fds, O_APPEND), -1);
    EXPECT_EQ(errno, EINVAL);
}
