// ZARNCore.h: the portable interface the game is written against.
//
// Every field is public and fixed-size; the game class derives from ZARNCore and the one instance
// lives in static storage, so nothing here allocates per frame. Sections follow the subsystems.
/// @file
/// The framework class ZARNCore, which a game derives from, and the few program-wide values the core keeps.
#pragma once

#include "BlendModes.h"
#include "TextAlign.h"
#include "ZARNFixedKeys.h"
#include "ZARNKeyCodes.h"
#include "ZARNInputRecords.h"
#include "ZARNVirtualKeys.h"

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The whole state of the random generator, both faces: restoring it replays the sequence exactly.
struct RandomState {
    /// The seed SeedRnd was given.
    int32_t seed;
    /// Draws of the sequence so far, times 7.
    int32_t count;
    /// The table position of the last draw (its low eight bits pick the cell).
    int32_t bit;
    /// The running sum of the recipe.
    int32_t plus;
    /// The last raw draw, 0..1310724.
    int32_t out;
    /// Draws of the clock-mixed face so far.
    int32_t tSeed;
};

/// The portable game framework: derive the game class from it and keep its one instance in static storage.
/// Drawing calls record commands that the next render draws; positions and sizes are in canvas units
/// (800 wide in a landscape window, origin top left, y down), angles in degrees with 0 up and 90 right,
/// colour channels 0..255 and alpha 0..1. No call throws or returns an error code: bad numbers are
/// clamped or ignored, and problems are written to the log.
class ZARNCore {
public:
    // ==== Start-up, clock, main loop ==========================================================
    /// The window title given to Begin or SetTitle, cut to 1023 characters.
    char GameTitle[1024];
    /// The game number: names the data folder Data/\<n\>/ and salts the random seed, the scrambler and Checksum. Any positive number of the game's own; Start makes one from the title when it is 0.
    int GameNum;
    /// A version number the game may keep for its own files; the framework does not read it.
    int GameVersion;
    /// 1 while the window has input focus (run at the fast cadence), -1 without it (idle cadence); set by PollInput.
    int RunState;             // 1 with input focus (fast cadence), -1 without (idle cadence)
    /// Mills() at which the game's loop runs its next update; the framework leaves scheduling to the game.
    int NextUpdateTick;
    /// Mills() at which the game's loop runs its next render.
    int NextRenderTick;
    /// Set to 1 by PollInput when the window's close button or F4 was pressed; the game's loop ends on it.
    int QuitRequested;
    /// A counter for a game's asset loader, above 0 while it runs; the framework does not read it.
    int LoadStep;             // while above 0 the asset loader runs instead of the game
    /// 1 shows the statistics overlay (updates and renders per second, polygons); F1 toggles it; Begin sets 1, Start 0.
    int ShowStats;
    /// Toggled by F2 for clean screenshots; the game decides what to leave out while it is 1.
    int HideHud;
    /// 1 (Begin's default) lets controller buttons hold the fixed-key slots read by PlayKey.
    int JoystickAsKeys;
    /// The folder holding Data/ (normally the executable's folder); set it before Begin. Start sets the program's own folder when it is empty.
    char HomeDir[4098];
    /// Master volume of sound effects, 0..1; the game sets it (0 is silent).
    float SFXVol;
    /// Master volume of the music, 0..1; read by MusicHandler.
    float MusicVol;
    /// Fraction of the window left as a border around the picture, 0..0.2; 0 draws to the edges.
    float OverscanAmount;

    /// Starts the framework: prints the banner, starts the clock, opens the 800 x 600 window titled `title` and audio, seeds the random numbers. Without a display it logs the failure and stays usable headless.
    void Begin(int gameNumber, std::string title);
    /// Closes audio, the window and GLFW, and prints the run time and the farewell.
    void Terminate();
    /// Milliseconds since Begin (wall clock, through the clock seam); correct for runs shorter than 24 days.
    int Mills();
    /// The processor clock() reading taken at Begin or the last SetNum.
    int StartTick();
    /// Sleeps the calling thread for ms milliseconds (used by the loop when nothing is due).
    void Rest(int ms);
    /// Sleeps up to ms milliseconds while the window has no input focus, waking as soon as it gets it back; true when it has focus on return.
    bool RestUnfocused(int ms);
    /// Sets GameTitle (cut to 1023 characters) and rebuilds the scramble table from it.
    void SetTitle(std::string title);
    /// Returns GameTitle.
    std::string GetTitle();
    /// Sets the game number, restarts StartTick and rebuilds the scramble table.
    void SetNum(int n);
    /// Returns the game number.
    int GetNum();
    /// The folder where WriteFile and ReadFile work: HomeDir, or with SaveInPlayerFolder (set by Start) the player's data folder named after the title, made when missing.
    std::string SaveDir();    // where the settings and score files live (created when missing)
    /// The folder where screenshots (F10) are written: the same folder as SaveDir().
    const char* ShotDir();    // where screenshots go
    // The path Launch takes HomeDir from: argv[0], or for an installed game a name inside its
    // shared data folder.
    /// The path a game takes HomeDir from: argv0 itself for a game run from its own folder (take the part before the last '/').
    std::string LaunchPath(const char* argv0);
    /// Wumplet's player data folder: PlayerDataFolder(xdgDataHome, home, "wumplet").
    static std::string PlayerDataFolder(const char* xdgDataHome, const char* home);
    // mkdir -p with owner-only rights for the folders it makes; true when the folder is there.
    /// Creates path and its missing parents with owner-only rights (mkdir -p); false when the folder is not there afterwards.
    static bool MakeFolders(const std::string& path);

    // ==== Starting a game and the ready loop ==================================================
    // The short way in for a new game: Start opens everything, Run drives the game until the
    // player quits, Terminate closes. Begin and a loop of the game's own remain for games that
    // want them.
    /// 1: SaveDir() is the player's data folder named after the title ($XDG_DATA_HOME/\<name\> or ~/.local/share/\<name\>, see FolderName); 0: HomeDir. Start sets 1, Begin leaves it.
    int SaveInPlayerFolder;
    /// 1: Run leaves the music unfed (a paused game), so its queue plays out and falls silent; 0 (the default) feeds it every pass.
    int MusicPaused;
    /// The invertY that Run passes to PollInput: 1 flips the sticks' Y axes.
    int RunInvertY;

    /// Starts a game in one call: HomeDir the program's own folder (unless already set), the game number GameNum if set above 0 or else one made from the title (10000..99999), the banner with the library's Version(), window and audio as Begin opens them, the statistics overlay off (F1 shows it), saves in the player's data folder (SaveInPlayerFolder).
    void Start(std::string title);
    /// Runs the game until the player quits (the window's close button, F4, or QuitRequested set by the game): every 16 ms while the window has focus one update (PollInput, ResetDraw, `update`, `draw`, BufferGame) and one render, music fed unless MusicPaused; without focus a poll and a re-presented frame every 150 ms. The canvas size is in ViewWidth and ViewHeight. Either function may be empty.
    void Run(std::function<void()> update, std::function<void()> draw);
    /// Milliseconds between two passes of a loop while the window has input focus.
    static constexpr int FocusedPeriodMs = 16;
    /// Milliseconds between two passes of a loop while it has not.
    static constexpr int UnfocusedPeriodMs = 150;
    /// One block of a loop pass at its cadence, for Run and for games with a loop of their own. With focus (`focused` true) the block is due at `tick` and the next tick counts from now, so a late pass never catches up; without focus it is due after `tick` and the schedule advances by whole periods. A clock gone back more than ten seconds runs the block too and schedules from now. True when the block ran.
    bool RunWhenDue(int& tick, bool focused, const std::function<void()>& block);
    /// Sets the caption of the window (and of every window made after it), leaving GameTitle and the scramble table alone.
    void SetWindowTitle(std::string caption);
    /// The library's version, as its package names it ("1.0.0").
    static const char* Version();
    /// The folder of the running program (from /proc/self/exe); "." when that cannot be read.
    static std::string ProgramFolder();
    /// The folder name a title gives its player data: letters and digits in lower case, every other run of characters one '-' ("Wumplet" gives "wumplet", "Brick Rain 2" gives "brick-rain-2"); "zarnframe-game" when nothing is left.
    static std::string FolderName(std::string title);
    /// The player's data folder of a game whose FolderName is `name`: $XDG_DATA_HOME/name, else $HOME/.local/share/name; "" when neither is an absolute path.
    static std::string PlayerDataFolder(const char* xdgDataHome, const char* home, const std::string& name);

private:
    void Open(int gameNumber, const std::string& title);  // what Begin and Start share after the banner
    void RunPass(const std::function<void()>& update, const std::function<void()>& draw);
    void RunUpdate(const std::function<void()>& update, const std::function<void()>& draw);

public:
    // ==== Window, canvas and frame hand-over ==================================================
    /// Mills() when UpdatesPerSecond was last counted.
    int StatsUpdateMark;
    /// Polls (updates) in the last whole second, for the statistics overlay.
    int UpdatesPerSecond;
    /// Mills() when RendersPerSecond was last counted.
    int StatsRenderMark;
    /// Renders in the last whole second.
    int RendersPerSecond;
    /// Polygons the last render drew.
    int PolysLastFrame;
    ///@{
    /// Size of the window in screen pixels, as the last render saw it.
    int WindowWidth, WindowHeight;
    ///@}
    ///@{
    /// Size of the canvas in canvas units (800 wide in landscape, 512 in portrait; height from the aspect).
    int ViewWidth, ViewHeight;
    ///@}

    /// Resizes the window to w x h pixels (a new window and GL context; images are uploaded again).
    void SetWindow(int w, int h);
    /// Switches between windowed and full-screen on the current monitor (also the F11 hot key).
    void FlipFullscreen();
    /// Draws the last frame handed over by BufferGame, presents it, pumps the window events, and stores the canvas size the next update draws on in w and h.
    void RenderGame(float& w, float& h);
    /// Works out the canvas size for the current framebuffer into w and h (RenderGame calls it).
    void DeriveCanvas(float& w, float& h);
    /// The canvas size a window of windowW x windowH pixels settles on, without rendering.
    void SettleCanvas(int windowW, int windowH, float& w, float& h);
    /// Ends the update's frame: adds the statistics overlay when ShowStats is 1 and hands the recorded commands to the render side.
    void BufferGame();

    // ==== Draw state and command list =========================================================
    // Every drawing call stamps a copy of the current draw state into its command.
    /// Puts the draw state back to its start: size 1, white, opaque, no rotation, line thickness 1, depth 0.5. Call at the start of every update.
    void ResetDraw();
    /// Empties the command list without handing it to the renderer: a headless replay draws for no one.
    void DiscardDraw();
    ///@{
    /// Scales what is drawn next: 1 is natural size; one factor for both axes, or one per axis.
    void SetSize(float s);
    void SetSize(float sx, float sy);
    ///@}
    /// Rotation of what is drawn next, in degrees clockwise.
    void SetRot(float a);
    ///@{
    /// Thickness of lines drawn next, in canvas units (Width, Thick and the other spellings are the same call).
    void SetLineThickness(float t);
    void Width(float t);
    void Thick(float t);
    void SetLineWidth(float t);
    void SetLineThick(float t);
    ///@}
    ///@{
    /// Colour of what is drawn next: red, green, blue 0..255 (clamped) and alpha 0..1 (opaque when left out).
    void SetCol(float r, float g, float b);
    void SetCol(float r, float g, float b, float a);
    ///@}
    /// Two colours for shapes drawn next: the first at the top, the second at the bottom (lines: start and end); channels 0..255, alpha 0..1.
    void SetGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2);
    ///@{
    /// Opacity of what is drawn next, 0 (invisible) .. 1 (opaque), for both colours.
    void SetAlpha(float a);
    void Alpha(float a);
    ///@}
    /// Sets an opaque colour of a ten-colour palette: 0 black, 1 red, 2 orange, 3 yellow, 4 green, 5 cyan, 6 blue, 7 violet, 8 pink, 9 white (n modulo 10).
    void Ink(int n);
    ///@{
    /// Sets an opaque colour by hue h in degrees, saturation s and value v 0..1 (both 1 when left out).
    void InkRot(float h);
    void InkRot(float h, float s);
    void InkRot(float h, float s, float v);
    ///@}
    /// Sets an opaque colour from hue (degrees), saturation and value (0..1); a hue that is not a number is hue 0.
    void HSV2RGB(double h, double s, double v);
    ///@{
    /// Depth of what is drawn next, 0..1 (0.5 after ResetDraw): one value, or one for each colour's edge.
    void SetDepth(float d);
    void Depth(float d);
    void SetDepth(float a, float b);
    void Depth(float a, float b);
    ///@}
    ///@{
    /// Image filtering of what is drawn next: 0 nearest texel (crisp pixels), 1 linear.
    void Smooth(int n);
    void SetSmooth(int n);
    ///@}
    /// Blend mode of what is drawn next, a BlendModeNumber; other numbers change nothing.
    void SetBlend(int mode);
    /// Reads entry i (0..30) of the current draw state; 0 outside that range.
    float GetCol(int i);
    ///@{
    /// Clears the screen to this colour (0..255 each) from the next render on.
    void CLS(float r, float g, float b);
    void SetCLS(float r, float g, float b);
    ///@}
    /// Eases the clear colour towards r, g, b, moving 1/f of the way each render (f below 1 counts as 1).
    void FadeCLS(float r, float g, float b, float f);
    /// A clear colour cycling with angle (degrees) between the levels lo and hi (0..255).
    void SetCLSRot(float angle, float lo, float hi);
    /// Fills the whole canvas with a vertical gradient, the first colour at the top (channels 0..255, alpha 0..1).
    void CLSGradient(float r1, float g1, float b1, float a1, float r2, float g2, float b2, float a2);


    // ==== Shapes ==============================================================================
    ///@{
    /// A filled rectangle centred on (x, y), w x h (or a square of side s), scaled and rotated by the draw state.
    void Rect(float x, float y, float w, float h);
    void Rect(float x, float y, float s);
    ///@}
    /// A one-unit square centred on (x, y).
    void Plot(float x, float y);
    ///@{
    /// A filled ellipse centred on (x, y): full width and height w x h, or radius r.
    void Oval(float x, float y, float w, float h);
    void Oval(float x, float y, float r);
    void Circle(float x, float y, float r);
    void Circle(float x, float y, float w, float h);
    ///@}
    /// A filled circle of radius r drawn as a fan, its colour 1 at the centre and colour 2 at the rim.
    void Fan(float x, float y, float r);
    /// A filled triangle centred on (x, y), corners at the rotation and 120 and 240 degrees on, on an ellipse of radii w and h.
    void Tri(float x, float y, float w, float h);
    /// As Tri, the centre moved away from the first corner by e so that its flat side stays in place.
    void Tri_Fix(float x, float y, float w, float h, float e);
    ///@{
    /// As Rect, Oval and Circle, but (x, y) is the upper-left corner of the bounding box.
    void Rect_UL(float x, float y, float s);
    void Rect_UL(float x, float y, float w, float h);
    void Oval_UL(float x, float y, float w, float h);
    void Oval_UL(float x, float y, float r);
    void Circle_UL(float x, float y, float r);
    ///@}
    /// A filled quadrilateral through four corners in drawing order, in the current colours.
    void Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
    /// A filled triangle through three corners.
    void FullTri(float x1, float y1, float x2, float y2, float x3, float y3);
    /// A line of the current thickness from (x1, y1) to (x2, y2), shading from colour 1 to colour 2.
    void Line(float x1, float y1, float x2, float y2);


    // ==== Images and sprite sheets ============================================================
    /// Loads a PNG file into image slot n (0..99). `name` gets ".png" unless it ends in it; an absolute name is read as it is, any other from Data/\<GameNum\>/ under HomeDir or, when not there, from HomeDir itself. `sprite` is the side of the square frames cut row by row from a sheet, or the side of a square single image (its width or more); 0 is refused. A missing or bad file logs the reason and leaves the slot not drawing.
    void LoadImg(int n, std::string name, int sprite);
    /// The same as LoadImg.
    void LoadImgFull(int n, std::string name, int sprite);
    /// Starts decoding a file on a worker thread, so a later LoadImg of the same name and sprite side only installs it.
    void PrefetchImg(std::string name, int sprite);  // decode ahead for a later LoadImg
    ///@{
    /// Draws frame `frame` (0 when left out) of image n centred on (x, y), sized, rotated and tinted by the draw state; z is unused. A slot not loaded draws nothing.
    void DrawImg(int n, float x, float y);
    void DrawImg(int n, float x, float y, int frame);
    void DrawImg(int n, float x, float y, int frame, float z);
    ///@}
    ///@{
    /// As DrawImg, with a blurred copy of the frame (a soft glow), made on first use.
    void DrawBlur(int n, float x, float y);
    void DrawBlur(int n, float x, float y, int frame);
    ///@}
    /// Makes image n's blurred copy on a worker thread now, before its first DrawBlur.
    void BlurAhead(int n);  // makes n's blurred companion on a worker now, before its first DrawBlur
    /// Draws frame `frame` of image n stretched onto four corners (top left, top right, bottom right, bottom left).
    void QuadImg(int n, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 int frame);


    // ==== Font and text =======================================================================
    /// Loads a font sheet into image slot n and makes it the font: 32-pixel cells, 16 a row, the glyph of code c in cell c - 32, advances as in fontw. The file is found as LoadImg finds it.
    void LoadFont(int n, std::string name);
    /// Makes image slot n the font used by Text.
    void SetFont(int n);
    /// The image slot of the built-in font: 5 x 7 dot glyphs for every printable character, drawn in white (SetCol tints them), with the advances of fontw.
    static const int BuiltInFontSlot = 103;
    /// Makes the built-in font the font used by Text (built on first use). Text uses it by itself until the game calls LoadFont or SetFont, so a game needs no font file.
    void UseBuiltInFont();
    ///@{
    /// Draws a text, number or character with the font on the baseline through (x, y) (y is the middle of the glyph cells); a is the alignment (AlignLeft, AlignCentre, AlignRight); z is unused. Sized, rotated and tinted by the draw state.
    void Text(float x, float y, std::string t, float a, float z);
    void Text(float x, float y, std::string t, float a);
    void Text(float x, float y, std::string t);
    void Text(float x, float y, int i);
    void Text(float x, float y, int i, float a);
    void Text(float x, float y, int i, float a, float z);
    void Text(float x, float y, float f);
    void Text(float x, float y, float f, float a);
    void Text(float x, float y, float f, float a, float z);
    void Text(float x, float y, char c, float a, float z);
    void Text(float x, float y, char c, float a);
    void Text(float x, float y, char c);
    ///@}
    ///@{
    /// Width of a text or a character at the current size, in canvas units; 0 for characters outside 32..127.
    float StringWidth(std::string t);
    float StringWidth(char c);
    ///@}
    /// The same as StringWidth(char).
    float CharWidth(char ch);


    // ==== Pixel buffers =======================================================================
    /// Makes image slot n a size x size pixel buffer painted on the processor, cleared to transparent.
    void CreateBuffer(int n, int size);
    /// Clears pixel buffer n to transparent black.
    void BufferCLS(int n);
    /// Fills pixel buffer n with one colour, channels 0..255.
    void BufferFill(int n, int r, int g, int b, int a);
    /// Sets one pixel of buffer n (pixel coordinates, origin top left) to the current colour 1.
    void BufferPlot(int n, float x, float y);
    /// Draws a one-pixel line into buffer n in the current colour 1.
    void BufferLine(int n, float x1, float y1, float x2, float y2);
    /// Copies frame `frame` of image src into buffer n with its upper-left corner at (x, y).
    void BufferTile(int n, int src, float x, float y, int frame);


    // ==== Screen grabs ========================================================================
    /// Grabs the picture on screen at the next render into image slot 102.
    void CopyBuffer();
    /// Draws the grabbed picture (slot 102) over the canvas at the current size.
    void DrawBuffer();
    /// Writes the next rendered frame as a PNG into ShotDir() (also the F10 hot key).
    void TakeScreenshot();


    // ==== Device polling and input queries ====================================================
    /// Reads keyboard, mouse and controllers into the tables the queries read, refreshes the virtual keys, handles the hot keys (F1 statistics, F2 hide HUD, F4 or close: quit, F10 screenshot, F11 full screen) and sets RunState. invertY 1 flips the sticks' Y axes. Call once per update.
    void PollInput(int invertY);
    ///@{
    /// Position of pointer record r (0, the mouse, when left out) on the canvas, in canvas units; 0 for r outside 0..9.
    float MouseX();
    float MouseY();
    float MouseX(int r);
    float MouseY(int r);
    float TouchX();
    float TouchY();
    float TouchX(int r);
    float TouchY(int r);
    ///@}
    ///@{
    /// 1 while the primary button of pointer record r (0 when left out) is held, else 0.
    int MouseDown();
    int MouseDown(int r);
    int TouchDown();
    int TouchDown(int r);
    ///@}
    ///@{
    /// 1 while the secondary button of pointer record r is held, else 0.
    int MouseDown_Alt();
    int MouseDown_Alt(int r);
    int TouchDown_Alt();
    int TouchDown_Alt(int r);
    ///@}
    ///@{
    /// How many polls in a row the primary button of pointer record r has been held; 0 when up.
    int MouseHeld();
    int MouseHeld(int r);
    int TouchHeld();
    int TouchHeld(int r);
    ///@}
    /// 1 when any pointer record holds its primary button, else 0.
    int mdall();
    /// The pointer record (1-based) inside the rectangle with upper-left corner (x, y) and size w x h, or 0 when none is.
    int MouseIn(float x, float y, float w, float h);
    /// As MouseIn, for a rectangle centred on (cx, cy).
    int MouseIn_Centered(float cx, float cy, float w, float h);
    /// The pointer record (1-based) within r of (cx, cy), or 0.
    int MouseIn_Radius(float cx, float cy, float r);
    /// Draws frame `frame` of an image as a button and returns the pointer record (1-based) holding the primary button over it on this poll, else 0.
    int Button(int image, float x, float y, int frame);
    /// Nudges the system cursor so a hidden cursor shows again.
    void BumpCursor();
    ///@{
    /// 1 while button b (0..44) of controller j (0..3; 0 when left out) is held, else 0; 0 for a controller not connected.
    int JoyDown(int b);
    int JoyDown(int b, int j);
    ///@}
    ///@{
    /// Axis a (0..44) of controller j, -1..1; 0 for a controller not connected.
    float JoyAxis(int a);
    float JoyAxis(int a, int j);
    ///@}
    /// The first axis of every connected controller, summed (-1..1 with one controller).
    float StickX();
    /// The second axis of every connected controller, summed.
    float StickY();

    // ==== Virtual keys ========================================================================
    // Bindings live in the platform's binding table; these forward to it. A virtual key outside
    // 0..15 or a slot outside 0..126 reads 0 and is never written.
    /// Adds a binding to virtual key vkey (0..15, a VirtualKey): a GLFW key code 1..499, or a controller entry PadBinding(pad, entry). The newest of 64 bindings per key is kept first.
    void SetKey(int vkey, int code);
    /// Adds the bindings in order, leaving the table exactly as one SetKey per binding would, without a sweep of the whole table per binding (a settings file holds a thousand).
    void SetKeys(const std::vector<KeyBinding>& bindings);
    /// The binding code in slot row (0..63, 63 the newest) of virtual key vkey; 0 for an empty slot or numbers out of range.
    int KeyValue(int vkey, int row);
    /// Removes every binding of every virtual key.
    void FlushKeys();                 // removes every binding (the platform's FlushKeys clears slots)
    /// Marks every key and button now held as used, so GetKey reports only a new press.
    void LockForGet();
    /// The binding code of a key or controller entry newly pressed since LockForGet, or -1 when none is.
    int GetKey();
    /// A readable name of a binding code ("[ Space ]", "Joy 1 Button 3", "Joy 1 Axis 0"); "N/A" for an unknown code.
    std::string KeyName(int code);
    /// How far virtual key vkey is pressed, 0..1 (keys 0 or 1, sticks in between); 0 outside 0..15.
    float Joy(int vkey);
    /// Sets what Joy(vkey) reads until the next PollInput; a replay feeds recorded keys through it. Ignored outside 0..15.
    void HoldJoy(int vkey, float value);
    /// 1 while fixed-key slot `slot` (a FixedKeySlot) is held by its keys or, with JoystickAsKeys, a controller, else 0.
    int PlayKey(int slot);
    /// The same as PlayKey.
    int PlayKeyAll(int slot);

    // ==== Presses this update =================================================================
    // A press shorter than a poll still counts as held for one update, so a quick tap is never
    // lost; these give one action per press without a latch of the game's own.
    /// Per virtual key: 1 from the update its value passes 0.5 until it falls below 0.3, else 0.
    int JoyLatch[VirtualKeyCount];
    /// Per virtual key: 1 only on the update it went down (see JoyLatch), else 0.
    int JoyFresh[VirtualKeyCount];
    /// 1 on the one update virtual key vkey (a VirtualKey) is first pressed, however short the press; 0 otherwise and outside 0..15.
    int JoyPressed(int vkey);

    // ==== Sound effects =======================================================================
    ///@{
    /// Loads an 8- or 16-bit PCM WAV file into sound slot n (0..104): NN.wav (n in two digits) or `name` (".wav" added unless it ends in it). An absolute name is read as it is, any other from Data/\<GameNum\>/audio/ under HomeDir or, when not there, from HomeDir itself. A missing or bad file logs the reason and leaves the slot silent.
    void LoadSFX(int n);
    void LoadSFX(int n, std::string name);
    ///@}
    ///@{
    /// Plays sound n on a free one of the effect sources: pitch 1 natural (a slightly random one when left out), volume 0..1 times SFXVol, pan -1 left .. 1 right, loop 1 repeats.
    void PlaySFX(int n);
    void PlaySFX(int n, float pitch);
    void PlaySFX(int n, float pitch, float volume);
    void PlaySFX(int n, float pitch, float volume, float pan);
    void PlaySFX(int n, float pitch, float volume, float pan, int loop);
    ///@}

    // ==== Music ===============================================================================
    ///@{
    /// Starts streaming an .ogg (Vorbis) or .wav file, looping unless loop is 0; other names play nothing. An absolute name is read as it is, any other from Data/\<GameNum\>/audio/ under HomeDir or, when not there, from HomeDir itself.
    void PlayMusic(std::string name);
    void PlayMusic(std::string name, int loop);
    ///@}
    /// Stops the music stream.
    void StopMusic();
    /// Keeps the music stream fed; call once per pass of the main loop while the game runs (not while paused).
    void MusicHandler();
    /// Music pitch, 0.25..4 (1 natural).
    void MusicPitch(float p);
    /// Music pan, -1 left .. 1 right.
    void MusicPan(float p);
    /// Music volume 0..1, on top of MusicVol.
    void MusicVolume(float v);

    // ==== Binary files ========================================================================
    // One file at a time under HomeDir; integers are four bytes, least significant first.
    /// Opens SaveDir()/name for writing, replacing it; 1 when open, 0 on failure (logged). One file is open at a time.
    int WriteFile(std::string name);
    /// Opens SaveDir()/name for reading; 1 when open, 0 when it is missing or unreadable (the line "Error Reading File" is printed then).
    int ReadFile(std::string name);
    /// 1 when SaveDir()/name is a file, else 0; asks without opening it and prints nothing, so a first run need not read a save it has not made yet.
    int HasFile(std::string name);
    /// Writes four bytes, least significant first.
    void WriteInt(int v);
    /// Writes one byte.
    void WriteByte(char c);
    /// Writes len bytes.
    void WriteBytes(const char* data, int len);
    /// Writes the characters of s, without an end mark.
    void WriteString(std::string s);
    /// Writes s and a newline.
    void WriteLine(std::string s);
    /// Empties the write-behind buffer of BulkInt.
    void BulkClear();
    /// Appends a four-byte integer to the write-behind buffer.
    void BulkInt(int v);
    /// Writes the write-behind buffer to the open file in one go.
    void BulkWrite();
    /// Reads four bytes, least significant first; 0 with no file open, a negative value past the end.
    int ReadInt();
    /// Reads n integers into out, each as ReadInt would give it, in one step where the file holds them.
    void ReadInts(int* out, int n);
    /// Reads one byte 0..255; -1 past the end, 0 with no file open.
    int ReadByte();
    /// Reads up to the next newline (removed); "" at the end.
    std::string ReadLine();
    /// Reads a line into the next temporary-string slot and returns its index in Tempstr.
    int ReadString();                 // index of the temporary-string slot holding the line
    /// The byte offset of the open file.
    int FilePos();
    /// Moves to byte offset of the open file.
    void FileSeek(int offset);
    /// Flushes and closes the open file.
    void CloseFile();

    // ==== Random numbers ======================================================================
    // One sequence for the whole program, shared by every caller.
    ///@{
    /// Restarts the random sequence from seed (from Mills() when left out); the same seed and GameNum replay the same numbers.
    void SeedRnd();
    void SeedRnd(int seed);
    ///@}
    ///@{
    /// The next number of the sequence in [a, b) (or [0, x)).
    float Rnd(float a, float b);
    float Rnd(float x);
    ///@}
    ///@{
    /// The next whole number of the sequence from a to b inclusive (or 0 to x).
    int Rand(float a, float b);
    int Rand(float x);
    ///@}
    ///@{
    /// A number in [a, b) mixed with the clock, leaving the sequence untouched (for effects that must not shift a replayable layout).
    float tRnd(float a, float b);
    float tRnd(float x);
    ///@}
    ///@{
    /// A whole number from a to b inclusive mixed with the clock, leaving the sequence untouched.
    int tRand(float a, float b);
    int tRand(float x);
    ///@}
    /// The generator's state now, for a recording to start from.
    RandomState GetRandomState();
    /// Puts the generator back into a state GetRandomState gave; the sequence goes on from there.
    void SetRandomState(const RandomState& state);

    // ==== Geometry ============================================================================
    ///@{
    /// Meeting point of the last successful Collide_Line_Line; -3717 in both when there is none.
    float CollidePointX;      // meeting point of the last successful Collide_Line_Line;
    float CollidePointY;      // -3717.0 in both when there is none
    ///@}

    /// Sine of an angle in degrees.
    float Sin(float degrees);
    /// Cosine of an angle in degrees.
    float Cos(float degrees);
    /// Remainder of a / b with the sign of a (fmod).
    float Mod(float a, float b);
    ///@{
    /// Absolute value (of the smallest int, itself).
    float Abs(float x);
    int Abs(int x);
    ///@}
    ///@{
    /// atan2(y, x) in degrees.
    float Atan2(float y, float x);
    float aTan2(float y, float x);
    ///@}
    ///@{
    /// Bearing from point 1 to point 2 in degrees: 0 straight up, 90 right, -180..180.
    float Atan2(float x1, float y1, float x2, float y2);
    float aTan2(float x1, float y1, float x2, float y2);
    ///@}
    ///@{
    /// The signed turn from angle `from` to angle `to` on a circle of lo..hi (0..359 when left out): positive clockwise; its size is the shorter way.
    float WhichWayDoIGo(float from, float to);
    float WhichWayDoIGo(float from, float to, float lo, float hi);
    ///@}
    /// Distance between two points.
    float Dist(float x1, float y1, float x2, float y2);
    /// sqrt(a * a + b * b).
    float Pyth(float a, float b);
    /// The step at which a square spiral from the centre of a w x h grid (up first, then clockwise) reaches cell (x, y).
    int SpiralAt(int x, int y, int w, int h);
    /// 1 when (px, py) lies within r of (cx, cy), else 0.
    int Collide_Point_Circle(float px, float py, float cx, float cy, float r);
    /// 1 when two circles overlap or touch, else 0.
    int Collide_Circle_Circle(float x1, float y1, float r1, float x2, float y2, float r2);
    /// 1 when the segments cross (their meeting point then in CollidePointX, CollidePointY), else 0.
    int Collide_Line_Line(float x1, float y1, float x2, float y2,
                          float x3, float y3, float x4, float y4);
    /// 1 when two rectangles given by centre, width and height overlap or touch, else 0.
    int Collide_Rect_Rect(float x1, float y1, float w1, float h1,
                          float x2, float y2, float w2, float h2);
    /// As Collide_Rect_Rect, but a cross-shaped overlap with no corner of either inside the other does not count.
    int Collide_Rect_Rect_Complex(float x1, float y1, float w1, float h1,
                                  float x2, float y2, float w2, float h2);

    // ==== Strings and the temporary-string pool ===============================================
    // Thirty rotating slots, one cursor for the whole program. A slot's
    // text lives until thirty more slots have been handed out.
    /// Slots of the temporary-string pool.
    static const int TempstrSlots = 30;
    /// Characters per slot, the end mark included; longer results are cut.
    static const int TempstrSize = 16384;
    /// The temporary-string pool: fstr writes into the next slot, which stays valid for 29 further uses.
    char Tempstr[TempstrSlots][TempstrSize];

    /// printf into the next temporary-string slot; returns that slot (valid for 29 further uses, cut to TempstrSize - 1).
    char* fstr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// As fstr, without returning the slot.
    void tstr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// v as unsigned upper-case hexadecimal.
    std::string Hex(int v);
    /// Reads hexadecimal; 0 when text does not start with a digit.
    int HexToInt(std::string text);
    /// v as an unsigned decimal text.
    std::string Bin(int v);
    /// Reads binary digits; 0 when there are none.
    int BinToInt(std::string text);
    ///@{
    /// Reads a decimal integer as atoi does (0 when there is none), without atoi's undefined overflow.
    int StrToInt(std::string text);
    int ToInt(std::string text);
    ///@}
    /// The digit of v (0..63) in the framework's 64-symbol alphabet; '_' outside the range.
    char Char64(int v);
    /// As Char64, with ' ' outside the range.
    char Char64b(int v);
    /// The value 0..63 of a 64-symbol digit; 0 for another character.
    int Int64(char ch);
    /// v (0..16777215) as four 64-symbol digits, most significant first.
    std::string Char64x4(int v);
    /// The value of four 64-symbol digits at p.
    int Int64x4(const char* p);
    /// count characters of text from start (0-based; a negative count to the end); a start outside is moved to the nearer end.
    std::string Mid(std::string text, int start, int count);
    /// The first count characters (the whole text when longer, "" for a negative count).
    std::string Left(std::string text, int count);
    /// The last count characters (the whole text when longer, "" for a negative count).
    std::string Right(std::string text, int count);
    /// text padded on the left with pad to width characters (text and pad stay within 200).
    std::string LeftPad(std::string text, unsigned int width, char pad);
    /// text padded on the right with pad to width characters.
    std::string RightPad(std::string text, unsigned int width, char pad);
    /// text without blanks (bytes at or below the space, and 128..255) at either end.
    std::string Trim(std::string text);
    /// text without any blank characters.
    std::string Strip(std::string text);
    /// Field number `field` (0-based) of text cut at sep; "-=+=-" when there is no such field.
    std::string Split(std::string text, char sep, int field);
    /// How many fields Split finds.
    int SplitCount(std::string text, char sep);
    /// The part of "key=value" before the '='; "-=+=-" without one.
    std::string iniLeft(std::string text);
    /// The part of "key=value" after the '='; "-=+=-" without one.
    std::string iniRight(std::string text);
    /// Up to six letters packed in an integer, five bits each, the first highest.
    int SixDigitString(std::string text);
    ///@{
    /// The letters packed by SixDigitString(text), for one, two or three integers in a row.
    std::string SixDigitString(int a);
    std::string SixDigitString(int a, int b);
    std::string SixDigitString(int a, int b, int c);
    ///@}
    /// The ordinal suffix of n ("st", "nd", "rd", "th") in a temporary-string slot.
    char* nth(int n);

    // ==== Scrambling, packing, checksums ======================================================
    /// The scramble keyword given to SetKeyword.
    char GameKey[1024];
    /// The scramble table built from the keyword, the title and the game number; each entry 0..91, all 0 before.
    signed char GameScramble[64];  // each entry 0..91 once built; all zero before

    /// Sets the keyword the score payloads are scrambled with (shared with the score server) and rebuilds the table.
    void SetKeyword(std::string keyword);
    /// Rebuilds the scramble table from GameKey, GameTitle and GameNum.
    void Rescramble();
    /// Scrambles text with the table: a running key, so equal characters come out differently; the server reverses it.
    std::string ScrambleTxt(std::string text);
    /// Not available in the game: returns a fixed notice text (the server unscrambles).
    std::string UnscrambleTxt(std::string text);
    /// Run-length packs text: a count letter ("A".."Z" 1..26, "a".."z" 27..52) before each character, a space after every tenth pair.
    std::string QVBrunch(std::string text);
    /// Unpacks a QVBrunch text.
    std::string QuVBrunch(std::string packed);
    ///@{
    /// A 32-bit check value of text salted by salt (GameNum when left out), for save files and payloads.
    uint32_t Checksum(std::string text, int salt);
    uint32_t Checksum(std::string text);
    ///@}

    // ==== Date, time, logging =================================================================
    /// Day of the month 1..31, local time.
    int Date_Day();
    /// Month 1..12, local time.
    int Date_Month();
    /// Year, local time (2026).
    int Date_Year();
    /// Hour 0..23, local time.
    int Time_Hour();
    /// Minute 0..59, local time.
    int Time_Minute();
    /// Second 0..60, local time.
    int Time_Second();
    /// The local date as "dd/mm/yyyy".
    std::string Date_str();
    /// The local time as "hh:mm:ss".
    std::string Time_str();
    /// Date and time as "dd/mm/yyyy hh:mm:ss".
    std::string DateTime_str();
    /// Date and time for a file name, "dd-mm-yyyy_hh-mm-ss".
    std::string DateTime_file();
    /// Date and time for a file name that sorts in time order, "yyyy-mm-dd_hh-mm-ss" (screenshot names).
    std::string DateTime_fileb();
    ///@{
    /// Writes msg as the next numbered line of the log on standard output ("% 8i> %s"); returns 1.
    int Print(const char* msg);
    int Debuglog(const char* msg);
    int DebugLog(const char* msg);
    int Debug(const char* msg);
    ///@}
    /// A default player name offered by the platform ("Enter Your Name" on this one).
    std::string MyName();

    // ==== HTTP ================================================================================
    // One GET per call, blocking the caller; returns the text between the reply's markers.
    /// One HTTP GET of http://host/path with data escaped, on the calling thread, which it blocks for up to 5 s (name resolution, at most 3 s to connect, the send and the reply, all within 5 s). Returns URLGrabbed afterwards: the reply text between the server's data markers; "" when the reply was not whole; the previous exchange's reply again when this one failed before sending (unresolved, unconnected). Never call it from a frame.
    std::string GetURL(std::string host, std::string path, std::string data);
    /// `arrived` runs on the main thread in ServiceURLs (or FinishURLs); its `take` applies the exchange once (the "-=Unable to Connect=-" line; URLGrabbed as GetURL leaves it) and gives this exchange's own reply text, "" whenever it failed (unresolved, unconnected, not whole by its deadline, dropped at a quit, no worker thread), never an earlier reply.
    using URLArrived = std::function<void(const std::function<std::string()>& take)>;
    /// The same GET on a worker thread; returns at once, true when queued. Exchanges run one at a time in the order asked, each within 5 s. A request still waiting with the same non-empty key is replaced by the newer one; one identical (key, host, port, path) to the exchange under way joins it, and its `arrived` gets that reply. An empty host asks for no exchange, only for `arrived` in its turn. False, with nothing queued and `arrived` never run, when 64 requests are already asked and not yet serviced.
    bool GetURLLater(std::string host, std::string path, std::string data, std::string key, URLArrived arrived);
    /// What a plain exchange brought back.
    struct URLReply {
        /// The HTTP status; 0 whenever no whole reply came (unresolved, unconnected, not whole by its deadline, dropped at a quit, no worker thread).
        int status = 0;
        /// The reply's body, as it came.
        std::string body;
    };
    /// Runs on the main thread in ServiceURLs (or FinishURLs) with the exchange's reply.
    using URLAnswered = std::function<void(const URLReply& reply)>;
    /// A plain request on the same worker and queue as GetURLLater, in the order asked, within the same 5 s: `method` "GET" (no body) or "POST" (`body` as application/octet-stream) of http://host/path, `path` sent as it is. The reply is taken whole by its Content-Length or the server's close, at most 256 KiB head included. `answered` runs on the main thread in ServiceURLs; nothing else changes (no log line, URLGrabbed untouched). Keys as GetURLLater, but an identical ask never joins one under way. A quit waits only for the newest score submission: plain requests still waiting end unsent. False, with nothing queued, when 64 requests wait.
    bool SendURLLater(std::string method, std::string host, std::string path, std::string body, std::string key,
                      URLAnswered answered);
    /// Runs `arrived` of every finished exchange, in the order asked; never waits on the network.
    void ServiceURLs();
    /// For quitting: waits 4.5 s at most in all for every exchange asked, then services them. Of the requests still waiting only the newest submission (GetURLLater) goes out (the others are answered as failed), an older one of its key under way stops, and nothing, name resolution included, outlasts the 4.5 s. The queue does the same at exit.
    void FinishURLs();
    /// Exchanges asked and not yet serviced.
    int URLsPending();
    /// Of those, the ones whose exchange has ended and that wait for ServiceURLs.
    int URLsArrived();
    /// The data text with URL characters turned into the server's marker words.
    static std::string EscapeURLData(const std::string& data);
    /// Hands url to the desktop's browser (xdg-open as one argument, no shell) and waits; xdg-open's status, -1 when it cannot start, 0 on macOS.
    int OpenBrowser(std::string url);
};

// ---- Kept by the core ----------------------------------------------------------------------------
///@{
/// The clock at Begin and at the last Mills().
extern struct timeval starttick, curtick;  // the clock at Begin and at the last Mills()
///@}
/// clock() at Begin or the last SetNum.
extern long GameStartTime;                 // clock() at Begin or the last SetNum
///@{
/// Latches of the F1 (statistics) and F2 (hide HUD) hot keys: 1 until the key is released.
extern int DebugToggle, ScreenshotToggle;  // latches of the statistics and hide-HUD hot keys
///@}
