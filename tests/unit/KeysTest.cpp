// Virtual keys with scripted devices: the binding table, the per-poll values from keys, bound
// controller entries and sticks, capturing a new binding, the fixed slots merged with controllers,
// the names of keys and buttons, and the game's default bindings.
#include "Dice.h"
#include "GameHarness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace TestSupport;

namespace {

// Drives the input code with scripted keys and controllers and checks what comes out of it.
// Bindings enter the global table ASys.redef through SetKey, SetKeys or KeyDefaults; a test then
// changes dev, polls, and reads the result with Joy, GetKey or PlayKey. Controller codes start at
// 500 with a hundred for each controller, buttons first and axes from 50 on, so 610 is button 10
// of the second one. A controller has to be polled at rest before it counts, which PlugIn takes
// care of. The tables are global, so SetUp clears them before each test.
class KeysTest : public GameHarness::ScriptedTest {
protected:
    void SetUp() override
    {
        // The base class goes first; the scripted devices that the helpers reach through dev
        // belong to it.
        ScriptedTest::SetUp();
        memset(ASys.Joy, 0, sizeof ASys.Joy);
        memset(ASys.Keyv, 0, sizeof ASys.Keyv);
        memset(ignorePress, 0, sizeof ignorePress);
        ThisGame.FlushKeys();
        ThisGame.JoystickAsKeys = 1;
        ASys.SysInitKeyNames();
        snprintf(ThisGame.HomeDir, sizeof ThisGame.HomeDir, ".");
    }
    void Poll(int polls = 1)
    {
        for (int i = 0; i < polls; i++) ThisGame.PollInput(0);
    }
    // Plugs controller j in at rest and polls once, so it is usable from the next poll on.
    Devices::Pad& PlugIn(int j)
    {
        Devices::Pad& pad = dev->pads[j];
        // Starts from a default pad, so sticks and buttons set by an earlier row are gone before
        // the poll.
        pad = Devices::Pad();
        pad.present = true;
        pad.name = "Scripted pad";
        pad.axisCount = 6;
        pad.buttonCount = 15;
        // Swallows what the poll prints about the new controller. GoogleTest allows one capture at
        // a time, so PlugIn must not be called inside another.
        testing::internal::CaptureStdout();
        Poll();
        testing::internal::GetCapturedStdout();
        // A reference to the live device: what the caller writes to it is seen by the next poll.
        return pad;
    }
    // The non-empty live bindings of a virtual key, oldest first.
    std::vector<int> Live(int vkey)
    {
        std::vector<int> out;
        // Of the 64 rows the last sixteen are live, and the highest row holds the newest binding.
        // Empty slots are skipped, so the result does not show where they are.
        for (int row = 48; row < 64; row++)
            if (ThisGame.KeyValue(vkey, row) != 0) out.push_back(ThisGame.KeyValue(vkey, row));
        return out;
    }
};

TEST_F(KeysTest, BindingTableKeepsOneBindingPerInputAndSixteenPerKey)
{
    // Codes 65 to 81, one more than virtual key 3 can hold, so 65 must be the one to go.
    std::vector<std::pair<int, int>> seventeen;
    for (int k = 65; k < 82; k++) seventeen.push_back({3, k});
    // An input belongs to one virtual key at a time, and a virtual key holds at most one entry of
    // each controller. Codes 510 and 551 are both controller 0, so the later one wins; 610 is
    // controller 1 and may stay beside them. A refused virtual key must leave the rest of the
    // table as it was.
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> sets;  // SetKey(vkey, code) in order
        int vkey;
        std::vector<int> live;                  // expected live bindings of vkey, oldest first
    } rows[] = {
        {"binding Z to key 10 moves it off key 11", {{11, 90}, {10, 90}}, 10, {90}},
        {"and key 11 has nothing left", {{11, 90}, {10, 90}}, 11, {}},
        {"a second button of one controller replaces the first", {{0, 510}, {0, 511}}, 0, {511}},
        {"another controller's button sits beside it", {{0, 510}, {0, 511}, {0, 610}}, 0, {511, 610}},
        {"an axis of the same controller replaces a button", {{0, 510}, {0, 551}}, 0, {551}},
        {"keys are not limited per device", {{0, 87}, {0, 265}, {0, 510}}, 0, {87, 265, 510}},
        {"the seventeenth binding drops the first", seventeen, 3,
         {66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81}},
        {"code 0 pushes an empty slot", {{2, 65}, {2, 0}}, 2, {65}},
        {"virtual key 16 is refused", {{16, 65}}, 0, {}},
        {"virtual key -1 is refused", {{-1, 65}, {5, 66}}, 5, {66}},
    };
    for (const Row& r : rows) {
        ThisGame.FlushKeys();
        for (auto& s : r.sets) ThisGame.SetKey(s.first, s.second);
        EXPECT_EQ(Live(r.vkey), r.live) << r.name;
        // Counts the codes over all 64 rows and all virtual keys, not just the live rows of the
        // key under test, so a copy left behind anywhere is found. Code 0 is an empty slot and may
        // repeat.
        std::map<int, int> seen;
        for (int v = 0; v < VirtualKeyCount; v++)
            for (int row = 0; row < BindingRows; row++)
                if (int c = ThisGame.KeyValue(v, row)) seen[c]++;
        for (auto& s : seen) EXPECT_EQ(s.second, 1) << r.name << ": code " << s.first << " bound twice";
    }
    // After code 0 the newest slot is empty and the key moved one row down.
    ThisGame.FlushKeys();
    ThisGame.SetKey(VKeyDown, 65);
    ThisGame.SetKey(VKeyDown, 0);
    EXPECT_EQ(ThisGame.KeyValue(VKeyDown, NewestBinding), 0);
    EXPECT_EQ(ThisGame.KeyValue(VKeyDown, NewestBinding - 1), 65);
    // Reads outside the table give 0.
    ASys.redef[0] = 1234;
    // The table is one flat array indexed by row * VirtualKeyCount + vkey. Without a range check,
    // virtual key -1 would read the last key of the row below, and row 64 would read past the end.
    for (auto vr : std::vector<std::pair<int, int>>{
             {VirtualKeyCount, NewestBinding}, {-1, NewestBinding}, {VKeyUp, BindingRows}, {VKeyUp, -1}})
        EXPECT_EQ(ThisGame.KeyValue(vr.first, vr.second), 0) << vr.first << "," << vr.second;
    // The first cell of the table is in range and must be readable; only the pairs around it are
    // refused.
    EXPECT_EQ(ThisGame.KeyValue(VKeyUp, 0), 1234);
    ThisGame.FlushKeys();
    for (int c : ASys.redef) ASSERT_EQ(c, 0) << "FlushKeys leaves a binding";
}

// SetKeys must leave exactly the table one SetKey per binding leaves, from any table before it:
// the same order of entries, the same empty slots, one binding per input and per controller.
TEST_F(KeysTest, SetKeysLeavesTheTableOneSetKeyPerBindingLeaves)
{
    using Table = std::vector<int>;
    auto table = [] { return Table(ASys.redef, ASys.redef + BindingRows * VirtualKeyCount); };
    // Writes the cells directly, so a start table may also hold combinations that SetKey would not
    // produce.
    auto put = [](const Table& t) { std::copy(t.begin(), t.end(), ASys.redef); };
    ThisGame.FlushKeys();
    const Table empty = table();
    ThisGame.KeyDefaults();
    const Table defaults = table();
    Table oldRows = defaults;  // rows below the live ones never move, but an input taken elsewhere leaves them
    // Sprinkles codes 65 to 84 over the rows below the live ones. Several of them are letters that
    // the lists bind again, so those old cells have to be emptied.
    for (int cell = 0; cell < 48 * VirtualKeyCount; cell += 7) oldRows[cell] = 65 + cell % 20;
    Table crowded = empty;     // full live rows, a controller twice in one key
    // Going down one virtual key, cell grows by 16, so cell % 4 stays the same and the controller
    // entries in that key belong to one controller. Binding another entry of that controller then
    // has several old ones to remove.
    for (int cell = 48 * VirtualKeyCount; cell < BindingRows * VirtualKeyCount; cell++)
        crowded[cell] = cell % 3 == 0 ? PadBinding(cell % 4, cell % 40) : 32 + cell % 300;

    std::vector<KeyBinding> seventeen, wholeFile;
    for (int k = 0; k < 17; k++) seventeen.push_back({VKeyLeft, 65 + k});
    // Each virtual key gets 64 pushes but has only sixteen live slots, so the 48 empty ones pushed
    // first drop out again.
    for (int v = 0; v < VirtualKeyCount; v++)  // what the default settings file lists: 48 empty, then the live rows
        for (int row = 0; row < BindingRows; row++) wholeFile.push_back({v, defaults[row * VirtualKeyCount + v]});
    // The lists aim at the places where handling many bindings at once could differ from one at a
    // time: repeats, moves between keys, empty slots, overflow and refused keys. The negative
    // codes are there because dividing them by 100 or taking a remainder must not make them look
    // like controller entries.
    struct Row {
        const char* name;
        std::vector<KeyBinding> bindings;
    } rows[] = {
        {"nothing", {}},
        {"one key", {{VKeyUp, 87}}},
        {"a key bound twice to one virtual key", {{VKeyUp, 87}, {VKeyUp, 65}, {VKeyUp, 87}}},
        {"a key moved between virtual keys and back", {{VKeyUp, 87}, {VKeyDown, 87}, {VKeyUp, 87}}},
        {"empty slots", {{VKeyStart, 0}, {VKeyStart, 257}, {VKeyStart, 0}, {VKeyStart, 0}}},
        {"one controller's entries replace each other", {{VKeyButton1, 500}, {VKeyButton1, 505}, {VKeyButton1, 551}}},
        {"other controllers and keys stay", {{VKeyButton1, 500}, {VKeyButton1, 600}, {VKeyButton1, 32}, {VKeyButton1, 699}}},
        {"a controller entry moved to another key", {{VKeyButton1, 503}, {VKeyButton2, 503}, {VKeyButton2, 504}}},
        {"the seventeenth drops the first", seventeen},
        {"codes out of range", {{VKeyBack, -5}, {VKeyBack, 99999}, {VKeyBack, 1000}, {VKeyBack, -37170}, {VKeyBack, 2147483647}}},
        {"negative codes are not controllers", {{VKeyBack, -501}, {VKeyBack, -550}, {VKeyBack, 550}, {VKeyBack, -560}}},
        {"virtual keys out of range are refused", {{16, 87}, {-1, 87}, {VKeyUp, 87}, {16, 87}, {100, 0}}},
        {"a whole file's table", wholeFile},
    };
    // Nothing bound, the usual bindings, bindings left in old rows, and live rows without a free
    // slot.
    const Table starts[] = {empty, defaults, oldRows, crowded};
    auto check = [&](const char* name, const std::vector<KeyBinding>& bindings) {
        for (size_t s = 0; s < sizeof starts / sizeof starts[0]; s++) {
            put(starts[s]);
            for (const KeyBinding& b : bindings) ThisGame.SetKey(b.vkey, b.code);
            Table oneByOne = table();
            // The loop over SetKey has changed the table, so the start is put back before SetKeys
            // gets its turn.
            put(starts[s]);
            ThisGame.SetKeys(bindings);
            EXPECT_EQ(table(), oneByOne) << name << ", from table " << s;
        }
    };
    for (const Row& r : rows) check(r.name, r.bindings);

    // Lists the fuzzer would make of a settings file: few distinct codes, so many repeat and collide.
    const int pool[] = {0, 0, 0, 65, 66, 87, 257, 499, 500, 501, 549, 550, 599, 600, 650, 899, 900, -1, -37170, 123456};
    // Half the lists crowd four virtual keys, so that their newest sixteen wrap many times.
    for (uint32_t seed = 1; seed <= 100; seed++) {
        // The seeds are fixed, so a failing list can be made again from the number in its name.
        // The multiplier is odd, so even after the product wraps at 32 bits, different seeds give
        // different states.
        Dice dice{seed * 2654435761u};
        std::vector<KeyBinding> bindings((size_t)dice.Between(0, 400));
        // With an odd seed and 400 bindings, four virtual keys get about 100 each, far more than
        // their sixteen slots.
        int keys = seed % 2 ? 4 : VirtualKeyCount;
        for (KeyBinding& b : bindings) {
            // Now and then the number is drawn from -2 to 20 instead, which takes in keys on both
            // sides of the valid 0 to 15.
            b.vkey = dice.Chance(980) ? dice.Between(0, keys - 1) : dice.Between(-2, 20);
            // The added offset now and then turns 500 into another entry of the same controller,
            // or moves a code over the border to the next kind.
            b.code = pool[dice.Between(0, sizeof pool / sizeof pool[0] - 1)] + (dice.Chance(100) ? dice.Between(0, 99) : 0);
        }
        // The temporary string lives until the call returns, so check can use the pointer but must
        // not keep it.
        check(("random list " + std::to_string(seed)).c_str(), bindings);
    }
}

TEST_F(KeysTest, PollTurnsKeysButtonsAndSticksIntoValues)
{
    // Virtual keys 0 to 3 are up, right, down and left of stick 1, and 4 to 7 the same for stick
    // 2. A stick gives its push as a positive value, while a bound axis keeps its sign, so axis 0
    // at -0.7 gives 0.7 on key 3 but -0.7 on a key bound to code 550. A push of 0.25 counts as
    // rest and 0.3 does not. Where several inputs drive one key, the stronger one shows.
    struct Row {
        const char* name;
        std::vector<std::pair<int, int>> sets;
        std::vector<int> keys;                     // GLFW keys held
        std::vector<std::pair<int, float>> axes;   // controller 0 axis, value
        std::vector<int> buttons;                  // controller 0 buttons held
        std::vector<std::pair<int, float>> expect; // virtual key, Joy value
    } rows[] = {
        {"a held key gives 1", {{10, 90}}, {90}, {}, {}, {{10, 1.0f}, {11, 0}}},
        {"a key that is not bound gives nothing", {{10, 90}}, {88}, {}, {}, {{10, 0}}},
        {"a key beats a full stick", {{0, 265}}, {265}, {{1, -1.0f}}, {}, {{0, 1.0f}}},
        {"a half stick does not lower a held key", {{0, 265}}, {265}, {{1, -0.5f}}, {}, {{0, 1.0f}}},
        {"a bound axis beyond a stick's push keeps its own value", {{1, 552}}, {}, {{0, 0.4f}, {2, 0.9f}}, {},
         {{1, 0.9f}, {5, 0.9f}}},
        {"stick 1 up at 0.6", {}, {}, {{1, -0.6f}}, {}, {{0, 0.6f}, {2, 0}}},
        {"stick 1 up at 0.2 is inside the dead zone", {}, {}, {{1, -0.2f}}, {}, {{0, 0}}},
        {"one axis beyond the dead zone wakes the whole stick", {}, {}, {{0, 0.2f}, {1, -0.3f}}, {},
         {{0, 0.3f}, {1, 0.2f}, {2, 0}, {3, 0}}},
        {"stick 1 left and down", {}, {}, {{0, -0.5f}, {1, 0.7f}}, {}, {{3, 0.5f}, {2, 0.7f}, {1, 0}, {0, 0}}},
        {"stick 2 drives keys 4 to 7", {}, {}, {{2, 0.8f}, {3, -0.4f}}, {},
         {{5, 0.8f}, {4, 0.4f}, {6, 0}, {7, 0}, {1, 0}}},
        {"a bound button", {{10, 500}}, {}, {}, {0}, {{10, 1.0f}}},
        {"a bound axis can make a value negative", {{10, 550}}, {}, {{0, -0.7f}}, {}, {{10, -0.7f}, {3, 0.7f}}},
        {"a bound axis inside the dead zone gives nothing", {{10, 550}}, {}, {{0, -0.25f}}, {}, {{10, 0}}},
        {"codes of controller 4 and up are ignored", {{10, 900}, {11, 1000}}, {}, {}, {0}, {{10, 0}, {11, 0}}},
        {"entries above 97 are ignored", {{10, 598}}, {}, {}, {}, {{10, 0}}},
    };
    for (const Row& r : rows) {
        ThisGame.FlushKeys();
        for (auto& s : r.sets) ThisGame.SetKey(s.first, s.second);
        // Must come before the inputs are set: the controller has to be seen at rest first, or its
        // sticks and buttons would be ignored in the poll below.
        Devices::Pad& pad = PlugIn(0);
        for (int k : r.keys) dev->keys[k] = true;
        for (auto& a : r.axes) pad.axes[a.first] = a.second;
        for (int b : r.buttons) pad.buttons[b] = 1;
        Poll();
        for (auto& e : r.expect) EXPECT_FLOAT_EQ(ThisGame.Joy(e.first), e.second) << r.name << ", key " << e.first;
        // PlugIn resets the controller for the next row but not the keyboard, so the held keys are
        // released here.
        for (int k : r.keys) dev->keys[k] = false;
    }
    // Sixteen is one past the last virtual key; outside the range the value is 0.
    EXPECT_EQ(ThisGame.Joy(16), 0);
    EXPECT_EQ(ThisGame.Joy(-1), 0);
    EXPECT_EQ(ASys.vKey(3, 1), 0);
    EXPECT_EQ(ASys.vKey(3, 8), 0);
}

TEST_F(KeysTest, ControllerContributesOnlyOnceSeenAtRest)
{
    ThisGame.SetKey(VKeyButton1, 500);
    // Set up by hand and not with PlugIn, which would show the controller at rest and so make it
    // usable at once.
    Devices::Pad& pad = dev->pads[1];
    pad.present = true;
    pad.axisCount = 4;
    pad.buttonCount = 4;
    pad.axes[1] = -0.9f;  // plugged in with the stick pushed
    ThisGame.SetKey(VKeyButton1, 600);
    pad.buttons[0] = 1;
    testing::internal::CaptureStdout();
    // Several polls, to show that holding on does not make it count after a while.
    Poll(3);
    EXPECT_EQ(ThisGame.Joy(VKeyUp), 0);
    EXPECT_EQ(ThisGame.Joy(VKeyButton1), 0);
    // Until the controller has been accepted its entries have no name either, although the binding
    // is in the table.
    EXPECT_EQ(ThisGame.KeyName(600), "N/A");
    pad.axes[1] = 0;
    pad.buttons[0] = 0;
    // This one poll with stick and button at rest is what admits the controller; the same push as
    // before then counts.
    Poll();
    pad.axes[1] = -0.9f;
    pad.buttons[0] = 1;
    Poll();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(ThisGame.Joy(VKeyUp), 0.9f);
    EXPECT_EQ(ThisGame.Joy(VKeyButton1), 1.0f);
    EXPECT_EQ(ThisGame.KeyName(600), "Joy 2 Button 0");
    pad.present = false;  // unplugged: the binding stays but gives nothing
    Poll();
    EXPECT_EQ(ThisGame.Joy(VKeyButton1), 0);
    // Code 600 was bound after 500, so it is in the newest row, and unplugging must not remove it.
    EXPECT_EQ(ThisGame.KeyValue(VKeyButton1, NewestBinding), 600);
}

TEST_F(KeysTest, CaptureIgnoresWhatWasHeldUntilReleased)
{
    Devices::Pad& pad = PlugIn(0);
    struct Step {
        // What is held during one poll, and the code GetKey must return after it; -1 means nothing
        // was captured.
        std::vector<int> keys;
        std::vector<int> buttons;
        float axis0;
        int expect;
    };
    // LockForGet marks the codes as ignored, and a code becomes usable again once a poll sees it
    // released. With Z, the first two steps hold it and give -1, the third releases it, and only
    // the new press in the fourth gives 90. Without the lock a held key is returned at once. The
    // search runs from low codes to high, so A (65) comes before X (88), and Menu (348) before
    // controller button 0 (500).
    struct Row {
        const char* name;
        bool lockFirst;
        std::vector<Step> steps;
    } rows[] = {
        {"Z held at the lock", true,
         {{{GLFW_KEY_Z}, {}, 0, -1}, {{GLFW_KEY_Z}, {}, 0, -1}, {{}, {}, 0, -1}, {{GLFW_KEY_Z}, {}, 0, GLFW_KEY_Z}}},
        {"two new keys in one poll give the lower code", false,
         {{{GLFW_KEY_X, GLFW_KEY_A}, {}, 0, GLFW_KEY_A}}},
        {"without a lock a held key answers every poll", false,
         {{{GLFW_KEY_K}, {}, 0, GLFW_KEY_K}, {{GLFW_KEY_K}, {}, 0, GLFW_KEY_K}}},
        {"a controller button after the lock", true,
         {{{}, {3}, 0, -1}, {{}, {}, 0, -1}, {{}, {3}, 0, 503}}},
        {"sticks are never captured", false, {{{}, {}, 0.9f, -1}}},
        {"keys come before controller buttons", false, {{{GLFW_KEY_MENU}, {0}, 0, GLFW_KEY_MENU}}},
    };
    for (const Row& r : rows) {
        // Marks left by the previous row would make its keys look ignored here.
        memset(ignorePress, 0, sizeof ignorePress);
        if (r.lockFirst) ThisGame.LockForGet();
        int n = 0;
        for (const Step& s : r.steps) {
            // Each step names everything that is held, so whatever the step before pressed is
            // released first.
            for (bool& b : dev->keys) b = false;
            for (auto& b : pad.buttons) b = 0;
            for (int k : s.keys) dev->keys[k] = true;
            for (int b : s.buttons) pad.buttons[b] = 1;
            pad.axes[0] = s.axis0;
            Poll();
            EXPECT_EQ(ThisGame.GetKey(), s.expect) << r.name << ", step " << n;
            n++;
        }
    }
    // Starts the range check from cleared marks: a lock must mark up to code 999 and leave entry
    // 1000 alone.
    for (int i = 0; i < 1000; i++) ignorePress[i] = 0;
    ThisGame.LockForGet();
    EXPECT_NE(ignorePress[999], 0);
    EXPECT_EQ(ignorePress[1000], 0);
}

TEST_F(KeysTest, PlayKeyMergesControllersAtHalfDeflection)
{
    Devices::Pad& pad = PlugIn(0);
    // A slot answers 1 if the keyboard, a button or a stick says so. Up, left, right and down are
    // slots 0, 3, 5 and 8. A stick has to pass 0.5, so exactly 0.5 still gives 0. Slot 99 is
    // reached by Escape as well as by button 6.
    struct Row {
        const char* name;
        int slot;
        std::vector<int> keys;
        std::vector<int> buttons;
        int axis;
        float value;
        int expect;
    } rows[] = {
        {"stick up at 0.4", 0, {}, {}, 1, -0.4f, 0},
        {"stick up at 0.6", 0, {}, {}, 1, -0.6f, 1},
        {"pad up", 0, {}, {10}, 0, 0, 1},
        {"stick left", 3, {}, {}, 0, -0.6f, 1},
        {"pad left", 3, {}, {13}, 0, 0, 1},
        {"stick right", 5, {}, {}, 0, 0.6f, 1},
        {"pad right", 5, {}, {11}, 0, 0, 1},
        {"stick down", 8, {}, {}, 1, 0.6f, 1},
        {"stick down at 0.5 exactly", 8, {}, {}, 1, 0.5f, 0},
        {"pad down", 8, {}, {12}, 0, 0, 1},
        {"button 0 is slot 10", 10, {}, {0}, 0, 0, 1},
        {"button 5 is slot 15", 15, {}, {5}, 0, 0, 1},
        {"button 4 is not slot 15", 15, {}, {4}, 0, 0, 0},
        {"button 7 is slot 98", 98, {}, {7}, 0, 0, 1},
        {"button 6 is slot 99", 99, {}, {6}, 0, 0, 1},
        {"nothing else maps", 20, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 0.9f, 0},
        {"the keyboard still counts", 99, {GLFW_KEY_ESCAPE}, {}, 0, 0, 1},
        {"slot 127 is out of range", 127, {}, {}, 0, 0, 0},
        {"slot -1 is out of range", -1, {}, {0}, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Keys, buttons and axes are all cleared, since each row plays on the same controller and
        // must see only its own input.
        for (bool& b : dev->keys) b = false;
        for (auto& b : pad.buttons) b = 0;
        for (float& a : pad.axes) a = 0;
        for (int k : r.keys) dev->keys[k] = true;
        for (int b : r.buttons) pad.buttons[b] = 1;
        pad.axes[r.axis] = r.value;
        Poll();
        // PlayKey and PlayKeyAll are asked after the same poll and must agree in each row.
        EXPECT_EQ(ThisGame.PlayKey(r.slot), r.expect) << r.name;
        EXPECT_EQ(ThisGame.PlayKeyAll(r.slot), r.expect) << r.name << " (PlayKeyAll)";
    }
    ASys.Button[KeySlotsCleared] = 1;
    EXPECT_EQ(ASys.IsBut(127), 0);
    EXPECT_EQ(ASys.IsBut(-1), 0);
    // SetUp does not clear Button, so the planted value is taken out again before another test can
    // see it.
    ASys.Button[KeySlotsCleared] = 0;
}

TEST_F(KeysTest, NamesOfKeysAndButtons)
{
    // Controller names are given only for a controller that has been accepted. With just the first
    // one plugged in, 510 has a name and 610 does not.
    PlugIn(0);
    // Codes from 1 to 349 that belong to no known key get question marks; 0, negative codes and
    // 350 to 499 are not keys at all and give N/A. For a controller, 500 to 549 are buttons and
    // 550 to 597 are axes, so 555 is axis 5 and 598 has no name.
    struct Row {
        int code;
        const char* name;
    } rows[] = {
        {65, "[ A ]"}, {90, "[ Z ]"}, {100, "[ ??? ]"}, {32, "[ Space ]"}, {39, "[ ' ]"}, {47, "[ / ]"},
        {48, "[ 0 ]"}, {59, "[ ; ]"}, {61, "[ = ]"}, {91, "[ [ ]"}, {92, "[ \\ ]"}, {93, "[ ] ]"},
        {96, "[ ` ]"}, {256, "[ Escape ]"}, {257, "[ Return ]"}, {269, "[ End ]"}, {280, "[ Caps Lock ]"},
        {284, "[ Pause ]"}, {290, "[ F1 ]"}, {314, "[ F25 ]"}, {320, "[ Num 0 ]"}, {330, "[ Num . ]"},
        {335, "[ Num Enter ]"}, {336, "[ Num = ]"}, {340, "[ Left Shift ]"}, {348, "[ Menu ]"},
        {161, "[ ??? ]"}, {162, "[ ??? ]"}, {1, "[ ??? ]"}, {349, "[ ??? ]"},
        {0, "N/A"}, {350, "N/A"}, {400, "N/A"}, {499, "N/A"}, {-5, "N/A"},
        {510, "Joy 1 Button 10"}, {500, "Joy 1 Button 0"}, {549, "Joy 1 Button 49"}, {550, "Joy 1 Axis 0"},
        {555, "Joy 1 Axis 5"}, {597, "Joy 1 Axis 47"}, {598, "N/A"}, {599, "N/A"},
        {610, "N/A"}, {905, "N/A"},
    };
    for (const Row& r : rows) EXPECT_EQ(ThisGame.KeyName(r.code), r.name) << "code " << r.code;
}

TEST_F(KeysTest, DefaultBindings)
{
    ThisGame.KeyDefaults();
    // One key is held at a time, and the virtual key beside it must be the only one of the sixteen
    // to answer. That finds a missing default as well as one that is bound to the wrong place.
    struct Row {
        int key;
        int vkey;
    } keys[] = {
        {GLFW_KEY_Z, 10}, {GLFW_KEY_K, 10}, {GLFW_KEY_SPACE, 10}, {GLFW_KEY_ENTER, 10}, {GLFW_KEY_KP_ENTER, 10},
        {GLFW_KEY_ESCAPE, 8}, {GLFW_KEY_BACKSPACE, 9}, {GLFW_KEY_UP, 0}, {GLFW_KEY_KP_8, 0}, {GLFW_KEY_W, 0},
        {GLFW_KEY_RIGHT, 1}, {GLFW_KEY_D, 1}, {GLFW_KEY_KP_5, 2}, {GLFW_KEY_A, 3}, {GLFW_KEY_X, 11},
        {GLFW_KEY_L, 11}, {GLFW_KEY_RIGHT_CONTROL, 11}, {GLFW_KEY_C, 12}, {GLFW_KEY_J, 12},
        {GLFW_KEY_LEFT_ALT, 12}, {GLFW_KEY_V, 13}, {GLFW_KEY_I, 13}, {GLFW_KEY_RIGHT_SHIFT, 13},
        {GLFW_KEY_B, 14}, {GLFW_KEY_U, 14}, {GLFW_KEY_N, 15}, {GLFW_KEY_O, 15},
    };
    for (const Row& r : keys) {
        for (bool& b : dev->keys) b = false;
        dev->keys[r.key] = true;
        Poll();
        // The other fifteen must stay at 0, not just the expected one at 1.
        for (int v = 0; v < 16; v++)
            EXPECT_EQ(ThisGame.Joy(v), v == r.vkey ? 1.0f : 0.0f) << "key " << r.key << ", virtual key " << v;
    }
    for (bool& b : dev->keys) b = false;
    // Buttons 10 to 13 are the directions, on virtual keys 0 to 3 like the first stick. The
    // defaults are the same for all four controllers, so one table serves them all.
    struct PadRow {
        int button;
        int vkey;
    } buttons[] = {{10, 0}, {11, 1}, {12, 2}, {13, 3}, {0, 10}, {1, 11}, {2, 12}, {3, 13},
                   {4, 14}, {5, 15}, {7, 8}, {6, 9}};
    for (int j = 0; j < 4; j++) {
        Devices::Pad& pad = PlugIn(j);
        for (const PadRow& r : buttons) {
            for (auto& b : pad.buttons) b = 0;
            pad.buttons[r.button] = 1;
            Poll();
            for (int v = 0; v < 16; v++)
                EXPECT_EQ(ThisGame.Joy(v), v == r.vkey ? 1.0f : 0.0f)
                    << "controller " << j << " button " << r.button << ", virtual key " << v;
        }
        // Unplugged before the next one is tested, so that the following values can come from that
        // controller alone.
        pad.present = false;
        Poll();
    }
    std::vector<int> button1 = Live(10);
    // The order in the table depends on the order of binding, which is not the point here, so the
    // codes are sorted first.
    std::sort(button1.begin(), button1.end());
    // Five keyboard keys and button 0 of each of the four controllers, nine of the sixteen live
    // slots, so the defaults do not push each other out.
    EXPECT_EQ(button1, (std::vector<int>{32, 75, 90, 257, 335, 500, 600, 700, 800}));
}

}  // namespace
