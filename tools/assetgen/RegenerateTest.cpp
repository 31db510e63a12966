// RegenerateTest.cpp: the committed data folder is exactly what assetgen writes today.
//
// Runs the real generator into a temporary folder and compares every file with Data/<n>/ byte for
// byte. The Ogg file is compared too, unless the installed libvorbis is another version than the
// one that encoded the committed file (its encoder is only bit-stable within one version).

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/codec.h>

extern char** environ;

namespace {

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::set<std::string> ListFiles(const std::string& dir, const std::string& prefix = "")
{
    std::set<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        std::string full = dir + "/" + name;
        if (stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& sub : ListFiles(full, prefix + name + "/")) out.insert(sub);
        } else {
            out.insert(prefix + name);
        }
    }
    closedir(d);
    return out;
}

void RemoveTree(const std::string& dir)
{
    for (const std::string& f : ListFiles(dir)) std::remove((dir + "/" + f).c_str());
    rmdir((dir + "/audio").c_str());
    rmdir(dir.c_str());
}

int RunGenerator(const std::string& outDir)
{
    std::vector<std::string> args = {ASSETGEN_EXE, outDir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, ASSETGEN_EXE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The encoder's vendor text, as stored in the Ogg comment header ("Xiph.Org libVorbis I 2020...").
bool OggMadeByThisEncoder(const std::vector<unsigned char>& ogg)
{
    std::string bytes(ogg.begin(), ogg.end());
    return bytes.find(vorbis_version_string()) != std::string::npos;
}

class Regenerate : public ::testing::Test {
protected:
    std::string out;
    void SetUp() override
    {
        char tmpl[] = "/tmp/assetgen-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        out = tmpl;
    }
    void TearDown() override { RemoveTree(out); }
};

TEST_F(Regenerate, EveryCommittedFileIsReproducedByteForByte)
{
    ASSERT_EQ(RunGenerator(out), 0) << "assetgen failed";
    std::set<std::string> committed = ListFiles(ASSETGEN_DATA_DIR), made = ListFiles(out);
    committed.erase("LICENSE");
    EXPECT_EQ(committed, made) << "the generator and the data folder list different files";
    ASSERT_GE(made.size(), 23u) << "11 pictures, 11 sounds and the music";
    for (const std::string& name : made) {
        std::vector<unsigned char> want = ReadAll(std::string(ASSETGEN_DATA_DIR) + "/" + name);
        std::vector<unsigned char> got = ReadAll(out + "/" + name);
        bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
        if (ogg && !OggMadeByThisEncoder(want)) {
            std::printf("%s: committed file comes from another libvorbis (%s here); not compared\n", name.c_str(),
                        vorbis_version_string());
            continue;
        }
        ASSERT_FALSE(got.empty()) << name << " was not written";
        EXPECT_TRUE(got == want) << name << " differs from the committed file (" << got.size() << " bytes made, "
                                 << want.size() << " committed); run assetgen into Data/ and commit the result";
    }
}

}  // namespace
