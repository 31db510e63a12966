// Files.cpp: the one open file, its integer and line primitives, and the bulk buffer.
//
// At most one file is open at a time; opening another closes (and flushes) the first. Integers are
// four bytes, least significant first, on every host. With no file open, writes do nothing and
// reads give 0 or an empty line.
#include "Internals.h"

#include <cstring>

FILE* MyOpenFile = nullptr;
int FileOpen = 0;
int OutBufTo = 0;

namespace {

const int BulkCapacity = 20000;    // the size SysInit gives OutBuf
const int BulkLastStart = 19990;   // an integer is taken while OutBufTo is at most this
const int LineLimit = 1022;        // a written line, before its newline, fits TempstrSys

void Encode(unsigned char* out, int v)
{
    uint32_t u = (uint32_t)v;
    out[0] = u & 0xFF;
    out[1] = (u >> 8) & 0xFF;
    out[2] = (u >> 16) & 0xFF;
    out[3] = (u >> 24) & 0xFF;
}

bool Open() { return FileOpen == 1 && MyOpenFile != nullptr; }

}  // namespace

static int OpenFile(ZARNSys& s, const char* path, const char* mode, const char* failure)
{
    s.CloseFile_Sys();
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

int ZARNSys::ReadInt_Sys()
{
    if (!Open()) return 0;
    unsigned char b[4];
    if (fread(b, 1, 4, MyOpenFile) != 4) return RiffFail;
    return (int)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
}

int ZARNSys::ReadByte_Sys()
{
    if (!Open()) return 0;
    int c = fgetc(MyOpenFile);
    return c == EOF ? -1 : c;
}

char* ZARNSys::ReadString_Sys()
{
    TempstrSys[0] = 0;
    if (!Open() || fgets(TempstrSys, sizeof TempstrSys, MyOpenFile) == nullptr) {
        TempstrSys[0] = 0;
        return TempstrSys;
    }
    size_t len = strlen(TempstrSys);
    if (len > 0) TempstrSys[len - 1] = 0;  // the newline, for every line WriteString wrote
    return TempstrSys;
}

int ZARNSys::FilePos_Sys()
{
    if (!Open()) return 0;
    return (int)ftell(MyOpenFile);
}

void ZARNSys::FileSeek_Sys(int offset)
{
    if (Open()) fseek(MyOpenFile, offset, SEEK_SET);
}
