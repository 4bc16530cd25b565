#pragma once
// The part of the world that the sound groups need before the world itself is here: the world's
// current random value. The world draws it from the simulation random generator once per world update
// and at a new game and keeps it until the next draw; sound groups read it and never change it, so every
// play within one update picks the same way on every machine.
#include <cstdint>

class VOK_Game_World {
  public:
    // 0..32767; 0 until the world first sets it.
    static int32_t get_current_random_value();
    // The world's update and new game store each value they draw here.
    static void set_current_random_value(int32_t value);

  private:
    static int32_t current_random_value_;
};
