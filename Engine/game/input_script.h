#pragma once
// The input script: a scripted player's mouse and keyboard, for tests and world-run. Each line is
// "STEP VERB ARGS" ('#' starts a comment) and runs before the world's update of its step, in file
// order:
//   point X Y                              the pointer moves to (X, Y)
//   press|release|click left|right X Y [shift] [ctrl]
//   click middle|x1|x2 X Y [shift] [ctrl]  the middle and the two extra buttons
//   wheel N [ctrl] [shift]                 N notches (-10..10, forward above 0) at the pointer
//   type TEXT                              the characters of TEXT (the rest of the line, '#' kept),
//                                          each as its key going down, then the character
//   close                                  the window's close request (by default a close message)
//   select ID...                           the viewing player's selection becomes these objects
//   double X Y                             a left double click
//   key NAME down|up                       NAME: left right up down escape return space tab
//                                          delete home end pageup pagedown f1..f12 a..z 0..9
//                                          shift ctrl alt pause plus minus (the keypad's)
//                                          comma period slash
//   mode M V                               the application's mouse mode and its value
//   minimap_mode N                         the mini-map's display mode (0..2)
//   wait MS                                the injected clock runs MS milliseconds on
//   print_screen | map_print SCALE | print_abort
//   dump layout|buttons|lines|clocks|object   the host prints that part of its screen
//   resize W H                             the window's client area becomes W x H (64..4096)
//   await "NAME" [MS]                      later lines wait until screen NAME is current and count
//                                          STEP from there (not within MS, default 60000: failure)
//   click_label ID|"TEXT"                  a left click at the centre of the shown widget or list
//                                          line showing language string ID or TEXT
// The reader checks every line before the run starts; the injector turns a line into the panel
// messages a window would deliver and hands the application's verbs to its host.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class panel;

enum class VOK_Input_Verb {
    point,
    press,
    release,
    click,
    double_click,
    key,
    mode,
    minimap_mode,
    wait,
    print_screen,
    map_print,
    print_abort,
    dump,
    resize,
    wheel,
    type,
    close,
    select,
    await,
    click_label
};

struct VOK_Input_Event {
    long long step = 0;
    int line = 0;
    VOK_Input_Verb verb = VOK_Input_Verb::point;
    int button = 1; // 1 left, 2 right, 3 middle, 4 first extra, 5 second extra
    int x = 0, y = 0;
    int shift = 0, ctrl = 0;
    int key = 0;  // virtual-key code
    int down = 0; // key down (1) or up (0)
    int a = 0, b = 0; // mode M V, minimap_mode N, wait MS, map_print SCALE, resize W H, await MS [every B]
    int id = -1;          // click_label ID
    std::string what;     // dump WHAT
    std::string text;     // await NAME, click_label TEXT, type TEXT
    std::vector<int> ids; // select ID...
};

class VOK_Input_Script {
  public:
    // Reads every line; false with "NAME:LINE: reason" for the first bad one, nothing kept. STEP runs
    // from 1 to `steps`.
    bool parse(const std::string& text, const std::string& name, long long steps, std::string& error);
    bool load(const std::string& path, long long steps, std::string& error);
    const std::vector<VOK_Input_Event>& events() const { return events_; }
    // The events of one step, in file order.
    std::vector<const VOK_Input_Event*> events_of(long long step) const;
    // The virtual-key code of a key name, or 0.
    static int key_code(const std::string& name);

  private:
    std::vector<VOK_Input_Event> events_;
};

// What the application's verbs reach: whoever runs the script installs it.
class VOK_Input_Host {
  public:
    virtual ~VOK_Input_Host() = default;
    // The panel that receives the pointer and key messages (the screen's root); null drops them.
    virtual panel* input_panel() = 0;
    virtual void set_mouse_mode(int mode, int value) = 0;
    virtual void set_minimap_mode(int mode) = 0;
    // The injected clock moves on by `ms` milliseconds.
    virtual void advance_clock(int ms) = 0;
    virtual void print_screen() = 0;
    virtual void map_print(int scale) = 0;
    virtual void print_abort() = 0;
    // A report of the screen's parts (dump WHAT); a host without a screen prints nothing.
    virtual void dump(const std::string& /*what*/) {}
    virtual void resize(int /*width*/, int /*height*/) {}
    virtual void select(const std::vector<int>& /*ids*/) {}
    // Where a click_label line clicks: the centre of the widget or list line showing the text;
    // false when nothing shown shows it.
    virtual bool find_label(const std::string& text, int& x, int& y);
    // The window's close request; by default a close message to the input panel.
    virtual void request_close();
    // True: each message goes where a window's would, to the panel holding the capture, grab or modal
    // state before the input panel (the game's screens and dialogs); false: always to the input
    // panel, which routes them itself (world-run's views).
    virtual bool window_routing() const { return false; }
    // The current screen's panel name ("" without one), for await.
    virtual std::string current_screen_name() { return {}; }
};

// The text of language string `id` as the panels show it.
std::string vok_input_string(int id);
// The centre of the first shown widget under `root` (depth first, topmost child first) whose text,
// or of the first visible list line whose text, equals `text`; false when none does.
bool vok_find_label(panel* root, const std::string& text, int& x, int& y);


// Turns events into panel messages and keeps what a window would: the pointer's place and the keys
// held down (the keyboard state the views read).
class VOK_Input_Injector {
  public:
    void run(const VOK_Input_Event& e, VOK_Input_Host& host);
    bool key_down(int vk) const { return keys_.count(vk) > 0; }
    bool pointer(int& x, int& y) const {
        x = x_;
        y = y_;
        return has_pointer_;
    }

  private:
    std::set<int> keys_;
    int x_ = 0, y_ = 0;
    bool has_pointer_ = false;
};

// Runs a script line after line against a host, one call a step (an idle step of the game): a line
// runs when the steps since the script began, or since the last await was met, reach its STEP.
// Awaits hold the lines after them until the host's current screen has the name.
class VOK_Input_Player {
  public:
    enum class State { running, finished, failed };
    explicit VOK_Input_Player(const VOK_Input_Script& script, int step_ms = 20)
        : script_(script), step_ms_(step_ms) {}
    // One step: the lines due now. After a failure `error()` names the line.
    State step(VOK_Input_Host& host);
    State state() const { return state_; }
    const std::string& error() const { return error_; }
    // Steps since the start or the last await met (the STEP of trace lines).
    long long relative_step() const { return relative_; }
    VOK_Input_Injector& injector() { return injector_; }

  private:
    const VOK_Input_Script& script_;
    int step_ms_;
    size_t next_ = 0;
    long long relative_ = 0;
    long long awaited_steps_ = 0;
    long long repeat_steps_ = 0; // steps since an await's "every" line last ran
    State state_ = State::running;
    std::string error_;
    VOK_Input_Injector injector_;
};
