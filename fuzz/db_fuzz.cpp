// Arbitrary bytes as the database: the input is written as dbase_1.db (the
// part after its first form feed, if any, as dbase_2.db) in a directory of
// its own, made once per process on a memory file system (/dev/shm) where
// there is one, and emptied after each input; then every table is enumerated, with a full buffer and with a
// small one, each table found is rendered, and so are two names taken from
// the input itself. Each rendered file is compared with the rows read
// piece by piece, byte for byte, the way the database format is defined.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "vesprina.h"

namespace {

char szHome[PATH_MAX];
char szWorkDir[PATH_MAX];

const size_t kMaxRenders = 32;  // each render reads the file again

void Check(bool f, const char *what) {
    if (!f) {
        fprintf(stderr, "fuzz_db: %s\n", what);
        abort();
    }
}

void WriteBytes(const char *pszName, const uint8_t *p, size_t cb) {
    FILE *fp = fopen(pszName, "wb");
    Check(fp != NULL, "cannot write a database file");
    Check(fwrite(p, 1, cb, fp) == cb, "cannot write a database file");
    Check(fclose(fp) == 0, "cannot write a database file");
}

std::vector<std::string> Enumerate(long cb) {
    std::vector<std::string> names;
    std::vector<char> buf(cb + 1, '#');
    HENUMTABLES henum = dbBeginEnumTables();
    while (henum && dbGetNextTable(henum, buf.data(), cb)) {
        Check(buf[cb] == '#', "dbGetNextTable wrote past its buffer");
        Check(memchr(buf.data(), '\0', cb) != NULL, "name without its terminator");
        std::string name(buf.data());
        Check(name.size() <= 257, "full name longer than 257 characters");
        Check(cb < 8 || name.compare(0, 6, "dbase_") == 0, "full name not of a database file");
        if (cb == CCHPATH)
            Check(std::find(names.begin(), names.end(), name) == names.end(), "a full name listed twice");
        names.push_back(name);
    }
    dbEndEnumTables(henum);
    return names;
}

// A name from the input's bytes, kept inside the work directory.
std::string NameFrom(const uint8_t *p, size_t cb) {
    std::string name((const char *)p, cb);
    name = name.substr(0, name.find('\0'));
    for (char &ch : name)
        if (ch == '/') ch = '_';
    return name;
}

std::string ReadAll(const char *pszName) {
    std::string text;
    FILE *fp = fopen(pszName, "rb");
    Check(fp != NULL, "cannot read the rendered file");
    char buf[4096];
    size_t cb;
    while ((cb = fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, cb);
    fclose(fp);
    return text;
}

// What rendering the table must give, read line piece by line piece, each
// piece as its bytes: whether the table is found, its rows byte for byte,
// and whether a key line ends them. A piece that holds the marker is a key
// line; its name is what follows its first ten characters, without the
// line end and up to a zero byte; end_of_database anywhere in that makes
// it the end key. The table is the first key line of the name asked for,
// or, for a full name of the 99 characters a record holds, of a name that
// begins with it.
struct Expected {
    bool fFound = false;
    bool fEnded = false;
    std::string rows;
};

std::vector<std::string> Pieces(const std::string &file) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < file.size();) {
        size_t lf = file.find('\n', i);
        size_t end = lf == std::string::npos ? file.size() : lf + 1;
        size_t n = std::min(end - i, (size_t)CCHPATH - 1);
        pieces.push_back(file.substr(i, n));
        i += n;
    }
    return pieces;
}

Expected ExpectedRender(const std::string &name) {
    Expected e;
    size_t iColon = name.find(':');
    if (iColon == std::string::npos || name.size() > 254) return e;
    std::string file = name.substr(0, iColon) + ".db", table = name.substr(iColon + 1);
    if (access(file.c_str(), R_OK) != 0) return e;
    std::vector<std::string> pieces = Pieces(ReadAll(file.c_str()));
    size_t i = 0;
    for (; i < pieces.size() && !e.fFound; i++) {
        const std::string &piece = pieces[i];
        if (piece.find(DB_TABLEKEY) == std::string::npos) continue;
        std::string key = piece.substr(10);
        if (key.find(DB_ENDKEY) != std::string::npos) break;
        if (!key.empty() && key.back() == '\n') key.pop_back();
        key = key.substr(0, key.find('\0'));
        e.fFound = key == table || (name.size() == CCHTABLENAME - 1 && key.compare(0, table.size(), table) == 0);
    }
    for (; e.fFound && i < pieces.size(); i++) {
        if (pieces[i].find(DB_TABLEKEY) != std::string::npos) {
            e.fEnded = true;
            break;
        }
        e.rows += pieces[i];
    }
    return e;
}

// What the listing must give, read the same way: the tables of dbase_1.db
// and then of dbase_2.db, each file up to its end key, the enumeration
// over at a file without one; a full name is cut to 259 characters, and a
// later table of a full name already listed in its file is left out.
std::vector<std::string> ExpectedNames(bool fSecond) {
    std::vector<std::string> names;
    for (const char *pszBase : {"dbase_1", "dbase_2"}) {
        if (pszBase[6] == '2' && !fSecond) break;
        std::vector<std::string> seen;
        bool fEnded = false;
        for (const std::string &piece : Pieces(ReadAll((std::string(pszBase) + ".db").c_str()))) {
            if (piece.find(DB_TABLEKEY) == std::string::npos) continue;
            std::string key = piece.substr(10);
            if (key.find(DB_ENDKEY) != std::string::npos) {
                fEnded = true;
                break;
            }
            if (!key.empty() && key.back() == '\n') key.pop_back();
            std::string full = (std::string(pszBase) + ":" + key.substr(0, key.find('\0'))).substr(0, CCHPATH - 1);
            if (std::find(seen.begin(), seen.end(), full) != seen.end()) continue;
            seen.push_back(full);
            names.push_back(full);
        }
        if (!fEnded) break;
    }
    return names;
}

// A table that is not found leaves no output file behind.
void RenderAndCompare(const std::string &name) {
    unlink("out.tmp");
    BOOL f = dbRenderToFile(name.c_str(), "out.tmp");
    Expected e = ExpectedRender(name);
    Check(f == (e.fFound && e.fEnded), "dbRenderToFile result");
    if (e.fFound)
        Check(ReadAll("out.tmp") == e.rows, "rendered rows");
    else
        Check(access("out.tmp", F_OK) != 0, "output file made for a table not found");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Check(getcwd(szHome, sizeof szHome) != NULL, "getcwd");
    // Msg formats its texts as the program's does; nothing is shown.
    dbtest::SetMsgTexts(dbtest::MsgTexts::Dropped);
    // Every input writes and reads a few files: in memory that is several
    // times faster than on a disk.
    const char *tmp = getenv("TMPDIR");
    if (access("/dev/shm", W_OK) == 0)
        tmp = "/dev/shm";
    else if (!tmp || !*tmp)
        tmp = "/tmp";
    snprintf(szWorkDir, sizeof szWorkDir, "%s/vesprina-fuzz-db-XXXXXX", tmp);
    Check(mkdtemp(szWorkDir) != NULL, "mkdtemp");
    atexit([] {
        if (chdir(szWorkDir) == 0) {
            unlink("dbase_1.db");
            unlink("dbase_2.db");
            unlink("out.tmp");
        }
        if (chdir(szHome) == 0) rmdir(szWorkDir);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Check(chdir(szWorkDir) == 0, "chdir to the work directory");

    const uint8_t *pSplit = (const uint8_t *)memchr(data, '\f', size);
    size_t cb1 = pSplit ? (size_t)(pSplit - data) : size;
    WriteBytes("dbase_1.db", data, cb1);
    if (pSplit) WriteBytes("dbase_2.db", pSplit + 1, size - cb1 - 1);

    std::vector<std::string> names = Enumerate(CCHPATH);
    Check(names == ExpectedNames(pSplit != NULL), "the tables listed");
    Enumerate(1 + (size ? data[0] : 0) % CCHPATH);

    // The first line as it is (with or without a colon, of any length) and
    // the last line as a table of dbase_1, then the tables found.
    std::vector<std::string> renders;
    const uint8_t *pEol = (const uint8_t *)memchr(data, '\n', size);
    renders.push_back(NameFrom(data, pEol ? (size_t)(pEol - data) : size));
    const uint8_t *pLast = data + size;
    while (pLast > data && pLast[-1] == '\n') pLast--;
    const uint8_t *pStart = pLast;
    while (pStart > data && pStart[-1] != '\n') pStart--;
    renders.push_back("dbase_1:" + NameFrom(pStart, (size_t)(pLast - pStart)));
    for (size_t i = 0; i < names.size() && i < kMaxRenders; i++) renders.push_back(names[i]);

    for (const std::string &name : renders) RenderAndCompare(name);
    if (!names.empty()) dbRenderToFile(names[0].c_str(), "/dev/full");

    unlink("dbase_1.db");
    unlink("dbase_2.db");
    unlink("out.tmp");
    Check(chdir(szHome) == 0, "chdir back");
    return 0;
}
