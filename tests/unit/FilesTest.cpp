// The binary file layer on real files in a temporary home: byte encodings, reads past the end,
// the bulk buffer's limit, lines, positions, and one open file at a time.
#include "Glfw3/Internals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace TestSupport;

namespace {

class FilesTest : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override
    {
        home = MakeTempDir("files");
        ASSERT_FALSE(home.empty());
        snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, "%s", home.c_str());
        ThisGame.CloseFile();
        ThisGame.BulkClear();
    }
    void TearDown() override
    {
        ThisGame.CloseFile();
        RemoveTree(home);
    }
    std::string Bytes(const std::string& name) { return ReadFile(home + "/" + name); }
    void Put(const std::string& name, const std::string& bytes)
    {
        FILE* f = fopen((home + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TEST_F(FilesTest, WritersProduceTheseBytes)
{
    std::string longText(2000, 'x');
    struct Row {
        const char* name;
        void (*write)();
        std::string hex;  // expected file content; "" for an empty file
    } rows[] = {
        {"WriteInt(1)", [] { ThisGame.WriteInt(1); }, "01 00 00 00"},
        {"WriteInt(-1)", [] { ThisGame.WriteInt(-1); }, "FF FF FF FF"},
        {"WriteInt(-37171)", [] { ThisGame.WriteInt(-37171); }, "CD 6E FF FF"},
        {"WriteInt(0x12345678)", [] { ThisGame.WriteInt(0x12345678); }, "78 56 34 12"},
        {"WriteInt(INT_MIN)", [] { ThisGame.WriteInt(INT_MIN); }, "00 00 00 80"},
        {"WriteByte", [] { ThisGame.WriteByte('A'); ThisGame.WriteByte((char)0xFF); }, "41 FF"},
        {"WriteBytes", [] { ThisGame.WriteBytes("a\0c", 3); }, "61 00 63"},
        {"WriteBytes of 0 or fewer", [] { ThisGame.WriteBytes("abc", 0); ThisGame.WriteBytes("abc", -4); }, ""},
        {"WriteString", [] { ThisGame.WriteString("abc"); }, "61 62 63 0A"},
        {"WriteLine", [] { ThisGame.WriteLine("abc"); }, "61 62 63 0A"},
        {"WriteString of nothing", [] { ThisGame.WriteString(""); }, "0A"},
        {"BulkInt then BulkWrite", [] { ThisGame.BulkInt(1); ThisGame.BulkInt(-2); ThisGame.BulkWrite(); },
         "01 00 00 00 FE FF FF FF"},
        {"BulkClear drops what was gathered", [] { ThisGame.BulkInt(1); ThisGame.BulkClear(); ThisGame.BulkWrite(); }, ""},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(ThisGame.WriteFile("out.bin"), 1) << r.name;
        r.write();
        ThisGame.CloseFile();
        EXPECT_EQ(Hex(Bytes("out.bin")), r.hex) << r.name;
    }
    // A line is cut to 1022 characters so that it and its newline fit the platform buffer.
    ThisGame.WriteFile("long.txt");
    ThisGame.WriteString(longText);
    ThisGame.CloseFile();
    EXPECT_EQ(Bytes("long.txt"), std::string(1022, 'x') + "\n");
}

TEST_F(FilesTest, ReadersAndTheEndOfTheFile)
{
    struct Row {
        const char* name;
        std::string content;
        int (*read)();
        std::vector<int> expect;  // successive results
    } rows[] = {
        {"ReadInt of two bytes fails", std::string("\x01\x02", 2), [] { return ThisGame.ReadInt(); }, {-37171}},
        {"ReadInt of four bytes", std::string("\xCD\x6E\xFF\xFF\x01\x00\x00\x00", 8),
         [] { return ThisGame.ReadInt(); }, {-37171, 1, -37171}},
        {"ReadInt of six bytes", std::string("\x05\x00\x00\x00\x07\x00", 6), [] { return ThisGame.ReadInt(); }, {5, -37171}},
        {"ReadByte is unsigned and -1 at the end", std::string("\x00\xFF\x7F", 3),
         [] { return ThisGame.ReadByte(); }, {0, 255, 127, -1, -1}},
        {"ReadInt of an empty file", "", [] { return ThisGame.ReadInt(); }, {-37171}},
    };
    for (const Row& r : rows) {
        Put("in.bin", r.content);
        ASSERT_EQ(ThisGame.ReadFile("in.bin"), 1) << r.name;
        std::vector<int> got;
        for (size_t i = 0; i < r.expect.size(); i++) got.push_back(r.read());
        EXPECT_EQ(got, r.expect) << r.name;
        ThisGame.CloseFile();
    }
}

// A file opened for reading is read whole and then served from memory; every reader must still
// answer as the C library's stream over the same file does, past its end and after seeks too.
TEST_F(FilesTest, ReadingFromMemoryAnswersAsTheStreamDoes)
{
    enum Op { Int, Byte, Line, Pos, Seek };
    struct Step {
        Op op;
        int to;  // Seek's offset; 0 for the others
    };
    const std::vector<Step> script = {
        {Int, 0},  {Byte, 0},  {Line, 0}, {Pos, 0},  {Line, 0},  {Int, 0},  {Pos, 0},  {Seek, 3}, {Int, 0},
        {Pos, 0},  {Seek, -4}, {Pos, 0},  {Byte, 0}, {Seek, 40}, {Pos, 0},  {Int, 0},  {Byte, 0}, {Line, 0},
        {Pos, 0},  {Seek, 9},  {Line, 0}, {Line, 0}, {Line, 0},  {Pos, 0},  {Int, 0},  {Byte, 0}};
    std::string content = std::string("\x05\x00\x00\x00", 4) + "Z" + "first line\n" + "abc" +
                          std::string("\x0A\xFF\x00", 3) + "tail";
    Put("in.bin", content);
    FILE* f = fopen((home + "/in.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ThisGame.ReadFile("in.bin"), 1);
    for (size_t i = 0; i < script.size(); i++) {
        const Step& s = script[i];
        std::string want, got;
        unsigned char b[4] = {};
        char line[1024];
        switch (s.op) {
        case Int:
            want = fread(b, 1, 4, f) == 4 ? std::to_string((int)(b[0] | b[1] << 8 | b[2] << 16 | (unsigned)b[3] << 24))
                                          : "-37171";
            got = std::to_string(ThisGame.ReadInt());
            break;
        case Byte:
            want = std::to_string(fgetc(f));
            got = std::to_string(ThisGame.ReadByte());
            break;
        case Line:
            want = fgets(line, sizeof line, f) ? std::string(line).substr(0, strlen(line) ? strlen(line) - 1 : 0) : "";
            got = ThisGame.ReadLine();
            break;
        case Pos:
            want = std::to_string(ftell(f));
            got = std::to_string(ThisGame.FilePos());
            break;
        case Seek:
            fseek(f, s.to, SEEK_SET);
            ThisGame.FileSeek(s.to);
            break;
        }
        EXPECT_EQ(got, want) << "step " << i;
    }
    fclose(f);
}

// ReadInts gives what as many ReadInt calls give and leaves the file where they leave it: from
// every place in a file and past its end, in a file read whole and in one read as it goes.
TEST_F(FilesTest, ReadIntsAnswersAsOneReadIntEach)
{
    const long pastHeld = (1 << 20) + 10;  // larger files are read from the disk as they go
    std::string small;
    for (int i = 0; i < 23; i++) small += (char)(0xF0 ^ (i * 37));
    std::string large(pastHeld, '\x5A');
    struct Row {
        const char* name;
        std::string content;
        std::vector<int> starts;
    } rows[] = {
        {"23 bytes", small, {0, 1, 3, 4, 7, 11, 12, 15, 19, 20, 21, 22, 23, 24, 40}},
        {"empty", "", {0, 3, 8}},
        {"past the size read whole", large, {0, (int)pastHeld - 17, (int)pastHeld - 12, (int)pastHeld - 3, (int)pastHeld + 2}},
    };
    auto after = [](std::vector<int> got) {  // where the file stands, and the next integer
        got.push_back(ThisGame.FilePos());
        got.push_back(ThisGame.ReadInt());
        return got;
    };
    for (const Row& r : rows) {
        Put("in.bin", r.content);
        for (int start : r.starts)
            for (int n : {0, 1, 2, 4, 5, 9}) {
                ASSERT_EQ(ThisGame.ReadFile("in.bin"), 1);
                ThisGame.FileSeek(start);
                std::vector<int> oneEach;
                for (int i = 0; i < n; i++) oneEach.push_back(ThisGame.ReadInt());
                oneEach = after(oneEach);
                ASSERT_EQ(ThisGame.ReadFile("in.bin"), 1);
                ThisGame.FileSeek(start);
                std::vector<int> all(n);
                ThisGame.ReadInts(all.data(), n);
                all = after(all);
                EXPECT_EQ(all, oneEach) << r.name << ", " << n << " from " << start;
            }
        ThisGame.CloseFile();
    }
    // With nothing open every integer is 0.
    std::vector<int> none(3, 7);
    ThisGame.ReadInts(none.data(), 3);
    EXPECT_EQ(none, std::vector<int>(3, 0));
}

TEST_F(FilesTest, LinesRoundTrip)
{
    ASSERT_EQ(ThisGame.WriteFile("lines.txt"), 1);
    ThisGame.WriteLine("abc");
    ThisGame.WriteString("");
    ThisGame.WriteString("second line, with spaces");
    ThisGame.WriteInt(0x0A0A0A0A);  // newline bytes inside binary data split the text there
    ThisGame.CloseFile();
    ASSERT_EQ(ThisGame.ReadFile("lines.txt"), 1);
    EXPECT_EQ(ThisGame.ReadLine(), "abc");
    EXPECT_EQ(ThisGame.ReadLine(), "");
    int slot = ThisGame.ReadString();
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, +ZARNCore::TempstrSlots);
    EXPECT_STREQ(ThisGame.Tempstr[slot], "second line, with spaces");
    for (int i = 0; i < 4; i++) EXPECT_EQ(ThisGame.ReadLine(), "") << "newline byte " << i;
    EXPECT_EQ(ThisGame.ReadLine(), "") << "at the end";
    EXPECT_STREQ(ThisGame.Tempstr[ThisGame.ReadString()], "") << "at the end";
    ThisGame.CloseFile();

    // A line longer than the buffer arrives in two reads; each read drops its last character.
    std::string big(1500, 'y');
    big[1021] = 'A';
    big[1022] = 'B';
    big[1023] = 'C';
    Put("big.txt", big + "\n");
    ASSERT_EQ(ThisGame.ReadFile("big.txt"), 1);
    std::string first = ThisGame.ReadLine();
    std::string rest = ThisGame.ReadLine();
    EXPECT_EQ(first.size(), 1022u);
    EXPECT_EQ(first.back(), 'A');
    EXPECT_EQ(rest, big.substr(1023));
}

TEST_F(FilesTest, BulkBufferTakesAtMost4998Integers)
{
    ASSERT_EQ(ThisGame.WriteFile("bulk.bin"), 1);
    for (int i = 0; i < 5000; i++) ThisGame.BulkInt(i);
    EXPECT_EQ(OutBufTo, 19992);
    ThisGame.BulkWrite();
    EXPECT_EQ(OutBufTo, 0);
    ThisGame.CloseFile();
    std::string bytes = Bytes("bulk.bin");
    ASSERT_EQ(bytes.size(), 19992u);
    EXPECT_EQ(Hex(bytes.substr(19988)), "85 13 00 00");  // 4997, the last one taken

    // Without an open file BulkWrite still empties the buffer.
    ThisGame.BulkInt(42);
    ThisGame.BulkWrite();
    EXPECT_EQ(OutBufTo, 0);
    ThisGame.WriteFile("after.bin");
    ThisGame.BulkWrite();
    ThisGame.CloseFile();
    EXPECT_EQ(Bytes("after.bin").size(), 0u);
}

TEST_F(FilesTest, OneFileAtATime)
{
    // Opening a second file closes the first, flushed.
    ASSERT_EQ(ThisGame.WriteFile("a"), 1);
    ThisGame.WriteInt(7);
    Put("b", std::string("\x09\x00\x00\x00", 4));
    ASSERT_EQ(ThisGame.ReadFile("b"), 1);
    EXPECT_EQ(Hex(Bytes("a")), "07 00 00 00");
    EXPECT_EQ(ThisGame.ReadInt(), 9);
    ThisGame.WriteInt(5);  // b is open for reading: the write goes nowhere
    ThisGame.CloseFile();
    EXPECT_EQ(Hex(Bytes("b")), "09 00 00 00");

    // Positions.
    ASSERT_EQ(ThisGame.WriteFile("pos"), 1);
    EXPECT_EQ(ThisGame.FilePos(), 0);
    for (int v : {10, 20, 30}) ThisGame.WriteInt(v);
    EXPECT_EQ(ThisGame.FilePos(), 12);
    ThisGame.ReadFile("pos");
    ThisGame.FileSeek(8);
    EXPECT_EQ(ThisGame.ReadInt(), 30);
    ThisGame.FileSeek(4);
    EXPECT_EQ(ThisGame.ReadInt(), 20);
    EXPECT_EQ(ThisGame.FilePos(), 8);
    ThisGame.CloseFile();

    // Failures print their line on standard output; nothing is open afterwards.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ThisGame.ReadFile("missing"), 0);
    EXPECT_EQ(ThisGame.WriteFile("no/such/folder/x"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error Reading File\nError Writing File\n");
    EXPECT_EQ(FileOpen, 0);

    // With nothing open: writes vanish, reads give 0 or nothing.
    ThisGame.WriteInt(1);
    ThisGame.WriteString("x");
    EXPECT_EQ(ThisGame.ReadInt(), 0);
    EXPECT_EQ(ThisGame.ReadByte(), 0);
    EXPECT_EQ(ThisGame.ReadLine(), "");
    EXPECT_EQ(ThisGame.FilePos(), 0);
    ThisGame.FileSeek(3);
    EXPECT_FALSE(FileExists(home + "/no"));
}

}  // namespace
