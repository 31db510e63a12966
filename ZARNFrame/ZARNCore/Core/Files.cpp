// Files.cpp: the game's file calls. Names are relative to HomeDir; everything else forwards to the
// platform layer's one open file.
#include "ZARNCore.h"
#include "ZARN_glfw3.h"

#include <sys/stat.h>

// Resolves file names under SaveDir(), which can be the player's own folder and is then created on
// the way, even by HasFile. WriteFile or ReadFile comes first, because the transfer, position and
// close calls take no handle. ReadLine and ReadString draw on the same platform call and differ
// only in how they return the text.
extern int TempstrUse;  // the pool's cursor (Strings.cpp)

int ZARNCore::WriteFile(std::string name) { return ASys.WriteFile_Sys(fstr("%s/%s", SaveDir().c_str(), name.c_str())); }
int ZARNCore::ReadFile(std::string name) { return ASys.ReadFile_Sys(fstr("%s/%s", SaveDir().c_str(), name.c_str())); }
int ZARNCore::HasFile(std::string name)
{
    struct stat st;
    // A folder of that name answers 0, as does a failed stat.
    return stat((SaveDir() + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

void ZARNCore::WriteInt(int v) { ASys.WriteInt_Sys(v); }
void ZARNCore::WriteByte(char c) { ASys.WriteByte_Sys(c); }
void ZARNCore::WriteBytes(const char* data, int len) { ASys.WriteBytes_Sys(data, len); }
void ZARNCore::WriteString(std::string s) { ASys.WriteString_Sys(s.c_str()); }
void ZARNCore::WriteLine(std::string s) { ASys.WriteLine_Sys(s.c_str()); }
void ZARNCore::BulkClear() { ASys.BulkClear_Sys(); }
void ZARNCore::BulkInt(int v) { ASys.BulkInt_Sys(v); }
void ZARNCore::BulkWrite() { ASys.BulkWrite_Sys(); }
int ZARNCore::ReadInt() { return ASys.ReadInt_Sys(); }
void ZARNCore::ReadInts(int* out, int n) { ASys.ReadInts_Sys(out, n); }
int ZARNCore::ReadByte() { return ASys.ReadByte_Sys(); }
std::string ZARNCore::ReadLine() { return ASys.ReadString_Sys(); }

int ZARNCore::ReadString()
{
    // The "%s" keeps percent signs in the file's text from being read as formatting. This must
    // precede the return, which reports the cursor as fstr leaves it.
    fstr("%s", ASys.ReadString_Sys());
    return TempstrUse;
}

int ZARNCore::FilePos() { return ASys.FilePos_Sys(); }
void ZARNCore::FileSeek(int offset) { ASys.FileSeek_Sys(offset); }
void ZARNCore::CloseFile() { ASys.CloseFile_Sys(); }
