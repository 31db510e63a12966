// Where the loaders find a name, with real files in a temporary home: an absolute name as it is; a
// relative one in Data/<game number>/ (audio/ for sounds and music) and, when it is not there,
// beside the program in HomeDir; a missing file explained on standard error with the loader's own
// log line kept; an undecodable image and an unplayable sound explained the same way.
#include "AudioSupport.h"
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace RenderSupport;

namespace {

// Loads images, sounds and music by name from a temporary home and checks which copy was taken and
// what was printed. SetUp lays out the files, each table row names one and the outcome expected of
// it, Named turns the row's name into a path, and Run performs the load while capturing both
// output streams. Images reveal their origin by frame count, while sounds and music are judged by
// their messages alone. The loaders write into the shared ThisGame and ASys, so rows use separate
// image slots and music is stopped between rows.
enum Expect { FromData, FromHome, FromAbsolute, Missing, Bad };

// What one load wrote, with the streams kept apart because the loader's own log line is expected
// on standard output and the explanation on standard error.
struct Printed {
    std::string out, err;
};

class LoaderPathsTest : public ::testing::Test {
protected:
    std::string data, home;
    void SetUp() override
    {
        ASys.SysInitImages();
        ASys.CanvasTargetWidth = 800;
        data = MakeDataHome("loaderpaths");
        // Read only after MakeDataHome, since the expected messages are built from this path.
        home = ThisGame.HomeDir;
        mkdir((data + "/audio").c_str(), 0755);
        mkdir((home + "/abs").c_str(), 0755);
        // One sprite side, three sheets told apart by their frame counts.
        WriteSheet(data + "/both.png", 1, 1, 32);
        // The same name as in the data folder but with two frames, so a lookup that tried the home
        // folder first would report 2 instead of 1.
        WriteSheet(home + "/both.png", 2, 1, 32);
        WriteSheet(home + "/beside.png", 2, 1, 32);
        WriteSheet(home + "/abs/far.png", 3, 1, 32);
        // Present but undecodable, which separates a bad file from a missing one.
        FILE* f = fopen((data + "/bad.png").c_str(), "wb");
        fputs("not a picture", f);
        fclose(f);
        AudioSupport::Tone tone;
        for (const std::string& w : {data + "/audio/inside.wav", home + "/beside.wav", home + "/abs/far.wav"})
            AudioSupport::WriteWav(w, tone);
        tone.bits = 24;  // a layout the mixer cannot take
        AudioSupport::WriteWav(data + "/audio/deep.wav", tone);
        FILE* g = fopen((data + "/audio/noise.ogg").c_str(), "wb");
        fputs("not a stream", g);
        fclose(g);
    }
    void TearDown() override
    {
        // Music is stopped before the folder holding its file is deleted.
        ThisGame.StopMusic();
        TestSupport::RemoveTree(home);
    }
    // Runs one load with both streams captured. Both captures are ended before returning, so the
    // next row starts with empty text.
    template <class F> Printed Run(F load)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        load();
        std::string err = testing::internal::GetCapturedStderr();
        return {testing::internal::GetCapturedStdout(), err};
    }
    // Expands a leading ~ to the home path, which is not known when the tables are written:
    // "~/abs/far" becomes home + "/abs/far". Other names pass through unchanged.
    std::string Named(const std::string& name) const { return name[0] == '~' ? home + name.substr(1) : name; }
};

TEST_F(LoaderPathsTest, ImagesFromAnAbsolutePathTheDataFolderOrBesideTheProgram)
{
    const struct {
        const char* name;  // a leading ~ stands for HomeDir
        Expect expect;
        int frames;
    } rows[] = {
        {"both", FromData, 1},          {"both.png", FromData, 1},   {"beside", FromHome, 2},
        {"~/abs/far.png", FromAbsolute, 3}, {"~/abs/far", FromAbsolute, 3}, {"nowhere", Missing, -1},
        {"bad", Bad, -1},
    };
    // Each row gets a fresh slot, 20 to 26, so a frame count left by an earlier row cannot pass
    // for its own.
    int slot = 20;
    for (const auto& r : rows) {
        std::string name = Named(r.name);
        Printed p = Run([&] { ThisGame.LoadImg(slot, name, 32); });
        EXPECT_EQ(ASys.iFrames[slot], r.frames) << r.name << "\n" << p.out << p.err;
        // The row asks for "nowhere", yet the message must name nowhere.png, with the data path
        // first and the home path second.
        bool missingLine = p.err.find("ZARNFrame: missing file: nowhere.png is neither " + data + "/nowhere.png nor " +
                                      home + "/nowhere.png\n") != std::string::npos;
        EXPECT_EQ(missingLine, r.expect == Missing) << r.name << "\n" << p.err;
        // The match ends at the opening parenthesis, leaving the reason that follows it unchecked.
        EXPECT_EQ(p.err.find("ZARNFrame: image not loaded: " + data + "/bad.png (") != std::string::npos, r.expect == Bad)
            << r.name << "\n" << p.err;
        EXPECT_EQ(p.out.find("OMGERRORZ") != std::string::npos, r.expect == Missing || r.expect == Bad)
            << r.name << ": the log's own line for a file that did not load\n" << p.out;
        // A load that succeeds must leave standard error empty, even when the file was found only
        // at the second place.
        EXPECT_EQ(p.err.empty(), r.expect != Missing && r.expect != Bad) << r.name << "\n" << p.err;
        slot++;
    }
}

TEST_F(LoaderPathsTest, SoundsAndMusicFromAnAbsolutePathTheAudioFolderOrBesideTheProgram)
{
    const struct {
        const char* what;
        const char* name;
        Expect expect;
        // Null means that no "Error Opening" line may appear. That holds for "deep" too, which is
        // reported as not playable without such a line, whereas noise.ogg gets both messages.
        const char* logged;  // the loader's own line when the file is not there
    } rows[] = {
        {"sound", "inside", FromData, nullptr},
        {"sound", "beside.wav", FromHome, nullptr},
        {"sound", "~/abs/far.wav", FromAbsolute, nullptr},
        {"sound", "nowhere", Missing, "Error Opening Wave\n"},
        {"sound", "deep", Bad, nullptr},
        {"music", "inside.wav", FromData, nullptr},
        {"music", "beside.wav", FromHome, nullptr},
        {"music", "~/abs/far.wav", FromAbsolute, nullptr},
        {"music", "nowhere.wav", Missing, "Error Opening Wave - "},
        {"music", "noise.ogg", Bad, "Error Opening Ogg\n"},
    };
    for (const auto& r : rows) {
        std::string name = Named(r.name);
        bool sound = std::string(r.what) == "sound";
        Printed p = Run([&] {
            if (sound) ThisGame.LoadSFX(7, name);
            else ThisGame.PlayMusic(name, 0);
        });
        std::string row = std::string(r.what) + " " + r.name + "\n" + p.out + p.err;
        EXPECT_EQ(p.err.find("ZARNFrame: missing file: nowhere") != std::string::npos, r.expect == Missing) << row;
        EXPECT_EQ(p.err.find("ZARNFrame: sound not playable: " + data + "/audio/") != std::string::npos, r.expect == Bad)
            << row;
        EXPECT_EQ(p.err.empty(), r.expect != Missing && r.expect != Bad) << row;
        if (r.logged) {
            EXPECT_NE(p.out.find(r.logged), std::string::npos) << row;
        } else {
            EXPECT_EQ(p.out.find("Error Opening"), std::string::npos) << row;
        }
        // Keeps one row's music from still playing when the next row loads.
        ThisGame.StopMusic();
    }
}

TEST_F(LoaderPathsTest, PrefetchOfAnAbsoluteNameIsTakenByItsLoad)
{
    std::string far = home + "/abs/far";
    // Prefetch and load are given the same extensionless name and size. Three frames show that the
    // slot ended up with the sheet in the abs folder.
    ThisGame.PrefetchImg(far, 32);
    Printed p = Run([&] { ThisGame.LoadImg(30, far, 32); });
    EXPECT_EQ(ASys.iFrames[30], 3) << p.out << p.err;
}

}  // namespace
