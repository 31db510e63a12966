// Files.cpp: the one open file, its integer and line primitives, and the bulk buffer.
//
// At most one file is open at a time; opening another closes (and flushes) the first. Integers are
// four bytes, least significant first, on every host. With no file open, writes do nothing and
// reads give 0 or an empty line. A file opened for reading (up to 1 MiB) is read whole at once and
// then read from memory: the readers seek and read a few bytes at a time, and each of those would
// otherwise cost a system call (about a thousand for the settings file).
#include "Internals.h"

#include <algorithm>
#include <cstring>
#include <vector>

FILE* MyOpenFile = nullptr;
int FileOpen = 0;
int OutBufTo = 0;

namespace {

const int BulkCapacity = 20000;    // the size SysInit gives OutBuf
const int BulkLastStart = 19990;   // an integer is taken while OutBufTo is at most this
const int LineLimit = 1022;        // a written line, before its newline, fits TempstrSys
const long HeldLimit = 1 << 20;    // larger files are read from the disk as they go

// The file open for reading, when read whole: its bytes and where reading stands, which (as for a
// stream) may be past the end.
struct HeldFile {
    bool open = false;
    std::vector<char> bytes;
    long at = 0;

    long Left() const { return at < (long)bytes.size() ? (long)bytes.size() - at : 0; }
};
HeldFile Held;

void Encode(unsigned char* out, int v)
{
    uint32_t u = (uint32_t)v;
    out[0] = u & 0xFF;
    out[1] = (u >> 8) & 0xFF;
    out[2] = (u >> 16) & 0xFF;
    out[3] = (u >> 24) & 0xFF;
}

int Decode(const unsigned char* b)
{
    return (int)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
}

// n integers from n * 4 bytes; on a little-endian host those bytes already are the integers.
void DecodeAll(int* out, const unsigned char* b, long n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(out, b, (size_t)n * 4);
#else
    for (long i = 0; i < n; i++) out[i] = Decode(b + 4 * i);
#endif
}

bool Open() { return FileOpen == 1 && MyOpenFile != nullptr; }
bool Readable() { return FileOpen == 1 && (Held.open || MyOpenFile != nullptr); }

}  // namespace

// Reads the file whole into Held; false when it cannot (it is then read as it goes).
static bool ReadWhole(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    bool whole = size >= 0 && size <= HeldLimit && fseek(f, 0, SEEK_SET) == 0;
    if (whole) {
        Held.bytes.resize((size_t)size);
        whole = fread(Held.bytes.data(), 1, Held.bytes.size(), f) == Held.bytes.size();
    }
    fclose(f);
    Held.open = whole;
    Held.at = 0;
    return whole;
}

static int OpenFile(ZARNSys& s, const char* path, const char* mode, const char* failure)
{
    s.CloseFile_Sys();
    if (mode[0] == 'r' && ReadWhole(path)) {
        FileOpen = 1;
        return 1;
    }
    MyOpenFile = fopen(path, mode);
    if (MyOpenFile == nullptr) {
        puts(failure);
        fflush(stdout);
        return 0;
    }
    FileOpen = 1;
    return 1;
}

int ZARNSys::WriteFile_Sys(const char* path) { return OpenFile(*this, path, "wb", "Error Writing File"); }
int ZARNSys::ReadFile_Sys(const char* path) { return OpenFile(*this, path, "rb", "Error Reading File"); }

void ZARNSys::CloseFile_Sys()
{
    if (MyOpenFile) {
        fflush(MyOpenFile);
        fclose(MyOpenFile);
    }
    MyOpenFile = nullptr;
    FileOpen = 0;
    Held.open = false;
    Held.bytes.clear();
}

// ---- Writing ------------------------------------------------------------------------------------

void ZARNSys::WriteInt_Sys(int v)
{
    if (!Open()) return;
    unsigned char b[4];
    Encode(b, v);
    fwrite(b, 1, 4, MyOpenFile);
}

void ZARNSys::WriteByte_Sys(char c)
{
    if (Open()) fputc((unsigned char)c, MyOpenFile);
}

void ZARNSys::WriteBytes_Sys(const char* data, int len)
{
    if (Open() && data != nullptr && len > 0) fwrite(data, 1, (size_t)len, MyOpenFile);
}

void ZARNSys::WriteString_Sys(const char* s)
{
    if (!Open()) return;
    const char* line = fstrSys("%.*s\n", LineLimit, s ? s : "");
    fwrite(line, 1, strlen(line), MyOpenFile);
}

void ZARNSys::WriteLine_Sys(const char* s) { WriteString_Sys(s); }

// ---- Bulk buffer --------------------------------------------------------------------------------

void ZARNSys::BulkClear_Sys() { OutBufTo = 0; }

void ZARNSys::BulkInt_Sys(int v)
{
    if (OutBuf == nullptr) OutBuf = new unsigned char[BulkCapacity];  // before SysInit
    if (OutBufTo < 0 || OutBufTo > BulkLastStart) return;
    Encode(OutBuf + OutBufTo, v);
    OutBufTo += 4;
}

void ZARNSys::BulkWrite_Sys()
{
    if (Open() && OutBuf != nullptr && OutBufTo > 0) fwrite(OutBuf, 1, (size_t)OutBufTo, MyOpenFile);
    OutBufTo = 0;
}

// ---- Reading ------------------------------------------------------------------------------------

// An integer of the held file; the loaders read tens of thousands, so the usual case is one test.
static int HeldInt()
{
    long left = (long)Held.bytes.size() - Held.at;  // below 0 past the end
    if (left >= 4) {
        const unsigned char* b = (const unsigned char*)Held.bytes.data() + Held.at;
        Held.at += 4;
        return Decode(b);
    }
    if (left > 0) Held.at += left;  // a short read still takes what there was
    return RiffFail;
}

int ZARNSys::ReadInt_Sys()
{
    if (Held.open && FileOpen == 1) return HeldInt();
    if (!Open()) return 0;
    unsigned char b[4];
    if (fread(b, 1, 4, MyOpenFile) != 4) return RiffFail;
    return Decode(b);
}

// The whole integers the held file has from where reading stands are taken in one copy, and every
// read after them fails as HeldInt's would, the first taking the bytes that were left. A file read
// as it goes (or none) is read one integer at a time.
void ZARNSys::ReadInts_Sys(int* out, int n)
{
    if (n <= 0) return;
    if (!(Held.open && FileOpen == 1)) {
        for (int i = 0; i < n; i++) out[i] = ReadInt_Sys();
        return;
    }
    long whole = std::min((long)n, Held.Left() / 4);
    if (whole > 0) DecodeAll(out, (const unsigned char*)Held.bytes.data() + Held.at, whole);
    Held.at += 4 * whole;
    if (whole == n) return;
    Held.at = std::max(Held.at, (long)Held.bytes.size());
    // A file cut short leaves most of a table to fail: copies of what is filled already, doubling.
    int* fail = out + whole;
    long count = n - whole;
    fail[0] = RiffFail;
    for (long filled = 1; filled < count; filled *= 2)
        memcpy(fail + filled, fail, (size_t)std::min(filled, count - filled) * sizeof(int));
}

int ZARNSys::ReadByte_Sys()
{
    if (!Readable()) return 0;
    if (Held.open) return Held.Left() > 0 ? (unsigned char)Held.bytes[(size_t)Held.at++] : -1;
    int c = fgetc(MyOpenFile);
    return c == EOF ? -1 : c;
}

// Like fgets: up to the newline (kept) or sizeof TempstrSys - 1 bytes; false when none is left.
static bool HeldLine(char* line, size_t room)
{
    if (Held.Left() == 0) return false;
    size_t n = 0;
    while (n + 1 < room && Held.Left() > 0) {
        char c = Held.bytes[(size_t)Held.at++];
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = 0;
    return true;
}

char* ZARNSys::ReadString_Sys()
{
    TempstrSys[0] = 0;
    bool got = Readable() && (Held.open ? HeldLine(TempstrSys, sizeof TempstrSys)
                                        : fgets(TempstrSys, sizeof TempstrSys, MyOpenFile) != nullptr);
    if (!got) {
        TempstrSys[0] = 0;
        return TempstrSys;
    }
    size_t len = strlen(TempstrSys);
    if (len > 0) TempstrSys[len - 1] = 0;  // the newline, for every line WriteString wrote
    return TempstrSys;
}

int ZARNSys::FilePos_Sys()
{
    if (!Readable()) return 0;
    return Held.open ? (int)Held.at : (int)ftell(MyOpenFile);
}

void ZARNSys::FileSeek_Sys(int offset)
{
    if (!Readable()) return;
    if (!Held.open) fseek(MyOpenFile, offset, SEEK_SET);
    else if (offset >= 0) Held.at = offset;  // a stream refuses a place before the start
}
