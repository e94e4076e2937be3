#include "helpers.h"
#include "os2.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

static const ULONG SERVERMODE = NP_NOWAIT | NP_TYPE_BYTE | NP_READMODE_BYTE | NP_UNLIMITED_INSTANCES;

struct pipes : ::testing::Test {
    tempdir dir;
    void SetUp() override { setenv("ZEMB_PIPEDIR", dir.path.c_str(), 1); }
    HPIPE create(const char *name)
    {
        // Both helpers use EXPECT, so a failure is recorded and the test goes on with handle 0.
        HPIPE h = 0;
        EXPECT_EQ(DosCreateNPipe(name, &h, NP_ACCESS_DUPLEX, SERVERMODE, 4001, 4001, 0),
                  (APIRET)NO_ERROR);
        return h;
    }
    HFILE open(const char *name)
    {
        HFILE h = 0;
        ULONG action;
        EXPECT_EQ(DosOpen(name, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
                  (APIRET)NO_ERROR);
        return h;
    }
};

TEST_F(pipes, ConnectNoWaitThenBlockingTalk)
{
    HPIPE s = create("\\PIPE\\ZEMBOUT.01");
    struct stat st;
    ASSERT_EQ(stat((dir.path + "/ZEMBOUT.01").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // nobody there yet: no-wait connect says so at once
    long long t0 = msnow();
    EXPECT_EQ(DosConnectNPipe(s), (APIRET)ERROR_PIPE_NOT_CONNECTED);
    // Under 100 ms: the no-wait connect does not wait for a client.
    EXPECT_LT(msnow() - t0, 100);
    ULONG n;
    char buf[16];
    ULONG got = 0, total = 0;
    // Before a client connects, writes and reads fail alike.
    EXPECT_EQ(DosWrite(s, "x", 1, &n), (APIRET)ERROR_PIPE_NOT_CONNECTED);
    EXPECT_EQ(DosRead(s, buf, 1, &got), (APIRET)ERROR_PIPE_NOT_CONNECTED);

    HFILE c = open("\\pipe\\zembout.01");   // any case reaches the same pipe
    ASSERT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    // From here on, reads on the server block until data or the end arrives.
    ASSERT_EQ(DosSetNPHState(s, NP_WAIT | NP_READMODE_BYTE), (APIRET)NO_ERROR);

    // counted string, server to client
    ASSERT_EQ(DosWrite(s, "\x03" "abc", 4, &n), (APIRET)NO_ERROR);
    EXPECT_EQ(n, 4u);
    // A read may return fewer bytes than were sent, so it loops until all 4 arrive, an error
    // occurs or a read returns 0.
    while (total < 4 && DosRead(c, buf + total, sizeof buf - total, &got) == NO_ERROR && got)
        total += got;
    ASSERT_EQ(total, 4u);
    EXPECT_EQ(memcmp(buf, "\x03" "abc", 4), 0);

    // blocking read on the server waits for the client's byte
    std::thread later([&] {
        usleep(200 * 1000);
        ULONG w;
        DosWrite(c, "\x02", 1, &w);
    });
    t0 = msnow();
    ASSERT_EQ(DosRead(s, buf, sizeof buf, &got), (APIRET)NO_ERROR);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buf[0], 2);
    // The writer sleeps 200 ms; 150 leaves room for timer slack while still showing that the read
    // blocked.
    EXPECT_GE(msnow() - t0, 150);
    later.join();

    // client closes: the server reads the end (0 bytes), writes fail, no SIGPIPE
    DosClose(c);
    ASSERT_EQ(DosRead(s, buf, sizeof buf, &got), (APIRET)NO_ERROR);
    EXPECT_EQ(got, 0u);
    APIRET rc = DosWrite(s, "x", 1, &n);
    // Writes made shortly after the close may still be accepted, so up to four attempts are
    // allowed before ERROR_BROKEN_PIPE must appear; a SIGPIPE would end the test process.
    for (int i = 0; i < 3 && rc == NO_ERROR; i++)
        rc = DosWrite(s, "x", 1, &n);
    EXPECT_EQ(rc, (APIRET)ERROR_BROKEN_PIPE);
}

TEST_F(pipes, EveryByteValueBothWays)
{
    HPIPE s = create("\\PIPE\\ZEMBOUT.B");
    HFILE c = open("\\PIPE\\ZEMBOUT.B");
    ASSERT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    DosSetNPHState(s, NP_WAIT);
    std::vector<unsigned char> data(1 << 20);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (unsigned char)(i * 7 + i / 256);
    for (int dir = 0; dir < 2; dir++) {
        HFILE from = dir ? c : s, to = dir ? s : c;
        // The writer runs on its own thread so that a write larger than what the socket holds can
        // wait for the reads below.
        std::thread writer([&] {
            ULONG n;
            EXPECT_EQ(DosWrite(from, data.data(), (ULONG)data.size(), &n), (APIRET)NO_ERROR);
            EXPECT_EQ(n, (ULONG)data.size());
        });
        std::vector<unsigned char> got(data.size());
        size_t total = 0;
        while (total < got.size()) {
            ULONG n = 0;
            ASSERT_EQ(DosRead(to, got.data() + total, 4000, &n), (APIRET)NO_ERROR);
            // 0 bytes would mean the other end has closed, so it counts as a failure here.
            ASSERT_GT(n, 0u);
            total += n;
        }
        writer.join();
        EXPECT_TRUE(got == data) << "direction " << dir;
    }
}

TEST_F(pipes, DisconnectWakesBlockedReaderAndRelistens)
{
    HPIPE s = create("\\PIPE\\ZEMBSIG.01");
    HFILE c = open("\\PIPE\\ZEMBSIG.01");
    ASSERT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    DosSetNPHState(s, NP_WAIT);
    ULONG got = 99;
    // 99 in both shows whether the reader thread ever returned.
    APIRET rc = 99;
    std::thread reader([&] {
        char b;
        rc = DosRead(s, &b, 1, &got);
    });
    usleep(100 * 1000);
    ASSERT_EQ(DosDisConnectNPipe(s), (APIRET)NO_ERROR);
    reader.join();
    // The disconnect ends the reader's blocked read with NO_ERROR and 0 bytes, like end of input.
    EXPECT_EQ(rc, (APIRET)NO_ERROR);
    EXPECT_EQ(got, 0u);
    // the client sees its pipe ended
    char b;
    EXPECT_EQ(DosRead(c, &b, 1, &got), (APIRET)NO_ERROR);
    EXPECT_EQ(got, 0u);
    DosClose(c);
    // reads on a disconnected pipe say so
    EXPECT_EQ(DosRead(s, &b, 1, &got), (APIRET)ERROR_PIPE_NOT_CONNECTED);

    // nobody can connect until the server listens again
    HFILE c2;
    ULONG action;
    // After a disconnect the name takes no client; only after the no-wait DosConnectNPipe below,
    // which still reports no client, does an open succeed.
    EXPECT_EQ(DosOpen("\\PIPE\\ZEMBSIG.01", &c2, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE, nullptr), (APIRET)ERROR_FILE_NOT_FOUND);
    DosSetNPHState(s, NP_NOWAIT);
    EXPECT_EQ(DosConnectNPipe(s), (APIRET)ERROR_PIPE_NOT_CONNECTED);
    c2 = open("\\PIPE\\ZEMBSIG.01");
    EXPECT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    DosSetNPHState(s, NP_WAIT);
    ULONG n;
    DosWrite(c2, "k", 1, &n);
    EXPECT_EQ(DosRead(s, &b, 1, &got), (APIRET)NO_ERROR);
    EXPECT_EQ(b, 'k');
}

TEST_F(pipes, OpenWhileNobodyListens)
{
    HFILE c;
    ULONG action;
    // No server created this name.
    EXPECT_EQ(DosOpen("\\PIPE\\NOBODY", &c, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE, nullptr), (APIRET)ERROR_FILE_NOT_FOUND);
}

TEST_F(pipes, SecondClientCannotHijack)
{
    HPIPE s = create("\\PIPE\\ZEMBOUT.H");
    HFILE c1 = open("\\PIPE\\ZEMBOUT.H");
    ASSERT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    HFILE c2;
    ULONG action;
    // While the first client is connected, a second open of the same name fails.
    EXPECT_NE(DosOpen("\\PIPE\\ZEMBOUT.H", &c2, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE, nullptr), (APIRET)NO_ERROR);
    // the first client still owns the conversation
    DosSetNPHState(s, NP_WAIT);
    ULONG n, got;
    DosWrite(c1, "1", 1, &n);
    char b;
    ASSERT_EQ(DosRead(s, &b, 1, &got), (APIRET)NO_ERROR);
    EXPECT_EQ(b, '1');
}

TEST_F(pipes, LiveServerKeepsItsNameStaleFileIsReplaced)
{
    HPIPE s = create("\\PIPE\\ZEMBOUT.L");
    HPIPE s2;
    // The first server handle is still open, so the name is taken.
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\ZEMBOUT.L", &s2, NP_ACCESS_DUPLEX, SERVERMODE, 4001, 4001, 0),
              (APIRET)ERROR_PIPE_BUSY);
    DosClose(s);
    // a socket file left by a server that died
    std::string path = dir.path + "/ZEMBOUT.S";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, (struct sockaddr *)&a, sizeof a), 0);
    // Bound and then closed with no listener, which leaves a socket file that nobody answers;
    // create must replace it.
    close(fd);
    HPIPE s3 = create("\\PIPE\\ZEMBOUT.S");
    HFILE c = open("\\PIPE\\ZEMBOUT.S");
    EXPECT_EQ(DosConnectNPipe(s3), (APIRET)NO_ERROR);
    DosClose(c);
}

TEST_F(pipes, BadNamesRefused)
{
    HPIPE h;
    for (const char *name : {"\\PIPE\\", "\\PIPE\\..", "\\PIPE\\A/B", "\\PIPE\\A\\B", "NOPIPE",
                             "\\PIPE\\A\x01"}) {
        EXPECT_EQ(DosCreateNPipe(name, &h, NP_ACCESS_DUPLEX, SERVERMODE, 4001, 4001, 0),
                  (APIRET)ERROR_INVALID_NAME)
            << name;
    }
}

TEST(PipeDir, CreatedPrivate)
{
    tempdir d;
    std::string sub = d.path + "/pipes";
    setenv("ZEMB_PIPEDIR", sub.c_str(), 1);
    // umask 0 means the 0700 mode checked below is set by os2_pipedir itself rather than by the
    // umask.
    mode_t old = umask(0);
    // The directory does not exist yet; os2_pipedir creates it and returns its path.
    PCSZ got = os2_pipedir();
    umask(old);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), sub);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PipeDir, DefaultIsPerUser)
{
    unsetenv("ZEMB_PIPEDIR");
    PCSZ got = os2_pipedir();
    ASSERT_NE(got, nullptr) << os2_pipedirerror();
    // For example, effective uid 1000 gives /tmp/zemb-1000.
    EXPECT_EQ(std::string(got), "/tmp/zemb-" + std::to_string(geteuid()));
}

TEST(PipeDir, OpenDirectoryRefused)
{
    tempdir d;
    // 0711 lets other users search the directory, which is enough to have it refused.
    chmod(d.path.c_str(), 0711);
    setenv("ZEMB_PIPEDIR", d.path.c_str(), 1);
    EXPECT_EQ(os2_pipedir(), nullptr);
    EXPECT_NE(std::string(os2_pipedirerror()).find("open to other users"), std::string::npos);
    HPIPE h;
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\X", &h, NP_ACCESS_DUPLEX, SERVERMODE, 4001, 4001, 0),
              (APIRET)ERROR_ACCESS_DENIED);
    struct stat st;
    // No socket file was made in the refused directory.
    EXPECT_NE(stat((d.path + "/X").c_str(), &st), 0);
}

TEST(PipeDir, ForeignOrSymlinkRefused)
{
    tempdir d;
    // a symbolic link planted where the directory should be
    std::string link = d.path + "/link";
    // The link points at a directory this user owns, yet the link itself is refused.
    ASSERT_EQ(symlink(d.path.c_str(), link.c_str()), 0);
    setenv("ZEMB_PIPEDIR", link.c_str(), 1);
    EXPECT_EQ(os2_pipedir(), nullptr);

    if (geteuid() != 0)
        GTEST_SKIP() << "changing a directory's owner needs root";
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::string foreign = d.path + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    setenv("ZEMB_PIPEDIR", foreign.c_str(), 1);
    EXPECT_EQ(os2_pipedir(), nullptr);
    EXPECT_NE(std::string(os2_pipedirerror()).find("another user"), std::string::npos);
}

static std::string refusedname;
static ULONG refuseduid = 0, refusedcount = 0;
// Records the last refused name and uid and counts the refusals; the third argument is ignored.
static void onrefuse(PCSZ name, ULONG uid, ULONG)
{
    refusedname = name;
    refuseduid = uid;
    refusedcount++;
}

TEST_F(pipes, ForeignClientRefusedAndReported)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    os2_setrefusehook(onrefuse);
    HPIPE s = create("\\PIPE\\ZEMBOUT.F");
    std::string path = dir.path + "/ZEMBOUT.F";
    uid_t uid = nobody->pw_uid;
    pid_t pid = fork();
    if (pid == 0) {
        // Another user as far as the peer credentials go; the file system
        // is still reached as root, as a door with a lax pipe directory would.
        if (seteuid(uid) != 0)
            _exit(2);
        setfsuid(0);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        strcpy(a.sun_path, path.c_str());
        if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0)
            _exit(3);
        char b;
        ssize_t n = read(fd, &b, 1);   // the server hangs up on us
        _exit(n == 0 ? 0 : 4);
    }
    long long end = msnow() + 5000;
    APIRET rc = ERROR_PIPE_NOT_CONNECTED;
    // Calls the no-wait connect every 20 ms for up to 5 s until the hook reports the refusal; a
    // refused client leaves the pipe unconnected.
    while (refusedcount == 0 && msnow() < end) {
        rc = DosConnectNPipe(s);
        usleep(20 * 1000);
    }
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(rc, (APIRET)ERROR_PIPE_NOT_CONNECTED);
    EXPECT_EQ(refusedcount, 1u);
    EXPECT_EQ(refuseduid, (ULONG)uid);
    // The hook receives the OS/2 name, not the socket path.
    EXPECT_EQ(refusedname, "\\PIPE\\ZEMBOUT.F");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // the node's own user still gets in afterwards
    HFILE c = open("\\PIPE\\ZEMBOUT.F");
    EXPECT_EQ(DosConnectNPipe(s), (APIRET)NO_ERROR);
    DosClose(c);
    // Cleared so that later tests do not call onrefuse.
    os2_setrefusehook(nullptr);
}
