// DOS file calls of the simulated machine: real files under a root
// directory, real pipes as Unix sockets in the pipe directory, console
// output into a capture.
#include "dossim.h"
#include "simstate.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// DOS error codes used here.
enum {
    // These are the error numbers the simulated calls return in place of the AX error codes of the
    // real calls.
    E_BADFUNCTION = 1, E_FILENOTFOUND = 2, E_PATHNOTFOUND = 3, E_TOOMANY = 4,
    E_ACCESS = 5, E_BADHANDLE = 6, E_NOMOREFILES = 0x12, E_BROKENPIPE = 109
};

// There is one slot per DOS handle, and fd -1 marks it free. Once broken is set by a failed send
// or recv, dospeekpipe() reports the pipe as disconnected.
struct simfile {
    int fd = -1;
    bool pipe = false;
    bool broken = false;   // a connection error was seen
};

static const int MAXHANDLES = 20;
// The handle number is the array index. Only handles 5 and up are ever handed out, and doswrite()
// treats 1 and 2 as the console.
static simfile files[MAXHANDLES];
static std::string root = ".";      // set by simsetroot(), "." after simreset()
static uint8_t defaultdta[128];
// This points at a buffer the caller supplied through dossetdta(), or at defaultdta until one is
// set.
static uint8_t *dta = defaultdta;

void simfiles_reset()
{
    // Only slots from 5 up can hold an open descriptor, so only those are closed.
    for (int h = 5; h < MAXHANDLES; h++) {
        if (files[h].fd >= 0)
            close(files[h].fd);
        files[h] = simfile();
    }
    dta = defaultdta;
    memset(defaultdta, 0, sizeof defaultdta);
    root = ".";
}

void simsetroot(const char *dir)
{
    root = dir;
}

static std::string upper(std::string s)
{
    for (char &c : s)
        c = upcase(c);
    return s;
}

static std::string pipedir()
{
    const char *d = getenv("ZEMB_PIPEDIR");
    if (d && *d)
        return d;
    char buf[64];
    snprintf(buf, sizeof buf, "/tmp/zemb-%u", (unsigned)getuid());
    return buf;
}

// "\PIPE\NAME" (any case, either slash) gives NAME, else empty.
static std::string pipename(const char *name)
{
    // name[5] is read only after strncasecmp has matched four non-NUL characters, so the string is
    // still in bounds. For example, "/pipe/host" gives "HOST", while "\PIPE\" with nothing after
    // it is treated as an ordinary file.
    if ((name[0] == '\\' || name[0] == '/') && strncasecmp(name + 1, "PIPE", 4) == 0 &&
        (name[5] == '\\' || name[5] == '/') && name[6])
        return upper(name + 6);
    return "";
}

// Finds an entry of dir whose name equals want without regard to case.
static std::string matchentry(const std::string &dir, const std::string &want)
{
    // This returns the first match in readdir order, or empty when the directory cannot be opened
    // or holds no match.
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent *e = readdir(d))
        if (strcasecmp(e->d_name, want.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    closedir(d);
    return found;
}

// Maps a DOS path to a host path under the root.  Existing components are
// matched without regard to case; a missing last component is upper-cased.
// Empty when a directory on the way is missing.
static std::string hostpath(const char *dospath, bool *dirmissing = nullptr)
{
    const char *p = dospath;
    // The drive letter is dropped. For example, "C:\sub\new.txt" under root "/r", with /r/Sub
    // present and no matching file, maps to "/r/Sub/NEW.TXT". Repeated slashes produce no empty
    // components, and an empty path gives the root itself.
    if (p[0] && p[1] == ':')
        p += 2;
    std::string path = root;
    std::vector<std::string> parts;
    std::string cur;
    for (; *p; p++) {
        if (*p == '\\' || *p == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    if (dirmissing)
        *dirmissing = false;
    for (size_t i = 0; i < parts.size(); i++) {
        std::string m = matchentry(path, parts[i]);
        if (m.empty()) {
            if (i + 1 < parts.size()) {
                if (dirmissing)
                    *dirmissing = true;
                return "";
            }
            m = upper(parts[i]);
        }
        path += "/" + m;
    }
    return path;
}

// It takes the lowest free slot from 5 upward; with all 15 in use it returns -1, which callers
// turn into E_TOOMANY.
static int newhandle()
{
    for (int h = 5; h < MAXHANDLES; h++)
        if (files[h].fd < 0)
            return h;
    return -1;
}

static uint16_t openpipe(const std::string &name, uint16_t *handle)
{
    std::string path = pipedir() + "/" + name;
    struct sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so the path must be shorter than the field.
    if (path.size() >= sizeof a.sun_path)
        return E_PATHNOTFOUND;
    strcpy(a.sun_path, path.c_str());
    // A slot is found before the socket is created, so a full table fails without opening
    // anything.
    int h = newhandle();
    if (h < 0)
        return E_TOOMANY;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return E_TOOMANY;
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return E_FILENOTFOUND;       // nobody listens: as the DOS session answers
    }
    files[h].fd = fd;
    files[h].pipe = true;
    files[h].broken = false;
    *handle = (uint16_t)h;
    return 0;
}

static uint16_t openfile(const char *name, int flags, uint16_t *handle)
{
    bool dirmissing;
    std::string path = hostpath(name, &dirmissing);
    if (dirmissing)
        return E_PATHNOTFOUND;
    int h = newhandle();
    if (h < 0)
        return E_TOOMANY;
    // The 0644 mode matters only with O_CREAT. Any failure other than ENOENT is reported as access
    // denied.
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ENOENT ? E_FILENOTFOUND : E_ACCESS;
    files[h].fd = fd;
    files[h].pipe = false;
    *handle = (uint16_t)h;
    return 0;
}

static simfile *handlefile(uint16_t h)
{
    // h is unsigned, so only the upper bound and a free slot need checking; handles 0 to 4 always
    // give null.
    if (h >= MAXHANDLES || files[h].fd < 0)
        return nullptr;
    return &files[h];
}

extern "C" {

// The attribute is ignored. A pipe name connects instead of creating a file.
uint16_t doscreate(const char *name, uint16_t, uint16_t *handle)
{
    std::string p = pipename(name);
    if (!p.empty())
        return openpipe(p, handle);
    return openfile(name, O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t dosopen(const char *name, uint8_t mode, uint16_t *handle)
{
    std::string p = pipename(name);
    if (!p.empty())
        return openpipe(p, handle);
    // The low two bits select the access mode, with 3 taken as read-write; higher bits are
    // ignored.
    int flags = (mode & 3) == 0 ? O_RDONLY : (mode & 3) == 1 ? O_WRONLY : O_RDWR;
    return openfile(name, flags, handle);
}

uint16_t dosread(uint16_t handle, void *buf, uint16_t n, uint16_t *got)
{
    *got = 0;
    simfile *f = handlefile(handle);
    if (!f)
        return E_BADHANDLE;
    if (!f->pipe) {
        ssize_t r = read(f->fd, buf, n);
        if (r < 0)
            return E_ACCESS;
        *got = (uint16_t)r;
        return 0;
    }
    // A zero-length pipe read returns at once instead of waiting.
    if (n == 0)
        return 0;
    // A pipe read waits for at least one byte, within the test's bound.
    struct pollfd p = {f->fd, POLLIN, 0};
    // A timeout or a poll error fails the read but does not mark the pipe broken.
    if (poll(&p, 1, sim.readtimeoutms) <= 0) {
        fprintf(stderr, "simulated machine: pipe read on handle %u timed out\n", handle);
        return E_BROKENPIPE;
    }
    ssize_t r = recv(f->fd, buf, n, 0);
    // recv returning 0 means the host closed its end. That is an error for the read, but the pipe
    // is not marked broken, so a later peek reports it as closing.
    if (r <= 0) {
        if (r < 0)
            f->broken = true;
        return E_BROKENPIPE;
    }
    *got = (uint16_t)r;
    return 0;
}

uint16_t doswrite(uint16_t handle, const void *buf, uint16_t n, uint16_t *put)
{
    *put = 0;
    // Console handles never touch the file table.
    if (handle == 1 || handle == 2) {
        sim.console.append((const char *)buf, n);
        *put = n;
        return 0;
    }
    simfile *f = handlefile(handle);
    if (!f)
        return E_BADHANDLE;
    const char *p = (const char *)buf;
    uint16_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the test process. The loop continues after partial writes, and done never exceeds n
        // because each w is at most n - done.
        ssize_t w = f->pipe ? send(f->fd, p + done, n - done, MSG_NOSIGNAL)
                            : write(f->fd, p + done, n - done);
        if (w <= 0) {
            if (f->pipe) {
                f->broken = true;
                return E_BROKENPIPE;
            }
            return E_ACCESS;
        }
        done = (uint16_t)(done + w);
    }
    *put = done;
    return 0;
}

uint16_t dosclose(uint16_t handle)
{
    simfile *f = handlefile(handle);
    if (!f)
        return E_BADHANDLE;
    // Resetting the slot frees the handle for newhandle() to reuse.
    close(f->fd);
    *f = simfile();
    return 0;
}

uint16_t dosrename(const char *from, const char *to)
{
    // Because hostpath() upper-cases a missing last component, the new name ends up upper-cased on
    // the host.
    std::string a = hostpath(from), b = hostpath(to);
    if (a.empty() || b.empty())
        return E_PATHNOTFOUND;
    struct stat st;
    if (stat(a.c_str(), &st) != 0)
        return E_FILENOTFOUND;
    if (stat(b.c_str(), &st) == 0)
        return E_ACCESS;             // DOS does not replace an existing file
    if (rename(a.c_str(), b.c_str()) != 0)
        return E_ACCESS;
    return 0;
}

uint16_t dosdelete(const char *name)
{
    std::string a = hostpath(name);
    if (a.empty())
        return E_PATHNOTFOUND;
    if (unlink(a.c_str()) != 0)
        return errno == ENOENT ? E_FILENOTFOUND : E_ACCESS;
    return 0;
}

void dossetdta(void *p)
{
    dta = (uint8_t *)p;
}

// DOS wildcard match of an 8.3 name: '?' matches one character (or none at
// the end of a part), '*' the rest of the part.
static bool wildmatch(const char *pat, const char *name)
{
    // Examples: "*.TXT" matches "A.TXT", and "AB?" matches "AB", because '?' does not advance past
    // the end of a part or past a '.'.
    for (;;) {
        if (*pat == '*') {
            while (*name && *name != '.')
                name++;
            pat++;
            continue;
        }
        if (!*pat)
            return !*name;
        if (*pat == '?') {
            if (*name && *name != '.')
                name++;
            pat++;
            continue;
        }
        if (*pat == '.' && !*name) {            // "NAME." and "NAME.*" match "NAME"
            pat++;
            continue;
        }
        if (upcase(*pat) != upcase(*name))
            return false;
        pat++;
        name++;
    }
}

uint16_t dosfindfirst(const char *pattern, uint16_t attr)
{
    std::string pat = pattern;
    // Cutting at ':' as well means "C:*.*" yields dir part "C:", which hostpath() maps to the
    // root.
    size_t cut = pat.find_last_of("\\/:");
    std::string dirpart = cut == std::string::npos ? "" : pat.substr(0, cut + 1);
    std::string namepart = cut == std::string::npos ? pat : pat.substr(cut + 1);
    std::string dir = dirpart.empty() ? root : hostpath(dirpart.c_str());
    if (dir.empty())
        return E_PATHNOTFOUND;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return E_PATHNOTFOUND;
    uint16_t err = E_NOMOREFILES;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // Names longer than 12 characters cannot be 8.3 names and are skipped.
        if (n == "." || n == ".." || n.size() > 12 || !wildmatch(namepart.c_str(), n.c_str()))
            continue;
        struct stat st;
        if (stat((dir + "/" + n).c_str(), &st) != 0)
            continue;
        // Entries get attribute 10h for a directory and 20h otherwise; directories are reported
        // only when the caller asks for 10h.
        uint8_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if ((a & 0x10) && !(attr & 0x10))
            continue;
        memset(dta, 0, DTA_LEN);
        dta[DTA_ATTR] = a;
        uint32_t size = (uint32_t)st.st_size;
        memcpy(dta + DTA_SIZE, &size, 4);
        std::string up = upper(n);
        // The name is copied with its terminator, at most 13 bytes since n is at most 12. Only the
        // first match is stored, and no search state is kept.
        memcpy(dta + DTA_NAME, up.c_str(), up.size() + 1);
        err = 0;
        break;
    }
    closedir(d);
    return err;
}

uint16_t dospeekpipe(uint16_t handle, void *buf, uint16_t size, uint16_t *count, uint16_t *state)
{
    *count = 0;
    *state = 0;
    simfile *f = handlefile(handle);
    if (!f || !f->pipe)
        return E_BADHANDLE;
    // Once a pipe is broken, it stays reported as disconnected.
    if (f->broken) {
        *state = NP_STATE_DISCONNECTED;
        return 0;
    }
    char tmp[512];
    if (size > sizeof tmp)
        size = sizeof tmp;
    // With size 0 it peeks one byte only to learn the state, and count stays 0. MSG_PEEK leaves
    // the data in place for dosread().
    ssize_t r = recv(f->fd, tmp, size ? size : 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) {
        *count = size ? (uint16_t)r : 0;
        memcpy(buf, tmp, *count);
        *state = NP_STATE_CONNECTED;
    } else if (r == 0) {
        *state = NP_STATE_CLOSING;            // the host has closed its end
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        *state = NP_STATE_CONNECTED;
    } else {
        f->broken = true;
        *state = NP_STATE_DISCONNECTED;
    }
    return 0;
}

uint16_t dosgetsda(farptr *area, uint16_t *alwayssize, uint16_t *indossize)
{
    // These fixed values describe the area that simreset() prepares in simulated memory.
    area->seg = SIMSDASEG;
    area->off = 0;
    *alwayssize = SIMSDAALWAYS;
    *indossize = SIMSDAINDOS;
    return 0;
}

uint16_t dosresize(uint16_t seg, uint16_t paras)
{
    // The call is only logged and always succeeds.
    simevent_add(SIM_RESIZE, seg, paras, 0, "");
    return 0;
}

uint16_t dosexec(const char *program, const char *tail)
{
    std::string t = tail;
    // The tail is cut to 126 characters, the same limit the real runtime's tail buffer allows.
    if (t.size() > 126)
        t.resize(126);
    simevent_add(SIM_EXEC, 0, 0, 0, std::string(program) + "|" + t);
    if (!sim.exechook)
        return E_FILENOTFOUND;
    // Only the low byte of the hook's result is kept, and dosexitcode() returns it until the next
    // exec.
    sim.lastexitcode = (uint16_t)(sim.exechook(program, t.c_str()) & 0xFF);
    return 0;
}

uint16_t dosexitcode()
{
    return sim.lastexitcode;
}

void dosexit(uint8_t code)
{
    // A test catches this to observe the exit code instead of the process ending.
    throw simexit{code};
}

void conputc(char c)
{
    // Console writes go straight into the capture that simconsole() returns.
    sim.console += c;
}

void conputs(const char *s)
{
    sim.console += s;
}

}  // extern "C"
