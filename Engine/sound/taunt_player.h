#pragma once
// Chat taunts: a chat line that is a number (1 to 999) plays the recorded phrase whose file in the
// taunt folder begins with that number ("%.2d", then anything, ".mp3") on every machine that shows it.
// "!MUTE" and "!NOMUTE" typed by the local player switch taunts off and on.
class VOK_Sound_System;

class VOK_Taunt_Player {
  public:
    explicit VOK_Taunt_Player(VOK_Sound_System* system, const char* taunt_folder = "taunt\\");

    // Returns the taunt number of the line, or 0 when it is none or nothing may play.
    int handle_chat_line(const char* text, int local);
    // 1 when a taunt started.
    int play_taunt(int number);
    void set_muted(int flag) { muted = flag ? 1 : 0; }
    int is_muted() const { return muted; }
    void set_folder(const char* folder);
    const char* get_folder() const { return taunt_folder; }

  private:
    char taunt_folder[129] = {};
    int muted = 0;
};
