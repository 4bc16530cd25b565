#pragma once
// The input script: a scripted player's mouse and keyboard, for tests and world-run. Each line is
// "STEP VERB ARGS" ('#' starts a comment) and runs before the world's update of its step, in file
// order:
//   point X Y                              the pointer moves to (X, Y)
//   press|release|click left|right X Y [shift] [ctrl]
//   click middle|x1|x2 X Y [shift] [ctrl]  the middle and the two extra buttons
//   wheel N [ctrl] [shift]                 N notches (-10..10, forward above 0) at the pointer
//   type TEXT                              each letter or digit as its key, with the keys held
//   close                                  the window's close box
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
    select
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
    int a = 0, b = 0; // mode M V, minimap_mode N, wait MS, map_print SCALE, resize W H
    std::string what;     // dump WHAT, type TEXT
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
};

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
