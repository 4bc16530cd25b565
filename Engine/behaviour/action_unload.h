#pragma once
// The unload action (type 12): takes a container (a transport) to a point from which its passengers
// can step onto land and sets them down there, toward the point's zone. An unload point the container
// cannot reach is shortened to the last reachable point of the way there. A stop order leaves the
// action waiting instead of ending it; move orders and new unload points are taken over. The owner
// hears 518 when only some passengers got out and 519 when none could (activity 614).
//
// Zones and terrain of a point off the map are none: such a point (orders come from peers) never
// selects a zone and never reads a tile.
//
// States: 1 Done, 2 Wait (idle), 4 Goto (to the point, then unload), 6 Work (unload now), 11 Move
// (to the point, then wait), 13 Failed. Saved record: the base record only.
#include "Engine/behaviour/action.h"

class VOK_Action_Unload : public VOK_Action {
  public:
    static constexpr int16_t action_type = 12;

    VOK_Action_Unload(VOK_Static_Object* unit, VOK_Task* task, float to_x, float to_y, float to_z);
    VOK_Action_Unload(VOK_Data_In& in, VOK_Static_Object* unit);
    ~VOK_Action_Unload() override;

    void activate(int flag) override;
    uint8_t update() override;
    // Enters Wait and keeps the action (1).
    int handle_stop() override;
    // The point becomes the unload point and the container moves there (Move); 0 for a point that is
    // not finite.
    int redirect_move(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    // A new unload point: unloads at once when the passengers can step into the point's zone from
    // here, else goes there (Goto when the object given is the container itself, else Move). A point
    // with a negative or non-finite coordinate changes nothing. Always 1.
    int redirect(VOK_Static_Object* object, float to_x, float to_y, float to_z) override;
    void set_state(uint8_t new_state) override;

    // Whether the land around the container lets passengers off: always without a terrain
    // requirement in the task; otherwise a tile within two tiles of the footprint must be of the
    // unload point's zone (for the first passenger), or, without such a zone, be land (terrain 2 or
    // 4) for a container that travels on other terrain; any tile for other containers.
    virtual int can_unload_here();

    // The zone of the point in the object's zone map; -1 for none (no object, a point off the map or
    // not finite).
    static int zone_of_point(VOK_Static_Object* object, float px, float py);

  private:
    bool point_set() const { return x >= 0.0f && y >= 0.0f; }
    // The container's zone of the point, or its first passenger's when it carries one.
    int target_zone() const;
    void tell_owner(int32_t code) const;
    void unload_now();
};
